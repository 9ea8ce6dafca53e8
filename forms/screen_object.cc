// The common operations of all screen objects.
#include "forms/screen_object.h"

#include "console/console.h"

// Moves an object by erasing it at its old anchor before redrawing it, and clips text to the
// screen.
void ScreenObject::MoveTo(int x, int y) {
  const bool was_visible = Visible;
  if (was_visible) Hide();
  X = x;
  Y = y;
  if (was_visible) Show();
}

void ScreenObject::PutText(int col, int row, std::string_view text) {
  if (row < 1 || row > platform::kScreenRows) return;
  // At col = -1 the first two characters are dropped and the rest starts at column 1.
  if (col < 1) {
    const size_t drop = static_cast<size_t>(1 - col);
    if (drop >= text.size()) return;
    text.remove_prefix(drop);
    col = 1;
  }
  if (col > platform::kScreenCols) return;
  GotoXY(col, row);
  WriteChars(text);
}
