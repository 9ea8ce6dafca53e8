// Attribute bytes on the terminal: PC colour order, bright backgrounds, the fallback for
// terminals with few colours and the greys of black-and-white and monochrome operation.
#include <gtest/gtest.h>

#include "platform/cell_style.h"

namespace platform {
namespace {

struct Case {
  uint8_t attr;
  DisplayMode mode;
  int colours;
  CellStyle want;
};

std::string Show(const CellStyle& s) {
  return "fg " + std::to_string(s.fg) + " bg " + std::to_string(s.bg) + (s.bold ? " bold" : "") +
         (s.reverse ? " reverse" : "") + (s.underline ? " underline" : "");
}

template <size_t N>
void Check(const Case (&cases)[N]) {
  for (const Case& c : cases) {
    CellStyle got = StyleForAttribute(c.attr, c.mode, c.colours);
    EXPECT_EQ(Show(got), Show(c.want)) << "attribute " << std::hex << int(c.attr) << std::dec << " with "
                                       << c.colours << " colours, mode " << int(c.mode);
  }
}

constexpr DisplayMode kColour = DisplayMode::kColour;
constexpr DisplayMode kBW = DisplayMode::kBlackWhite;
constexpr DisplayMode kMono = DisplayMode::kMonochrome;

TEST(CellStyle, ColourOperationUsesTheTerminalsOrderAndBrightBackgrounds) {
  const Case cases[] = {
      {0x01, kColour, 256, {4, 0}},    // blue is ANSI 4
      {0x04, kColour, 256, {1, 0}},    // red is ANSI 1
      {0x06, kColour, 256, {3, 0}},    // brown
      {0x03, kColour, 256, {6, 0}},    // cyan
      {0x1F, kColour, 256, {15, 4}},   // white on blue
      {0x4F, kColour, 256, {15, 1}},   // white on red
      {0xE0, kColour, 256, {0, 11}},   // black on yellow: bit 7 is a bright background
      {0xF0, kColour, 16, {0, 15}},    // black on white
      {0x89, kColour, 256, {12, 8}},   // light blue on dark grey
  };
  Check(cases);
}

TEST(CellStyle, FewerThanSixteenColoursFallBackToLowColoursAndBold) {
  const Case cases[] = {
      {0x1F, kColour, 8, {7, 4, true}},    // bright foreground: bold
      {0xE0, kColour, 8, {0, 3}},          // bright background: its low colour
      {0x4E, kColour, 8, {3, 1, true}},
      {0x02, kColour, 8, {2, 0}},
      {0x80, kColour, 8, {7, 0}},          // black on dark grey would vanish: grey text
      {0x7F, kColour, 8, {0, 7, true}},    // white on light grey likewise
      {0x1F, kColour, 0, {-1, -1, true}},  // no colours at all: greys only
  };
  Check(cases);
}

TEST(CellStyle, BlackWhiteAndMonochromeShowNoHue) {
  const Case cases[] = {
      {0x07, kBW, 256, {}},
      {0x0F, kBW, 256, {-1, -1, true}},               // bright foreground: bold
      {0x70, kBW, 256, {-1, -1, false, true}},        // light background: reverse
      {0xF0, kBW, 256, {-1, -1, false, true}},        // bit 7 never blinks
      {0x1F, kBW, 256, {15, 8, true}},                // a dark colour background is dark grey
      {0x17, kBW, 256, {7, 8}},
      {0x1F, kBW, 8, {-1, -1, true}},
      {0xE0, kBW, 256, {-1, -1, false, true}},
      {0x01, kMono, 256, {-1, -1, false, false, true}},  // the monochrome underline
      {0x09, kMono, 256, {-1, -1, true, false, true}},
      {0x1F, kMono, 256, {-1, -1, true}},
      {0x70, kMono, 256, {-1, -1, false, true}},
      {0x02, kMono, 256, {}},
  };
  Check(cases);
  for (int a = 0; a < 256; ++a) {
    for (DisplayMode mode : {kBW, kMono}) {
      CellStyle s = StyleForAttribute(static_cast<uint8_t>(a), mode, 256);
      for (int c : {s.fg, s.bg}) EXPECT_TRUE(c == -1 || c == 0 || c == 7 || c == 8 || c == 15) << a;
    }
  }
}

}  // namespace
}  // namespace platform
