// Switch fields: drawing and toggling.
#include "forms/switch_field.h"

#include "console/console.h"
#include "forms/text_field.h"

SwitchField::SwitchField(int x, int y, std::string_view label, bool label_right, bool state)
    : ScreenObject(x, y), State(state), Label(label.substr(0, FieldLabelCapacity)), LabelRight(label_right) {}

int SwitchField::LabelColumn() const { return LabelRight ? X + 2 : X - static_cast<int>(Label.size()) - 2; }

void SwitchField::Show() {
  UseColourSet(1);
  PutText(LabelColumn(), Y, Label);
  UseColourSet(3);
  PutText(X, Y, State ? "X" : " ");
  Visible = true;
  UseColourSet(1);
}

void SwitchField::Hide() {
  UseColourSet(1);
  PutText(LabelColumn(), Y, RepeatChar(' ', static_cast<int>(Label.size())));
  PutText(X, Y, " ");
  Visible = false;
}

void SwitchField::Toggle() {
  State = !State;
  Show();
}
