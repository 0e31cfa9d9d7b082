# Nothing lost: a plain user (nobody, when the suite runs as root) applies
# in a directory it may not write. The run ends as before -- the run-time
# error report, its number as the exit code -- and the next line names the
# copy of the answers kept in ~/.local/state/quilbex-apply (0700), a file
# of its own (0600) with every byte the application file would have held.
source "$(dirname "$0")/lib.sh" "$@"

user=$(plain_user)
chmod 711 "$E2E_DIR"
home="$E2E_DIR/home"
mkdir -p "$home"
chown "$user" "$home" "$E2E_DIR/cwd"
chmod 555 "$E2E_DIR/cwd"
# A copy the plain user can run wherever the build directory lies.
cp "$QBX_BIN" "$E2E_DIR/quilbex-apply"
chmod 755 "$E2E_DIR/quilbex-apply"
QBX_BIN="$E2E_DIR/quilbex-apply"

E2E_PLAIN_USER=1 start_app COLORTERM=truecolor HOME="$home" XDG_STATE_HOME=
wait_for_picture
send Space
wait_for_text "view quilbex nfo"
send Enter
wait_until '[ "$(mode cursor_flag)" = 1 ] && [ "$(mode cursor_y)" = 12 ]' "the first field"
send -l "Nobody"
send Tab  # Esc in a field would drop what was typed there
wait_until '[ "$(mode cursor_y)" = 13 ]' "the second field"
send Escape
wait_for_text "Are you done?"
send Enter
wait_exit
[ "$EXIT_CODE" = 5 ] || fail "exit code $EXIT_CODE, expected 5"

kept="$home/.local/state/quilbex-apply/Nobody.QBX"
expected=$(printf 'Runtime error 005 at 0001:0A31.\nquilbex-apply: the answers are kept in %s' "$kept")
[ "$(joined_screen_text)" = "$expected" ] || fail "the normal screen shows [$(joined_screen_text)]"
check_restored
[ -f "$kept" ] || fail "no rescued file at $kept: $(ls -laR "$home")"
[ "$(stat -c %a:%U "$kept")" = "600:$user" ] || fail "rescued file mode/owner $(stat -c %a:%U "$kept")"
[ "$(stat -c %a "$(dirname "$kept")")" = 700 ] || fail "state directory mode $(stat -c %a "$(dirname "$kept")")"
head -c 24 "$kept" | cmp -s - <(printf 'applying for artist : \r\n') || fail "the rescued file starts [$(head -c 40 "$kept")]"
grep -qa $'^    > Nobody\r$' "$kept" || fail "the handle is not in the rescued file"
[ "$(grep -c $'\r$' "$kept")" = 39 ] || fail "the rescued file has $(grep -c $'\r$' "$kept") lines, expected 39"
[ -z "$(ls -A "$E2E_DIR/cwd")" ] || fail "left in the read-only directory: $(ls -A "$E2E_DIR/cwd")"
echo "ok"
