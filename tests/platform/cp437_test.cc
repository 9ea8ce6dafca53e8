// The code page 437 table: every code has its own glyph and comes back from it.
#include <gtest/gtest.h>

#include <set>

#include "platform/cp437.h"

namespace platform {
namespace {

// Pins the two directions of the code page 437 mapping against each other: codes 1 to 255 go out
// through Cp437ToUnicode and must return unchanged through UnicodeToCp437. Code 0 stays out of the
// loop because it shows the same blank as 0x20, so its glyph could not be unique. Two further
// tests fix chosen glyphs and the characters that get -1.
TEST(Cp437, EveryCodeRoundTripsThroughItsGlyph) {
  std::set<char32_t> seen;
  for (int code = 1; code < 256; ++code) {
    char32_t cp = Cp437ToUnicode(static_cast<uint8_t>(code));
    EXPECT_TRUE(seen.insert(cp).second) << "code " << code << " shares its glyph";
    EXPECT_EQ(UnicodeToCp437(cp), code) << "code " << code;
  }
}

TEST(Cp437, GlyphsOfTheScreen) {
  struct Case {
    int code;
    char32_t glyph;
  };
  const Case cases[] = {
      {0x00, U' '},  {0x01, U'☺'}, {0x03, U'♥'}, {0x10, U'►'}, {0x1A, U'→'}, {0x1F, U'▼'},
      {0x20, U' '},  {0x41, U'A'}, {0x7E, U'~'}, {0x7F, U'⌂'}, {0x80, U'Ç'}, {0x82, U'é'},
      {0x9E, U'₧'},  {0xB0, U'░'}, {0xB3, U'│'}, {0xBA, U'║'}, {0xBF, U'┐'}, {0xC4, U'─'},
      {0xC9, U'╔'},  {0xCD, U'═'}, {0xDA, U'┌'}, {0xDB, U'█'}, {0xE1, U'ß'}, {0xEA, U'Ω'},
      {0xF8, U'°'},  {0xFE, U'■'}, {0xFF, U'\u00A0'},
  };
  for (const Case& c : cases) EXPECT_EQ(Cp437ToUnicode(static_cast<uint8_t>(c.code)), c.glyph) << c.code;
}

TEST(Cp437, TypedCharactersWithoutACodeAreRefused) {
  EXPECT_EQ(UnicodeToCp437(U'β'), 0xE1);  // the same letter on a PC keyboard
  EXPECT_EQ(UnicodeToCp437(U'μ'), 0xE6);
  // U+0080 and U+00FE are below 256 yet refused, so a character's number is not taken as its code.
  for (char32_t cp : {U'中', U'€', U'\u0080', U'\u00FE', U'\U0001F600', char32_t{0x110000}})
    EXPECT_EQ(UnicodeToCp437(cp), -1) << static_cast<unsigned>(cp);
}

}  // namespace
}  // namespace platform
