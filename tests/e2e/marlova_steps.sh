# Steps of the end-to-end scripts that drive marlova in a catalogue group: start it past the
# About screen, choose a group in the Select Group window, go to a Tape menu item, add and
# delete tapes (or make a new group of three tapes with the second deleted), end it through
# File > Exit, and have the catalogue tests' file checker read the group's files afterwards.
# Source it after lib.sh:
#
#   source "$(dirname "$0")/lib.sh"
#   source "$(dirname "$0")/marlova_steps.sh"
#
# It fails at once unless MARLOVA_BIN is a program, and finds the file checker, the
# catalogue test program beside the build's marlova, as $checker.

[ -x "$MARLOVA_BIN" ] || e2e_fail "MARLOVA_BIN is not an executable: $MARLOVA_BIN"
checker="${MARLOVA_TOOLS:-$(dirname "$MARLOVA_BIN")}/../tests/catalogue_tests"
[ -x "$checker" ] || e2e_fail "file checker not found: $checker"

# Starts marlova in E2E_TMP, with the variables given set, and dismisses the About screen:
# the File menu is open.
start_marlova() {  # [NAME=value...]
  if [ $# -gt 0 ]; then
    e2e_start "$E2E_TMP" env "$@" "$MARLOVA_BIN"
  else
    e2e_start "$E2E_TMP" "$MARLOVA_BIN"
  fi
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

# A new run in a new group TAPES: Tape > Add of tapes 1, 2 and 3, then Tape > Delete of
# tape 2, whose slot goes on the free chain. Ends in the Tape menu, Delete highlighted.
new_group_with_tape_2_deleted() {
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
}

# From the Tape menu: Left to the File menu, then Exit; marlova must end with code 0.
exit_from_tape_menu() {
  e2e_keys Left
  e2e_wait_for "Rebuild Indexes"
  e2e_keys Down Down Down Enter
  e2e_wait_for "Version 1.1"
  e2e_expect_exit 0
}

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

# run_checker <what> <test filter> [NAME=value...]: runs the file checker's test <filter>
# with the variables given; it must run one test and pass it. <what> (may be empty) names
# the check in a failure.
run_checker() {
  local what="${1:+ $1}" filter="$2" out
  shift 2
  out="$(env "$@" "$checker" --gtest_filter="$filter" 2>&1)" || e2e_fail "file check$what failed: $out"
  case "$out" in *"[  PASSED  ] 1 test"*) ;; *) e2e_fail "file check$what did not run: $out" ;; esac
  case "$out" in *SKIPPED*) e2e_fail "file check$what was skipped: $out" ;; esac
  return 0
}

# check_files <what> <tapes> <slots> <free>: the group TAPES holds exactly <tapes>, each as
# typed, with sound free chains; the tape file has <slots> slots and the free chain <free>.
check_files() {
  run_checker "$1" 'StopE2eFiles.*' MARLOVA_E2E_STOP_GROUP="$E2E_TMP/TAPES" \
    MARLOVA_E2E_STOP_TAPES="$2" MARLOVA_E2E_STOP_TAPE_SLOTS="$3" MARLOVA_E2E_STOP_TAPE_FREE="$4"
  # A storage error also ends the program with code 0: it must not have been the way out.
  [ -e "$E2E_TMP/STORAGE.ERR" ] && e2e_fail "a storage error was reported $1: $(cat "$E2E_TMP/STORAGE.ERR")"
  e2e_group_sound "$E2E_TMP/TAPES"
  return 0
}
