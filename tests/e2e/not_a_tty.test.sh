# Standard input or output not a terminal: one line on standard error,
# exit code 1, nothing written to standard output, the terminal untouched.
source "$(dirname "$0")/lib.sh" "$@"

# Standard input not a terminal (no terminal at all).
rc=0
"$QBX_BIN" </dev/null >"$E2E_DIR/out" 2>"$E2E_DIR/err" || rc=$?
[ "$rc" = 1 ] || fail "stdin from /dev/null: exit code $rc, expected 1"
[ ! -s "$E2E_DIR/out" ] || fail "stdin from /dev/null: wrote to stdout: $(cat -v "$E2E_DIR/out")"
[ "$(wc -l <"$E2E_DIR/err")" = 1 ] && grep -q terminal "$E2E_DIR/err" && grep -qF -- --plain "$E2E_DIR/err" ||
  fail "stdin from /dev/null: stderr was [$(cat "$E2E_DIR/err")]"

# Standard output into a file, standard input a real terminal.
cat >"$E2E_DIR/redirected.sh" <<SCRIPT
stty -g >"$E2E_DIR/stty.before"
"$QBX_BIN" >"$E2E_DIR/out2" 2>"$E2E_DIR/err2"
echo \$? >"$E2E_DIR/rc2"
stty -g >"$E2E_DIR/stty.after"
exec sleep 100000
SCRIPT
tm -f /dev/null new-session -d -s "$E2E_TARGET" -x 80 -y 25 "bash $E2E_DIR/redirected.sh"
wait_until '[ -s "$E2E_DIR/rc2" ]' "the program to end"
[ "$(cat "$E2E_DIR/rc2")" = 1 ] || fail "stdout to a file: exit code $(cat "$E2E_DIR/rc2"), expected 1"
[ ! -s "$E2E_DIR/out2" ] || fail "stdout to a file: wrote $(cat -v "$E2E_DIR/out2")"
[ "$(wc -l <"$E2E_DIR/err2")" = 1 ] || fail "stdout to a file: stderr was [$(cat "$E2E_DIR/err2")]"
cmp -s "$E2E_DIR/stty.before" "$E2E_DIR/stty.after" || fail "stdout to a file: tty settings changed"
[ "$(mode alternate_on)" = 0 ] || fail "stdout to a file: the alternate screen is on"
echo "ok"
