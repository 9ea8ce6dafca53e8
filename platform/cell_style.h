// How an attribute byte of the PC screen looks on a terminal. The PC numbers its sixteen
// colours in its own order (1 blue, 4 red) where terminals use the ANSI order (1 red,
// 4 blue). In colour operation bit 7 of the attribute is a bright background, never
// blink. Terminals with fewer than 16 colours get bold for a bright foreground and the
// low colour for a bright background; black-and-white and monochrome operation show no
// hue at all, only bold, reverse and (on the monochrome adapter) underline.
#pragma once

#include <cstdint>

#include "platform/terminal.h"

namespace platform {

// A terminal's rendering of one attribute: colour numbers in the terminal's order
// (0-15, or -1 for the terminal's own default colour) and the video attributes.
struct CellStyle {
  int fg = -1;
  int bg = -1;
  bool bold = false;
  bool reverse = false;
  bool underline = false;
  bool operator==(const CellStyle&) const = default;
};

// `colours` is the number of colours the terminal has (0 when it has none).
CellStyle StyleForAttribute(uint8_t attr, DisplayMode mode, int colours);

}  // namespace platform
