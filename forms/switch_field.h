// SwitchField: an on/off field shown as "X" or a blank, with its label to the right
// (LabelRight) or to the left of the marker. The space bar toggles it (EditSwitch).
#pragma once

#include "forms/marked_field.h"

class SwitchField : public MarkedField {
 public:
  using MarkedField::MarkedField;

  // Label in colour set 1 at (X + 2, Y) when LabelRight, else ending two cells left of the
  // marker; the marker ("X" when on) in colour set 3; ends in colour set 1.
  void Show() override;
};
