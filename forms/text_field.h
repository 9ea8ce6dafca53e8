// TextField: a labelled field of fixed width holding a text value, with a value kind that
// decides how ValidateField checks and normalises it. Validation never rejects input; it
// only marks the field Invalid, which draws it in the highlight colours.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "forms/screen_object.h"

enum ValueKind : int16_t {
  KindText = 1,      // anything; stays empty when empty
  KindByte = 2,      // 0..255
  KindShortInt = 3,  // -128..127
  KindInteger = 4,   // -32768..32767
  KindWord = 5,      // 0..65535
  KindLongInt = 6,   // fits 32 bits signed
  KindReal = 7,      // a real number; empty becomes 0 with Decimals zeros
  KindDate = 8,      // MMDDYY, MM/DD/YY, MMDDYYYY or MM/DD/YYYY; rewritten as MM/DD/YYYY
};

constexpr int FieldLabelCapacity = 20;
constexpr int FieldValueCapacity = 255;

class TextField : public ScreenObject {
 public:
  // Label and value are cut to their capacities; Invalid starts false.
  TextField(int x, int y, int width, int decimals, ValueKind kind, bool zero_fill, std::string_view label,
            std::string_view value);

  // Label in colour set 1 ending two cells left of the field, the field's cells in set 3
  // (set 10 when Invalid), then the value (zero-padded first when ZeroFill and not empty).
  void Show() override;
  // Blanks the label and the field's cells, in colour set 1.
  void Hide() override;
  bool IsAt(int x, int y) const override { return y == Y && x >= X && x < X + Width; }

  std::string Label;  // capacity 20
  int Width;          // 1..255
  int Decimals;       // KindReal only
  std::string Value;  // capacity 255
  ValueKind Kind;
  bool Invalid = false;
  bool ZeroFill;
};

// Checks the value against its kind and normalises it: sets Invalid, turns an empty number
// into "0", rewrites a valid date as MM/DD/YYYY. Real and date fields are redrawn.
void ValidateField(TextField& field);
// Pads the value on the left with "0" to the field's width.
void PadWithZeros(TextField& field);
