#!/usr/bin/env bash
# marltool against a group the real marlova holds (in tmux), on the group TAPES of tapes
# 1 to 5:
#   1. marlova opens TAPES and adds tapes 100 and 200. While it holds the group, marltool
#      import (a tapes and a programs CSV made from another group's export), rebuild and
#      convert each exit 1 naming the group, and the four files stay the same byte for
#      byte; check, find and export exit 1 too, and export writes no file. check --wait
#      is still waiting a second later, and ends with 0, the group sound, once marlova has
#      left by File > Exit.
#   2. Then check finds the group sound and export lists tapes 1 to 5, 100 and 200.
#   3. A marlova holding TAPES is killed with SIGKILL: import then stores its rows, check
#      finds the group sound, find shows the imported program and export the new tapes.
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/marlova_steps.sh"

[ -x "${MARLTOOL_BIN:-}" ] || e2e_fail "MARLTOOL_BIN is not an executable: ${MARLTOOL_BIN:-}"
run_checker "making the group" 'E2eGroupMaker.*' MARLOVA_E2E_MAKE_GROUP="$E2E_TMP/TAPES" MARLOVA_E2E_MAKE_TAPES=5
run_checker "making the source" 'E2eGroupMaker.*' MARLOVA_E2E_MAKE_GROUP="$E2E_TMP/SRC" MARLOVA_E2E_MAKE_TAPES=2

# tool <args>...: runs marltool in E2E_TMP; sets $out (stdout and stderr) and $rc.
tool() {
  rc=0
  out="$(cd "$E2E_TMP" && "$MARLTOOL_BIN" "$@" 2>&1)" || rc=$?
}

# tool_expect <status> <args>...: marltool must end with <status>.
tool_expect() {
  local want="$1"
  shift
  tool "$@"
  [ "$rc" = "$want" ] || e2e_fail "marltool $*: exit status $rc, expected $want: $out"
}

# held_refusal <args>...: marltool exits 1 and names the group TAPES.
held_refusal() {
  tool_expect 1 "$@"
  case "$out" in *"group TAPES"*) ;; *) e2e_fail "marltool $* does not name the group: $out" ;; esac
}

# The import's files: SRC's tapes exported and renumbered 401 and 402, and a program on 401.
tool_expect 0 export SRC
sed '2,$s/^/40/' "$E2E_TMP/SRC-tapes.csv" >"$E2E_TMP/NEW-tapes.csv"
grep -q '^401,Sony,' "$E2E_TMP/NEW-tapes.csv" || e2e_fail "no tape 401 in $(cat "$E2E_TMP/NEW-tapes.csv")"
printf 'TapeNumber,ProgramNumber,Title\r\n401,1,Imported program\r\n' >"$E2E_TMP/NEW-programs.csv"
import_args=(import TAPES --tapes NEW-tapes.csv --programs NEW-programs.csv)

open_tapes() {
  e2e_keys Down Enter
  select_group TAPES
  case "$(e2e_row 1)" in *"(read-only)"*) e2e_fail "marlova got the group read-only" ;; esac
}

# snapshot / expect_unchanged: TAPES's four files against copies taken before.
snapshot() {
  rm -rf "$E2E_TMP/before"
  mkdir "$E2E_TMP/before"
  cp "$E2E_TMP"/TAPES.* "$E2E_TMP/before/"
}
expect_unchanged() {
  local ext
  for ext in TDT TIX PDT PIX; do
    cmp -s "$E2E_TMP/before/TAPES.$ext" "$E2E_TMP/TAPES.$ext" || e2e_fail "$1 changed TAPES.$ext"
  done
}

# Run 1: marlova holds the group.
start_marlova
open_tapes
tape_item 2
add_tape 100 Aiwa "Hundredth tape" y
add_tape 200 JVC "Two hundredth tape" n
e2e_wait_for "Select Tape"
snapshot
held_refusal "${import_args[@]}"
expect_unchanged import
held_refusal rebuild TAPES
expect_unchanged rebuild
held_refusal convert TAPES
expect_unchanged convert
held_refusal check TAPES
held_refusal find TAPES Tape
held_refusal export TAPES
[ -e "$E2E_TMP/TAPES-tapes.csv" ] && e2e_fail "export wrote a file of the held group"
expect_unchanged "the readers"

# check --wait in the background: it waits for marlova, and is ended after 20 s at most.
(cd "$E2E_TMP" && exec timeout 20 "$MARLTOOL_BIN" check TAPES --wait) >"$E2E_TMP/wait.out" 2>&1 &
waiter=$!
sleep 1
kill -0 "$waiter" 2>/dev/null || e2e_fail "check --wait did not wait: $(cat "$E2E_TMP/wait.out")"
[ -s "$E2E_TMP/wait.out" ] && e2e_fail "check --wait wrote while marlova held the group: $(cat "$E2E_TMP/wait.out")"
exit_from_tape_menu
wait "$waiter"
rc=$?
[ "$rc" = 0 ] || e2e_fail "check --wait: exit status $rc after marlova left: $(cat "$E2E_TMP/wait.out")"
grep -qi "sound" "$E2E_TMP/wait.out" || e2e_fail "check --wait does not say the group is sound: $(cat "$E2E_TMP/wait.out")"

# Run 2: the tapes marlova reported added are all there, the group sound.
[ -e "$E2E_TMP/STORAGE.ERR" ] && e2e_fail "a storage error was reported: $(cat "$E2E_TMP/STORAGE.ERR")"
tool_expect 0 check TAPES
tool_expect 0 export TAPES
tapes="$(tail -n +2 "$E2E_TMP/TAPES-tapes.csv" | tr -d '\r' | cut -d, -f1,2,5 | tr '\n' '|')"
want="1,Sony,Tape 1|2,Sony,Tape 2|3,Sony,Tape 3|4,Sony,Tape 4|5,Sony,Tape 5|100,Aiwa,Hundredth tape|"
want="${want}200,JVC,Two hundredth tape|"
[ "$tapes" = "$want" ] || e2e_fail "export lists the tapes \"$tapes\", expected \"$want\""
rm "$E2E_TMP"/TAPES-*.csv

# Run 3: the holder killed with SIGKILL lets go of the group for marltool too.
start_marlova
open_tapes
held_refusal "${import_args[@]}"
kill -KILL "$(marlova_pid)"
status="$(e2e_wait_exit)" || e2e_fail "marlova did not end"
[ "$status" = "signal 9" ] || e2e_fail "exit status $status, expected signal 9"
tool_expect 0 "${import_args[@]}"
case "$out" in *"2 tapes and 1 program imported into TAPES"*) ;; *) e2e_fail "import says: $out" ;; esac
tool_expect 0 check TAPES
tool_expect 0 find TAPES imported
case "$out" in *"Imported program"*) ;; *) e2e_fail "find does not show the imported program: $out" ;; esac
tool_expect 0 export TAPES
tapes="$(tail -n +2 "$E2E_TMP/TAPES-tapes.csv" | tr -d '\r' | cut -d, -f1 | tr '\n' ' ')"
[ "$tapes" = "1 2 3 4 5 100 200 401 402 " ] || e2e_fail "export lists the tapes $tapes after the import"
e2e_pass
