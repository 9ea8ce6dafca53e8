// The width rules of printed fields.
#include "printing/print_fields.h"

#include "console/console.h"

namespace {

std::string ZeroFilled(int16_t number, size_t width) {
  const std::string digits = IntToText(number);
  // A number already wide enough returns here, so 1990 at width 2 stays 1990; otherwise the
  // unsigned subtraction below would wrap.
  if (digits.size() >= width) return digits;
  return std::string(width - digits.size(), '0') + digits;
}

}  // namespace

std::string RightJustify(std::string_view text, int n) {
  // A negative n would turn into a huge size_t, so zero and below count as width 0 and the text
  // comes back unchanged.
  const size_t width = n > 0 ? static_cast<size_t>(n) : 0;
  if (text.size() >= width) return std::string(text);
  return std::string(width - text.size(), ' ') + std::string(text);
}

std::string RightJustify(int number, int n) { return RightJustify(std::to_string(number), n); }

std::string PadTo(std::string_view text, int n) {
  const size_t width = n > 0 ? static_cast<size_t>(n) : 0;
  if (text.size() >= width) return std::string(text);
  return std::string(text) + std::string(width - text.size(), ' ');
}

std::string TwoDigit(int16_t number) { return ZeroFilled(number, 2); }

std::string FourDigit(int16_t number) { return ZeroFilled(number, 4); }
