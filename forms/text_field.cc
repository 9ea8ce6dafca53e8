// Text fields: drawing, and validation by value kind.
#include "forms/text_field.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <utility>

#include "console/console.h"

TextField::TextField(int x, int y, int width, int decimals, ValueKind kind, bool zero_fill, std::string_view label,
                     std::string_view value)
    : ScreenObject(x, y),
      Label(label.substr(0, FieldLabelCapacity)),
      Width(width),
      Decimals(decimals),
      Value(value.substr(0, FieldValueCapacity)),
      Kind(kind),
      ZeroFill(zero_fill) {}

void TextField::Show() {
  UseColourSet(1);
  const int label_len = static_cast<int>(Label.size());
  if (label_len > 0) PutText(X - label_len - 1, Y, Label);
  UseColourSet(Invalid ? 10 : 3);
  PutText(X, Y, RepeatChar(' ', Width));
  if (!Value.empty() && ZeroFill) PadWithZeros(*this);
  PutText(X, Y, Value);
  UseColourSet(1);
  Visible = true;
}

void TextField::Hide() {
  UseColourSet(1);
  const int label_len = static_cast<int>(Label.size());
  if (label_len > 0) PutText(X - label_len - 1, Y, RepeatChar(' ', label_len));
  PutText(X, Y, RepeatChar(' ', Width));
  Visible = false;
}

void PadWithZeros(TextField& field) {
  const int missing = field.Width - static_cast<int>(field.Value.size());
  if (missing > 0) field.Value.insert(0, static_cast<size_t>(missing), '0');
}

namespace {

// Real reading: leading blanks, optional sign, digits, an optional fraction ("." and
// digits) and an optional exponent (E or e, optional sign, digits); nothing after.
bool IsRealNumber(std::string_view text) {
  size_t i = 0;
  const size_t n = text.size();
  auto digits = [&] {
    const size_t start = i;
    while (i < n && std::isdigit(static_cast<unsigned char>(text[i]))) ++i;
    return i > start;
  };
  while (i < n && text[i] == ' ') ++i;
  if (i < n && (text[i] == '+' || text[i] == '-')) ++i;
  if (!digits()) return false;
  if (i < n && text[i] == '.') {
    ++i;
    if (!digits()) return false;
  }
  if (i < n && (text[i] == 'E' || text[i] == 'e')) {
    ++i;
    if (i < n && (text[i] == '+' || text[i] == '-')) ++i;
    if (!digits()) return false;
  }
  if (i != n) return false;
  // A number too large for a real is not one.
  const std::string copy(text);
  return std::isfinite(std::strtod(copy.c_str(), nullptr));
}

bool InRange(ValueKind kind, int32_t v) {
  switch (kind) {
    case KindByte: return v >= 0 && v <= 255;
    case KindShortInt: return v >= -128 && v <= 127;
    case KindInteger: return v >= -32768 && v <= 32767;
    case KindWord: return v >= 0 && v <= 65535;
    default: return true;  // KindLongInt: reading already required 32 bits signed
  }
}

int DaysInMonth(int32_t month, int32_t year) {
  switch (month) {
    case 4: case 6: case 9: case 11: return 30;
    case 2: return year % 4 == 0 ? 29 : 28;
    default: return 31;
  }
}

// A date cut into its parts; the year of a two-digit form still lacks its "19".
struct DateParts {
  std::string_view month, day, year;
  bool short_year = false;
};

// Cuts a date by the value's length. False when the length matches none of the four forms.
bool CutDate(std::string_view v, DateParts* parts) {
  size_t day_at = 0, year_at = 0, year_len = 0;
  switch (v.size()) {
    case 6:  // MMDDYY
      day_at = 2, year_at = 4, year_len = 2;
      break;
    case 8:  // MM/DD/YY or MMDDYYYY
      if (v[2] == '/' || v[2] == '-')
        day_at = 3, year_at = 6, year_len = 2;
      else
        day_at = 2, year_at = 4, year_len = 4;
      break;
    case 10:  // MM/DD/YYYY
      day_at = 3, year_at = 6, year_len = 4;
      break;
    default:
      return false;
  }
  parts->month = v.substr(0, 2);
  parts->day = v.substr(day_at, 2);
  parts->year = v.substr(year_at, year_len);
  parts->short_year = year_len == 2;
  return true;
}

// Checks a date value and, when it is valid, rewrites it as month/day/year from the parts
// as cut. The day has no lower limit.
bool ValidateDate(std::string& value) {
  if (value.empty()) return true;
  DateParts parts;
  if (!CutDate(value, &parts)) return false;
  std::string year;
  if (parts.short_year) year.push_back('1'), year.push_back('9');
  year.append(parts.year);
  int32_t m = 0, d = 0, y = 0;
  if (!ReadWholeNumber(parts.month, &m) || !ReadWholeNumber(parts.day, &d) || !ReadWholeNumber(year, &y))
    return false;
  if (m < 1 || m > 12) return false;
  if (d > DaysInMonth(m, y)) return false;
  std::string rewritten;
  rewritten.reserve(10);
  rewritten.append(parts.month).push_back('/');
  rewritten.append(parts.day).push_back('/');
  rewritten.append(year);
  value = std::move(rewritten);
  return true;
}

}  // namespace

void ValidateField(TextField& field) {
  field.Invalid = false;
  switch (field.Kind) {
    case KindByte:
    case KindShortInt:
    case KindInteger:
    case KindWord:
    case KindLongInt: {
      if (field.Value.empty()) {
        field.Value.assign(1, '0');
        return;
      }
      int32_t v = 0;
      field.Invalid = !ReadWholeNumber(field.Value, &v) || !InRange(field.Kind, v);
      return;
    }
    case KindReal:
      if (field.Value.empty()) {
        field.Value.assign(1, '0');
        if (field.Decimals > 0) {
          field.Value.push_back('.');
          field.Value.append(static_cast<size_t>(std::min(field.Decimals, FieldValueCapacity - 2)), '0');
        }
      } else {
        field.Invalid = !IsRealNumber(field.Value);
      }
      field.Show();
      return;
    case KindDate:
      field.Invalid = !ValidateDate(field.Value);
      field.Show();
      return;
    default:
      return;  // KindText: anything goes
  }
}
