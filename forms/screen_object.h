// ScreenObject: the base of everything the forms engine puts on the screen. An object has
// an anchor cell (X, Y) and knows how to draw itself (Show) and erase itself (Hide); Visible
// reflects the last of the two. Construction draws nothing.
#pragma once

#include <string_view>

class ScreenObject {
 public:
  ScreenObject(int x, int y) : X(x), Y(y) {}
  virtual ~ScreenObject() = default;

  // Hides the object if it is visible, moves its anchor, and shows it again if it was.
  virtual void MoveTo(int x, int y);
  virtual void Show() = 0;
  virtual void Hide() = 0;
  // True when (x, y) is the anchor cell; a text field widens this to its whole width.
  virtual bool IsAt(int x, int y) const { return x == X && y == Y; }

  int X;
  int Y;
  bool Visible = false;

 protected:
  // Writes text at screen cell (col, row) in the current colours, one cell per character
  // (control codes a stored value holds are shown, not obeyed). Characters that would
  // fall left of column 1 are dropped, and nothing is written on a row off the screen, so
  // a label placed too far left cannot send the cursor somewhere else.
  static void PutText(int col, int row, std::string_view text);
};
