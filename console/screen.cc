// The screen cells and the output window. Everything is drawn into the cells of
// ConsoleState::Screen (video memory); the platform terminal shows them when the program
// waits. Text written goes to the cursor in the current attribute, wraps at the window's
// right edge and scrolls the window when a character is written after its bottom-right
// cell was filled, or on a line feed in its bottom row. The hardware cursor follows the
// writes and always lies inside the window.
#include "console/console_state.h"

namespace {

using platform::Cell;
using platform::kScreenCols;
using platform::kScreenRows;

Cell& CellAtPos(int col, int row) { return TheConsole().Screen.cells[row - 1][col - 1]; }

int& CursorCol() { return TheConsole().Screen.cursor_col; }
int& CursorRow() { return TheConsole().Screen.cursor_row; }

bool OnScreen(int col, int row) { return col >= 1 && col <= kScreenCols && row >= 1 && row <= kScreenRows; }

void BlankCells(int row, int left, int right) {
  const uint8_t attr = TheConsole().TextAttribute;
  for (int c = left; c <= right; ++c) CellAtPos(c, row) = Cell{' ', attr};
}

// Moves the window's rows from `from` to `to` (one step), columns of the window only.
void CopyWindowRow(int from, int to) {
  const ConsoleState& con = TheConsole();
  for (int c = con.WindowLeft; c <= con.WindowRight; ++c) CellAtPos(c, to) = CellAtPos(c, from);
}

void ScrollWindowUp() {
  const ConsoleState& con = TheConsole();
  for (int r = con.WindowTop; r < con.WindowBottom; ++r) CopyWindowRow(r + 1, r);
  BlankCells(con.WindowBottom, con.WindowLeft, con.WindowRight);
}

void LineFeed() {
  ConsoleState& con = TheConsole();
  con.WrapPending = false;
  if (CursorRow() < con.WindowBottom)
    ++CursorRow();
  else
    ScrollWindowUp();
}

void PutChar(uint8_t ch) {
  ConsoleState& con = TheConsole();
  if (con.WrapPending) {
    ScrollWindowUp();
    CursorCol() = con.WindowLeft;
    con.WrapPending = false;
  }
  CellAtPos(CursorCol(), CursorRow()) = Cell{ch, con.TextAttribute};
  if (CursorCol() < con.WindowRight) {
    ++CursorCol();
  } else if (CursorRow() < con.WindowBottom) {
    CursorCol() = con.WindowLeft;
    ++CursorRow();
  } else {
    con.WrapPending = true;
  }
}

}  // namespace

platform::ScreenImage& Screen() { return TheConsole().Screen; }

std::string RowText(int row) {
  std::string text;
  if (row < 1 || row > kScreenRows) return text;
  text.reserve(kScreenCols);
  for (int c = 1; c <= kScreenCols; ++c) text.push_back(static_cast<char>(CellAtPos(c, row).ch));
  return text;
}

uint8_t AttrAt(int col, int row) { return OnScreen(col, row) ? CellAtPos(col, row).attr : 0; }

uint8_t CharAt(int col, int row) { return OnScreen(col, row) ? CellAtPos(col, row).ch : 0; }

// As on the PC, a rectangle that does not fit the screen is ignored; a new window puts the
// cursor at its top-left cell.
void SetWindow(int left, int top, int right, int bottom) {
  if (left < 1 || top < 1 || right > kScreenCols || bottom > kScreenRows || left > right || top > bottom) return;
  ConsoleState& con = TheConsole();
  con.WindowLeft = left;
  con.WindowTop = top;
  con.WindowRight = right;
  con.WindowBottom = bottom;
  con.WrapPending = false;
  CursorCol() = left;
  CursorRow() = top;
}

void ClearWindow() {
  ConsoleState& con = TheConsole();
  for (int r = con.WindowTop; r <= con.WindowBottom; ++r) BlankCells(r, con.WindowLeft, con.WindowRight);
  con.WrapPending = false;
  CursorCol() = con.WindowLeft;
  CursorRow() = con.WindowTop;
  UseBrightBackgrounds(AdapterClass);
}

// A position outside the window is ignored, as on the PC.
void GotoXY(int col, int row) {
  ConsoleState& con = TheConsole();
  const int abs_col = con.WindowLeft + col - 1;
  const int abs_row = con.WindowTop + row - 1;
  if (col < 1 || row < 1 || abs_col > con.WindowRight || abs_row > con.WindowBottom) return;
  con.WrapPending = false;
  CursorCol() = abs_col;
  CursorRow() = abs_row;
}

int WhereX() { return CursorCol() - TheConsole().WindowLeft + 1; }

int WhereY() { return CursorRow() - TheConsole().WindowTop + 1; }

// Carriage return, line feed and backspace move the cursor; a bell is not drawn; every
// other code is drawn as its code page 437 character.
void Write(std::string_view text) {
  ConsoleState& con = TheConsole();
  for (char c : text) {
    const auto ch = static_cast<uint8_t>(c);
    switch (ch) {
      case 7:
        break;
      case 8:
        con.WrapPending = false;
        if (CursorCol() > con.WindowLeft) --CursorCol();
        break;
      case 10:
        LineFeed();
        break;
      case 13:
        con.WrapPending = false;
        CursorCol() = con.WindowLeft;
        break;
      default:
        PutChar(ch);
    }
  }
}

void WriteChars(std::string_view text) {
  for (char c : text) PutChar(static_cast<uint8_t>(c));
}

void WriteLn(std::string_view text) {
  Write(text);
  Write("\r\n");
}

void WriteAt(int col, int row, std::string_view text) {
  GotoXY(col, row);
  Write(text);
}

void ClearToEndOfLine() {
  ConsoleState& con = TheConsole();
  BlankCells(CursorRow(), CursorCol(), con.WindowRight);
}

void InsertLine() {
  ConsoleState& con = TheConsole();
  con.WrapPending = false;
  for (int r = con.WindowBottom; r > CursorRow(); --r) CopyWindowRow(r - 1, r);
  BlankCells(CursorRow(), con.WindowLeft, con.WindowRight);
}

void DeleteLine() {
  ConsoleState& con = TheConsole();
  con.WrapPending = false;
  for (int r = CursorRow(); r < con.WindowBottom; ++r) CopyWindowRow(r + 1, r);
  BlankCells(con.WindowBottom, con.WindowLeft, con.WindowRight);
}
