// ChoiceField: one option of a group of mutually exclusive options, shown as "*" or a
// blank with its label beside it. The group itself is the caller's list of options;
// EditChoiceGroup moves the marker through it with Left and Right.
#pragma once

#include "forms/marked_field.h"

class ChoiceField : public MarkedField {
 public:
  using MarkedField::MarkedField;

  // As a switch field, with "*" as the marker; leaves the cursor on the marker cell.
  void Show() override;
};
