#!/usr/bin/env bash
# One writer per group, with two real marlova side by side (two windows of one tmux
# session) on the group TAPES of tapes 1 to 5:
#   1. The first opens TAPES. The second's File > Open says "The group is open in another
#      program - opened read-only", its title shows "(read-only)" and its Tape > Add is
#      refused. The first adds tapes 100 and 200. Both leave by File > Exit; the group
#      holds tapes 1 to 5, 100 and 200, sound (the catalogue tests' file checker and
#      marltool check), and marltool export lists them all.
#   2. With neither running, a new marlova's Open gets TAPES to change; marlconv on TAPES
#      while that marlova holds it is refused and changes no file.
#   3. A marlova holding TAPES is killed with SIGKILL: the next Open gets it to change.
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/marlova_steps.sh"

run_checker "making the group" 'E2eGroupMaker.*' MARLOVA_E2E_MAKE_GROUP="$E2E_TMP/TAPES" MARLOVA_E2E_MAKE_TAPES=5

# open_tapes: File > Open of TAPES from the File menu with New highlighted, up to the title.
open_tapes() {
  e2e_keys Down Enter
  select_group TAPES
}

# Window 0: the first marlova, which takes the group.
start_marlova
open_tapes
e2e_expect_screen_has "Marlova - TAPES"
case "$(e2e_row 1)" in *"(read-only)"*) e2e_fail "the first marlova got the group read-only" ;; esac

# Window 1: the second marlova.
e2e_new_window "$MARLOVA_BIN"
E2E_TARGET="e2e:1"
e2e_wait_for "Press any key to continue..."
e2e_keys Enter
e2e_wait_for "Rebuild Indexes"
open_tapes
e2e_wait_for "The group is open in another program - opened read-only"
e2e_keys Enter
e2e_wait_gone "The group is open in another program"
e2e_expect_screen_has "Marlova - TAPES (read-only)"
e2e_keys Right
e2e_wait_for "Select Tape"
e2e_keys Down Enter
e2e_wait_for "The group is read-only"
e2e_keys Enter
e2e_wait_gone "The group is read-only"

# The first adds two tapes meanwhile.
E2E_TARGET="e2e:0"
tape_item 2
add_tape 100 Aiwa "Hundredth tape" y
add_tape 200 JVC "Two hundredth tape" n
e2e_wait_for "Select Tape"

# Both leave; the second first, its Tape menu open on Add.
E2E_TARGET="e2e:1"
exit_from_tape_menu
E2E_TARGET="e2e:0"
e2e_keys Up  # from Add back to Select Tape, as exit_from_tape_menu expects the File menu's order
exit_from_tape_menu
tapes="1:Sony:Tape 1|2:Sony:Tape 2|3:Sony:Tape 3|4:Sony:Tape 4|5:Sony:Tape 5"
tapes="$tapes|100:Aiwa:Hundredth tape|200:JVC:Two hundredth tape"
run_checker "after both ran" 'StopE2eFiles.*' MARLOVA_E2E_STOP_GROUP="$E2E_TMP/TAPES" MARLOVA_E2E_STOP_TAPES="$tapes"
[ -e "$E2E_TMP/STORAGE.ERR" ] && e2e_fail "a storage error was reported: $(cat "$E2E_TMP/STORAGE.ERR")"
e2e_group_sound "$E2E_TMP/TAPES"
out="$(cd "$E2E_TMP" && "$MARLTOOL_BIN" export TAPES 2>&1)" || e2e_fail "marltool export failed: $out"
exported="$(tail -n +2 "$E2E_TMP/TAPES-tapes.csv" | tr -d '\r' | cut -d, -f1,2,5 | tr ',\n' ':|')"
[ "$exported" = "$tapes|" ] || e2e_fail "marltool export lists \"$exported\", expected \"$tapes|\""

# Run 2: alone, the group is writable again.
E2E_TARGET="e2e"
start_marlova
open_tapes
sleep 0.5
if e2e_screen | grep -qF "open in another program"; then e2e_fail "the group is still held"; fi
case "$(e2e_row 1)" in *"(read-only)"*) e2e_fail "the group opened read-only with no other program" ;; esac

# marlconv on the group the marlova of run 2 holds: refused for that reason, the files
# unchanged byte for byte.
group_before="$(cat "$E2E_TMP"/TAPES.* | md5sum)"
e2e_new_window env MARLOVA_DRIVE_C="$E2E_TMP" "$MARLCONV_BIN"
E2E_TARGET="e2e:1"
e2e_wait_for "Select Group"
e2e_keys Tab F5
e2e_type TAPES
e2e_keys Enter
e2e_wait_for "The group is open in another program"
e2e_keys Enter
status="$(e2e_settled_exit 15)" || e2e_fail "marlconv did not end"
[ "$status" = 0 ] || e2e_fail "marlconv: exit status $status, expected 0"
[ "$(cat "$E2E_TMP"/TAPES.* | md5sum)" = "$group_before" ] || e2e_fail "marlconv changed the held group"
E2E_TARGET="e2e:0"

# Run 3: the holder killed with SIGKILL lets go of the group.
pid="$(marlova_pid)"
kill -KILL "$pid"
status="$(e2e_wait_exit)" || e2e_fail "marlova did not end"
[ "$status" = "signal 9" ] || e2e_fail "exit status $status, expected signal 9"
start_marlova
open_tapes
sleep 0.5
if e2e_screen | grep -qF "open in another program"; then e2e_fail "the killed holder still holds the group"; fi
case "$(e2e_row 1)" in *"(read-only)"*) e2e_fail "the group opened read-only after the holder was killed" ;; esac
tape_item 2
add_tape 300 TDK "After the kill" n
e2e_wait_for "Select Tape"
exit_from_tape_menu
run_checker "after the kill" 'StopE2eFiles.*' MARLOVA_E2E_STOP_GROUP="$E2E_TMP/TAPES" \
  MARLOVA_E2E_STOP_TAPES="$tapes|300:TDK:After the kill"
e2e_pass
