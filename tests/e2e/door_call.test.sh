# The sysop calls their own door with quilbex-apply-call from a UTF-8
# terminal (see door_call.py); ctest gives quilbex-apply-call's path.
exec python3 "$(dirname "$0")/door_call.py" "$1" "${QBX_CALL:?the path of quilbex-apply-call}"
