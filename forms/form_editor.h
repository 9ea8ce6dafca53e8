// Editing a form: one operation per field kind that lets the user edit the field and hands
// back the key that ended the edit (26 for any of FormExitKeys), the two small functions
// that turn such a key into the next field or the next option, and the form loop that
// walks a numbered list of positions with them.
#pragma once

#include <functional>
#include <vector>

#include "forms/choice_field.h"
#include "forms/switch_field.h"
#include "forms/text_field.h"

// Edits the value with the line editor (the label is the prompt on row 24), then validates
// it and, with ZeroFill, pads it. Not redrawn here except by validation of kinds 7 and 8.
void EditField(int& key, TextField& field);
// Empties the value, clears Invalid and shows the field.
void ClearField(TextField& field);
// The space bar toggles the switch; other typed characters are ignored; a control or
// extended key ends the edit.
void EditSwitch(int& key, SwitchField& field);
// Left and Right toggle the option (and end the edit, so the group can move the marker);
// typed characters are ignored; any other control or extended key ends the edit.
void EditChoice(int& key, ChoiceField& field);
void TurnOn(ChoiceField& field);
void TurnOff(ChoiceField& field);
bool IsOn(const ChoiceField& field);

// The field a key leads to from `current` in a form of `count` fields (1-based, wrapping).
int NextFieldIndex(int key, int count, int current);
// The option a key leads to in a group of `count` options, or count + 1 to leave the group.
int NextChoice(int key, int current, int count);

// The choice-group step of the form loop: finds the option that is on (turning the last on
// when none is), lets the user move the marker with Left and Right, and returns in `key`
// the key that left the group. An empty group is left at once as if Enter were pressed.
void EditChoiceGroup(int& key, const std::vector<ChoiceField*>& group);

// One numbered position of a form: a text field, a switch field or a choice group.
struct FormPosition {
  TextField* Text = nullptr;
  SwitchField* Switch = nullptr;
  std::vector<ChoiceField*> Group;
  // Consulted at each visit: when it answers true the position is passed as if Enter had
  // been pressed there, without editing.
  std::function<bool()> ReadOnly;
  // Runs after each edit of the position, before the next position is chosen.
  std::function<void()> AfterEdit;
};

// The form loop: edits position 1 first and moves with NextFieldIndex until the ending key
// is 26 or Enter is pressed on the last position. Returns the ending key (26 or 13); the
// fields keep whatever was typed. A form without positions ends at once with 26.
int EditForm(const std::vector<FormPosition>& form);
