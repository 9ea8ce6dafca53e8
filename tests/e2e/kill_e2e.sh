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
source "$(dirname "$0")/marlova_steps.sh"

# Run 1: tapes 1, 2 and 3 added, tape 2 deleted.
new_group_with_tape_2_deleted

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
tape_item 2
add_tape 6 Memorex "Sixth tape" y
add_tape 7 Sony "Seventh tape" n
e2e_wait_for "Select Tape"
exit_from_tape_menu

check_files "after the second run" "$tapes|6:Memorex:Sixth tape|7:Sony:Seventh tape" 7 ""
e2e_pass
