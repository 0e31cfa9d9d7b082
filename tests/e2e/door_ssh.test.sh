# An SSH caller: Debian's sshd on a loopback port with its own configuration
# and host key, its ForceCommand running the program with --inbox; Debian's
# ssh client in tmux. An application confirmed lands in the caller's own
# directory in the inbox, the closing line says it was received (and
# nothing of uploading it, nor where it went), and the terminal is as it
# was when ssh ends.
source "$(dirname "$0")/lib.sh" "$@"
PROGRAM=$QBX_BIN

D=$E2E_DIR/ssh
mkdir -p "$D/inbox" /run/sshd
chmod 700 "$D"
ssh-keygen -q -t ed25519 -N '' -f "$D/host_key"
ssh-keygen -q -t ed25519 -N '' -f "$D/client_key"
cp "$D/client_key.pub" "$D/authorized_keys"
PORT=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])')
cat >"$D/sshd_config" <<EOF
Port $PORT
ListenAddress 127.0.0.1
HostKey $D/host_key
PidFile $D/sshd.pid
AuthorizedKeysFile $D/authorized_keys
StrictModes no
PasswordAuthentication no
KbdInteractiveAuthentication no
UsePAM no
PermitRootLogin prohibit-password
ForceCommand $PROGRAM --inbox $D/inbox
EOF
/usr/sbin/sshd -f "$D/sshd_config" -D -e 2>"$D/sshd.log" &
SSHD_PID=$!
stop_sshd() { kill "$SSHD_PID" 2>/dev/null || true; wait "$SSHD_PID" 2>/dev/null || true; e2e_cleanup; }
trap stop_sshd EXIT
wait_until 'grep -q "Server listening" "$D/sshd.log"' "sshd to listen"

# The client in the pane instead of the program.
cat >"$D/client.sh" <<EOF
#!/bin/sh
exec ssh -tt -i "$D/client_key" -p $PORT -o StrictHostKeyChecking=no -o UserKnownHostsFile=/dev/null \
  -o LogLevel=ERROR "$(id -un)@127.0.0.1"
EOF
chmod +x "$D/client.sh"
QBX_BIN=$D/client.sh
start_app COLORTERM=truecolor

wait_for_picture
send Space
wait_for_text "view quilbex nfo"
send Enter
wait_for_text "apply for artist, page 1/3"
send -l "Sshy"
send Tab  # Esc in a field drops its edit: leave it first
send Escape
wait_for_text "Are you done?"
send Enter
wait_until 'ls "$D"/inbox/*/Sshy.QBX >/dev/null 2>&1' "the application in the inbox"
wait_for_text "view quilbex nfo"
send Escape
wait_exit
[ "$EXIT_CODE" = 0 ] || fail "ssh ended with $EXIT_CODE"
wait_for_text "Your application was received by the group's inbox"
# The received line stands alone: no word of uploading, and no path on the
# server, the inbox's or any other.
screen=$(capture)
case $screen in
  *"upload your applyform"* | *"email it to"* | *saved* | *"$D"* | */inbox*) fail "the closing lines: $screen" ;;
esac
file=$(ls "$D"/inbox/*/Sshy.QBX)
printf 'applying for artist : \r\nhandle\r\n    > Sshy\r\nabbreviation\r\n' >"$D/start"
head -c "$(wc -c <"$D/start")" "$file" | cmp -s - "$D/start" || fail "the file begins $(head -c 60 "$file" | od -c)"
[ "$(ls "$D/inbox" | wc -l)" = 1 ] || fail "more than one caller directory: $(ls "$D/inbox")"
check_restored
echo "ok"
