#!/usr/bin/env bash
# marlova killed outright (SIGKILL: no handler, no flush at the end) in the middle of an Add
# Tape session that follows a Delete Tape in the same group, so that the deleted tape's
# slot has been taken again since the delete. Nothing the user was told is saved may be
# lost, and the next run must not overwrite a record through a stale free chain.
#   1. File > New TAPES; Tape > Add of tapes 1, 2 and 3; Tape > Delete of tape 2 (its slot
#      goes on the free chain); Tape > Add of tape 4 (in slot 2) and tape 5, then halfway
#      through typing tape 6 the program is killed.
#   2. The files are checked: tapes 1, 3, 4 and 5, each as typed, and a current header.
#   3. marlova again: File > Open TAPES, Tape > Add of tapes 6 and 7, File > Exit; the files
#      are checked again.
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

# check_files <what> <tapes> <slots> <free>: the group's files hold exactly <tapes>, each as
# typed, with sound free chains; the tape file has <slots> slots and the free chain <free>.
check_files() {
  local out
  out="$(MARLOVA_E2E_STOP_GROUP="$E2E_TMP/TAPES" MARLOVA_E2E_STOP_TAPES="$2" \
    MARLOVA_E2E_STOP_TAPE_SLOTS="$3" MARLOVA_E2E_STOP_TAPE_FREE="$4" \
    "$checker" --gtest_filter='StopE2eFiles.*' 2>&1)" || e2e_fail "file check $1 failed: $out"
  case "$out" in *"[  PASSED  ] 1 test"*) ;; *) e2e_fail "file check $1 did not run: $out" ;; esac
  case "$out" in *SKIPPED*) e2e_fail "file check $1 was skipped: $out" ;; esac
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

# In Tape > Add: types one tape, saves it and answers "another?" with <answer>.
add_tape() {  # <number> <brand> <title> <answer>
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
  e2e_type "$4"
}

# Run 1.
start_marlova
e2e_keys Enter
select_group TAPES
e2e_keys Right
e2e_wait_for "Select Tape"
e2e_keys Down Enter
e2e_wait_gone "Select Tape"
add_tape 1 Sony "First tape" y
add_tape 2 JVC "Second tape" y
add_tape 3 TDK "Third tape" n
e2e_wait_for "Select Tape"

# Tape > Delete of tape 2 (the menu still has Add highlighted).
e2e_keys Down Down Enter
e2e_wait_gone "Select Tape"
e2e_type "2"
e2e_keys Enter
e2e_wait_for "Tape found - Press any key to continue"
e2e_keys Enter
e2e_wait_for "Do you want to delete this tape?"
e2e_type "y"
e2e_wait_for "Do you want to delete another tape?"
e2e_type "n"
e2e_wait_for "Select Tape"

# Tape > Add again: tape 4 takes the freed slot, tape 5 a new one; tape 6 is half typed.
e2e_keys Up Up Enter
e2e_wait_gone "Select Tape"
add_tape 4 Aiwa "Fourth tape" y
add_tape 5 Maxell "Fifth tape" y
e2e_wait_gone "Do you want to add another tape?"
e2e_type "6"
e2e_keys Tab
e2e_type "Memorex"
e2e_wait_for "Memorex"
kill -s KILL "$(marlova_pid)" || e2e_fail "kill -9 failed"
status="$(e2e_wait_exit)" || e2e_fail "marlova did not end after kill -9"
case "$status" in "signal 9" | 137) ;; *) e2e_fail "marlova ended with $status, not by the kill" ;; esac

tapes="1:Sony:First tape|3:TDK:Third tape|4:Aiwa:Fourth tape|5:Maxell:Fifth tape"
check_files "after the kill" "$tapes" 5 ""

# Run 2: the group opened again, two more tapes, File > Exit.
start_marlova
e2e_keys Down Enter
select_group TAPES
e2e_keys Right
e2e_wait_for "Select Tape"
e2e_keys Down Enter
e2e_wait_gone "Select Tape"
add_tape 6 Memorex "Sixth tape" y
add_tape 7 Sony "Seventh tape" n
e2e_wait_for "Select Tape"
e2e_keys Left
e2e_wait_for "Rebuild Indexes"
e2e_keys Down Down Down Enter
e2e_wait_for "Version 1.1"
e2e_expect_exit 0

check_files "after the second run" "$tapes|6:Memorex:Sixth tape|7:Sony:Seventh tape" 7 ""
e2e_pass
