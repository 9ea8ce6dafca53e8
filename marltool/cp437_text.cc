// Code page 437 text to UTF-8 and back, on top of the screen's character table.
#include "marltool/cp437_text.h"

#include <array>
#include <cstdio>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

// Each byte's folded form, and for each folded form the bytes that fold to it (a letter's
// two cases, mostly), so that a search can look for the first byte of its text in all its
// forms at once.
struct FoldTable {
  static constexpr int kMaxForms = 4;
  std::array<uint8_t, 256> Fold;
  std::array<std::array<uint8_t, kMaxForms>, 256> Forms{};
  std::array<int, 256> FormCount{};
  FoldTable() {
    for (int b = 0; b < 256; ++b) {
      Fold[b] = static_cast<uint8_t>(b);
      const char32_t lower = LowerLetter(platform::Cp437ToUnicode(static_cast<uint8_t>(b)));
      if (b == 0) continue;
      const int code = platform::UnicodeToCp437(lower);
      if (code > 0) Fold[b] = static_cast<uint8_t>(code);
    }
    for (int b = 0; b < 256; ++b) {
      int& count = FormCount[Fold[b]];
      if (count < kMaxForms) Forms[Fold[b]][static_cast<size_t>(count)] = static_cast<uint8_t>(b);
      ++count;  // more than kMaxForms: searched byte by byte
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
  size_t run = 0;  // where the printable ASCII not yet appended begins
  for (size_t i = 0; i < cp437.size(); ++i) {
    const auto b = static_cast<uint8_t>(cp437[i]);
    if (b >= 0x20 && b < 0x7F) continue;
    out.append(cp437.data() + run, i - run);
    append(out, b);
    run = i + 1;
  }
  out.append(cp437.data() + run, cp437.size() - run);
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

namespace {

// True when the rest of the needle follows its first byte at `at`.
bool RestMatches(const FoldTable& folds, std::string_view cp437, size_t at, std::string_view needle) {
  size_t j = 1;
  while (j < needle.size() && folds.Fold[static_cast<uint8_t>(cp437[at + j])] == static_cast<uint8_t>(needle[j])) ++j;
  return j == needle.size();
}

}  // namespace

bool ContainsFolded(std::string_view cp437, std::string_view needle) { return ContainsFolded(cp437, needle, cp437.size()); }

bool ContainsFolded(std::string_view cp437, std::string_view needle, size_t readable) {
  if (needle.empty()) return true;
  if (needle.size() > cp437.size()) return false;
  const FoldTable& folds = Folds();
  const auto first = static_cast<uint8_t>(needle[0]);
  const size_t last_start = cp437.size() - needle.size();
  size_t scalar_from = 0;
#if defined(__SSE2__)
  // Sixteen bytes at a time: the places where one of the first byte's forms stands, each
  // then checked in full. A block reaches past the text only where that may be read;
  // otherwise the last block is the text's last sixteen bytes, and a shorter text goes
  // byte by byte.
  if (const int count = folds.FormCount[first]; count >= 1 && count <= FoldTable::kMaxForms) {
    const auto& forms = folds.Forms[first];
    __m128i form[FoldTable::kMaxForms];
    for (int f = 0; f < FoldTable::kMaxForms; ++f)
      form[f] = _mm_set1_epi8(static_cast<char>(forms[static_cast<size_t>(f < count ? f : 0)]));
    const auto hits_at = [&](size_t at) {
      const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(cp437.data() + at));
      const __m128i hits = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(bytes, form[0]), _mm_cmpeq_epi8(bytes, form[1])),
                                        _mm_or_si128(_mm_cmpeq_epi8(bytes, form[2]), _mm_cmpeq_epi8(bytes, form[3])));
      return static_cast<unsigned>(_mm_movemask_epi8(hits));
    };
    size_t base = 0;
    for (; base <= last_start; base += 16) {
      unsigned mask;
      if (base + 16 <= readable)
        mask = hits_at(base);
      else if (cp437.size() >= 16)
        mask = hits_at(cp437.size() - 16) >> (base + 16 - cp437.size());
      else
        break;
      if (const size_t room = last_start - base; room < 15) mask &= (2u << room) - 1;  // starts up to last_start
      for (; mask != 0; mask &= mask - 1)
        if (RestMatches(folds, cp437, base + static_cast<size_t>(__builtin_ctz(mask)), needle)) return true;
    }
    scalar_from = base;
  }
#endif
  for (size_t i = scalar_from; i <= last_start; ++i)
    if (folds.Fold[static_cast<uint8_t>(cp437[i])] == first && RestMatches(folds, cp437, i, needle)) return true;
  return false;
}

std::string CodePointName(char32_t cp) {
  char text[16];
  std::snprintf(text, sizeof text, "U+%04X", static_cast<unsigned>(cp));
  return text;
}
