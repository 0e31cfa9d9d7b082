# A text-only board caller through Debian's telnet client (see door_plain.py).
exec python3 "$(dirname "$0")/door_plain.py" "$1"
