#!/usr/bin/env bash
# The catalogue in a real terminal at 80x25: File > New of a group in a temporary directory,
# Tape > Add of two tapes, Program > Add of a program on the second, Tape > Select Tape with
# "?" and the pick list, File > Exit. Then the group's files are opened again by the
# catalogue tests' file checker, which compares every record byte for byte and every index
# entry with what was typed here.
source "$(dirname "$0")/lib.sh"

[ -x "$MARLOVA_BIN" ] || e2e_fail "MARLOVA_BIN is not an executable: $MARLOVA_BIN"
checker="${MARLOVA_TOOLS:-$(dirname "$MARLOVA_BIN")}/../tests/catalogue_tests"
[ -x "$checker" ] || e2e_fail "file checker not found: $checker"

e2e_start "$E2E_TMP" "$MARLOVA_BIN"
e2e_wait_for "Press any key to continue..."
e2e_keys Enter
e2e_wait_for "Rebuild Indexes"

# File > New: the path stays empty (the current directory), the name is typed.
e2e_keys Enter
e2e_wait_for "Select Group"
e2e_keys Enter F5
e2e_type "TAPES"
e2e_keys Enter
e2e_wait_for "Marlova - TAPES"
e2e_wait_gone "Select Group"

# Tape > Add, twice.
e2e_keys Right
e2e_wait_for "Select Tape"
e2e_keys Down Enter
add_tape() {  # <number> <brand> <title> <answer to "another?">
  e2e_wait_gone "Select Tape"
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
add_tape 1 Sony "First tape" y
e2e_wait_gone "Do you want to add another tape?"
add_tape 2 JVC "Second tape" n
e2e_wait_for "Select Tape"
e2e_expect_screen_has "Second tape"

# Program > Add on the selected tape 2: number 3, eleven fields on to the title.
e2e_keys Right
e2e_wait_for "Select Program"
e2e_keys Down Enter
e2e_wait_gone "Select Program"
e2e_type "3"
e2e_keys Tab Tab Tab Tab Tab Tab Tab Tab Tab Tab Tab
e2e_type "Prog on two"
e2e_keys Escape
e2e_wait_for "OK to save program?"
e2e_type "y"
e2e_wait_for "Do you want to add another program?"
e2e_type "n"
e2e_wait_for "Select Program"

# Tape > Select Tape with "?": the pick list shows both tapes; Down and Enter pick tape 2.
e2e_keys Left
e2e_wait_for "Select Tape"
e2e_keys Enter
e2e_wait_gone "Select Tape"
e2e_type "?"
e2e_keys Enter
e2e_wait_for "Tapes In Library"
case "$(e2e_row 6)" in *"   1 First tape"*) ;; *) e2e_fail "list line 1 is not tape 1" ;; esac
case "$(e2e_row 7)" in *"   2 Second tape"*) ;; *) e2e_fail "list line 2 is not tape 2" ;; esac
e2e_keys Down Enter
e2e_wait_for "Tape found - Press any key to continue"
e2e_wait_gone "Tapes In Library"
case "$(e2e_row 4)" in *"Tape Number:    2"*) ;; *) e2e_fail "the tape form does not show tape 2" ;; esac
e2e_keys Enter
e2e_wait_for "Select Tape"

# File > Exit.
e2e_keys Left
e2e_wait_for "Rebuild Indexes"
e2e_keys Down Down Down Enter
e2e_wait_for "Version 1.1"
e2e_expect_exit 0

# The files hold exactly what was typed, under their keys.
[ "$(stat -c %s "$E2E_TMP/TAPES.TDT")" = 300 ] || e2e_fail "TAPES.TDT is not three slots long"
[ "$(stat -c %s "$E2E_TMP/TAPES.PDT")" = 992 ] || e2e_fail "TAPES.PDT is not two slots long"
out="$(MARLOVA_E2E_GROUP="$E2E_TMP/TAPES" "$checker" --gtest_filter='CatalogueE2eFiles.*' 2>&1)" ||
  e2e_fail "file check failed: $out"
case "$out" in *"[  PASSED  ] 1 test"*) ;; *) e2e_fail "file check did not run: $out" ;; esac
case "$out" in *SKIPPED*) e2e_fail "file check was skipped: $out" ;; esac
e2e_pass
