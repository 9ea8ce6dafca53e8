// SwitchField: an on/off field shown as "X" or a blank, with its label to the right
// (LabelRight) or to the left of the marker. The space bar toggles it (EditSwitch).
#pragma once

#include <string>
#include <string_view>

#include "forms/screen_object.h"

class SwitchField : public ScreenObject {
 public:
  // The label is cut to 20 characters.
  SwitchField(int x, int y, std::string_view label, bool label_right, bool state);

  // Label in colour set 1 at (X + 2, Y) when LabelRight, else ending two cells left of the
  // marker; the marker ("X" when on) in colour set 3; ends in colour set 1.
  void Show() override;
  void Hide() override;
  // Inverts the state and shows the field.
  virtual void Toggle();

  bool State;
  std::string Label;  // capacity 20
  bool LabelRight;

 protected:
  int LabelColumn() const;
};
