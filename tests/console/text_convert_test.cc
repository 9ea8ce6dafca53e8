// Small text conversions: repeated characters, numbers to text and back, upper case and
// today's date.
#include <string>

#include "console/console.h"
#include "tests/support/scripted_session.h"

namespace {

using TextConvertTest = ScriptedSession;

TEST_F(TextConvertTest, RepeatChar) {
  EXPECT_EQ(RepeatChar('-', 0), "");
  EXPECT_EQ(RepeatChar('-', -3), "");
  EXPECT_EQ(RepeatChar('-', 79), std::string(79, '-'));
  EXPECT_EQ(RepeatChar('=', 300), std::string(255, '=')) << "cut to a text's capacity";
}

// The text is cut to its first five characters: -9999 just fits, while -12345 loses its last digit
// and -32768 becomes -3276.
TEST_F(TextConvertTest, IntToText) {
  const struct {
    int16_t value;
    const char* text;
  } cases[] = {{0, "0"},        {-1, "-1"},        {7, "7"},          {32767, "32767"},
               {-9999, "-9999"}, {-12345, "-1234"}, {-32768, "-3276"}, {1000, "1000"}};
  for (const auto& c : cases) EXPECT_EQ(IntToText(c.value), c.text) << c.value;
}

// Leading blanks are skipped, but a trailing blank, a tab or a stray character makes the result 0.
// Valid values keep only their low 16 bits, read as signed: 40000 gives 40000 - 65536 = -25536,
// and 2147483647 ($7FFFFFFF) gives $FFFF, which is -1.
TEST_F(TextConvertTest, TextToInt) {
  const struct {
    const char* text;
    int16_t value;
  } cases[] = {
      {"  12", 12},     {"12 ", 0},     {"", 0},           {"   ", 0},         {"$10", 16},   {"$ff", 255},
      {"-$10", -16},    {"+7", 7},      {"-7", -7},        {"   7", 7},        {"0012", 12},  {"1a", 0},
      {"$", 0},         {"-", 0},       {"$1g", 0},        {"1 2", 0},        {"\t1", 0},    {"65535", -1},
      {"40000", -25536}, {"65536", 0},  {"$FFFF", -1},     {"2147483647", -1}, {"2147483648", 0},
      {"$7FFFFFFF", -1}, {"$80000000", 0}, {"-32768", -32768},
  };
  // The quotes make leading and trailing blanks visible in a failure message.
  for (const auto& c : cases) EXPECT_EQ(TextToInt(c.text), c.value) << '"' << c.text << '"';
}

// TextToInt gives 0 both for "0" and for invalid text; here the returned bool tells them apart.
TEST_F(TextConvertTest, ReadWholeNumberTellsValidFromInvalid) {
  int32_t v = 0;
  EXPECT_TRUE(ReadWholeNumber("-2147483648", &v));
  EXPECT_EQ(v, INT32_MIN);
  EXPECT_TRUE(ReadWholeNumber(" +2147483647", &v));
  EXPECT_EQ(v, INT32_MAX);
  EXPECT_FALSE(ReadWholeNumber("2147483648", &v));
  // Twenty digits exceed 64 bits as well, so a wider accumulator alone would not catch this
  // overflow.
  EXPECT_FALSE(ReadWholeNumber("99999999999999999999", &v));
  EXPECT_FALSE(ReadWholeNumber("+-1", &v));
  // The sign comes before the $: $1F is 31, negated to -31.
  EXPECT_TRUE(ReadWholeNumber("-$1F", &v));
  EXPECT_EQ(v, -31);
}

TEST_F(TextConvertTest, UpperTextChangesOnlyAToZ) {
  // The bytes above 127 must come through unchanged, as must digits and braces.
  EXPECT_EQ(UpperText("abc Zz 19 {x}\x84\xe1"), "ABC ZZ 19 {X}\x84\xe1");
  EXPECT_EQ(UpperText(""), "");
}

TEST_F(TextConvertTest, TodayTextPadsMonthAndDayWithBlanks) {
  const struct {
    int year, month, day;
    const char* text;
  } cases[] = {{1990, 3, 5, " 3/ 5/1990"}, {1990, 7, 4, " 7/ 4/1990"}, {1990, 12, 25, "12/25/1990"},
               {2024, 1, 31, " 1/31/2024"}};
  for (const auto& c : cases) {
    platform::DateTime now;
    now.year = c.year;
    now.month = c.month;
    now.day = c.day;
    // TodayText takes its date from the terminal's clock, so each case sets that first.
    Term().SetNow(now);
    EXPECT_EQ(TodayText(), c.text);
  }
}

}  // namespace
