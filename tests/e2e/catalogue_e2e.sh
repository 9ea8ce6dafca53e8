#!/usr/bin/env bash
# The catalogue in a real terminal at 80x25: File > New of a group in a temporary directory,
# Tape > Add of two tapes, Program > Add of a program on the second, Tape > Select Tape with
# "?" and the pick list, File > Exit. Then the group's files are opened again by the
# catalogue tests' file checker, which compares every record byte for byte and every index
# entry with what was typed here.
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/marlova_steps.sh"

start_marlova

# File > New: the path stays empty (the current directory), the name is typed.
e2e_keys Enter
select_group TAPES

# Tape > Add, twice. First, Alt-Y in the tape number is one extended key that the form
# does not know: it is warned about and the edit goes on, instead of ending the form as
# Esc with the Y answering "OK To save tape?". Ctrl-Up, which nothing uses, is warned about
# too. F5 then empties the field.
tape_item 2
e2e_type "9"
e2e_keys M-y
e2e_wait_for "Invalid function key was pressed"
e2e_screen | grep -qF "OK To save tape?" && e2e_fail "Alt-Y ended the tape form"
e2e_keys Enter
e2e_wait_gone "Invalid function key was pressed"
e2e_keys C-Up
e2e_wait_for "Invalid function key was pressed"
e2e_keys Enter
e2e_wait_gone "Invalid function key was pressed"
# A key sequence the terminal description does not name (Esc [ 1 ; 9 A) is one unknown
# key too, not an Esc and "[1;9A" typed into the field.
_e2e_tmux send-keys -t "$E2E_TARGET" -H 1b 5b 31 3b 39 41
e2e_wait_for "Invalid function key was pressed"
e2e_keys Enter
e2e_wait_gone "Invalid function key was pressed"
case "$(e2e_row 4)" in *"Tape Number:    9 "*) ;; *) e2e_fail "the tape number is not 9 alone: $(e2e_row 4)" ;; esac
e2e_keys F5
add_tape 1 Sony "First tape" y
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
exit_from_tape_menu

# The files hold exactly what was typed, under their keys.
[ "$(stat -c %s "$E2E_TMP/TAPES.TDT")" = 300 ] || e2e_fail "TAPES.TDT is not three slots long"
[ "$(stat -c %s "$E2E_TMP/TAPES.PDT")" = 992 ] || e2e_fail "TAPES.PDT is not two slots long"
run_checker "" 'CatalogueE2eFiles.*' MARLOVA_E2E_GROUP="$E2E_TMP/TAPES"
e2e_group_sound "$E2E_TMP/TAPES"
e2e_pass
