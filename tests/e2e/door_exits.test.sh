# Every early end of a door call: exit codes and messages (see door_exits.py).
exec python3 "$(dirname "$0")/door_exits.py" "$1"
