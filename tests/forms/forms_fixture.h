// The fixture of the forms tests: a scripted session in colour scheme 2, where the colour
// sets the forms engine uses all have different attributes, so a cell's attribute tells
// which set drew it.
#pragma once

#include <string>

#include "console/console.h"
#include "forms/forms.h"
#include "tests/support/scripted_session.h"

class FormsTest : public ScriptedSession {
 protected:
  void SetUp() override {
    ScriptedSession::SetUp();
    LoadColourScheme(2);
    UseColourSet(1);
  }

  // The colour set whose attribute the cell has (set 4 is never used and not looked for),
  // or 0 when no set has it (a cell nobody drew on has attribute 07h).
  static int SetAt(int col, int row) {
    const uint8_t attr = AttrAt(col, row);
    for (int n = 1; n <= 10; ++n)
      if (n != 4 && ColourSetAttribute(n) == attr) return n;
    return 0;
  }

  // True when every cell of columns [first, last] of the row is in colour set n.
  static bool AllInSet(int first, int last, int row, int n) {
    for (int c = first; c <= last; ++c)
      if (SetAt(c, row) != n) return false;
    return true;
  }

  // Fills the whole screen, column 80 included, with characters and attributes that differ
  // from cell to cell, so that any cell put back wrongly shows.
  static void FillScreenWithPattern() {
    platform::ScreenImage& screen = Screen();
    for (int r = 0; r < platform::kScreenRows; ++r)
      for (int c = 0; c < platform::kScreenCols; ++c) {
        screen.cells[r][c].ch = static_cast<uint8_t>('!' + (r * 7 + c) % 90);
        screen.cells[r][c].attr = static_cast<uint8_t>((r * 13 + c * 3) & 0xFF);
      }
  }

  // Compares two screens cell by cell, characters and attributes; names the first cell
  // that differs.
  static ::testing::AssertionResult SameScreen(const platform::ScreenImage& want, const platform::ScreenImage& got) {
    for (int r = 0; r < platform::kScreenRows; ++r)
      for (int c = 0; c < platform::kScreenCols; ++c) {
        const platform::Cell& w = want.cells[r][c];
        const platform::Cell& g = got.cells[r][c];
        if (w.ch != g.ch || w.attr != g.attr)
          return ::testing::AssertionFailure() << "cell (" << c + 1 << "," << r + 1 << ") is '" << g.ch << "'/"
                                               << int(g.attr) << ", expected '" << w.ch << "'/" << int(w.attr);
      }
    return ::testing::AssertionSuccess();
  }
};
