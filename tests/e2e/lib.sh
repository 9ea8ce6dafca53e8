# End-to-end test library: runs a real program in a private tmux server at 80x25 and reads
# its screen back. Source it from a *_e2e.sh script:
#
#   source "$(dirname "$0")/lib.sh"
#   e2e_start "$E2E_TMP" "$MARLOVA_BIN" "$E2E_TMP/" MASTER
#   e2e_wait_for "Version 1.1"          # always wait for the first screen before typing
#   e2e_keys Enter                      # tmux key names: Enter Escape Tab BTab F1 C-End ...
#   e2e_type "1234"                     # literal text
#   e2e_expect_row 1 "Marlova"          # row text, trailing blanks trimmed
#   e2e_expect_exit 0                   # or: status=$(e2e_wait_exit) -> "0", "signal 11"
#   e2e_pass
#
# Also: e2e_screen, e2e_screen_sgr (colours as SGR sequences), e2e_row N, e2e_wait_gone,
# e2e_expect_screen_has, e2e_resize COLS ROWS, e2e_signal TERM, e2e_settled_exit,
# e2e_process_ended PID, e2e_fail MESSAGE.
# e2e_start may be called again: it ends the previous run and starts a fresh server.
#
# Every failure prints the message and the captured screen, stops the server and exits 1.
# The server is also stopped by an EXIT trap, so a script that dies midway leaves nothing
# running. A lone Esc reaches the program only after its escape delay (about 25 ms), so a
# key sent right behind an Escape would be read as part of an escape sequence: e2e_keys
# therefore pauses E2E_ESC_PAUSE seconds (default 0.2) after each Escape it sends; when
# sending Escape by other means, sleep at least that long before the next key.
#
# Variables: E2E_TMP, a fresh directory for this test (removed on success, kept and named
# on failure); E2E_TIMEOUT, the default wait in seconds (10; raise it for slow builds).

E2E_SERVER_BASE="marlova-e2e-$$-${RANDOM}${RANDOM}"
E2E_RUNS=0
E2E_SERVER="${E2E_SERVER_BASE}-0"
E2E_TARGET="e2e"
E2E_TIMEOUT="${E2E_TIMEOUT:-10}"
E2E_ESC_PAUSE="${E2E_ESC_PAUSE:-0.2}"
E2E_TMP="$(mktemp -d "${TMPDIR:-/tmp}/marlova-e2e.XXXXXX")"
E2E_FAILED=0

# tmux on our private server; no configuration file, not nested in a caller's tmux.
_e2e_tmux() {
  env -u TMUX -u LINES -u COLUMNS tmux -L "$E2E_SERVER" -f /dev/null "$@"
}

# Prints the screen of the pane (trailing blanks of each row trimmed), or a note if there
# is no pane to read.
e2e_screen() {
  _e2e_tmux capture-pane -p -t "$E2E_TARGET" 2>/dev/null || echo "(no screen: tmux pane not running)"
}

# As e2e_screen, with colours as SGR escape sequences.
e2e_screen_sgr() {
  _e2e_tmux capture-pane -p -e -t "$E2E_TARGET"
}

# Prints row n (1-based) of the screen, trailing blanks trimmed.
e2e_row() {
  e2e_screen | sed -n "${1}p"
}

_e2e_dump() {
  echo "----- screen -----" >&2
  e2e_screen | awk '{ printf "%2d|%s\n", NR, $0 }' >&2
  echo "------------------" >&2
}

# Fails the test: prints the message and the screen, keeps E2E_TMP, stops the server.
e2e_fail() {
  E2E_FAILED=1
  echo "FAIL: $*" >&2
  _e2e_dump
  echo "work directory kept: $E2E_TMP" >&2
  exit 1
}

# e2e_group_sound <stem>: `marltool check` says the group <stem> (a path and a group name)
# is sound. It is run in the group's directory, as file names have at most 66 characters.
e2e_group_sound() {
  local tool="${MARLTOOL_BIN:-}" out
  [ -x "$tool" ] || e2e_fail "marltool not found: $tool"
  out="$(cd "$(dirname "$1")" && "$tool" check "$(basename "$1")" 2>&1)" ||
    e2e_fail "marltool check does not find $1 sound: $out"
  return 0
}

# e2e_expect_normal_modes <after>: the terminal is back in its normal modes: the normal
# screen, keypad modes off. <after> names the moment in a failure ("exit").
e2e_expect_normal_modes() {
  local modes
  modes="$(_e2e_tmux display-message -p -t "$E2E_TARGET" '#{alternate_on} #{keypad_cursor_flag} #{keypad_flag}')"
  [ "$modes" = "0 0 0" ] || e2e_fail "terminal modes after $1 (alternate, keypad cursor, keypad): $modes"
}

# Reports success; the EXIT trap cleans up.
e2e_pass() {
  echo "PASS: $(basename "$0")"
  exit 0
}

# Stops the private server and removes its socket, which tmux leaves behind.
_e2e_kill_server() {
  local socket
  socket="$(_e2e_tmux display-message -p '#{socket_path}' 2>/dev/null)"
  _e2e_tmux kill-server >/dev/null 2>&1
  [ -n "$socket" ] && rm -f "$socket"
}

# Stops the private server; removes E2E_TMP unless the test failed. Runs from the EXIT trap.
e2e_cleanup() {
  _e2e_kill_server
  if [ "$E2E_FAILED" = 0 ] && [ -n "$E2E_TMP" ] && [ -d "$E2E_TMP" ]; then
    rm -rf "$E2E_TMP"
  fi
}
trap 'rc=$?; [ $rc -ne 0 ] && E2E_FAILED=1; e2e_cleanup' EXIT

# e2e_start <workdir> <command> [args...]: starts the program in a new 80x25 session with
# TERM=tmux-256color, working directory <workdir>. The program's final screen stays
# readable after it ends. Arguments are passed as they are, without a shell. Calling it
# again ends the previous run and starts the next on a server of its own (a server that
# is still shutting down would refuse a new session).
e2e_start() {
  local dir="$1"
  shift
  [ -d "$dir" ] || e2e_fail "e2e_start: no directory $dir"
  [ $# -gt 0 ] || e2e_fail "e2e_start: no command"
  if [ "$E2E_RUNS" -gt 0 ]; then _e2e_kill_server; fi
  E2E_RUNS=$((E2E_RUNS + 1))
  E2E_SERVER="${E2E_SERVER_BASE}-${E2E_RUNS}"
  # The options go in before the session so that even a program that ends at once keeps
  # its screen; window-size manual only once a session exists (tmux 3.3a crashes before).
  _e2e_tmux set-option -g default-size 80x25 \; \
    set-option -g default-terminal tmux-256color \; \
    set-option -g remain-on-exit on \; \
    set-option -g remain-on-exit-format "" \; \
    set-option -g status off \; \
    set-option -g history-limit 0 \; \
    new-session -d -s "$E2E_TARGET" -x 80 -y 25 -c "$dir" -- "$@" ||
    e2e_fail "e2e_start: tmux could not start $*"
  _e2e_tmux set-option -g window-size manual >/dev/null 2>&1
}

# e2e_new_window <command> [args...]: starts a second program beside the running one, in a
# new window of the session (window 1, then 2, ...; target it as "e2e:N"), working
# directory E2E_TMP. (tmux 3.3a ends its server on a new window while window-size is manual.)
e2e_new_window() {
  _e2e_tmux set-option -g window-size latest
  _e2e_tmux new-window -d -t "${E2E_TARGET%%:*}" -c "$E2E_TMP" -- "$@" || e2e_fail "e2e_new_window: tmux could not start $*"
  _e2e_tmux set-option -g window-size manual
}

# Prints 1 if the program has ended, 0 while it runs.
_e2e_dead() {
  _e2e_tmux display-message -p -t "$E2E_TARGET" '#{pane_dead}' 2>/dev/null || echo 1
}

# tmux sometimes misses the child's exit; another SIGCHLD makes the server reap it.
_e2e_nudge() {
  local pid
  pid="$(_e2e_tmux display-message -p '#{pid}' 2>/dev/null)"
  [ -n "$pid" ] && kill -CHLD "$pid" 2>/dev/null
}

# e2e_wait_for <text> [timeout_s]: waits until <text> (fixed string) shows on the screen.
# Fails at once if the program ends without showing it.
e2e_wait_for() {
  local text="$1" timeout="${2:-$E2E_TIMEOUT}"
  local deadline=$((SECONDS + timeout))
  while true; do
    if e2e_screen | grep -qF -- "$text"; then return 0; fi
    if [ "$(_e2e_dead)" = 1 ]; then
      e2e_screen | grep -qF -- "$text" && return 0
      e2e_fail "program ended (status $(_e2e_tmux display-message -p -t "$E2E_TARGET" '#{pane_dead_status}' 2>/dev/null)) without showing \"$text\""
    fi
    [ $SECONDS -ge $deadline ] && e2e_fail "\"$text\" did not appear within ${timeout}s"
    sleep 0.1
  done
}

# e2e_wait_gone <text> [timeout_s]: waits until <text> is no longer on the screen.
e2e_wait_gone() {
  local text="$1" timeout="${2:-$E2E_TIMEOUT}"
  local deadline=$((SECONDS + timeout))
  while e2e_screen | grep -qF -- "$text"; do
    [ $SECONDS -ge $deadline ] && e2e_fail "\"$text\" still on the screen after ${timeout}s"
    sleep 0.1
  done
}

# e2e_keys <key>...: sends tmux key names (Enter, Escape, Tab, BTab, BSpace, Up, Down,
# Left, Right, Home, End, PPage, NPage, IC, DC, F1..F12, S-F1, C-Left, C-End, C-z, y, ...).
# Pauses after each Escape so that it arrives as a lone Esc.
e2e_keys() {
  local batch=() key
  for key in "$@"; do
    batch+=("$key")
    if [ "$key" = Escape ] || [ "$key" = Esc ]; then
      _e2e_tmux send-keys -t "$E2E_TARGET" "${batch[@]}" || e2e_fail "send-keys ${batch[*]} failed"
      batch=()
      sleep "$E2E_ESC_PAUSE"
    fi
  done
  if [ ${#batch[@]} -gt 0 ]; then
    _e2e_tmux send-keys -t "$E2E_TARGET" "${batch[@]}" || e2e_fail "send-keys ${batch[*]} failed"
  fi
}

# e2e_type <text>: types the text literally (any ";" included).
e2e_type() {
  local text="$1"
  [ -n "$text" ] || return 0
  # tmux reads an argument ending in ";" as a command separator; "\;" is a literal ";".
  if [ "${text: -1}" = ";" ]; then text="${text%;}\\;"; fi
  _e2e_tmux send-keys -t "$E2E_TARGET" -l -- "$text" || e2e_fail "typing \"$1\" failed"
}

# e2e_expect_row <n> <text>: row n must read exactly <text> (trailing blanks ignored).
e2e_expect_row() {
  local got
  got="$(e2e_row "$1")"
  local want="$2"
  want="${want%"${want##*[! ]}"}"
  [ "$got" = "$want" ] || e2e_fail "row $1 is \"$got\", expected \"$want\""
}

# e2e_expect_screen_has <text>: the screen must show <text> now.
e2e_expect_screen_has() {
  e2e_screen | grep -qF -- "$1" || e2e_fail "screen does not show \"$1\""
}

# e2e_resize <cols> <rows>: changes the size of the window the program runs in.
e2e_resize() {
  _e2e_tmux resize-window -t "$E2E_TARGET" -x "$1" -y "$2" || e2e_fail "resize to $1x$2 failed"
}

# e2e_wait_exit [timeout_s]: waits until the program has ended and prints its exit status,
# or "signal N" when signal N ended it. Use as status=$(e2e_wait_exit) || e2e_fail ...:
# the function runs in a subshell there, so on a timeout it prints the screen and
# "timeout" and returns 1 for the caller to act on.
e2e_wait_exit() {
  local timeout="${1:-$E2E_TIMEOUT}"
  local deadline=$((SECONDS + timeout))
  local state signal_seen=0
  while true; do
    # The pane can read as dead (its terminal closed) before tmux has reaped the child and
    # knows how it ended: wait for the status or the signal too.
    state="$(_e2e_tmux display-message -p -t "$E2E_TARGET" '#{pane_dead}:#{pane_dead_status}:#{pane_dead_signal}' 2>/dev/null)"
    # A signal is believed only once it has read the same for a while: tmux can show a
    # dead pane with no status (or signal 0) a moment before it has reaped the child.
    case "$state" in
      1:?*:*) echo "${state#1:}" | cut -d: -f1; return 0 ;;
      1::[1-9]*)
        signal_seen=$((${signal_seen:-0} + 1))
        if [ "$signal_seen" -ge 20 ]; then echo "signal ${state##*:}"; return 0; fi ;;
    esac
    if [ $SECONDS -ge $deadline ]; then
      echo "FAIL: program still running after ${timeout}s (pane state $state)" >&2
      _e2e_dump
      echo "timeout"
      return 1
    fi
    _e2e_nudge
    sleep 0.1
  done
}

# e2e_settled_exit [timeout_s]: as e2e_wait_exit (used the same way), but a bare "signal"
# (a pane read as dead a moment before tmux has reaped the program) is asked again, with
# another SIGCHLD between tries, until tmux has the status.
e2e_settled_exit() {
  local status tries
  status="$(e2e_wait_exit "${1:-$E2E_TIMEOUT}")" || { echo "$status"; return 1; }
  for tries in $(seq 20); do
    [ "$status" = signal ] || break
    _e2e_nudge
    sleep 0.1
    status="$(_e2e_tmux display-message -p -t "$E2E_TARGET" '#{pane_dead_status}')"
    status="${status:-signal}"
  done
  echo "$status"
}

# e2e_expect_exit <status> [timeout_s]: waits for the program to end with <status>.
e2e_expect_exit() {
  local want="$1" got
  got="$(e2e_wait_exit "${2:-$E2E_TIMEOUT}")" || e2e_fail "program did not end"
  [ "$got" = "$want" ] || e2e_fail "exit status $got, expected $want"
}

# e2e_process_ended <pid>: true once the process has ended. A zombie counts as ended: the
# pane's program leads its session, so ps shows it as "Zs" or "Zs+" until tmux reaps it.
e2e_process_ended() {
  case "$(ps -o stat= -p "$1" 2>/dev/null)" in "" | Z*) return 0 ;; esac
  return 1
}

# e2e_signal <signal>: sends a signal (TERM, HUP, INT, ...) to the program in the pane.
e2e_signal() {
  local pid
  pid="$(_e2e_tmux display-message -p -t "$E2E_TARGET" '#{pane_pid}')"
  [ -n "$pid" ] || e2e_fail "no program to signal"
  kill -s "$1" "$pid" || e2e_fail "kill -s $1 $pid failed"
}

command -v tmux >/dev/null || { echo "FAIL: tmux not installed" >&2; exit 1; }
