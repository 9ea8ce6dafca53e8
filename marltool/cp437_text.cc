// Code page 437 text to UTF-8 and back, on top of the screen's character table.
#include "marltool/cp437_text.h"

#include <array>
#include <cstdio>

#include "platform/cp437.h"
#include "platform/utf8.h"

namespace {

constexpr char32_t kNullSymbol = 0x2400;

char32_t ExportForm(uint8_t ch) {
  if (ch == 0) return kNullSymbol;
  if (ch == '\t' || ch == '\n' || ch == '\r') return ch;
  return platform::Cp437ToUnicode(ch);
}

struct ExportTable {
  std::array<std::string, 256> Forms;
  ExportTable() {
    for (int b = 0; b < 256; ++b) platform::AppendUtf8(Forms[b], ExportForm(static_cast<uint8_t>(b)));
  }
};

const ExportTable& Exports() {
  static const ExportTable table;
  return table;
}

// Lower case of the letters code page 437 has in either case (and of their capitals
// that it lacks, so that a search text in capitals still finds them).
char32_t LowerLetter(char32_t cp) {
  if (cp >= 'A' && cp <= 'Z') return cp + 32;
  if (cp >= 0xC0 && cp <= 0xDE && cp != 0xD7) return cp + 32;
  if (cp >= 0x391 && cp <= 0x3A9 && cp != 0x3A2) return cp + 32;
  if (cp == 0x178) return 0xFF;  // Ÿ
  return cp;
}

char32_t UpperLetter(char32_t cp) {
  if (cp >= 'a' && cp <= 'z') return cp - 32;
  if (cp >= 0xE0 && cp <= 0xFE && cp != 0xF7) return cp - 32;
  if (cp >= 0x3B1 && cp <= 0x3C9 && cp != 0x3C2) return cp - 32;
  return cp;
}

struct FoldTable {
  std::array<uint8_t, 256> Fold;
  FoldTable() {
    for (int b = 0; b < 256; ++b) {
      Fold[b] = static_cast<uint8_t>(b);
      const char32_t lower = LowerLetter(platform::Cp437ToUnicode(static_cast<uint8_t>(b)));
      if (b == 0) continue;
      const int code = platform::UnicodeToCp437(lower);
      if (code > 0) Fold[b] = static_cast<uint8_t>(code);
    }
  }
};

const FoldTable& Folds() {
  static const FoldTable table;
  return table;
}

// CP437 text in UTF-8 onto `out`: printable ASCII as it is, every other byte as `append`
// writes it.
template <typename Append>
void AppendToUtf8(std::string& out, std::string_view cp437, Append append) {
  for (char c : cp437) {
    const auto b = static_cast<uint8_t>(c);
    if (b >= 0x20 && b < 0x7F)
      out.push_back(c);
    else
      append(out, b);
  }
}

template <typename Append>
std::string ToUtf8(std::string_view cp437, Append append) {
  std::string out;
  out.reserve(cp437.size());
  AppendToUtf8(out, cp437, append);
  return out;
}

void AppendGlyph(std::string& out, uint8_t b) { platform::AppendUtf8(out, platform::Cp437ToUnicode(b)); }

}  // namespace

std::string Cp437ToUtf8(std::string_view cp437) {
  const ExportTable& table = Exports();
  return ToUtf8(cp437, [&](std::string& out, uint8_t b) { out.append(table.Forms[b]); });
}

void AppendCp437Glyphs(std::string& out, std::string_view cp437) { AppendToUtf8(out, cp437, AppendGlyph); }

int CodePointToCp437(char32_t cp) {
  if (cp == kNullSymbol || cp == 0) return 0;
  if (cp == '\t' || cp == '\n' || cp == '\r') return static_cast<int>(cp);
  return platform::UnicodeToCp437(cp);
}

bool Utf8ToCp437(std::string_view utf8, std::string& cp437, Utf8Problem& problem) {
  cp437.clear();
  size_t pos = 0;
  while (pos < utf8.size()) {
    const auto b = static_cast<uint8_t>(utf8[pos]);
    if (b >= 0x20 && b < 0x7F) {  // the common case: printable ASCII
      cp437.push_back(static_cast<char>(b));
      ++pos;
      continue;
    }
    const size_t at = pos;
    char32_t cp = 0;
    if (!platform::DecodeUtf8(utf8, pos, cp)) {
      problem = {at, 0};
      return false;
    }
    const int code = CodePointToCp437(cp);
    if (code < 0) {
      problem = {at, cp};
      return false;
    }
    cp437.push_back(static_cast<char>(code));
  }
  return true;
}

uint8_t FoldCp437(uint8_t ch) { return Folds().Fold[ch]; }

bool FoldedSearchText(std::string_view utf8, std::string& folded) {
  folded.clear();
  size_t pos = 0;
  while (pos < utf8.size()) {
    char32_t cp = 0;
    if (!platform::DecodeUtf8(utf8, pos, cp)) return false;
    int code = CodePointToCp437(cp);
    if (code < 0) code = CodePointToCp437(LowerLetter(cp));
    if (code < 0) code = CodePointToCp437(UpperLetter(cp));
    if (code < 0) return false;
    folded.push_back(static_cast<char>(FoldCp437(static_cast<uint8_t>(code))));
  }
  return true;
}

bool ContainsFolded(std::string_view cp437, std::string_view needle) {
  if (needle.empty()) return true;
  if (needle.size() > cp437.size()) return false;
  const auto& fold = Folds().Fold;
  const auto first = static_cast<uint8_t>(needle[0]);
  const size_t last_start = cp437.size() - needle.size();
  for (size_t i = 0; i <= last_start; ++i) {
    if (fold[static_cast<uint8_t>(cp437[i])] != first) continue;
    size_t j = 1;
    while (j < needle.size() && fold[static_cast<uint8_t>(cp437[i + j])] == static_cast<uint8_t>(needle[j])) ++j;
    if (j == needle.size()) return true;
  }
  return false;
}

std::string CodePointName(char32_t cp) {
  char text[16];
  std::snprintf(text, sizeof text, "U+%04X", static_cast<unsigned>(cp));
  return text;
}
