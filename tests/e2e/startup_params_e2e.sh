#!/usr/bin/env bash
# marlova's command line in a real terminal at 80x25: "--version" first prints and ends
# without the screen; "--help" in a later place is a plain parameter (the group name) and
# the program runs; the first two parameters pre-fill the Select Group window; "1" chooses
# colour scheme 2 and "B" wins over it; a malformed PRINTER.CFG ends the run with 106
# before anything is painted.
source "$(dirname "$0")/lib.sh"

[ -x "$MARLOVA_BIN" ] || e2e_fail "MARLOVA_BIN is not an executable: $MARLOVA_BIN"

# The SGR sequences in force at the start of row <n>.
row_sgr() {
  e2e_screen_sgr | sed -n "${1}p" | grep -o $'^\(\e\\[[0-9;:]*m\)*' | tr -d '\n'
}

# Starts marlova with the given parameters, dismisses the About screen and leaves the
# File menu open.
start_to_menu() {
  e2e_start "$E2E_TMP" "$MARLOVA_BIN" "$@"
  e2e_wait_for "Press any key to continue..."
  e2e_keys Enter
  e2e_wait_for "Rebuild Indexes"
}

exit_from_menu() {
  e2e_keys Down Down Down Enter
  local status
  status="$(e2e_settled_exit)" || e2e_fail "program did not end"
  [ "$status" = 0 ] || e2e_fail "exit status $status, expected 0"
  e2e_expect_row 1 "Marlova"
  e2e_expect_row 2 "Version 1.1"
}

# --version first: one line, exit 0, the screen never taken.
e2e_start "$E2E_TMP" "$MARLOVA_BIN" --version B 1
status="$(e2e_settled_exit)" || e2e_fail "--version did not end"
[ "$status" = 0 ] || e2e_fail "--version: exit status $status"
e2e_expect_row 1 "Marlova Version 1.1"
e2e_expect_normal_modes "--version"

# --help as the second parameter is the group name; File > New shows it with the path.
start_to_menu 'A:\TAPES\' --help
scheme1_title="$(row_sgr 1)"
e2e_keys Enter
e2e_wait_for "Group Name:"
case "$(e2e_row 13)" in *'A:\TAPES\'*) ;; *) e2e_fail "the path field does not hold A:\\TAPES\\" ;; esac
case "$(e2e_row 15)" in *"--help"*) ;; *) e2e_fail "the name field does not hold --help" ;; esac
# The window goes on with what it holds, and a directory that is not there opens nothing.
e2e_keys Escape
e2e_wait_for "Unable to open files"
e2e_keys Enter
e2e_wait_for "Rebuild Indexes"
e2e_expect_row 1 "                          Marlova - (No file in use)"
exit_from_menu

# "1" last gives scheme 2: the title row has other colours than in scheme 1; "B" after it
# gives black and white, with colours of its own again.
start_to_menu x 1
scheme2_title="$(row_sgr 1)"
[ "$scheme2_title" != "$scheme1_title" ] || e2e_fail "scheme 2 title row coloured as scheme 1: $scheme2_title"
exit_from_menu
start_to_menu 1 B
bw_title="$(row_sgr 1)"
[ "$bw_title" != "$scheme1_title" ] && [ "$bw_title" != "$scheme2_title" ] ||
  e2e_fail "black-and-white title row coloured as a colour scheme: $bw_title"
exit_from_menu

# A malformed PRINTER.CFG: exit code 106 and no About screen.
printf 'LPI6    x\r\nEND     \r\n' >"$E2E_TMP/PRINTER.CFG"
e2e_start "$E2E_TMP" "$MARLOVA_BIN" 1
status="$(e2e_settled_exit)" || e2e_fail "a malformed PRINTER.CFG did not end the run"
[ "$status" = 106 ] || e2e_fail "malformed PRINTER.CFG: exit status $status, expected 106"
e2e_screen | grep -qF "Press any key" && e2e_fail "the About screen was shown"
rm -f "$E2E_TMP/PRINTER.CFG"

e2e_pass
