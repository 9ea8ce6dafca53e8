// MarkedField: what switch and choice fields have in common. Each is a one-cell marker at
// its anchor with a label two cells to its right (LabelRight) or ending two cells to its
// left, an on/off State, and Toggle. The two kinds differ only in the marker they show
// and in where Show leaves the cursor.
#pragma once

#include <string>
#include <string_view>

#include "forms/screen_object.h"

class MarkedField : public ScreenObject {
 public:
  // The label is cut to 20 characters.
  MarkedField(int x, int y, std::string_view label, bool label_right, bool state);

  // Blanks over label and marker, in colour set 1.
  void Hide() override;
  // Inverts the state and shows the field.
  virtual void Toggle();

  bool State;
  std::string Label;  // capacity 20
  bool LabelRight;

 protected:
  // Label in colour set 1, then `marker` (a blank when off) in colour set 3.
  void DrawMarked(char marker);
};
