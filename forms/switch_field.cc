// Switch fields: drawing.
#include "forms/switch_field.h"

#include "console/console.h"

// Draws the switch with an X marker and ends in colour set 1.
void SwitchField::Show() {
  DrawMarked('X');
  Visible = true;
  UseColourSet(1);
}
