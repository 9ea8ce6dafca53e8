#!/usr/bin/env bash
# marlova printing to a command that never reads: once the pipe is full the report's write
# waits, and SIGTERM or SIGHUP then ends marlova as at a key wait (terminal given back,
# exit code 0) within 2 seconds, the group's files unchanged.
#   1. A group BIG of 1500 tapes (more than a pipe holds in one report); MARLOVA_LPT1 is
#      "|exec sleep 60". Reports > By Tape Number; SIGTERM while the write waits.
#   2. The same with SIGHUP.
#   3. MARLOVA_LPT1 is a command that fails at once: the box names it, its exit status and
#      its message "oops"; SIGTERM at the box ends marlova with code 0.
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/marlova_steps.sh"

run_checker "making the group" 'E2eGroupMaker.*' MARLOVA_E2E_MAKE_GROUP="$E2E_TMP/BIG" MARLOVA_E2E_MAKE_TAPES=1500
before="$(cat "$E2E_TMP"/BIG.* | md5sum)"

# Starts marlova with MARLOVA_LPT1=<lpt1>, selects the group BIG and chooses Reports > By
# Tape Number.
report_by_tape() {  # <lpt1>
  start_marlova "MARLOVA_LPT1=$1"
  e2e_keys Down Enter
  select_group BIG
  e2e_keys Right Right Right
  e2e_wait_for "By Tape Number"
  e2e_keys Enter
}

for sig in TERM HUP; do
  report_by_tape "|exec sleep 60"
  e2e_wait_for "Printing by tape number"
  sleep 1  # the pipe is full by now and the write waits
  pid="$(marlova_pid)"
  start_ns="$(date +%s%N)"
  kill -"$sig" "$pid"
  while ! e2e_process_ended "$pid"; do
    [ $(( ($(date +%s%N) - start_ns) / 1000000 )) -gt 5000 ] && e2e_fail "SIG$sig: marlova still running after 5 s"
    sleep 0.05
  done
  took_ms=$(( ($(date +%s%N) - start_ns) / 1000000 ))
  [ "$took_ms" -le 2000 ] || e2e_fail "SIG$sig: marlova took ${took_ms} ms to end"
  e2e_expect_exit 0
  e2e_wait_for "Printing by tape number"  # the last screen is handed back to the terminal
  e2e_expect_normal_modes "the exit on SIG$sig"
  [ "$(cat "$E2E_TMP"/BIG.* | md5sum)" = "$before" ] || e2e_fail "SIG$sig: the group's files changed"
  [ -e "$E2E_TMP/STORAGE.ERR" ] && e2e_fail "SIG$sig: a storage error was reported"
done
# Run 3: a command that fails is named in a box with its own last message line.
report_by_tape "|sh -c 'echo oops >&2; exit 3'"
e2e_wait_for "oops"
e2e_expect_screen_has "LPT1 failed, exit status 3: |sh -c 'echo oops >&2; exit 3'"
e2e_signal TERM
e2e_expect_exit 0
[ "$(cat "$E2E_TMP"/BIG.* | md5sum)" = "$before" ] || e2e_fail "the group's files changed"
e2e_pass
