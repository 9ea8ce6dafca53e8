// PopupWindow: a rectangle put up over the screen and taken down again. It keeps its own
// copy of the whole screen rows it covers (row r of the screen at row r of its image), so
// it does not use the console's saved-row stack and need not nest with SaveRows pairs.
#pragma once

#include "forms/screen_object.h"
#include "platform/terminal.h"

class PopupWindow : public ScreenObject {
 public:
  PopupWindow(int x, int y, int width, int height) : ScreenObject(x, y), Width(width), Height(height) {}

  // Keeps rows Y..Y+Height-1, clears the rectangle in the current colours and leaves the
  // whole screen (1,1)-(80,25) as the output window. Shown a second time without a Hide in
  // between, it clears again but keeps the rows it saved first, so the following Hide
  // still puts back what lay under it.
  void Show() override;
  // Puts the kept rows back. A window that is not shown has nothing to put back.
  void Hide() override;

  int Width;
  int Height;

 protected:
  // The rows the window covers on the screen, clipped to rows 1..25.
  int FirstRow() const;
  int LastRow() const;

  platform::Cell image_[platform::kScreenRows][platform::kScreenCols] = {};
};
