# The title rises from black through the palette fade; the menu's bar moves
# and wraps; "quit this shit" chosen with Enter ends the run through the
# exit sequence: the credits line animates, then the three exit lines stand
# in dark grey on the normal screen, the cursor below them, exit code 0.
source "$(dirname "$0")/lib.sh" "$@"

start_app COLORTERM=truecolor

# The brightest colour component anywhere on the screen given on standard
# input (capture_colours), 0-255. Every DAC component only rises during the
# fade, so this never falls.
brightest() {
  { grep -oE '[34]8;2;[0-9]+;[0-9]+;[0-9]+' || echo "x;x;0"; } | cut -d';' -f3- | tr ';' '\n' | sort -n | tail -1
}

# The item on the cyan bar among rows 19-22, its text without the blanks.
selected_item() {
  capture_colours | sed -n '19,22p' | sed -e $'s/\e\\[38;2;[0-9;]*m//g' |
    grep -oE $'48;2;0;170;170m[^\e]*' | sed -e 's/^48;2;0;170;170m *//' -e 's/ *$//' |
    grep -E '^(apply for|view quilbex|quit this)' || true
}
expect_selected() {
  WANT_ITEM=$1
  wait_until '[ "$(selected_item)" = "$WANT_ITEM" ]' "the bar on \"$1\" (it is on \"$(selected_item)\")"
}

# The fade, sampled until the menu comes; then the menu, in the palette the
# fade ended with.
watch_fade
levels=()
for shot in "${FADE_SHOTS[@]}"; do levels+=("$(brightest <<<"$shot")"); done
echo "brightest component per sample: ${levels[*]}" >&2
expect_selected "apply for artist"
menu_level=$(capture_colours | brightest)
[ "$menu_level" -ge 170 ] || fail "the menu is dim after the fade (brightest component $menu_level)"
final=0
for l in "${levels[@]}"; do [ "$l" -le "$final" ] || final=$l; done
[ "$final" -le "$menu_level" ] || fail "the title was brighter than the palette the fade ended with: ${levels[*]}, $menu_level"
prev=0 darker=()
for l in "${levels[@]}"; do
  [ "$l" -ge "$prev" ] || fail "the title grew darker during the fade: ${levels[*]}"
  prev=$l
  if [ "$l" -lt "$final" ]; then darker+=("$l"); fi
done
# At least two different levels short of the brightest: the title rose in steps.
[ "$(printf '%s\n' "${darker[@]}" | sort -u | grep -c .)" -ge 2 ] ||
  fail "no fade seen: ${levels[*]}"

expect_selected "apply for artist"
send Down
expect_selected "apply for board"
send Up
expect_selected "apply for artist"
send Up
expect_selected "quit this shit"
send Enter

# The credits line runs its wave (light cyan is its newest cell) before the
# program ends.
saw_wave=0
while ! exited; do
  capture_colours | sed -n 3p | grep -q '38;2;85;255;255' && saw_wave=1
  sleep 0.05
done
[ $saw_wave = 1 ] || fail "the credits line never showed its colour wave"

wait_exit
[ "$EXIT_CODE" = 0 ] || fail "exit code $EXIT_CODE, expected 0"

expected="■ Don't forget to upload your applyform to : Cold Static BBS +1-555-0173
■ Or email it to : apply@quilbex.example
■ Code by : mrk/quilbex"
text=$(normal_screen_text)
[ "$text" = "$expected" ] || fail "the exit lines are [$text]"
[ "$(mode alternate_on)" = 0 ] || fail "still on the alternate screen"
[ "$(mode cursor_y)" = 3 ] && [ "$(mode cursor_x)" = 0 ] || fail "cursor not at the start of row 4"
[ "$(mode cursor_flag)" = 1 ] || fail "cursor hidden after the exit"
# Dark grey on each of the three lines, no other foreground.
for row in 1 2 3; do
  colours=$(capture_colours | sed -n "${row}p" | { grep -oE '38;2;[0-9;]+' || true; } | sort -u | tr '\n' ' ')
  case "$colours" in
    "" | "38;2;85;85;85 ") ;;
    *) fail "exit line $row in colours [$colours]" ;;
  esac
done
capture_colours | head -1 | grep -q '38;2;85;85;85' || fail "exit lines not in dark grey"
check_restored
echo "ok"
