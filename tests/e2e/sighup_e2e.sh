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
#   4. File > Open TAPES; Tape > Add of tape 7 (into slot 1); SIGQUIT at "another?": the
#      terminal is back in its normal modes.
# The files are checked after each run.
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/marlova_steps.sh"

# wait_pid_gone <pid>: waits until the process has ended (a zombie counts as ended).
wait_pid_gone() {
  local deadline=$((SECONDS + E2E_TIMEOUT))
  while ! e2e_process_ended "$1"; do
    [ $SECONDS -ge $deadline ] && e2e_fail "marlova (pid $1) still running ${E2E_TIMEOUT}s after its terminal closed"
    sleep 0.1
  done
}

# Run 1: SIGHUP, as a closing terminal sends it, at "another?" of Tape > Add.
new_group_with_tape_2_deleted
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

# Run 4: SIGQUIT (kill -QUIT) at "another?" of Tape > Add ends it the same way, and the
# terminal is back in its normal modes: the normal screen, keypad modes off.
start_marlova
e2e_keys Down Enter
select_group TAPES
tape_item 2
add_tape 7 Sony "Seventh tape"
e2e_signal QUIT
e2e_expect_exit 0
e2e_expect_normal_modes SIGQUIT
check_files "after SIGQUIT" "4:Aiwa:Fourth tape|5:Maxell:Fifth tape|6:Memorex:Sixth tape|7:Sony:Seventh tape" 5 ""
e2e_pass
