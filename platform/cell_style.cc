// Attribute bytes to terminal colours and video attributes.
#include "platform/cell_style.h"

namespace platform {
namespace {

// PC colour number (low three bits) to ANSI colour number.
constexpr int kPcToAnsi[8] = {0, 4, 2, 6, 1, 5, 3, 7};

int AnsiColour(int pc) { return kPcToAnsi[pc & 7] + (pc & 8); }

// A background a monochrome screen shows as light: light grey and the bright colours
// other than dark grey.
bool IsLight(int pc) { return pc == 7 || pc >= 9; }

CellStyle Greys(int fg, int bg, DisplayMode mode, int colours) {
  CellStyle s;
  s.bold = fg >= 8;
  if (IsLight(bg)) {
    s.reverse = true;
    return s;
  }
  if (mode == DisplayMode::kMonochrome) {
    // The monochrome adapter underlines foreground 1 on a black background.
    s.underline = (fg & 7) == 1 && bg == 0;
  } else if (bg != 0 && colours >= 16) {
    // A dark colour background on a black-and-white screen is a dark grey.
    s.bg = 8;
    s.fg = fg >= 8 ? 15 : 7;
  }
  return s;
}

}  // namespace

CellStyle StyleForAttribute(uint8_t attr, DisplayMode mode, int colours) {
  int fg = attr & 0x0F;
  int bg = attr >> 4;  // bit 7 is a bright background
  if (mode != DisplayMode::kColour || colours < 8) return Greys(fg, bg, mode, colours);
  CellStyle s;
  if (colours >= 16) {
    s.fg = AnsiColour(fg);
    s.bg = AnsiColour(bg);
    return s;
  }
  s.fg = AnsiColour(fg & 7);
  s.bg = AnsiColour(bg & 7);
  s.bold = fg >= 8;
  // Dropping the bright bits can leave text in its own background colour (dark grey on
  // black, white on light grey): draw it in the opposite grey so it stays readable.
  if (s.fg == s.bg && fg != bg) s.fg = s.bg == 0 ? 7 : 0;
  return s;
}

}  // namespace platform
