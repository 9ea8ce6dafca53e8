// Marker-and-label drawing and toggling for switch and choice fields.
#include "forms/marked_field.h"

#include "console/console.h"
#include "forms/text_field.h"

namespace {

// With X = 10, a right label starts at column 12; a five-character left label fills columns 3 to
// 7.
int LabelColumn(const MarkedField& f) {
  return f.LabelRight ? f.X + 2 : f.X - static_cast<int>(f.Label.size()) - 2;
}

}  // namespace

MarkedField::MarkedField(int x, int y, std::string_view label, bool label_right, bool state)
    : ScreenObject(x, y), State(state), Label(label.substr(0, FieldLabelCapacity)), LabelRight(label_right) {}

void MarkedField::DrawMarked(char marker) {
  UseColourSet(1);
  PutText(LabelColumn(*this), Y, Label);
  UseColourSet(3);
  // The blank is written too, so switching off erases the old marker.
  PutText(X, Y, std::string(1, State ? marker : ' '));
}

void MarkedField::Hide() {
  UseColourSet(1);
  PutText(LabelColumn(*this), Y, RepeatChar(' ', static_cast<int>(Label.size())));
  PutText(X, Y, " ");
  Visible = false;
}

void MarkedField::Toggle() {
  State = !State;
  // Show is virtual, so the derived class picks the marker; a hidden field becomes visible.
  Show();
}
