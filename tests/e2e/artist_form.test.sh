# A new user applies as an artist: a key ends the intro, Enter takes the
# first menu item, the form is filled in field by field (the cursor is
# watched landing on each field) and confirmed. The .QBX file in the working
# directory then holds exactly the answers as typed, in code page 437, with
# CR LF after every line, under the handle's name written in UTF-8. After
# quitting, the normal screen names the file with its full path below the
# exit lines.
source "$(dirname "$0")/lib.sh" "$@"

# at_field column row: the cursor stands, visible, on that cell (1-based).
at_field() {
  AT_X=$(($1 - 1)) AT_Y=$(($2 - 1))
  wait_until '[ "$(mode cursor_flag)" = 1 ] && [ "$(mode cursor_x)" = $AT_X ] && [ "$(mode cursor_y)" = $AT_Y ]' \
    "the cursor at column $1, row $2"
}
# answer column row text: waits for the field, types the text, then Enter.
answer() {
  at_field "$1" "$2"
  [ -z "$3" ] || send -l "$3"
  send Enter
}

start_app COLORTERM=truecolor XDG_STATE_HOME="$E2E_DIR/state"
wait_for_picture
send Space
wait_for_text "view quilbex nfo"
send Enter

# Page 1.
answer 20 13 "Zoë Ann"
answer 20 14 "ZA "
answer 20 15 "Zoë Annerstedt"
answer 20 16 "17"
answer 20 17 "Storgatan 5"
answer 20 18 "Malmö, Sweden"
answer 20 19 "+46 40 555 0123"
answer 20 20 "zoe@example.se"
# Page 2: a sysop, so the board's name and number are asked for too.
answer 22 13 "y"
answer 22 14 "Cold Café BBS"
answer 22 15 "+46 40 555 0199"
answer 22 16 ""
answer 22 17 "quilbex"
answer 22 18 "5"
answer 22 20 "ansi & ascii"
# Page 3: Enter on the last field asks.
answer 2 17 "I draw logos."
answer 2 18 ""
answer 2 19 ""
answer 2 20 "Thanks!"
wait_for_text "Are you done?"
send Enter

# Back to the menu, with the file written.
file="$E2E_DIR/cwd/Zoë_Ann.QBX"
wait_until '[ -e "$file" ]' "the application file"
wait_for_text "view quilbex nfo"

expected="$E2E_DIR/expected.qbx"
{
  printf 'applying for artist : \r\n'
  qa() { printf '%s\r\n    > %s\r\n' "$1" "$2"; }
  qa "handle" $'Zo\x89 Ann'
  qa "abbreviation" "ZA "
  qa "real name" $'Zo\x89 Annerstedt'
  qa "age" "17"
  qa "street address" "Storgatan 5"
  qa "city, country" $'Malm\x94, Sweden'
  qa "phone number" "+46 40 555 0123"
  qa "e-mail" "zoe@example.se"
  qa "are you a sysop" "y"
  qa "boardname" $'Cold Caf\x82 BBS'
  qa "board number" "+46 40 555 0199"
  qa "previous groups" ""
  qa "active groups" "quilbex"
  qa "years drawing" "5"
  qa "what do you draw" "ansi & ascii"
  qa "info #1" "I draw logos."
  qa "info #2" ""
  qa "info #3" ""
  qa "info #4" "Thanks!"
} >"$expected"
cmp "$expected" "$file" || {
  echo "--- expected:" >&2; od -c "$expected" >&2
  echo "--- written:" >&2; od -c "$file" >&2
  fail "the application file differs"
}
[ "$(ls -A "$E2E_DIR/cwd")" = "Zoë_Ann.QBX" ] || fail "other files in the directory: $(ls -A "$E2E_DIR/cwd")"

send Escape
wait_exit
[ "$EXIT_CODE" = 0 ] || fail "exit code $EXIT_CODE, expected 0"
check_restored
[ "$(joined_screen_text | sed -n 3p)" = "■ Code by : mrk/quilbex" ] || fail "no exit lines: [$(joined_screen_text)]"
[ "$(joined_screen_text | sed -n '4,$p')" = "quilbex-apply: saved $E2E_DIR/cwd/Zoë_Ann.QBX" ] ||
  fail "the saved file is not named after the exit lines: [$(joined_screen_text)]"

# A directory in the way of the file: the run ends with the run-time error
# report on the normal screen and its number as the exit code, the next
# line names where the answers are kept, and nothing is left beside the
# directory.
fresh_run
mkdir "$E2E_DIR/cwd/NO_NAME.QBX"
start_app COLORTERM=truecolor XDG_STATE_HOME="$E2E_DIR/state"
wait_for_picture
send Space
wait_for_text "view quilbex nfo"
send Enter
at_field 20 13
send Escape
wait_for_text "Are you done?"
send Enter
wait_exit
[ "$EXIT_CODE" = 5 ] || fail "exit code $EXIT_CODE, expected 5"
expected=$(printf 'Runtime error 005 at 0001:0A31.\nquilbex-apply: the answers are kept in %s' \
  "$E2E_DIR/state/quilbex-apply/NO_NAME.QBX")
[ "$(joined_screen_text)" = "$expected" ] || fail "the report is [$(joined_screen_text)]"
check_restored
[ -s "$E2E_DIR/state/quilbex-apply/NO_NAME.QBX" ] || fail "the answers were not kept"
[ "$(ls -A "$E2E_DIR/cwd")" = "NO_NAME.QBX" ] || fail "left in the directory: $(ls -A "$E2E_DIR/cwd")"
echo "ok"
