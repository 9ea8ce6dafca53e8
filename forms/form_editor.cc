// Field editing and form navigation.
#include "forms/form_editor.h"

#include "console/console.h"

// Runs keyboard editing of a form, from single fields up to the loop over positions. EditForm
// hands each position to the editor of its kind, which reports its ending key through `key`, and
// NextFieldIndex turns that key into the next position. A choice group runs a smaller loop of the
// same shape, with NextChoice picking the option. The switch and choice editors fold form-exit
// keys into KeyExit, on which EditForm stops.
void EditField(int& key, TextField& field) {
  EditLine(field.Value, field.Width, field.X, field.Y, key, field.Label);
  UseColourSet(1);
  ValidateField(field);
  // Padding follows validation: an empty KindByte value of width 3 first becomes "0", then "000".
  if (field.ZeroFill) PadWithZeros(field);
}

void ClearField(TextField& field) {
  field.Value.clear();
  field.Invalid = false;
  field.Show();
}

namespace {

// Reads one key as switch and choice fields see it. An extended key (a first 0) gives its
// scan code; it, a control character and 127 are special. Printable codes, 128 and above
// included, are not.
int ReadFieldKey(bool* special) {
  int code = WaitKey();
  if (code == 0) {
    *special = true;
    return WaitKey();
  }
  *special = code < 32 || code == 127;
  return code;
}

int EndingKey(int code) { return IsFormExitKey(code) ? KeyExit : code; }

}  // namespace

void EditSwitch(int& key, SwitchField& field) {
  ShowPrompt("Press space bar to toggle switch");
  GotoXY(field.X, field.Y);
  bool special = false;
  int code = 0;
  do {
    code = ReadFieldKey(&special);
    // Testing `special` keeps an extended key whose scan code equals KeySpace from toggling the
    // switch.
    if (!special && code == KeySpace) field.Toggle();
  } while (!special);
  ShowPrompt(" ");
  UseColourSet(1);
  key = EndingKey(code);
}

void EditChoice(int& key, ChoiceField& field) {
  GotoXY(field.X, field.Y);
  bool special = false;
  int code = 0;
  do {
    code = ReadFieldKey(&special);
    if (special && (code == KeyLeft || code == KeyRight)) field.Toggle();
  } while (!special);
  UseColourSet(1);
  key = EndingKey(code);
}

// Toggle inverts whatever it finds, so the test makes a repeated call harmless.
void TurnOn(ChoiceField& field) {
  if (!field.State) field.Toggle();
}

void TurnOff(ChoiceField& field) {
  if (field.State) field.Toggle();
}

bool IsOn(const ChoiceField& field) { return field.State; }

int NextFieldIndex(int key, int count, int current) {
  switch (key) {
    case KeyUp:
    case KeyShiftTab:
      return current > 1 ? current - 1 : count;
    case KeyHome:
      return 1;
    case KeyEnd:
      return count;
    case KeyDown:
    case KeyEnter:
    case KeyTab:
      return current < count ? current + 1 : 1;
    default:
      return current;
  }
}

int NextChoice(int key, int current, int count) {
  switch (key) {
    case KeyRight:
      return current < count ? current + 1 : 1;
    case KeyLeft:
      return current > 1 ? current - 1 : count;
    default:
      // One past the last option, which fails the `current <= n` test in EditChoiceGroup.
      return count + 1;
  }
}

void EditChoiceGroup(int& key, const std::vector<ChoiceField*>& group) {
  const int n = static_cast<int>(group.size());
  if (n == 0) {
    key = KeyEnter;
    return;
  }
  int current = 0;
  // If several options are on, the first one wins; 0 means none was found.
  for (int i = 1; i <= n && current == 0; ++i)
    if (IsOn(*group[i - 1])) current = i;
  if (current == 0) {
    TurnOn(*group[n - 1]);
    current = n;
  }
  do {
    EditChoice(key, *group[current - 1]);
    if (key == KeyRight) {
      // EditChoice has normally toggled this option off already, so TurnOff then does nothing.
      TurnOff(*group[current - 1]);
      // `current` is 1-based, so as an index it names the next option; with n = 3, option 3 wraps
      // to index 0.
      TurnOn(*group[current < n ? current : 0]);
    } else if (key == KeyLeft) {
      TurnOff(*group[current - 1]);
      TurnOn(*group[current > 1 ? current - 2 : n - 1]);
    }
    current = NextChoice(key, current, n);
  } while (current <= n);
}

int EditForm(const std::vector<FormPosition>& form) {
  const int count = static_cast<int>(form.size());
  if (count == 0) return KeyExit;
  int current = 1;
  while (true) {
    const FormPosition& position = form[current - 1];
    int key = KeyEnter;
    // A skipped position keeps KeyEnter, so a read-only last position ends the form.
    if (!(position.ReadOnly && position.ReadOnly())) {
      if (position.Text) {
        EditField(key, *position.Text);
      } else if (position.Switch) {
        EditSwitch(key, *position.Switch);
      } else {
        EditChoiceGroup(key, position.Group);
      }
      // Runs even when the edit ended with KeyExit.
      if (position.AfterEdit) position.AfterEdit();
    }
    const int next = NextFieldIndex(key, count, current);
    current = next;
    // With three positions, Enter on the third gives next = 1 and ends the form, while Tab there
    // wraps to the first.
    if (key == KeyExit || (key == KeyEnter && next == 1)) return key;
  }
}
