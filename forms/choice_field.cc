// Choice fields: drawing.
#include "forms/choice_field.h"

#include "console/console.h"

// Draws the option, then moves the cursor back onto its marker cell.
void ChoiceField::Show() {
  DrawMarked('*');
  Visible = true;
  GotoXY(X, Y);
  UseColourSet(1);
}
