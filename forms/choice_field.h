// ChoiceField: one option of a group of mutually exclusive options, shown as "*" or a
// blank with its label beside it. The group itself is the caller's list of options;
// EditChoiceGroup moves the marker through it with Left and Right.
#pragma once

#include <string>
#include <string_view>

#include "forms/screen_object.h"

class ChoiceField : public ScreenObject {
 public:
  // The label is cut to 20 characters.
  ChoiceField(int x, int y, std::string_view label, bool label_right, bool state);

  // As a switch field, with "*" as the marker; leaves the cursor on the marker cell.
  void Show() override;
  void Hide() override;
  // Inverts the state and shows the option.
  virtual void Toggle();

  bool State;
  std::string Label;  // capacity 20
  bool LabelRight;

 protected:
  int LabelColumn() const;
};
