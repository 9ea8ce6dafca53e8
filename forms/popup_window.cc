// Pop-up windows: save the covered rows into the window's own image, restore them on Hide.
#include "forms/popup_window.h"

#include <algorithm>

#include "console/console.h"

// Keeps the full screen rows under a rectangle and copies them back when it is hidden. Show and
// Hide both compute the row range from Y and Height, so these must not change while the window is
// visible. Hide also overwrites anything drawn beside the rectangle on those rows.
int PopupWindow::FirstRow() const { return std::max(Y, 1); }

// Y = 20 with Height = 10 would end at row 29 and is cut to 25.
int PopupWindow::LastRow() const { return std::min(Y + Height - 1, platform::kScreenRows); }

void PopupWindow::Show() {
  platform::ScreenImage& screen = Screen();
  if (!Visible) {
    for (int r = FirstRow(); r <= LastRow(); ++r)
      std::copy(std::begin(screen.cells[r - 1]), std::end(screen.cells[r - 1]), std::begin(image_[r - 1]));
  }
  Visible = true;
  const int left = std::max(X, 1);
  const int right = std::min(X + Width - 1, platform::kScreenCols);
  if (left <= right && FirstRow() <= LastRow()) {
    SetWindow(left, FirstRow(), right, LastRow());
    ClearWindow();
  }
  SetWindow(1, 1, platform::kScreenCols, platform::kScreenRows);
}

void PopupWindow::Hide() {
  if (!Visible) return;
  Visible = false;
  platform::ScreenImage& screen = Screen();
  for (int r = FirstRow(); r <= LastRow(); ++r)
    std::copy(std::begin(image_[r - 1]), std::end(image_[r - 1]), std::begin(screen.cells[r - 1]));
}
