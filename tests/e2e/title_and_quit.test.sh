# The title rises from black, a key ends the intro, Esc quits the menu; the
# three exit lines stand on the normal screen in dark grey, exit code 0, and
# the terminal is as it was.
source "$(dirname "$0")/lib.sh" "$@"

start_app COLORTERM=truecolor

# Watch the fade: every foreground colour shown until the menu comes.
watch_fade
seen="$E2E_DIR/colours.seen"
for shot in "${FADE_SHOTS[@]}"; do
  { grep -o '38;2;[0-9]*;[0-9]*;[0-9]*' <<<"$shot" || true; } | sort -u
done | sort -u >"$seen"
last=${FADE_SHOTS[-1]}
[ "$(mode alternate_on)" = 1 ] || fail "the title is not on the alternate screen"
final=$({ grep -o '38;2;[0-9]*;[0-9]*;[0-9]*' <<<"$last" || true; } | sort -u)
[ -n "$final" ] || fail "the title shows no 24-bit colours"
rising=$(comm -23 "$seen" <(echo "$final"))
echo "fade colours seen: $(wc -l <<<"$rising")" >&2
[ -n "$rising" ] || fail "no colour between black and the title's own was ever shown: no fade"

# Esc quits the menu.
exited || send Escape
wait_exit
[ "$EXIT_CODE" = 0 ] || fail "exit code $EXIT_CODE, expected 0"

# The exit lines on the normal screen, the cursor below them.
text=$(normal_screen_text)
expected="■ Don't forget to upload your applyform to : 
■ Or email it to : 
■ Code by : "
[ "$(sed -n 1p <<<"$text")" != "" ] || fail "no exit lines"
for i in 1 2 3; do
  want=$(sed -n "${i}p" <<<"$expected")
  got=$(sed -n "${i}p" <<<"$text")
  [[ "$got" == "$want"* ]] || fail "exit line $i is [$got]"
done
[ "$(wc -l <<<"$text")" = 3 ] || fail "more than the three exit lines: [$text]"
[ "$(mode cursor_y)" = 3 ] && [ "$(mode cursor_x)" = 0 ] || fail "cursor not at the start of row 4"
capture_colours | head -3 | grep -q '38;2;85;85;85' || fail "exit lines not in dark grey"
check_restored
echo "ok"
