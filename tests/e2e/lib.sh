# End-to-end test helpers: the real binary in a real terminal emulator.
#
# Each test sources this file with the program's path as $1. The program
# runs in a detached tmux session of 80 x 25 on a server of its own, through
# a wrapper that records the terminal settings before and after and the exit
# code, then keeps the pane open so the screen can still be read.
#
#   source "$(dirname "$0")/lib.sh" "$@"
#   start_app                      # COLORTERM=truecolor unless given env
#   wait_for_text "apply for artist"
#   send Escape
#   wait_exit; [ "$EXIT_CODE" = 0 ]
#   check_restored
#
# Waits poll with a bound (E2E_TIMEOUT seconds, generous for a loaded
# machine); nothing sleeps for a fixed time where polling works.
set -euo pipefail

QBX_BIN=${1:?usage: $0 path/to/quilbex-apply [build dir]}
QBX_BIN=$(cd "$(dirname "$QBX_BIN")" && pwd)/$(basename "$QBX_BIN")
E2E_TIMEOUT=${E2E_TIMEOUT:-30}
E2E_DIR=$(mktemp -d "${TMPDIR:-/tmp}/qbx-e2e.XXXXXX")
E2E_SOCK="qbx-e2e-$$-$RANDOM"
E2E_TARGET=app
mkdir -p "$E2E_DIR/cwd"

e2e_cleanup() {
  tmux -L "$E2E_SOCK" kill-server 2>/dev/null || true
  rm -rf "$E2E_DIR"
}
trap e2e_cleanup EXIT

# A clean slate for another run in the same test: a new directory and a
# tmux server of a new name (kill-server returns before the old server is
# gone, and a client can still reach it, dying, under the old name).
fresh_run() {
  e2e_cleanup
  E2E_DIR=$(mktemp -d "${TMPDIR:-/tmp}/qbx-e2e.XXXXXX")
  E2E_SOCK="qbx-e2e-$$-$RANDOM"
  mkdir -p "$E2E_DIR/cwd"
}

tm() { tmux -u -L "$E2E_SOCK" "$@"; }

capture() { tm capture-pane -p -t "$E2E_TARGET"; }
capture_colours() { tm capture-pane -p -e -t "$E2E_TARGET"; }
# Row n (1-based) of the visible screen.
screen_row() { capture | sed -n "${1}p"; }

fail() {
  echo "FAIL: $*" >&2
  echo "--- screen:" >&2
  capture >&2 2>/dev/null || true
  echo "--- modes: $(modes 2>/dev/null || true)" >&2
  exit 1
}

# The terminal modes a program might leave behind, as tmux sees them.
modes() {
  tm display -p -t "$E2E_TARGET" \
    'alt=#{alternate_on} cursor=#{cursor_flag} keypad=#{keypad_flag} keypad_cursor=#{keypad_cursor_flag} insert=#{insert_flag} origin=#{origin_flag} wrap=#{wrap_flag} mouse=#{mouse_any_flag}#{mouse_button_flag}#{mouse_standard_flag}#{mouse_all_flag}#{mouse_sgr_flag} region=#{scroll_region_upper}-#{scroll_region_lower}'
}
mode() { tm display -p -t "$E2E_TARGET" "#{$1}"; }

# start_app [VAR=value ...]: the program in a fresh 80 x 25 pane, with the
# given environment (COLORTERM=truecolor when none is given). With
# E2E_JOB_CONTROL=1 it runs as a job of a shell with job control; with
# E2E_PLAIN_USER=1 as the user nobody when the test runs as root (as the
# test's own user otherwise; plain_user names it).
start_app() {
  local job_control=${E2E_JOB_CONTROL:-0}
  local run_as=""
  [ "${E2E_PLAIN_USER:-0}" = 1 ] && [ "$(id -u)" = 0 ] && run_as="setpriv --reuid=nobody --regid=nogroup --clear-groups --"
  local env=("$@")
  [ ${#env[@]} -gt 0 ] || env=(COLORTERM=truecolor)
  local env_args=()
  # tmux gives the pane its own TERM whatever -e says: a TERM is set in
  # the pane's shell instead.
  local term_line=""
  for e in "${env[@]}"; do
    case "$e" in
      TERM=*) term_line="export $(printf '%q' "$e")" ;;
      *) env_args+=(-e "$e") ;;
    esac
  done
  cat >"$E2E_DIR/tmux.conf" <<EOF
set -sg escape-time 10
set -g status off
set -g default-terminal tmux-256color
EOF
  # The program runs as the pid written to app.pid (the inner shell execs
  # it), only after the test has looked at the fresh pane (wait-for go).
  cat >"$E2E_DIR/run.sh" <<EOF
cd "$E2E_DIR/cwd"
ulimit -c 0
tmux -L "$E2E_SOCK" wait-for go
stty -g >"$E2E_DIR/stty.before"
exec 3>&2
if [ "$job_control" = 1 ]; then
  # As in an interactive shell: the program is a foreground job that
  # SIGTSTP can stop; the test continues it with resume_app. (Job control
  # needs stderr on the terminal, so the shell's job messages show.)
  set -m
else
  # The wrapper's own messages (a job killed by a signal) stay off the screen.
  exec 2>"$E2E_DIR/wrapper.err"
fi
$term_line
bash -c 'echo \$\$ >"$E2E_DIR/app.pid"; exec $run_as "$QBX_BIN" 2>&3'
rc=\$?
while [ \$rc = 148 ]; do
  tmux -L "$E2E_SOCK" wait-for resume
  fg >/dev/null
  rc=\$?
done
echo \$rc >"$E2E_DIR/rc.tmp"
stty -g >"$E2E_DIR/stty.after"
mv "$E2E_DIR/rc.tmp" "$E2E_DIR/rc"
exec sleep 100000
EOF
  tm -f "$E2E_DIR/tmux.conf" new-session -d -s "$E2E_TARGET" -x 80 -y 25 "${env_args[@]}" "bash $E2E_DIR/run.sh"
  MODES_BEFORE=$(modes)
  # E2E_RECORD=file: every byte the program sends, as tmux receives it.
  [ -z "${E2E_RECORD:-}" ] || tm pipe-pane -O -t "$E2E_TARGET" "cat >'$E2E_RECORD'"
  tm wait-for -S go
  wait_until '[ -s "$E2E_DIR/app.pid" ]' "the program to start"
  APP_PID=$(cat "$E2E_DIR/app.pid")
}

send() { tm send-keys -t "$E2E_TARGET" "$@"; }

# tap <key>: one tap of a key on the info screen. tmux reports no key
# releases, so the program takes a press of the same key within its
# autorepeat window (0.1 s) of the last as the key held down, and scrolls on.
# A test taps, waits for what the tap shows, then taps again; a second tap
# of the same key leaves TAP_GAP seconds after the screen showed the first
# one's effect (which the program had read by then), as a hand would.
TAP_GAP_US=250000
declare -A TAP_SEEN_US=()
TAP_PENDING=()
tap() {
  local seen=${TAP_SEEN_US[$1]:-} now
  if [ -n "$seen" ]; then
    now=${EPOCHREALTIME/./}
    [ "$now" -ge $((seen + TAP_GAP_US)) ] || sleep "$(printf '0.%06d' $((seen + TAP_GAP_US - now)))"
  fi
  send "$1"
  TAP_PENDING+=("$1")
}
# The screen showed what the taps sent so far did.
taps_seen() {
  local key
  for key in "${TAP_PENDING[@]}"; do TAP_SEEN_US[$key]=${EPOCHREALTIME/./}; done
  TAP_PENDING=()
}

# After SIGTSTP stopped the program: continue it as the user's shell would
# (fg: the terminal back to the job, then SIGCONT).
resume_app() { tm wait-for -S resume; }

# wait_until <shell condition> <what>: polls the condition until it holds.
wait_until() {
  local deadline=$((SECONDS + E2E_TIMEOUT))
  while ! eval "$1"; do
    [ $SECONDS -lt $deadline ] || fail "timed out waiting for $2"
    sleep 0.05
  done
  taps_seen
}

# wait_screen <text> <what> [command]: polls until the command's output
# (default: the whole screen) is exactly that text; a timeout shows the
# difference.
wait_screen() {
  WANT_SCREEN=$1
  SCREEN_CMD=${3:-capture}
  local deadline=$((SECONDS + E2E_TIMEOUT))
  until [ "$($SCREEN_CMD)" = "$WANT_SCREEN" ]; do
    if [ $SECONDS -ge $deadline ]; then
      diff <(echo "$WANT_SCREEN") <($SCREEN_CMD) >&2 || true
      fail "timed out waiting for $2"
    fi
    sleep 0.05
  done
  taps_seen
}

wait_for_text() {
  WAIT_TEXT=$1
  wait_until 'capture | grep -qF -- "$WAIT_TEXT"' "\"$1\" on the screen"
}

# The screen shows at least n characters that are not blanks.
visible_count() { capture | tr -d ' \n' | wc -m; }
wait_for_picture() {
  local n=${1:-200}
  wait_until '[ "$(mode alternate_on)" = 1 ] && [ "$(visible_count)" -ge '"$n"' ]' "a picture on the alternate screen"
}

# watch_fade: the title's fade, from its first picture until the menu
# takes its place. A key is typed at once: the program reads it only once
# the fade is over, so the menu comes right after the fade's last frame.
# FADE_SHOTS holds what the screen showed meanwhile (capture_colours), one
# sample after another.
watch_fade() {
  wait_for_picture
  send Space
  FADE_SHOTS=()
  local deadline=$((SECONDS + E2E_TIMEOUT)) shot
  while :; do
    shot=$(capture_colours)
    case $shot in *"apply for artist"*) break ;; esac
    FADE_SHOTS+=("$shot")
    [ $SECONDS -lt $deadline ] || fail "timed out waiting for the menu after the fade"
  done
  [ ${#FADE_SHOTS[@]} -gt 0 ] || fail "the menu came before the title was seen"
}

# The program ended: EXIT_CODE holds its exit code.
wait_exit() {
  wait_until '[ -e "$E2E_DIR/rc" ]' "the program to end"
  EXIT_CODE=$(cat "$E2E_DIR/rc")
}
exited() { [ -e "$E2E_DIR/rc" ]; }

# Everything the program changed is as it was: tmux's view of the modes and
# the tty settings.
check_restored() {
  local after
  after=$(modes)
  [ "$after" = "$MODES_BEFORE" ] || fail "terminal modes not restored: before [$MODES_BEFORE] after [$after]"
  cmp -s "$E2E_DIR/stty.before" "$E2E_DIR/stty.after" ||
    fail "tty settings not restored: $(cat "$E2E_DIR/stty.before") -> $(cat "$E2E_DIR/stty.after")"
}

# Lines of the normal screen that are not blank, trailing blanks removed.
normal_screen_text() { capture | sed -e 's/[[:space:]]*$//' | sed -e '/^$/d'; }

# The user E2E_PLAIN_USER=1 runs the program as, for chown.
plain_user() { if [ "$(id -u)" = 0 ]; then echo nobody; else id -un; fi; }

# The normal screen's text with lines the terminal wrapped joined again.
joined_screen_text() { tm capture-pane -p -J -t "$E2E_TARGET" | sed -e 's/[[:space:]]*$//' | sed -e '/^$/d'; }
