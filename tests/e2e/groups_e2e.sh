#!/usr/bin/env bash
# Groups that are not whole or may not be changed, in the real marlova:
#   1. TAPES (tapes 1 to 3) without TAPES.TIX: File > Open says which index is missing;
#      Tape > Add of tape 1, which exists, ends in the "Data Storage Error" box with 103,
#      STORAGE.ERR names TAPES.TIX, and TAPES.TDT is unchanged byte for byte.
#   2. TAPES whole, in a directory the user "nobody" may read but not write, run as nobody
#      with the printer port unset: marlova starts and creates nothing; File > Open shows
#      "(read-only)" in the title; Select Tape works; Tape > Add, Change, Delete and
#      Program > Add, Change, Delete each say "The group is read-only"; Reports > By Tape
#      Number shows a printer error once (LPT1.PRN cannot be made there) and, after a key,
#      ends the job and is back in the Reports menu; SIGTERM ends it.
#   3. The same as nobody with MARLOVA_LPT1 naming a writable file: the report prints;
#      File > Rebuild Indexes of the group says "The group is read-only"; File > Exit.
#   4. A read-only copy without TAPES.TIX, as nobody: File > Open says the index is missing
#      and that the files must be made writable before Rebuild Indexes; Select Tape, By Tape
#      Number and Tape Labels 1 each say "Files must be open before ..." and name TAPES.TIX;
#      nothing is printed; SIGTERM ends it with 0, without a storage error.
#   5. A read-only copy without TAPES.PIX, as nobody: Select Tape works; Print a label and
#      Select Program say "Files must be open before ..." and name TAPES.PIX; File > Exit.
#   6. LOST, a group whose LOST.TDT is gone: Open, Delete, New and Rebuild Indexes each give
#      their own message with "Tape data LOST.TDT is missing - restore it; LOST.PDT is kept"
#      under it; LOST.PDT and LOST.PIX are unchanged byte for byte.
#   7. TAPES without TAPES.TIX again, writable: after File > Open, SIGTERM ends marlova with
#      0 at once, with no storage error for the index that never opened.
# The group's files are compared with their first state after each run.
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/marlova_steps.sh"

command -v setpriv >/dev/null || e2e_fail "setpriv is needed (util-linux)"
ro="$E2E_TMP/ro"
mkdir -p "$ro" "$E2E_TMP/out"
run_checker "making the group" 'E2eGroupMaker.*' MARLOVA_E2E_MAKE_GROUP="$ro/TAPES" MARLOVA_E2E_MAKE_TAPES=3

# expect_refused: the menu's highlighted command is run and must say the group is read-only.
expect_refused() {
  e2e_keys Enter
  e2e_wait_for "The group is read-only"
  e2e_keys Enter
  e2e_wait_gone "The group is read-only"
}

# Run 1: the tape index missing.
cp "$ro"/TAPES.* "$E2E_TMP"/
rm "$E2E_TMP/TAPES.TIX"
tdt_before="$(md5sum < "$E2E_TMP/TAPES.TDT")"
start_marlova
e2e_keys Down Enter
e2e_wait_for "Select Group"
e2e_keys Enter F5
e2e_type TAPES
e2e_keys Enter
e2e_wait_for "Index TAPES.TIX is missing"
e2e_expect_screen_has "File > Rebuild Indexes makes missing indexes again"
e2e_keys Enter
e2e_wait_gone "Index TAPES.TIX is missing"
tape_item 2
e2e_type "1"
e2e_keys Tab
e2e_type "Aiwa"
e2e_keys End
e2e_type "Again"
e2e_keys Enter
e2e_wait_for "OK To save tape?"
e2e_type "y"
e2e_wait_for "Data Storage Error"
e2e_expect_screen_has "103"
e2e_keys Enter
e2e_expect_exit 0
grep -q "File: TAPES.TIX" "$E2E_TMP/STORAGE.ERR" || e2e_fail "STORAGE.ERR does not name TAPES.TIX: $(cat "$E2E_TMP/STORAGE.ERR")"
[ "$(md5sum < "$E2E_TMP/TAPES.TDT")" = "$tdt_before" ] || e2e_fail "TAPES.TDT changed"
[ -e "$E2E_TMP/TAPES.TIX" ] && e2e_fail "TAPES.TIX was made"

# Runs 2 and 3: a group nobody may read but not write.
chmod 755 "$E2E_TMP" "$ro"
chmod 644 "$ro"/TAPES.*
chmod 777 "$E2E_TMP/out"
group_before="$(cat "$ro"/TAPES.* | md5sum)"
as_nobody=(setpriv --reuid=nobody --regid=nogroup --clear-groups --)

# Starts marlova as nobody in <dir> with the environment given and opens the group TAPES
# there, read-only.
open_as_nobody() {  # <dir> [NAME=value...]
  local dir="$1"
  shift
  e2e_start "$dir" "${as_nobody[@]}" env "$@" "$MARLOVA_BIN"
  e2e_wait_for "Press any key to continue..."
  e2e_keys Enter
  e2e_wait_for "Rebuild Indexes"
  e2e_keys Down Enter
  select_group TAPES
  e2e_expect_screen_has "Marlova - TAPES (read-only)"
}
start_nobody() { open_as_nobody "$ro" "$@"; }  # [NAME=value...]

start_nobody HOME=/tmp
[ -n "$(ls -A "$ro" | grep -v '^TAPES\.')" ] && e2e_fail "files were created: $(ls "$ro")"
tape_item 1
e2e_type "1"
e2e_keys Enter
e2e_wait_for "Tape found - Press any key to continue"
e2e_keys Enter
e2e_wait_for "Select Tape"
e2e_expect_screen_has "Tape 1"
e2e_keys Down
expect_refused  # Tape > Add
e2e_keys Down
expect_refused  # Tape > Change
e2e_keys Down
expect_refused  # Tape > Delete
e2e_keys Right
e2e_wait_for "Select Program"
e2e_keys Down
expect_refused  # Program > Add
e2e_keys Down
expect_refused  # Program > Change
e2e_keys Down
expect_refused  # Program > Delete
e2e_keys Right
e2e_wait_for "By Tape Number"
e2e_keys Enter
e2e_wait_for "File access denied"
e2e_keys Enter
e2e_wait_gone "Printing by tape number"
e2e_expect_screen_has "By Tape Number"
sleep 0.5
e2e_screen | grep -qF "File access denied" && e2e_fail "the printer error came back after its key"
[ -n "$(ls -A "$ro" | grep -v '^TAPES\.')" ] && e2e_fail "files were created: $(ls "$ro")"
e2e_signal TERM
e2e_expect_exit 0
[ "$(cat "$ro"/TAPES.* | md5sum)" = "$group_before" ] || e2e_fail "the read-only group changed"

start_nobody HOME=/tmp "MARLOVA_LPT1=$E2E_TMP/out/print.prn"
e2e_keys Right Right Right
e2e_wait_for "By Tape Number"
e2e_keys Enter
for _ in $(seq 100); do grep -q "Tape 3" "$E2E_TMP/out/print.prn" 2>/dev/null && break; sleep 0.1; done
grep -q "Tape 3" "$E2E_TMP/out/print.prn" || e2e_fail "the report did not print"
e2e_wait_gone "Printing by tape number"
e2e_keys Left Left Left
e2e_wait_for "Rebuild Indexes"
e2e_keys Down Down Down Down Down Enter  # from New to Rebuild Indexes
e2e_wait_for "Select Group"
e2e_keys Enter Enter
e2e_wait_for "The group is read-only"
e2e_keys Enter
e2e_wait_gone "The group is read-only"
e2e_keys Up Up Enter  # Exit
e2e_wait_for "Version 1.1"
e2e_expect_exit 0
[ "$(cat "$ro"/TAPES.* | md5sum)" = "$group_before" ] || e2e_fail "the read-only group changed"
[ -n "$(ls -A "$ro" | grep -v '^TAPES\.')" ] && e2e_fail "files were created: $(ls "$ro")"

# expect_files_refused <file>: the menu's highlighted command is run and must say that the
# files must be open, naming <file> as missing.
expect_files_refused() {
  e2e_keys Enter
  e2e_wait_for "Files must be open before"
  e2e_expect_screen_has "$1 is missing"
  e2e_keys Enter
  e2e_wait_gone "Files must be open before"
}

# A read-only copy of TAPES in <dir> without TAPES.<ext>, opened by nobody with the printer
# port on a file that may be written: the message about the missing index is seen.
open_read_only_without() {  # <dir> <ext>
  mkdir -p "$1"
  cp "$ro"/TAPES.* "$1"/
  rm "$1/TAPES.$2"
  chmod 755 "$1"
  chmod 644 "$1"/TAPES.*
  open_as_nobody "$1" HOME=/tmp "MARLOVA_LPT1=$E2E_TMP/out/refused.prn"
  e2e_wait_for "Index TAPES.$2 is missing"
  e2e_expect_screen_has "Make the group's files and directory writable, then Rebuild Indexes"
  e2e_keys Enter
  e2e_wait_gone "Index TAPES.$2 is missing"
}

# Run 4: no tape index in a read-only group.
open_read_only_without "$E2E_TMP/ro4" TIX
copy_before="$(cat "$E2E_TMP/ro4"/TAPES.* | md5sum)"
e2e_keys Right
e2e_wait_for "Select Tape"
expect_files_refused TAPES.TIX  # Tape > Select Tape
e2e_keys Right Right
e2e_wait_for "By Tape Number"
expect_files_refused TAPES.TIX  # Reports > By Tape Number
e2e_keys Down Down
expect_files_refused TAPES.TIX  # Reports > Tape Labels 1
e2e_signal TERM
e2e_expect_exit 0 5
e2e_screen | grep -qF "Data Storage Error" && e2e_fail "SIGTERM ended in a storage error"
[ "$(cat "$E2E_TMP/ro4"/TAPES.* | md5sum)" = "$copy_before" ] || e2e_fail "the read-only copy changed"
[ -e "$E2E_TMP/out/refused.prn" ] && e2e_fail "something was printed: $(cat "$E2E_TMP/out/refused.prn")"

# Run 5: no program index in a read-only group.
open_read_only_without "$E2E_TMP/ro5" PIX
copy_before="$(cat "$E2E_TMP/ro5"/TAPES.* | md5sum)"
tape_item 1
e2e_type "2"
e2e_keys Enter
e2e_wait_for "Tape found - Press any key to continue"
e2e_keys Enter
e2e_wait_for "Select Tape"
e2e_expect_screen_has "Tape 2"
e2e_keys Down Down Down Down
expect_files_refused TAPES.PIX  # Tape > Print a label
e2e_keys Right
e2e_wait_for "Select Program"
expect_files_refused TAPES.PIX  # Program > Select Program
e2e_keys Left Left
e2e_wait_for "Rebuild Indexes"
e2e_keys Down Down Down Enter  # Exit, from New
e2e_wait_for "Version 1.1"
e2e_expect_exit 0
[ "$(cat "$E2E_TMP/ro5"/TAPES.* | md5sum)" = "$copy_before" ] || e2e_fail "the read-only copy changed"
[ -e "$E2E_TMP/out/refused.prn" ] && e2e_fail "something was printed: $(cat "$E2E_TMP/out/refused.prn")"

# Run 6: a group that has lost its tape data file.
for ext in TDT TIX PDT PIX; do cp "$ro/TAPES.$ext" "$E2E_TMP/LOST.$ext"; done
rm "$E2E_TMP/LOST.TDT"
lost_before="$(cat "$E2E_TMP/LOST.PDT" "$E2E_TMP/LOST.PIX" | md5sum)"
lost_line="Tape data LOST.TDT is missing - restore it; LOST.PDT is kept"
# expect_lost <message>: the Select Group window is answered with LOST (the name typed the
# first time, then kept), and the command's own message shows with the line under it.
expect_lost() {  # <message> [keys after the window]
  e2e_wait_for "Select Group"
  e2e_keys Enter F5
  e2e_type LOST
  e2e_keys Enter
  [ -n "${2:-}" ] && e2e_type "$2"
  e2e_wait_for "$1"
  e2e_expect_screen_has "$lost_line"
  e2e_keys Enter
  e2e_wait_gone "$lost_line"
}
start_marlova
e2e_keys Down Enter  # Open
expect_lost "I cannot find that group!"
e2e_keys Down Enter  # Delete
expect_lost "Selected files not found" y
e2e_keys Up Up Enter  # New
expect_lost "File already exists - cannot overwrite"
e2e_keys Down Down Down Down Down Enter  # Rebuild Indexes
expect_lost "Group not found"
e2e_keys Up Up Enter  # Exit
e2e_wait_for "Version 1.1"
e2e_expect_exit 0
[ -e "$E2E_TMP/LOST.TDT" ] && e2e_fail "LOST.TDT was made"
[ "$(cat "$E2E_TMP/LOST.PDT" "$E2E_TMP/LOST.PIX" | md5sum)" = "$lost_before" ] || e2e_fail "LOST.PDT or LOST.PIX changed"

# Run 7: a signal with the tape index missing.
rm -f "$E2E_TMP"/TAPES.* "$E2E_TMP/STORAGE.ERR"
cp "$ro"/TAPES.* "$E2E_TMP"/
rm "$E2E_TMP/TAPES.TIX"
start_marlova
e2e_keys Down Enter
select_group TAPES
e2e_wait_for "Index TAPES.TIX is missing"
e2e_keys Enter
e2e_wait_gone "Index TAPES.TIX is missing"
e2e_signal TERM
e2e_expect_exit 0 5
[ -e "$E2E_TMP/STORAGE.ERR" ] && e2e_fail "SIGTERM ended in a storage error: $(cat "$E2E_TMP/STORAGE.ERR")"
[ -e "$E2E_TMP/TAPES.TIX" ] && e2e_fail "TAPES.TIX was made"
e2e_pass
