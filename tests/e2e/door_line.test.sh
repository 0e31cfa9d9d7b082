# The line a door is handed: stalled callers, the line handed back, the
# clients' own keys, Ctrl-C, a signal mid-write (see door_line.py).
exec python3 "$(dirname "$0")/door_line.py" "$1" "$2"
