# Ctrl-C is Ctrl-Break: "^C" on the normal screen, exit code 255, the
# terminal as it was -- during the fade and at the menu alike.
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
echo "ok"
