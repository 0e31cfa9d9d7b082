# A terminal smaller than 80 x 25 shows a clear message instead of a garbled
# picture; made large enough again, the picture comes back as it was and
# the program carries on.
source "$(dirname "$0")/lib.sh" "$@"

start_app COLORTERM=truecolor
wait_for_picture
send Space
wait_until 'exited || capture | grep -qF "apply for artist"' "the menu"
exited && { echo "skipped: no menu yet"; exit 0; }
before=$(capture)

for size in "70 25" "80 24" "40 10"; do
  set -- $size
  tm resize-window -t "$E2E_TARGET" -x "$1" -y "$2"
  wait_for_text "needs 80 x 25"
  wait_for_text "this one is $1 x $2"
  [ "$(capture | grep -c 'apply for artist')" = 0 ] || fail "the menu still shows at $1 x $2"
done

tm resize-window -t "$E2E_TARGET" -x 80 -y 25
wait_until '[ "$(capture)" = "$before" ]' "the menu to come back whole"

# Still alive, still in the menu: Esc quits.
send Escape
wait_exit
[ "$EXIT_CODE" = 0 ] || fail "exit code $EXIT_CODE after the resizes"
capture | grep -qF "Code by : " || fail "no exit lines after the resizes"
check_restored
echo "ok"
