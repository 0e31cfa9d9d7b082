# A door caller's answers when the inbox cannot take them (see door_rescue.py).
exec python3 "$(dirname "$0")/door_rescue.py" "$1"
