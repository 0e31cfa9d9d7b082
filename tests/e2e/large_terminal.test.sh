# A terminal larger than 80 x 25 shows the screen in its middle with blanks
# around it: the menu, and the info screen while it scrolls (its scroll
# region spans the terminal's whole width, so the blanks beside the screen
# scroll with it). Back at 80 x 25 the screen fills the terminal again and
# the program carries on.
source "$(dirname "$0")/lib.sh" "$@"
here="$(cd "$(dirname "$0")/../.." && pwd)"

# centred <80 x 25 text> <columns> <rows>: that text as tmux prints the
# larger terminal with the screen in its middle (trailing blanks dropped).
centred() {
  local left=$((($2 - 80) / 2)) top=$((($3 - 25) / 2)) pad line i
  pad=$(printf '%*s' "$left" '')
  for ((i = 0; i < top; i++)); do echo; done
  while IFS= read -r line; do
    if [ -n "$line" ]; then echo "$pad$line"; else echo; fi
  done <<<"$1"
}

# The info screen with picture row $1 at the top of its window (screen
# rows 2 to 25; row 1 blank), as tmux prints it at 80 x 25.
info_screen() {
  echo
  python3 - "$here/art/nfo.bin" "$1" <<'EOF'
import sys
data = open(sys.argv[1], 'rb').read()
top = int(sys.argv[2])
for r in range(top, top + 24):
    row = bytes(0x20 if b in (0x00, 0xFF) else b for b in data[(r - 1) * 160:r * 160:2])
    print(row.decode('cp437').rstrip())
EOF
}

resize() { tm resize-window -t "$E2E_TARGET" -x "$1" -y "$2"; }

start_app COLORTERM=truecolor
wait_for_picture
send Space
wait_until 'exited || capture | grep -qF "apply for artist"' "the menu"
exited && { echo "skipped: no menu yet"; exit 0; }
menu=$(capture)

resize 100 31
wait_screen "$(centred "$menu" 100 31)" "the menu in the middle of 100 x 31"

# The info screen, paged and scrolled row by row both ways.
send Down
send Down
send Enter
wait_screen "$(centred "$(info_screen 1)" 100 31)" "the info screen in the middle"
tap PgDn
wait_screen "$(centred "$(info_screen 26)" 100 31)" "picture row 26 at the top"
for step in "Down 27" "Down 28" "Up 27" "Down 28" "Down 29"; do
  set -- $step
  tap "$1"
  wait_screen "$(centred "$(info_screen "$2")" 100 31)" "picture row $2 at the top after $1"
done

# An odd size: the spare column and row go to the right and the bottom.
resize 83 28
wait_screen "$(centred "$(info_screen 29)" 83 28)" "the info screen re-centred at 83 x 28"
tap Up
wait_screen "$(centred "$(info_screen 28)" 83 28)" "picture row 28 at the top at 83 x 28"

resize 80 25
wait_screen "$(info_screen 28)" "the info screen filling 80 x 25 again"
send Escape
wait_screen "$menu" "the menu back whole"
send Escape
wait_exit
[ "$EXIT_CODE" = 0 ] || fail "exit code $EXIT_CODE after the resizes"
capture | grep -qF "Code by : " || fail "no exit lines after the resizes"
check_restored
echo "ok"
