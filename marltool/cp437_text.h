// Text of the records (code page 437 bytes) as UTF-8 and back, and the letter folding that
// makes searches blind to case. Every byte has a form: the symbols of codes 1-31 and 127 are
// written as their screen glyphs except tab, line feed and carriage return, which stay
// control characters so that a line break in a field is a line break in a spreadsheet
// cell; code 0 is written as U+2400 (the symbol for null). Reading takes those forms and
// every other code point that code page 437 has.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

std::string Cp437ToUtf8(std::string_view cp437);
// The same text as the screen shows it, added to the end of `out`: every code 1-31 and 127
// as its glyph, 0 as a blank.
void AppendCp437Glyphs(std::string& out, std::string_view cp437);

struct Utf8Problem {
  size_t Offset = 0;     // byte offset in the UTF-8 text
  char32_t CodePoint = 0;  // the character without a code page 437 form; 0 for bad UTF-8
};

// Converts UTF-8 to code page 437. False when the text is not valid UTF-8 or holds a
// character code page 437 lacks; `problem` says where.
bool Utf8ToCp437(std::string_view utf8, std::string& cp437, Utf8Problem& problem);

// The code page 437 byte of one Unicode character in the forms above, or -1.
int CodePointToCp437(char32_t cp);

// Search folding. Two code page 437 bytes fold to the same value when they are the same
// letter in upper and lower case (A and a, É and é, Σ and σ); every other byte folds to
// itself.
uint8_t FoldCp437(uint8_t ch);

// A search text given in UTF-8 as folded code page 437 bytes. False when it holds a
// character that no code page 437 byte folds to (nothing can match it then), or bad UTF-8.
bool FoldedSearchText(std::string_view utf8, std::string& folded);

// True when `folded_needle` (from FoldedSearchText) occurs in `cp437` ignoring case.
bool ContainsFolded(std::string_view cp437, std::string_view folded_needle);
// The same for a text inside a larger buffer: `readable` bytes from the text's start on
// (at least its size) may be read, which lets the search take them in blocks; bytes past
// the text never match.
bool ContainsFolded(std::string_view cp437, std::string_view folded_needle, size_t readable);

// "U+00E9" for a code point.
std::string CodePointName(char32_t cp);
