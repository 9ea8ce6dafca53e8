// Looking at a recorded screen: the text of a stretch of a row, and whether a stretch has
// one attribute throughout. Columns and rows are 1-based, as on the screen.
#pragma once

#include <cstdint>
#include <string>

#include "platform/scripted_terminal.h"

// Text of columns [col, col + len) of a row of a shot.
inline std::string ShotText(const platform::ScreenShot& shot, int col, int row, int len) {
  return shot.RowText(row).substr(col - 1, len);
}

// True when every cell of [col, col + len) on the row has attribute `attr`.
inline bool AllAttr(const platform::ScreenShot& shot, int col, int row, int len, uint8_t attr) {
  for (int c = col; c < col + len; ++c)
    if (shot.AttrAt(c, row) != attr) return false;
  return true;
}
