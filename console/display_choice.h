// The display decision of both programs: black-and-white or colour operation and the colour
// scheme, taken once at start-up from the command-line parameters. Both marlova and marlconv
// read "B", "b" and "1" the same way, so the decision lives with the console it configures.
#pragma once

#include <string>
#include <vector>

// Decides the display from the command-line parameters (program name excluded) and tells
// the console: a parameter "B" or "b" anywhere gives black-and-white operation with the
// monochrome colour values; otherwise colour operation on an EGA-class adapter with bright
// backgrounds and colour scheme 2 when the last parameter that is not "B"/"b" is "1",
// scheme 1 in every other case. Does not paint.
void ChooseDisplay(const std::vector<std::string>& params);
