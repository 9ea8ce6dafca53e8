#!/bin/bash
# The terminal backend under a real terminal: a screen smaller than 80x25 shows only a
# request for a bigger one and drops the keys typed meanwhile; growing it brings the whole
# screen back, colours included; a terminating signal and a crash signal both leave the
# terminal in its normal modes (a shell after the program checks with stty), the first
# with exit status 0 and the last screen kept on the normal screen. A terminal that is not
# one, or cannot place the cursor, ends the program at once with a message.
source "$(dirname "$0")/lib.sh"

[ -x "$MARLOVA_BIN" ] || e2e_fail "MARLOVA_BIN is not an executable: $MARLOVA_BIN"

# The program runs under a shell that reports how it ended and the terminal's modes.
run_under_shell() {
  e2e_start "$E2E_TMP" sh -c '"$0"; echo "exit=$?"; stty -a | tr -s "; \n" "\n\n\n" |
    grep -xE "icanon|-icanon|echo|-echo|isig|-isig" | tr "\n" " "; echo; sleep 30' "$MARLOVA_BIN"
}

expect_sane_modes() {
  e2e_wait_for "exit="
  e2e_expect_screen_has "$1"
  e2e_expect_screen_has "isig icanon echo"
}

# The program itself, the shell's child.
program_pid() {
  pgrep -P "$(_e2e_tmux display-message -p -t "$E2E_TARGET" '#{pane_pid}')"
}

# Too small: the message only, and a key typed now does not dismiss the About screen.
run_under_shell
e2e_wait_for "Press any key to continue..."
e2e_resize 80 24
e2e_wait_for "Marlova needs a terminal of at least 80 x 25 characters"
e2e_keys Enter
sleep 0.3
e2e_resize 80 25
e2e_wait_for "Press any key to continue..."
e2e_keys Enter
e2e_wait_for "Rebuild Indexes"
before="$(e2e_screen_sgr)"

# Shrinking and growing again repaints everything, colours included.
e2e_resize 79 25
e2e_wait_for "Marlova needs a terminal"
e2e_wait_gone "Rebuild Indexes"
e2e_resize 80 25
e2e_wait_for "Rebuild Indexes"
sleep 0.3
[ "$(e2e_screen_sgr)" = "$before" ] || e2e_fail "the screen did not come back whole after the resize"

# SIGTERM at the menu: exit status 0, the last screen on the normal screen, modes restored.
kill -TERM "$(program_pid)" || e2e_fail "no program to signal"
expect_sane_modes "exit=0"
e2e_expect_screen_has "│Rebuild Indexes  │LP    EP   Date Recorded:"

# A crash signal: the terminal is put back and the signal ends the program.
run_under_shell
e2e_wait_for "Press any key to continue..."
kill -SEGV "$(program_pid)" || e2e_fail "no program to signal"
expect_sane_modes "exit=139"

# Keys and screen must be a terminal: input from a file or output to one ends the program
# at once with a message, instead of a key wait that never waits.
for redirect in "</dev/null" ">/dev/null"; do
  e2e_start "$E2E_TMP" sh -c "timeout 10 \"\$0\" $redirect; echo \"exit=\$?\"; sleep 30" "$MARLOVA_BIN"
  e2e_wait_for "exit="
  e2e_expect_screen_has "Marlova needs a terminal"
  e2e_expect_screen_has "exit=1"
done

# A terminal type that cannot place the cursor (dumb, as editors' shell buffers set it) can
# show none of the screen: the program says so and ends, instead of running unseen.
e2e_start "$E2E_TMP" sh -c 'TERM=dumb timeout --foreground 10 "$0"; echo "exit=$?"; sleep 30' "$MARLOVA_BIN"
e2e_wait_for "exit="
e2e_expect_screen_has "Marlova cannot use this terminal (TERM=dumb)."
e2e_expect_screen_has "exit=1"

e2e_pass
