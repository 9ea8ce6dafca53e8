// The small text conversions against a plain model of their rules, on seeded random values
// and texts crowded at the ends of their ranges: numbers to text and back, repeated
// characters, upper case, today's date and the error texts with their kinds.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <random>
#include <string>

#include "console/console.h"
#include "tests/support/scripted_session.h"

namespace {

using TextConvertModelTest = ScriptedSession;

// A text's number: leading blanks, an optional sign, then decimal digits or "$" and hex
// digits, and nothing after; the number must fit 32 bits signed (else the text is invalid
// and gives 0); the result is its low 16 bits read as a signed value.
int16_t ModelTextToInt(const std::string& text) {
  size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  const bool hex = i < text.size() && text[i] == '$';
  if (hex) ++i;
  if (i == text.size()) return 0;
  long long value = 0;
  for (; i < text.size(); ++i) {
    const char c = text[i];
    int digit;
    if (c >= '0' && c <= '9')
      digit = c - '0';
    else if (hex && c >= 'a' && c <= 'f')
      digit = c - 'a' + 10;
    else if (hex && c >= 'A' && c <= 'F')
      digit = c - 'A' + 10;
    else
      return 0;
    value = value * (hex ? 16 : 10) + digit;
    if (value > (1LL << 32)) return 0;
  }
  if (negative) value = -value;
  if (value < INT32_MIN || value > INT32_MAX) return 0;
  return static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint32_t>(static_cast<int32_t>(value)) & 0xFFFF));
}

std::string ModelIntToText(int16_t v) { return std::to_string(v).substr(0, 5); }

std::string Pad2(int v) {
  std::string s = std::to_string(v);
  return s.size() < 2 ? " " + s : s;
}

class Texts {
 public:
  explicit Texts(unsigned seed) : rng_(seed) {}
  int Rand(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng_); }
  long long RandLL(long long lo, long long hi) { return std::uniform_int_distribution<long long>(lo, hi)(rng_); }
  // A number near an end of a 16- or 32-bit range, or anywhere.
  long long Number() {
    static const long long ends[] = {0, 1, 9, 10, 32767, 32768, 65535, 65536, 2147483647LL, 2147483648LL,
                                     4294967295LL, 4294967296LL, 99999999999LL};
    const long long base = ends[Rand(0, 12)];
    switch (Rand(0, 3)) {
      case 0: return base;
      case 1: return std::max(0LL, base + Rand(-2, 2));
      default: return RandLL(0, Rand(0, 1) ? 100000 : 5000000000LL);
    }
  }
  // A number as a text, sometimes spoilt.
  std::string NumberText() {
    std::string s(Rand(0, 1) ? 0 : Rand(1, 4), ' ');
    switch (Rand(0, 3)) {
      case 0: s += "-"; break;
      case 1: s += "+"; break;
      default: break;
    }
    const long long n = Number();
    if (Rand(0, 3) == 0) {
      char buf[32];
      snprintf(buf, sizeof buf, Rand(0, 1) ? "$%llX" : "$%llx", n);
      s += buf;
    } else {
      if (Rand(0, 5) == 0) s += std::string(Rand(1, 12), '0');
      s += std::to_string(n);
    }
    switch (Rand(0, 9)) {
      case 0: s += " "; break;
      case 1: s.insert(static_cast<size_t>(Rand(0, static_cast<int>(s.size()))), 1, "$-+ x\t9."[Rand(0, 7)]); break;
      case 2: s = s.substr(0, static_cast<size_t>(Rand(0, static_cast<int>(s.size())))); break;
      default: break;
    }
    return s;
  }

 private:
  std::mt19937 rng_;
};

TEST_F(TextConvertModelTest, NumbersBothWaysFollowTheModel) {
  for (unsigned seed : {11u, 12u, 13u}) {
    Texts t(seed);
    for (int i = 0; i < 5000; ++i) {
      const std::string text = t.NumberText();
      ASSERT_EQ(TextToInt(text), ModelTextToInt(text)) << "seed " << seed << " step " << i << " \"" << text << '"';
      // Near either end of the 16-bit range, or anywhere in it.
      const int16_t v = static_cast<int16_t>(t.Rand(0, 3) == 0 ? (t.Rand(0, 1) ? t.Rand(-32768, -32765) : t.Rand(32764, 32767))
                                                               : t.Rand(-32768, 32767));
      ASSERT_EQ(IntToText(v), ModelIntToText(v)) << v;
      if (v > -10000) {
        ASSERT_EQ(TextToInt(IntToText(v)), v) << "a number's text reads back as the number";
      }
    }
  }
}

TEST_F(TextConvertModelTest, RepeatUpperTodayAndErrorTextsFollowTheModel) {
  Texts t(21);
  for (int i = 0; i < 3000; ++i) {
    const char c = static_cast<char>(t.Rand(0, 255));
    const int count = t.Rand(0, 2) == 0 ? t.Rand(-32768, 255) : t.Rand(-2, 255);
    ASSERT_EQ(RepeatChar(c, count), std::string(count > 0 ? count : 0, c)) << count;

    std::string text(static_cast<size_t>(t.Rand(0, 1) ? t.Rand(0, 255) : t.Rand(250, 255)), ' ');
    for (char& ch : text) ch = static_cast<char>(t.Rand(0, 255));
    std::string upper = text;
    for (char& ch : upper)
      if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 32);
    ASSERT_EQ(UpperText(text), upper);

    platform::DateTime now;
    now.year = t.Rand(0, 1) ? t.Rand(1980, 2107) : t.Rand(1000, 9999);
    now.month = t.Rand(1, 12);
    now.day = t.Rand(1, 28);
    Term().SetNow(now);
    ASSERT_EQ(TodayText(), Pad2(now.month) + "/" + Pad2(now.day) + "/" + std::to_string(now.year));

    const int code = t.Rand(0, 1) ? t.Rand(-32768, 32767) : t.Rand(-2, 1010);
    int kind = -1;
    const std::string got = IoErrorText(code, &kind);
    const bool listed = (code >= 1 && code <= 6) || code == 12 || (code >= 15 && code <= 17) ||
                        (code >= 100 && code <= 106) || (code >= 150 && code <= 162) || (code >= 1000 && code <= 1005);
    if (!listed) {
      ASSERT_EQ(got, "Undefined error number: " + ModelIntToText(static_cast<int16_t>(code))) << code;
      ASSERT_EQ(kind, 2) << code;
    } else {
      ASSERT_FALSE(got.empty()) << code;
      ASSERT_TRUE(kind == 1 || kind == 2) << code;
    }
  }
}

}  // namespace
