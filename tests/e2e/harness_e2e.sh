#!/bin/bash
# Checks the end-to-end harness itself with a plain shell as the program: the pane is
# 80x25 with TERM=tmux-256color and no LINES/COLUMNS, literal text (";" included) arrives
# as typed, the final screen stays readable after the exit, and the exit status (or the
# signal that ended the program) is read.
source "$(dirname "$0")/lib.sh"

e2e_start "$E2E_TMP" sh -c '
  stty -echo
  printf "ready %s %s %s\n" "$TERM" "$(stty size)" "${LINES-no}${COLUMNS-no}"
  read a
  printf "got[%s]\n" "$a"
  exit 7'
e2e_wait_for ready
e2e_expect_row 1 "ready tmux-256color 25 80 nono"
e2e_type "a;b;"
e2e_keys Enter
e2e_wait_for "got["
e2e_expect_row 2 "got[a;b;]"
status=$(e2e_wait_exit)
[ "$status" = 7 ] || e2e_fail "exit status $status, expected 7"
e2e_expect_row 2 "got[a;b;]"

# A program ended by a signal reports the signal.
e2e_start "$E2E_TMP" sh -c 'kill -SEGV $$'
status=$(e2e_wait_exit)
[ "$status" = "signal 11" ] || e2e_fail "exit status $status, expected signal 11"
e2e_pass
