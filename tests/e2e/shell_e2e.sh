#!/usr/bin/env bash
# marlova in a real terminal at 80x25: the About screen first, then the File menu open with
# New highlighted; Left and Right between File and Reports; Esc and letters change nothing;
# File > Exit leaves the banner on a cleared screen, exit code 0, terminal put back.
source "$(dirname "$0")/lib.sh"

[ -x "$MARLOVA_BIN" ] || e2e_fail "MARLOVA_BIN is not an executable: $MARLOVA_BIN"

# The SGR sequence in force where <text> starts on row <n> (empty for default colours).
sgr_at() {
  local line prefix
  line="$(e2e_screen_sgr | sed -n "${1}p")"
  prefix="${line%%"$2"*}"
  [ "$prefix" != "$line" ] || e2e_fail "row $1 does not show \"$2\""
  printf '%s' "$prefix" | grep -o $'\e\\[[0-9;:]*m' | tail -n 2 | tr -d '\n'
}

expect_highlighted() {  # <row> <highlighted text> <plain text on another row> <its row>
  local on off
  on="$(sgr_at "$1" "$2")"
  off="$(sgr_at "$4" "$3")"
  [ "$on" != "$off" ] || e2e_fail "\"$2\" on row $1 is not highlighted against \"$3\""
}

e2e_start "$E2E_TMP" "$MARLOVA_BIN"

# The About screen comes first.
e2e_wait_for "Press any key to continue..."
e2e_expect_screen_has "Version 1.1"
case "$(e2e_row 3)" in *"Marlova"*) ;; *) e2e_fail "row 3 does not name Marlova" ;; esac

# One key dismisses it: the main screen with the File menu open, New highlighted.
e2e_keys Enter
e2e_wait_for "Marlova - (No file in use)"
e2e_wait_for "Rebuild Indexes"
case "$(e2e_row 4)" in *"New "*) ;; *) e2e_fail "row 4 does not hold New" ;; esac
expect_highlighted 4 "New" "Open" 5
expect_highlighted 2 "File" "Tape" 2

# Left on File opens Reports; Right on Reports goes back to File.
e2e_keys Left
e2e_wait_for "By Tape Number"
e2e_wait_gone "Rebuild Indexes"
expect_highlighted 4 "By Tape Number" "By Prog Title" 5
expect_highlighted 2 "Reports" "File" 2
e2e_keys Right
e2e_wait_for "Rebuild Indexes"
e2e_wait_gone "By Tape Number"
expect_highlighted 4 "New" "Open" 5

# Esc and letters change nothing on the screen.
before="$(e2e_screen_sgr)"
e2e_keys Escape
e2e_type "xKM q"
sleep 0.5
[ "$(e2e_screen_sgr)" = "$before" ] || e2e_fail "Esc or a letter changed the screen"

# Down moves the highlight, then File > Exit.
e2e_keys Down
sleep 0.3
expect_highlighted 5 "Open" "New" 4
e2e_keys Down Down Enter
status="$(e2e_settled_exit)" || e2e_fail "program did not end"
[ "$status" = 0 ] || e2e_fail "exit status $status, expected 0"
e2e_expect_row 1 "Marlova"
e2e_expect_row 2 "Version 1.1"
for row in $(seq 3 25); do e2e_expect_row "$row" ""; done

# The terminal is back in its normal modes. (tmux forgets the cursor's visibility once the
# program has ended, so that is not checked.)
e2e_expect_normal_modes exit

e2e_pass
