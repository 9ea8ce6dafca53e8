// The forms engine: screen objects with virtual operations (pop-up windows, the status
// panel, text fields with value kinds and validation, switch fields and choice fields), and
// the operations that edit one field and move through a form.
//
// Lifecycle: objects are constructed once (the status panel, the pick-list window and the
// fields of the main screen live for the whole run); construction draws nothing. Show draws
// an object and marks it Visible, Hide erases it. A pop-up window keeps its own copy of the
// rows it covers, so it need not nest with the console's saved-row stack.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "console/console.h"

class ScreenObject {
 public:
  ScreenObject(int x, int y) : X(x), Y(y) {}
  virtual ~ScreenObject() = default;
  virtual void MoveTo(int x, int y);
  virtual void Show() = 0;
  virtual void Hide() = 0;
  virtual bool IsAt(int x, int y) const { return x == X && y == Y; }

  int X;
  int Y;
  bool Visible = false;
};

class PopupWindow : public ScreenObject {
 public:
  PopupWindow(int x, int y, int width, int height) : ScreenObject(x, y), Width(width), Height(height) {}
  void Show() override;  // keeps the covered rows, clears the rectangle in the current colours
  void Hide() override;  // puts the kept rows back

  int Width;
  int Height;

 protected:
  platform::Cell image_[platform::kScreenRows][platform::kScreenCols] = {};
};

class StatusPanel : public PopupWindow {
 public:
  StatusPanel(int x, int y, int width, int height, const std::array<std::string, 5>& lines, uint8_t style);
  void Show() override;
  void Hide() override;

  uint8_t Style;
  std::array<std::string, 5> Lines;  // each up to 80 characters
};

enum ValueKind : int16_t {
  KindText = 1,
  KindByte = 2,
  KindShortInt = 3,
  KindInteger = 4,
  KindWord = 5,
  KindLongInt = 6,
  KindReal = 7,
  KindDate = 8,
};

class TextField : public ScreenObject {
 public:
  TextField(int x, int y, int width, int decimals, ValueKind kind, bool zero_fill, std::string_view label,
            std::string_view value);
  void Show() override;
  void Hide() override;
  bool IsAt(int x, int y) const override { return y == Y && x >= X && x < X + Width; }

  std::string Label;  // capacity 20
  int Width;          // 1..255
  int Decimals;
  std::string Value;  // capacity 255
  ValueKind Kind;
  bool Invalid = false;
  bool ZeroFill;
};

class SwitchField : public ScreenObject {
 public:
  SwitchField(int x, int y, std::string_view label, bool label_right, bool state);
  void Show() override;
  void Hide() override;
  virtual void Toggle();

  bool State;
  std::string Label;  // capacity 20
  bool LabelRight;
};

class ChoiceField : public ScreenObject {
 public:
  ChoiceField(int x, int y, std::string_view label, bool label_right, bool state);
  void Show() override;
  void Hide() override;
  virtual void Toggle();

  bool State;
  std::string Label;  // capacity 20
  bool LabelRight;
};

// ---- fields --------------------------------------------------------------------------
void ValidateField(TextField& field);
void PadWithZeros(TextField& field);

// ---- editing and navigation ------------------------------------------------------------
void EditField(int& key, TextField& field);
void ClearField(TextField& field);
void EditSwitch(int& key, SwitchField& field);
void EditChoice(int& key, ChoiceField& field);
void TurnOn(ChoiceField& field);
void TurnOff(ChoiceField& field);
bool IsOn(const ChoiceField& field);
int NextFieldIndex(int key, int count, int current);
int NextChoice(int key, int current, int count);
// The choice-group step of the form loop: finds the option that is on (turning the last on
// when none is), lets the user move the marker with Left and Right, and returns in `key`
// the key that left the group.
void EditChoiceGroup(int& key, const std::vector<ChoiceField*>& group);

// ---- the status panel ------------------------------------------------------------------
// The one status panel of the program, (10,10), 60 x 10, constructed by InitForms.
StatusPanel& TheStatusPanel();
void ShowStatus(const std::array<std::string, 5>& lines, uint8_t style);
void HideStatus();

// Constructs the status panel afresh (start-up, and the start of each test).
void InitForms();
