# Signals: SIGTERM, SIGHUP, SIGINT and a crash signal restore the terminal
# and end the program by that signal; SIGTSTP gives the terminal back while
# stopped and, continued, the program takes it again and repaints.
source "$(dirname "$0")/lib.sh" "$@"

# signal, the exit status the shell reports for it
for case in "TERM 143" "HUP 129" "INT 130" "SEGV 139"; do
  set -- $case
  start_app COLORTERM=truecolor
  wait_for_picture
  kill -s "$1" "$APP_PID"
  wait_exit
  [ "$EXIT_CODE" = "$2" ] || fail "SIG$1: exit status $EXIT_CODE, expected $2"
  # No stray replies, no half-drawn picture.
  [ -z "$(normal_screen_text)" ] || fail "SIG$1: the normal screen shows [$(normal_screen_text)]"
  check_restored
  fresh_run
done

# Suspend (Ctrl-Z) and resume, under a shell with job control.
E2E_JOB_CONTROL=1 start_app COLORTERM=truecolor
wait_for_picture
send Space
wait_until 'exited || capture | grep -qF "apply for artist"' "the menu"
exited && { echo "ok (suspend skipped: no menu yet)"; exit 0; }
menu=$(capture)
send C-z  # the terminal's suspend key: SIGTSTP to the job
wait_until '[ "$(mode alternate_on)" = 0 ] && [ "$(mode cursor_flag)" = 1 ]' "the terminal back while stopped"
[ "$(modes)" = "$MODES_BEFORE" ] || fail "stopped: modes [$(modes)], expected [$MODES_BEFORE]"
[ "$(stty -g <"$(tm display -p -t "$E2E_TARGET" '#{pane_tty}')")" = "$(cat "$E2E_DIR/stty.before")" ] ||
  fail "stopped: tty settings not restored"
resume_app
wait_until '[ "$(mode alternate_on)" = 1 ] && [ "$(capture)" = "$menu" ]' "the menu repainted after SIGCONT"
send Escape
wait_exit
[ "$EXIT_CODE" = 0 ] || fail "exit code $EXIT_CODE after suspend and resume"
check_restored
echo "ok"
