#!/usr/bin/env bash
# The info screen in a real terminal emulator that reports no key releases
# (tmux): opened from the menu, paged with PgDn, End and Home, left with
# Esc, and the menu is back whole with item 1 selected.
#   bash info_viewer.test.sh <path of quilbex-apply> <build directory>
source "$(dirname "$0")/lib.sh" "$@"
here="$(cd "$(dirname "$0")/../.." && pwd)"

# The screen rows the viewer should show with picture row $1 at the top
# (screen rows 2 to 25), as tmux prints them: code page 437 as Unicode,
# trailing blanks dropped.
expected_window() {
  python3 - "$here/art/nfo.bin" "$1" <<'EOF'
import sys
data = open(sys.argv[1], 'rb').read()
top = int(sys.argv[2])
for r in range(top, top + 24):
    row = bytearray(data[(r - 1) * 160:r * 160:2])
    # 00h and FFh show as blanks; the control range has VGA glyphs that
    # Python's code page 437 lacks, and the picture does not use it.
    row = bytes(0x20 if b in (0x00, 0xFF) else b for b in row)
    print(row.decode('cp437').rstrip())
EOF
}

window() { capture | sed -n '2,25p' | sed 's/[[:space:]]*$//'; }
row1() { screen_row 1 | sed 's/[[:space:]]*$//'; }

# Waits until the window shows picture row $1 at its top.
wait_window() { wait_screen "$(expected_window "$1")" "picture row $1 at the top of the window" window; }

# The menu item on the bar: the one item line of the four whose background
# (at column 56) differs from the other three, as tmux reports the colours.
# tmux sends only colour changes, carried from line to line, so the
# capture is read from its first line.
bar_item() {
  capture_colours | python3 -c '
import re, sys
bg, bgs = "", {}
for row, line in enumerate(sys.stdin.read().split("\n")[:22], 1):
    col, i = 0, 0
    while i < len(line):
        m = re.match(r"\x1b\[([0-9;:]*)m", line[i:])
        if m:
            params = m.group(1).split(";") if m.group(1) else ["0"]
            j = 0
            while j < len(params):
                p = params[j]
                v = int(p.split(":")[0] or 0)
                if v in (38, 48) and ":" not in p:
                    n = 3 if j + 1 < len(params) and params[j + 1] == "5" else 5
                    if v == 48:
                        bg = ";".join(params[j:j + n])
                    j += n
                    continue
                if v == 48 or 40 <= v <= 47 or 100 <= v <= 107:
                    bg = p
                elif v in (0, 49):
                    bg = ""
                j += 1
            i += m.end()
            continue
        m = re.match(r"\x1b[^A-Za-z]*[A-Za-z]", line[i:])
        if m:
            i += m.end()
            continue
        col += 1
        if col == 56 and row >= 19:
            bgs[row] = bg
        i += 1
# Black given outright and the default background look the same.
found = [("" if bgs.get(r, "") in ("48;2;0;0;0", "40") else bgs.get(r, "")) for r in range(19, 23)]
bars = [n + 1 for n, b in enumerate(found) if found.count(b) == 1 and len(set(found)) == 2]
print(bars[0] if len(bars) == 1 else 0)
'
}

wait_menu() {
  wait_for_text "apply for artist"
  WANT_BAR=$1
  wait_until '[ "$(bar_item)" = "$WANT_BAR" ]' "the menu's bar on item $1"
}

start_app COLORTERM=truecolor
wait_for_picture

# A key ends the intro (it waits for the fade), then the menu.
send x
wait_menu 1
menu_before="$(capture)"

# Item 3 opens the info picture at its top; row 1 stays blank.
send Down
wait_menu 2
send Down
wait_menu 3
send Enter
wait_window 1
[ -z "$(row1)" ] || fail "row 1 is not blank: $(row1)"

# Without release events each tap is one step: 25 rows a page, clamped at
# the last 24 rows; End and Home go to either end.
for step in "PgDn 26" "PgDn 50" "Home 1" "End 50" "PgUp 25" "Down 26" "Up 25"; do
  set -- $step
  tap "$1"
  wait_window "$2"
done
[ -z "$(row1)" ] || fail "row 1 is not blank: $(row1)"

# Keys that would act at the menu do nothing here and are gone afterwards:
# the Down typed after them moves one row, so they were read before it and
# did nothing.
send 1 Enter
tap Down
wait_window 26

# Esc: the menu again, whole, with item 1 selected.
send Escape
wait_menu 1
[ "$(capture)" = "$menu_before" ] || fail "the menu is not as it was before the viewer"
# Down moves the bar to item 2: neither 1 nor Enter from the viewer came
# before it (Enter would have opened the artist form).
send Down
wait_menu 2

# And the program still quits normally.
send Escape
wait_exit
[ "$EXIT_CODE" = 0 ] || fail "exit code $EXIT_CODE, expected 0"
check_restored
echo "info viewer: paged through the picture and came back to the menu"
