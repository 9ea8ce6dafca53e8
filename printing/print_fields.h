// The width rules of printed fields, shared by the reports and the labels: a text or number
// right-justified in n columns, a text padded to n, and the two- and four-digit numbers of
// dates. A text longer than its width is always written in full, never cut.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// Blanks in front of the text up to n characters.
std::string RightJustify(std::string_view text, int n);
// The number in decimal ("-" in front when negative), blanks in front up to n characters.
std::string RightJustify(int number, int n);
// Blanks after the text up to n characters.
std::string PadTo(std::string_view text, int n);
// IntToText of the number with zeros in front up to 2 or 4 characters; a minus sign counts
// as a character, so -5 four-digit is 00-5.
std::string TwoDigit(int16_t number);
std::string FourDigit(int16_t number);
