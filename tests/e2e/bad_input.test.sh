# Bad input at the terminal, in tmux: a flood of random bytes, a huge paste,
# invalid UTF-8 and escape sequences the program does not know, each sent
# while the user edits the artist form's handle with text already typed in
# it and an answer already given in the next field.
#
# After the input the program must still take keys (Tab moves on to the
# next field), the rest of the screen must be as it was, the handle must
# hold what was typed before followed by exactly the characters the input
# types, and the confirmed application file must say the same. Then Esc at
# the menu ends the run with exit code 0 and the terminal as it was.
source "$(dirname "$0")/lib.sh" "$@"

readonly HANDLE=ZedDoe42   # eight characters: the file is always ZedDoe42.QBX
readonly FIELD_WIDTH=25

# What a field takes from input bytes, as a model of its own (Python's
# codecs): a control byte, Esc included, is a key the field ignores (in a
# paste, it is dropped) and breaks any UTF-8 character it interrupts; the
# text between control bytes is UTF-8 with invalid bytes dropped; a
# character goes in if its code page 437 byte is from blank to 175.
# Prints the first $2 such bytes of the input file $1.
typed_bytes() {
  python3 - "$@" <<'EOF'
import re, sys
data, room = open(sys.argv[1], 'rb').read(), int(sys.argv[2])
out = bytearray()
for run in re.split(rb'[\x00-\x1f\x7f]', data):
    for ch in run.decode('utf-8', errors='ignore'):
        try:
            b = ch.encode('cp437')[0]
        except UnicodeEncodeError:
            continue
        if 32 <= b <= 175:
            out.append(b)
sys.stdout.buffer.write(bytes(out[:room]))
EOF
}

# The program's input: the bytes of file $1 written to the terminal as they
# are, or as a bracketed paste ($2 = paste).
deliver() {
  tm load-buffer -b bad "$1"
  if [ "${2:-raw}" = paste ]; then
    tm paste-buffer -p -r -d -b bad -t "$E2E_TARGET"
  else
    tm paste-buffer -r -d -b bad -t "$E2E_TARGET"
  fi
}

at_field() {
  AT_X=$(($1 - 1)) AT_Y=$(($2 - 1))
  wait_until '[ "$(mode cursor_flag)" = 1 ] && [ "$(mode cursor_x)" = $AT_X ] && [ "$(mode cursor_y)" = $AT_Y ]' \
    "the cursor at column $1, row $2"
}

# in_row row: the cursor stands, visible, somewhere on that row.
in_row() {
  AT_Y=$(($1 - 1))
  wait_until '[ "$(mode cursor_flag)" = 1 ] && [ "$(mode cursor_y)" = $AT_Y ]' "the cursor on row $1"
}

# The screen without the handle's cells (row 13, columns 20 to 44).
screen_but_handle() {
  capture | python3 -c '
import sys
rows = sys.stdin.read().split("\n")
rows[12] = rows[12][:19] + "#" + rows[12][44:]
print("\n".join(rows))'
}

# run_case <name> <expected handle file> <step>...: from the menu into the
# artist form, the handle and the abbreviation typed afresh (answers last
# for the whole run; Ctrl-Y empties a field), back into the handle; then
# each step (a command line) in turn, then the checks, back at the menu.
run_case() {
  local name=$1 expected_handle=$2
  shift 2
  wait_for_text "view quilbex nfo"
  send Enter
  in_row 13
  send C-y
  at_field 20 13
  send -l "$HANDLE"
  send Tab
  in_row 14
  send C-y
  at_field 20 14
  send -l "ZD"
  send Tab
  at_field 20 15
  send Up
  at_field 22 14
  send Up
  at_field $((20 + ${#HANDLE})) 13
  local before
  before=$(screen_but_handle)

  local started step
  started=$(date +%s%N)
  for step in "$@"; do eval "$step"; done

  # Still taking keys: Tab commits the handle and lands behind "ZD".
  send Tab
  at_field 22 14
  local ms=$((($(date +%s%N) - started) / 1000000))
  [ "$(screen_but_handle)" = "$before" ] || {
    diff <(echo "$before") <(screen_but_handle) >&2 || true
    fail "$name: the screen around the field changed"
  }
  # The field on the screen shows the handle, glyph for glyph, then fill.
  capture | sed -n 13p | python3 -c '
import sys
line, want = sys.stdin.read().rstrip("\n"), open(sys.argv[1], "rb").read().decode("cp437")
want = (want + "." * int(sys.argv[2]))[:int(sys.argv[2])]
sys.exit(0 if line[19:19 + len(want)] == want else "field shows [%s], expected [%s]" % (line[19:44], want))
' "$expected_handle" "$FIELD_WIDTH" || fail "$name: the handle on the screen"

  send Escape
  wait_for_text "Are you done?"
  send Enter
  local file="$E2E_DIR/cwd/$HANDLE.QBX"
  wait_until '[ -e "$file" ]' "the application file"
  wait_for_text "view quilbex nfo"
  {
    printf 'applying for artist : \r\n'
    printf 'handle\r\n    > '; cat "$expected_handle"; printf '\r\n'
    printf 'abbreviation\r\n    > ZD\r\n'
    for label in "real name" "age" "street address" "city, country" "phone number" "e-mail" \
      "are you a sysop" "boardname" "board number" "previous groups" "active groups" "years drawing" \
      "what do you draw" "info #1" "info #2" "info #3" "info #4"; do
      printf '%s\r\n    > \r\n' "$label"
    done
  } >"$E2E_DIR/expected.qbx"
  cmp -s "$E2E_DIR/expected.qbx" "$file" || {
    echo "--- expected:" >&2; od -c "$E2E_DIR/expected.qbx" | head -12 >&2
    echo "--- written:" >&2; od -c "$file" | head -12 >&2
    fail "$name: the application file differs"
  }
  [ "$(ls -A "$E2E_DIR/cwd")" = "$HANDLE.QBX" ] || fail "$name: other files: $(ls -A "$E2E_DIR/cwd")"
  rm "$file"
  echo "ok: $name (${ms} ms from the input to the next field)"
}

WORK=$E2E_DIR/inputs
mkdir "$WORK"
room=$((FIELD_WIDTH - ${#HANDLE}))

start_app COLORTERM=truecolor
wait_for_picture
send Space

# 1. 64 KB of seeded random bytes typed at the terminal. Left out are the
# bytes whose key ends the edit or the run by design (Tab, Enter, Esc and
# every sequence it starts, Ctrl-C, the suspend key Ctrl-Z) or edits the
# text already there (Backspace, Ctrl-Y); everything else -- the other
# control codes, NUL, bytes 80h-FFh in any order -- is in.
python3 -c '
import random, sys
rng = random.Random(437)
keep = [b for b in range(256) if b not in (0x03, 0x08, 0x09, 0x0A, 0x0D, 0x19, 0x1A, 0x1B, 0x7F)]
sys.stdout.buffer.write(bytes(rng.choice(keep) for _ in range(65536)))
' >"$WORK/flood.bin"
{ printf '%s' "$HANDLE"; typed_bytes "$WORK/flood.bin" $room; } >"$WORK/flood.expected"
run_case "random bytes" "$WORK/flood.expected" 'deliver "$WORK/flood.bin"'

# 2. The same inside a bracketed paste, where Esc, Ctrl-C and the other
# control codes are text that is dropped: only line ends and Tab (which
# move between fields) and Ctrl-Z (which the tty turns into a stop signal)
# are left out, and Esc never starts a sequence (CSI or SS3): a key such a
# sequence makes (rxvt's CSI d is Shift+Left) tells the program that the
# paste's end went missing, and what follows is typed as keys again.
python3 -c '
import random, sys
rng = random.Random(1987)
keep = [b for b in range(256) if b not in (0x09, 0x0A, 0x0D, 0x1A)]
data = bytes(rng.choice(keep) for _ in range(65536))
for intro in (b"\x1b[", b"\x1bO"):  # the end of the paste and every key
    data = data.replace(intro, b"\x1b\x00" + intro[1:])
sys.stdout.buffer.write(data)
' >"$WORK/pasted-flood.bin"
{ printf '%s' "$HANDLE"; typed_bytes "$WORK/pasted-flood.bin" $room; } >"$WORK/pasted-flood.expected"
run_case "random bytes in a paste" "$WORK/pasted-flood.expected" 'deliver "$WORK/pasted-flood.bin" paste'

# 3. A huge paste: 200 KB of one line of words, some with letters code
# page 437 has (é, ß, ñ) and some without (€, ★), which are dropped.
python3 -c '
import random, sys
rng = random.Random(25)
words = ["quilbex", "ansi", "ascii", "Café", "Straße", "mañana", "5€", "★", "logo", "#", "font", "1995"]
out, size = [], 0
while size < 200000:
    w = rng.choice(words); out.append(w); size += len(w.encode()) + 1
sys.stdout.buffer.write(" ".join(out).encode())
' >"$WORK/paste.bin"
{ printf '%s' "$HANDLE"; typed_bytes "$WORK/paste.bin" $room; } >"$WORK/paste.expected"
run_case "huge paste ($(wc -c <"$WORK/paste.bin") bytes)" "$WORK/paste.expected" 'deliver "$WORK/paste.bin" paste'

# 4. Invalid UTF-8 between letters: overlong forms, lone and doubled
# continuation bytes, characters cut short (before a letter and before the
# next lead byte), surrogates, code points past U+10FFFF, five- and six-byte
# forms, bytes that never occur. Of valid characters, é and ñ have a code
# page 437 byte and come through; € has none and is dropped.
printf 'Z\300\257e\340\200\257d\200D\277\277o\342\202e\360\237\230\3424\355\240\2002\355\277\277x\364\220\200\200y\370\210\200\200\200z\374\204\200\200\200\200\376\377\303\251\303n\303\261\342\202\254!' >"$WORK/utf8.bin"
printf '%sZedDoe42xyz\202n\244!' "$HANDLE" >"$WORK/utf8.expected"
cmp -s "$WORK/utf8.expected" <({ printf '%s' "$HANDLE"; typed_bytes "$WORK/utf8.bin" $room; }) ||
  fail "the model of typed text disagrees with the invalid UTF-8 case"
run_case "invalid UTF-8" "$WORK/utf8.expected" 'deliver "$WORK/utf8.bin"'

# 5. Sequences the program does not know, each after a letter: CSI with odd
# finals, intermediates, private markers, too many parameters, a list of
# parameters 372 bytes long, a huge number; SS3 with an odd final; the
# replies and reports other programs ask terminals for (a colour, 1200
# bytes of clipboard, DECRQSS, XTVERSION, XTGETTCAP, kitty graphics, mouse,
# window size); PM and SOS strings; an OSC whose ST comes in a later write.
long_params=$(printf '%s;' $(seq 1 120))
clipboard=$(head -c 900 "$WORK/paste.bin" | base64 -w0)
{
  printf 'a\033[5z'
  printf 'b\033[1;2;3;4;5;6;7;8;9;10;11;12y'
  printf 'c\033[2 q\033[0"p'
  printf 'd\033[?2004;1$y'
  printf 'e\033[>1;4000;29c'
  printf 'f\033[<0;10;5M\033[<0;10;5m'
  printf 'g\033[8;25;80t\033[0n'
  printf 'h\033[99999999999999999999~'
  printf 'i\033[%sm' "$long_params"
  printf 'j\033Oz'
  printf 'k\033]11;rgb:1234/5678/9abc\007'
  printf 'l\033]52;c;%s\033\\' "$clipboard"
  printf 'm\033P1$r0m\033\\\033P>|tmux 3.3a\033\\'
  printf 'n\033P1+r544e=787465726d\033\\'
  printf 'o\033_Gi=31;OK\033\\'
  printf 'p\033^private\033\\\033Xstart of string\033\\'
  printf '\033]2;a title with no end yet'
} >"$WORK/seq1.bin"
printf '\033\\q' >"$WORK/seq2.bin"
printf '%sabcdefghijklmnopq' "$HANDLE" >"$WORK/seq.expected"
run_case "unknown escape sequences" "$WORK/seq.expected" 'deliver "$WORK/seq1.bin"' 'deliver "$WORK/seq2.bin"'

send Escape
wait_exit
[ "$EXIT_CODE" = 0 ] || fail "exit code $EXIT_CODE, expected 0"
check_restored
echo "ok"
