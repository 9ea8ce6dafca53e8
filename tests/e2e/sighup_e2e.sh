#!/usr/bin/env bash
# marlova ended by the signals of a closed terminal window or a shutdown while it waits in
# the middle of a command: it flushes the open group, puts the terminal back and exits with
# code 0, and the group's files hold every tape the user was told was added, with headers
# as the last change left them.
#   1. File > New TAPES; Tape > Add of tapes 1, 2, 3; Tape > Delete of tape 2; Tape > Add
#      of tape 4 (into tape 2's slot) and 5; SIGHUP at "Do you want to add another tape?".
#   2. File > Open TAPES; Tape > Delete of tape 3; Tape > Add of tape 6 (into its slot);
#      the terminal is closed (the tmux session killed) at "Do you want to add another
#      tape?".
#   3. File > Open TAPES; Tape > Delete of tape 1; SIGTERM at "Do you want to delete
#      another tape?": the header on disk lists slot 1 as free.
# The files are checked after each run.
source "$(dirname "$0")/lib.sh"

[ -x "$MARLOVA_BIN" ] || e2e_fail "MARLOVA_BIN is not an executable: $MARLOVA_BIN"
checker="${MARLOVA_TOOLS:-$(dirname "$MARLOVA_BIN")}/../tests/catalogue_tests"
[ -x "$checker" ] || e2e_fail "file checker not found: $checker"

# The pid of marlova in the pane (tmux may have started it through a shell).
marlova_pid() {
  local pane
  pane="$(_e2e_tmux display-message -p -t "$E2E_TARGET" '#{pane_pid}')"
  [ -n "$pane" ] || e2e_fail "no pane pid"
  if [ "$(ps -o comm= -p "$pane")" = marlova ]; then
    echo "$pane"
  else
    pgrep -P "$pane" -x marlova || e2e_fail "no marlova under pane process $pane"
  fi
}

# wait_pid_gone <pid>: waits until the process has ended (a zombie counts as ended).
wait_pid_gone() {
  local deadline=$((SECONDS + E2E_TIMEOUT)) state
  while true; do
    state="$(ps -o stat= -p "$1" 2>/dev/null)"
    case "$state" in "" | Z*) return 0 ;; esac
    [ $SECONDS -ge $deadline ] && e2e_fail "marlova (pid $1) still running ${E2E_TIMEOUT}s after its terminal closed"
    sleep 0.1
  done
}

# check_files <what> <tapes> <slots> <free>: the group's files hold exactly <tapes>, each as
# typed, with sound free chains; the tape file has <slots> slots and the free chain <free>.
check_files() {
  local out
  out="$(MARLOVA_E2E_STOP_GROUP="$E2E_TMP/TAPES" MARLOVA_E2E_STOP_TAPES="$2" \
    MARLOVA_E2E_STOP_TAPE_SLOTS="$3" MARLOVA_E2E_STOP_TAPE_FREE="$4" \
    "$checker" --gtest_filter='StopE2eFiles.*' 2>&1)" || e2e_fail "file check $1 failed: $out"
  case "$out" in *"[  PASSED  ] 1 test"*) ;; *) e2e_fail "file check $1 did not run: $out" ;; esac
  case "$out" in *SKIPPED*) e2e_fail "file check $1 was skipped: $out" ;; esac
  # A storage error also ends the program with code 0: it must not have been the way out.
  [ -e "$E2E_TMP/STORAGE.ERR" ] && e2e_fail "a storage error was reported $1: $(cat "$E2E_TMP/STORAGE.ERR")"
  return 0
}

start_marlova() {
  e2e_start "$E2E_TMP" "$MARLOVA_BIN"
  e2e_wait_for "Press any key to continue..."
  e2e_keys Enter
  e2e_wait_for "Rebuild Indexes"
}

# The Select Group window: the path stays empty (the current directory), the name typed.
select_group() {
  e2e_wait_for "Select Group"
  e2e_keys Enter F5
  e2e_type "$1"
  e2e_keys Enter
  e2e_wait_for "Marlova - $1"
  e2e_wait_gone "Select Group"
}

# From the File menu, the Tape menu's item <n> (1 Select Tape, 2 Add, 4 Delete).
tape_item() {
  local keys=() i
  for ((i = 1; i < $1; i++)); do keys+=(Down); done
  e2e_keys Right
  e2e_wait_for "Select Tape"
  e2e_keys "${keys[@]}" Enter
  e2e_wait_gone "Select Tape"
}

# In Tape > Add: types one tape, saves it and, unless <answer> is empty, answers
# "another?" with it.
add_tape() {  # <number> <brand> <title> [answer]
  e2e_wait_gone "Do you want to add another tape?"
  e2e_type "$1"
  e2e_keys Tab
  e2e_type "$2"
  e2e_keys End
  e2e_type "$3"
  e2e_keys Enter
  e2e_wait_for "OK To save tape?"
  e2e_type "y"
  e2e_wait_for "Tape added to file"
  e2e_keys Enter
  e2e_wait_for "Do you want to add another tape?"
  e2e_type "${4:-}"
}

# In Tape > Delete: deletes tape <number>; answers "another?" with <answer> unless empty.
delete_tape() {  # <number> [answer]
  e2e_type "$1"
  e2e_keys Enter
  e2e_wait_for "Tape found - Press any key to continue"
  e2e_keys Enter
  e2e_wait_for "Do you want to delete this tape?"
  e2e_type "y"
  e2e_wait_for "Do you want to delete another tape?"
  e2e_type "${2:-}"
}

# Run 1: SIGHUP, as a closing terminal sends it, at "another?" of Tape > Add.
start_marlova
e2e_keys Enter
select_group TAPES
tape_item 2
add_tape 1 Sony "First tape" y
add_tape 2 JVC "Second tape" y
add_tape 3 TDK "Third tape" n
e2e_wait_for "Select Tape"
e2e_keys Down Down Enter  # Delete, from Add
e2e_wait_gone "Select Tape"
delete_tape 2 n
e2e_wait_for "Select Tape"
e2e_keys Up Up Enter  # Add again
e2e_wait_gone "Select Tape"
add_tape 4 Aiwa "Fourth tape" y
add_tape 5 Maxell "Fifth tape"
e2e_signal HUP
e2e_expect_exit 0
check_files "after SIGHUP" "1:Sony:First tape|3:TDK:Third tape|4:Aiwa:Fourth tape|5:Maxell:Fifth tape" 5 ""

# Run 2: the terminal itself goes away at "another?" of Tape > Add.
start_marlova
e2e_keys Down Enter
select_group TAPES
tape_item 4
delete_tape 3 n
e2e_wait_for "Select Tape"
e2e_keys Up Up Enter
e2e_wait_gone "Select Tape"
add_tape 6 Memorex "Sixth tape"
pid="$(marlova_pid)"
_e2e_tmux kill-session -t "$E2E_TARGET" || e2e_fail "tmux kill-session failed"
wait_pid_gone "$pid"
check_files "after the terminal closed" "1:Sony:First tape|4:Aiwa:Fourth tape|5:Maxell:Fifth tape|6:Memorex:Sixth tape" 5 ""

# Run 3: SIGTERM at "another?" of Tape > Delete, with a slot on the free chain.
start_marlova
e2e_keys Down Enter
select_group TAPES
tape_item 4
delete_tape 1
e2e_signal TERM
e2e_expect_exit 0
check_files "after SIGTERM" "4:Aiwa:Fourth tape|5:Maxell:Fifth tape|6:Memorex:Sixth tape" 5 "1"
e2e_pass
