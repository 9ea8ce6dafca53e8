// Choice fields: drawing and toggling.
#include "forms/choice_field.h"

#include "console/console.h"
#include "forms/text_field.h"

ChoiceField::ChoiceField(int x, int y, std::string_view label, bool label_right, bool state)
    : ScreenObject(x, y), State(state), Label(label.substr(0, FieldLabelCapacity)), LabelRight(label_right) {}

int ChoiceField::LabelColumn() const { return LabelRight ? X + 2 : X - static_cast<int>(Label.size()) - 2; }

void ChoiceField::Show() {
  UseColourSet(1);
  PutText(LabelColumn(), Y, Label);
  UseColourSet(3);
  PutText(X, Y, State ? "*" : " ");
  Visible = true;
  GotoXY(X, Y);
  UseColourSet(1);
}

void ChoiceField::Hide() {
  UseColourSet(1);
  PutText(LabelColumn(), Y, RepeatChar(' ', static_cast<int>(Label.size())));
  PutText(X, Y, " ");
  Visible = false;
}

void ChoiceField::Toggle() {
  State = !State;
  Show();
}
