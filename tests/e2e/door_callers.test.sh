# Twenty callers at once with the same handle (see door_callers.py).
exec python3 "$(dirname "$0")/door_callers.py" "$1"
