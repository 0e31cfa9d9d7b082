# A board's caller through Debian's telnet client (see door_telnet.py).
exec python3 "$(dirname "$0")/door_telnet.py" "$1"
