# Ctrl-C is Ctrl-Break: "^C" on the normal screen, exit code 255, the
# terminal as it was -- during the fade and at the menu alike. During the
# credits line the exit lines written so far stay above it, as under DOS.
# A file saved before Ctrl-C is named below the "^C".
source "$(dirname "$0")/lib.sh" "$@"

for moment in fade menu; do
  start_app COLORTERM=truecolor
  if [ "$moment" = menu ]; then
    wait_for_picture
    send Space
    wait_until 'exited || capture | grep -qF "apply for artist"' "the menu"
    exited && { echo "skipped at the menu: there is none yet"; break; }
  else
    wait_until '[ "$(mode alternate_on)" = 1 ]' "the alternate screen"
  fi
  send C-c
  wait_exit
  [ "$EXIT_CODE" = 255 ] || fail "$moment: exit code $EXIT_CODE, expected 255"
  [ "$(normal_screen_text)" = "^C" ] || fail "$moment: the normal screen shows [$(normal_screen_text)], expected ^C"
  [ "$(mode cursor_y)" = 1 ] && [ "$(mode cursor_x)" = 0 ] || fail "$moment: cursor not on the line after ^C"
  check_restored
  fresh_run
done
# The credits line: the two exit lines, the part of the credits drawn, "^C".
start_app COLORTERM=truecolor
wait_for_picture
send Space
wait_for_text "apply for artist"
send Escape
wait_for_text "Or email it to"
wait_until 'capture | grep -qF "■ Code"' "the credits line to begin"
send C-c
wait_exit
[ "$EXIT_CODE" = 255 ] || fail "credits: exit code $EXIT_CODE, expected 255"
text=$(normal_screen_text)
[ "$(printf '%s\n' "$text" | sed -n 1p)" = "■ Don't forget to upload your applyform to : Cold Static BBS +1-555-0173" ] ||
  fail "credits: first line [$text]"
[ "$(printf '%s\n' "$text" | sed -n 2p)" = "■ Or email it to : apply@quilbex.example" ] || fail "credits: second line [$text]"
[[ "$(printf '%s\n' "$text" | sed -n 3p)" =~ ^■\ Code.*\^C$ ]] || fail "credits: third line [$text]"
[ "$(printf '%s\n' "$text" | wc -l)" = 3 ] || fail "credits: more lines than three: [$text]"
[ "$(mode cursor_y)" = 3 ] && [ "$(mode cursor_x)" = 0 ] || fail "credits: cursor not on the line after ^C"
check_restored

# Ctrl-C at the menu after saving an application.
fresh_run
start_app COLORTERM=truecolor
wait_for_picture
send Space
wait_for_text "apply for artist"
send Enter
wait_until '[ "$(mode cursor_flag)" = 1 ] && [ "$(mode cursor_y)" = 12 ]' "the first field"
send Escape
wait_for_text "Are you done?"
send Enter
wait_until '[ -e "$E2E_DIR/cwd/NO_NAME.QBX" ]' "the application file"
wait_for_text "apply for artist"
send C-c
wait_exit
[ "$EXIT_CODE" = 255 ] || fail "after saving: exit code $EXIT_CODE, expected 255"
expected=$(printf '^C\nquilbex-apply: saved %s' "$E2E_DIR/cwd/NO_NAME.QBX")
[ "$(joined_screen_text)" = "$expected" ] || fail "after saving: the normal screen shows [$(joined_screen_text)]"
check_restored
echo "ok"
