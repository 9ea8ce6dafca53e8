// Code page 437, the character set of the PC screen, and its Unicode forms. The screen
// cells hold CP437 bytes; a terminal shows them as the glyphs a PC showed: box drawing,
// blocks, accented letters, Greek letters and the symbols of codes 1-31 (smiling faces,
// card suits, arrows). Code 0 shows as a blank. Typed characters come back the other way.
#pragma once

#include <cstdint>

namespace platform {

// The Unicode code point that shows CP437 character `ch` (0 gives a blank, U+0020).
char32_t Cp437ToUnicode(uint8_t ch);

// The CP437 code of a Unicode code point, or -1 when code page 437 has no such character.
// ASCII maps to itself; the glyph forms of codes 1-31 and 127 map back to those codes.
int UnicodeToCp437(char32_t cp);

}  // namespace platform
