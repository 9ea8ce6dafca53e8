// The fixed regions of the screen and what sits on them: the base screen (title row, menu
// bar, work area, prompt and status rows), the title line, frames, the saved-row stack that
// puts back whole rows under pop-ups, the remembered cursor and the Ins indicator.
#include <algorithm>
#include <cstring>

#include "console/console_state.h"

namespace {

using platform::kScreenCols;
using platform::kScreenRows;

constexpr int kTitleRow = 1;
constexpr int kInsColumn = 72;
constexpr int kStatusRow = 25;
constexpr int kUntitledColumn = 35;
constexpr int kTitleWidth = 79;  // the title row inside the normal output window

struct FramePieces {
  uint8_t TopLeft, TopRight, BottomLeft, BottomRight, Horizontal, Vertical;
};
constexpr FramePieces kSingle = {218, 191, 192, 217, 196, 179};
constexpr FramePieces kDouble = {201, 187, 200, 188, 205, 186};

// Frames are placed by screen position, whatever the output window.
void PutCell(int col, int row, uint8_t ch) {
  if (col < 1 || col > kScreenCols || row < 1 || row > kScreenRows) return;
  TheConsole().Screen.cells[row - 1][col - 1] = platform::Cell{ch, TheConsole().TextAttribute};
}

// Leaves the cursor after the last piece drawn, as writing it would, when that cell lies in
// the output window.
void CursorAfter(int col, int row) {
  const ConsoleState& con = TheConsole();
  const int next = col + 1;
  if (next >= con.WindowLeft && next <= con.WindowRight && row >= con.WindowTop && row <= con.WindowBottom)
    GotoXY(next - con.WindowLeft + 1, row - con.WindowTop + 1);
}

bool ValidRowRange(int first, int last) { return first >= 1 && last <= kScreenRows && first <= last; }

}  // namespace

void PaintBaseScreen() {
  SetWindow(1, 1, 79, 2);
  ClearWindow();
  UseColourSet(8);
  WriteAt(1, 1, std::string(79, ' '));
  UseColourSet(5);
  WriteAt(1, 2, std::string(79, ' '));
  SetWindow(1, 24, 79, 25);
  ClearWindow();
  SetWindow(1, 3, 79, 23);
  UseColourSet(1);
  ClearWindow();
  SetWindow(1, 1, 79, 25);
  UpdateInsIndicator();
}

// A title too long for the row is cut to the 79 columns of the normal window, so that it
// never starts left of column 1 nor runs onto the menu bar.
void SetTitle(std::string_view text) {
  UseColourSet(8);
  WriteAt(1, kTitleRow, std::string(kTitleWidth, ' '));
  if (text.empty()) {
    WriteAt(kUntitledColumn, kTitleRow, "(Untitled)");
  } else {
    std::string_view shown = text.substr(0, kTitleWidth);
    const int col = std::max(1, (80 - static_cast<int>(shown.size())) / 2);
    WriteAt(col, kTitleRow, shown);
  }
  UseColourSet(1);
}

void DrawFrame(int left, int top, int right, int bottom, int style, std::string_view title) {
  const FramePieces& p = style == DoubleFrame ? kDouble : kSingle;
  PutCell(left, top, p.TopLeft);
  for (int c = left + 1; c <= right - 1; ++c) {
    PutCell(c, top, p.Horizontal);
    PutCell(c, bottom, p.Horizontal);
  }
  PutCell(right, top, p.TopRight);
  for (int r = top + 1; r <= bottom - 1; ++r) {
    PutCell(left, r, p.Vertical);
    PutCell(right, r, p.Vertical);
  }
  PutCell(left, bottom, p.BottomLeft);
  PutCell(right, bottom, p.BottomRight);
  if (title.empty()) {
    CursorAfter(right, bottom);
    return;
  }
  for (size_t i = 0; i < title.size(); ++i)
    PutCell(left + 1 + static_cast<int>(i), top, static_cast<uint8_t>(title[i]));
  CursorAfter(left + static_cast<int>(title.size()), top);
}

void SaveRows(int first, int last) {
  if (!ValidRowRange(first, last)) return;
  ConsoleState& con = TheConsole();
  for (int r = first; r <= last; ++r) {
    SavedRow entry;
    std::memcpy(entry.Cells, con.Screen.cells[r - 1], sizeof entry.Cells);
    con.SavedRows.push_back(entry);
  }
}

// An unbalanced call finds the stack empty: the rows it has no entry for are left as they
// are.
void RestoreRows(int first, int last) {
  if (!ValidRowRange(first, last)) return;
  ConsoleState& con = TheConsole();
  for (int r = last; r >= first && !con.SavedRows.empty(); --r) {
    std::memcpy(con.Screen.cells[r - 1], con.SavedRows.back().Cells, sizeof con.SavedRows.back().Cells);
    con.SavedRows.pop_back();
  }
}

size_t SavedRowDepth() { return TheConsole().SavedRows.size(); }

void SaveCursor() {
  ConsoleState& con = TheConsole();
  con.SavedCursorCol = WhereX();
  con.SavedCursorRow = WhereY();
}

void RestoreCursor() {
  const ConsoleState& con = TheConsole();
  GotoXY(con.SavedCursorCol, con.SavedCursorRow);
}

// The keyboard keeps the Insert toggle; this only reads it and shows it at (72,25), by
// screen position whatever the output window.
void UpdateInsIndicator() {
  ConsoleState& con = TheConsole();
  const int remembered = con.CurrentColourSet;
  SaveCursor();
  con.InsertMode = platform::InsertToggle();
  UseColourSet(5);
  const char* shown = con.InsertMode ? "Ins" : "   ";
  for (int i = 0; i < 3; ++i) PutCell(kInsColumn + i, kStatusRow, static_cast<uint8_t>(shown[i]));
  RestoreCursor();
  UseColourSet(remembered);
}

bool InsertMode() { return TheConsole().InsertMode; }
