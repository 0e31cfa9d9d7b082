# The sysop calls their own door with quilbex-apply-call from a UTF-8
# terminal (see door_call.py).
exec python3 "$(dirname "$0")/door_call.py" "$1" "${2:?build directory}/quilbex-apply-call"
