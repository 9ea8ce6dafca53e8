// What the three label commands share: the text a program gets on a label, the question
// that decides it, the start of a label job and the alignment test of the all-tapes
// commands.
#pragma once

#include <string>

#include "catalogue/records.h"

// A program's text on a label, at most 30 characters: its title, or with `combine` the
// title and subtitle joined by "/" (only the one that is not empty when the other is).
std::string LabelText(const ProgRec& program, bool combine);

// Asks "Do you want to combine title and subtitle?"; true for Y.
bool AskCombineTitles();

// Condensed print at 8 lines per inch, sent at the start of every label job.
void SendLabelCodes();

// Asks "Do you want to test alignment?" and, on Y, prints the test label (7 lines of
// `test_line`, then a blank line) and ends the print job until the user answers Y to
// "Is alignment OK (Y/N)".
void TestLabelAlignment(const std::string& test_line);
