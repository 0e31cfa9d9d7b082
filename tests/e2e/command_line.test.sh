# The command line and the terminal's type. --help (-h) and --version (-V)
# print and exit 0 without a terminal; any other argument is an error line
# and a pointer to --help on stderr, exit code 2. A terminal that cannot
# place the cursor (TERM=dumb, a type terminfo does not know) gets one line
# and exit code 1, untouched; xterm-16color is drawn in the 16 ANSI colours
# only, which the bytes the program sent (tmux's pipe-pane) show.
source "$(dirname "$0")/lib.sh" "$@"

out="$E2E_DIR/out" err="$E2E_DIR/err"
run_cli() { set +e; "$QBX_BIN" "$@" </dev/null >"$out" 2>"$err"; CLI_RC=$?; set -e; }

for help in --help -h; do
  run_cli $help
  [ "$CLI_RC" = 0 ] || fail "$help: exit code $CLI_RC"
  grep -q '^Usage: quilbex-apply' "$out" || fail "$help: no usage: $(cat "$out")"
  for words in "--version" "HANDLE.QBX" ".local/state/quilbex-apply" "quilbex-apply(1)" "Esc" "--plain"; do
    grep -qF -- "$words" "$out" || fail "$help does not mention $words"
  done
  # It reads whole in an 80-column terminal.
  long=$(awk 'length > 79' "$out")
  [ -z "$long" ] || fail "$help: lines over 79 columns: [$long]"
  [ ! -s "$err" ] || fail "$help wrote to stderr: $(cat "$err")"
done

for version in --version -V; do
  run_cli $version
  [ "$CLI_RC" = 0 ] || fail "$version: exit code $CLI_RC"
  grep -qE '^quilbex-apply [0-9]+\.[0-9]+\.[0-9]+$' "$out" || fail "$version printed [$(cat "$out")]"
done

# A bad argument: the error and a pointer to --help, which stay on a
# 25-row screen; exit code 2.
for bad in --bogus -x extra --help=yes --aspect=square "--plain --window" "--plain --inbox /tmp" \
    --serve-web=nonsense --serve-web=127.0.0.1:8080 --per-hour=5 --timeout=0 --trust-proxy \
    "--plain --serve-web 127.0.0.1:8080 --inbox /tmp"; do
  run_cli $bad
  [ "$CLI_RC" = 2 ] || fail "$bad: exit code $CLI_RC, expected 2"
  [ ! -s "$out" ] || fail "$bad: wrote to stdout"
  [ "$(wc -l <"$err")" = 2 ] || fail "$bad: $(wc -l <"$err") lines on stderr: [$(cat "$err")]"
  head -n 1 "$err" | grep -qF -- "quilbex-apply: " || fail "$bad: first line [$(head -n 1 "$err")]"
  first=${bad%% *}
  head -n 1 "$err" | grep -qF -- "${first%%=*}" || fail "$bad: the error does not name the argument"
  tail -n 1 "$err" | grep -qF -- "quilbex-apply --help" || fail "$bad: no pointer to --help: [$(tail -n 1 "$err")]"
done

# No cursor addressing: one line on the normal screen, exit code 1.
for type in dumb no-such-terminal; do
  start_app TERM=$type
  wait_exit
  [ "$EXIT_CODE" = 1 ] || fail "TERM=$type: exit code $EXIT_CODE, expected 1"
  text=$(joined_screen_text)
  [ "$(printf '%s\n' "$text" | wc -l)" = 1 ] || fail "TERM=$type: more than one line: [$text]"
  [[ "$text" == "quilbex-apply: "*"TERM"*"--plain"* ]] || fail "TERM=$type: the line is [$text]"
  check_restored
  fresh_run
done

# xterm-16color: every colour an ANSI 30-37/90-97 (40-47/100-107) one.
E2E_RECORD="$E2E_DIR/bytes" start_app TERM=xterm-16color
wait_for_picture
send Space
wait_for_text "apply for artist"
send Escape
wait_exit
[ "$EXIT_CODE" = 0 ] || fail "xterm-16color: exit code $EXIT_CODE"
wait_until 'grep -qaF "Code by" "$E2E_DIR/bytes"' "the exit lines in the recorded bytes"
! LC_ALL=C grep -qaE $'\e\\[[0-9;]*[34]8;[25];' "$E2E_DIR/bytes" || fail "xterm-16color: a 256-colour or 24-bit colour was sent"
LC_ALL=C grep -qaE $'\e\\[[0-9;]*9[0-7]m' "$E2E_DIR/bytes" || fail "xterm-16color: no bright ANSI colour in the bytes"
check_restored
echo "ok"
