// The code page 437 table and its reverse.
#include "platform/cp437.h"

#include <algorithm>
#include <array>
#include <utility>

namespace platform {
namespace {

// Codes 0-31 and 127-255; 32-126 are ASCII.
constexpr char32_t kLow[32] = {
    U' ', U'☺', U'☻', U'♥', U'♦', U'♣', U'♠', U'•', U'◘', U'○', U'◙', U'♂', U'♀', U'♪', U'♫', U'☼',
    U'►', U'◄', U'↕', U'‼', U'¶', U'§', U'▬', U'↨', U'↑', U'↓', U'→', U'←', U'∟', U'↔', U'▲', U'▼',
};

constexpr char32_t kHigh[128] = {
    U'Ç', U'ü', U'é', U'â', U'ä', U'à', U'å', U'ç', U'ê', U'ë', U'è', U'ï', U'î', U'ì', U'Ä', U'Å',
    U'É', U'æ', U'Æ', U'ô', U'ö', U'ò', U'û', U'ù', U'ÿ', U'Ö', U'Ü', U'¢', U'£', U'¥', U'₧', U'ƒ',
    U'á', U'í', U'ó', U'ú', U'ñ', U'Ñ', U'ª', U'º', U'¿', U'⌐', U'¬', U'½', U'¼', U'¡', U'«', U'»',
    U'░', U'▒', U'▓', U'│', U'┤', U'╡', U'╢', U'╖', U'╕', U'╣', U'║', U'╗', U'╝', U'╜', U'╛', U'┐',
    U'└', U'┴', U'┬', U'├', U'─', U'┼', U'╞', U'╟', U'╚', U'╔', U'╩', U'╦', U'╠', U'═', U'╬', U'╧',
    U'╨', U'╤', U'╥', U'╙', U'╘', U'╒', U'╓', U'╫', U'╪', U'┘', U'┌', U'█', U'▄', U'▌', U'▐', U'▀',
    U'α', U'ß', U'Γ', U'π', U'Σ', U'σ', U'µ', U'τ', U'Φ', U'Θ', U'Ω', U'δ', U'∞', U'φ', U'ε', U'∩',
    U'≡', U'±', U'≥', U'≤', U'⌠', U'⌡', U'÷', U'≈', U'°', U'∙', U'·', U'√', U'ⁿ', U'²', U'■', U'\u00A0',
};

constexpr char32_t kHouse = U'⌂';  // code 127

// Other code points that a keyboard gives for the same letter.
constexpr std::pair<char32_t, uint8_t> kAliases[] = {
    {U'β', 0xE1},  // Greek beta, drawn by the German sharp s
    {U'μ', 0xE6},  // Greek mu, the micro sign's twin
    {U'Ω', 0xEA},  // ohm sign
};

// Code points 128 and above with their codes, sorted for binary search.
struct ReverseTable {
  std::array<std::pair<char32_t, uint8_t>, 31 + 1 + 128> entries{};
  ReverseTable() {
    size_t n = 0;
    for (int i = 1; i < 32; ++i) entries[n++] = {kLow[i], static_cast<uint8_t>(i)};
    entries[n++] = {kHouse, 127};
    for (int i = 0; i < 128; ++i) entries[n++] = {kHigh[i], static_cast<uint8_t>(128 + i)};
    std::sort(entries.begin(), entries.end());
  }
};

const ReverseTable& Reverse() {
  static const ReverseTable table;
  return table;
}

}  // namespace

char32_t Cp437ToUnicode(uint8_t ch) {
  if (ch < 32) return kLow[ch];
  if (ch < 127) return ch;
  if (ch == 127) return kHouse;
  return kHigh[ch - 128];
}

int UnicodeToCp437(char32_t cp) {
  if (cp >= 32 && cp < 127) return static_cast<int>(cp);
  for (const auto& [alias, code] : kAliases)
    if (cp == alias) return code;
  const auto& entries = Reverse().entries;
  auto it = std::lower_bound(entries.begin(), entries.end(), std::pair<char32_t, uint8_t>{cp, 0});
  if (it != entries.end() && it->first == cp) return it->second;
  return -1;
}

}  // namespace platform
