#!/usr/bin/env bash
# Printing through a PDF port in a real terminal: marlova runs with MARLOVA_LPT1 naming
# out/report.pdf and prints, from a group of 60 tapes and 330 programs, the report by tape
# number, the report by title, an alignment test label, the labels in one column and the
# labels in two. Each job becomes a PDF of its own (report.pdf to report-5.pdf), an earlier
# one never touched by the next; the printing tests' checker then reads every PDF back
# with pdftotext and compares it word by word with the printed text.
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/marlova_steps.sh"

command -v pdftotext >/dev/null || e2e_fail "pdftotext (poppler-utils) is needed"
printer_checker="${MARLOVA_TOOLS:-$(dirname "$MARLOVA_BIN")}/../tests/printing_tests"
[ -x "$printer_checker" ] || e2e_fail "printing checker not found: $printer_checker"

run_printer_checker() {  # <test>
  local out
  out="$(MARLOVA_E2E_PDF_DIR="$E2E_TMP" "$printer_checker" --gtest_filter="PdfE2eFiles.$1" 2>&1)" ||
    e2e_fail "PdfE2eFiles.$1 failed: $out"
  case "$out" in *"[  PASSED  ] 1 test"*) ;; *) e2e_fail "PdfE2eFiles.$1 did not run: $out" ;; esac
  case "$out" in *SKIPPED*) e2e_fail "PdfE2eFiles.$1 was skipped: $out" ;; esac
}

# Waits until the job's PDF has its name.
wait_for_pdf() {
  local deadline=$((SECONDS + 60))
  until [ -s "$E2E_TMP/out/$1" ]; do
    [ $SECONDS -ge $deadline ] && e2e_fail "$1 was not made"
    sleep 0.1
  done
}

run_printer_checker MakeGroup
mkdir "$E2E_TMP/out"

start_marlova MARLOVA_LPT1="$E2E_TMP/out/report.pdf"
e2e_keys Down Enter  # File > Open
select_group REPORTS
e2e_keys Right Right Right
e2e_wait_for "By Tape Number"

e2e_keys Enter
wait_for_pdf report.pdf
first="$(cksum < "$E2E_TMP/out/report.pdf")"
e2e_wait_gone "Printing by tape number"

e2e_keys Down Enter
wait_for_pdf report-2.pdf
e2e_wait_gone "Now we are ready to print!"

# One column after an alignment test label, a job of its own; two columns without one.
e2e_keys Down Enter
e2e_wait_for "Mount single column labels in printer"
e2e_keys Enter
e2e_wait_for "Do you want to combine title and subtitle?"
e2e_type n
e2e_wait_for "Do you want to test alignment?"
e2e_type y
e2e_wait_for "Is alignment OK (Y/N)"
wait_for_pdf report-3.pdf
e2e_type y
wait_for_pdf report-4.pdf
e2e_wait_gone "Printing tape labels..."

e2e_keys Down Enter
e2e_wait_for "Mount double column labels in printer"
e2e_keys Enter
e2e_wait_for "Do you want to combine title and subtitle?"
e2e_type n
e2e_wait_for "Do you want to test alignment?"
e2e_type n
wait_for_pdf report-5.pdf
e2e_wait_gone "Printing tape labels..."

e2e_keys Left Left Left
e2e_wait_for "Rebuild Indexes"
e2e_keys Down Down Down Enter
e2e_wait_for "Version 1.1"
e2e_expect_exit 0

[ "$(cksum < "$E2E_TMP/out/report.pdf")" = "$first" ] || e2e_fail "report.pdf changed after its job"
leftover="$(ls "$E2E_TMP/out" | grep -v -x -e report.pdf -e report-2.pdf -e report-3.pdf -e report-4.pdf -e report-5.pdf)"
[ -z "$leftover" ] || e2e_fail "files left in out/: $leftover"
[ -e "$E2E_TMP/LPT1.PRN" ] && e2e_fail "LPT1.PRN was written"

run_printer_checker ReadAsPrinted
e2e_pass
