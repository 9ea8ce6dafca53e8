// Numbers, keys and the defensive reading of stored short strings.
#include <gtest/gtest.h>

#include "catalogue/records.h"

// Short numbers are padded with blanks on the left and long ones lose their tail. Zeros are kept,
// so "0007" and "7" stay different numbers.
TEST(RecordsTest, NormaliseNumberRightJustifiesToFour) {
  const struct {
    const char* typed;
    const char* kept;
  } cases[] = {{"", "    "}, {"7", "   7"}, {"12", "  12"}, {"A1", "  A1"}, {"123", " 123"}, {"0007", "0007"},
               {"   7", "   7"}, {"12345", "1234"}};
  for (const auto& c : cases) EXPECT_EQ(NormaliseNumber(c.typed), c.kept) << '"' << c.typed << '"';
}

TEST(RecordsTest, ProgramKeysSortByTapeThenProgram) {
  EXPECT_EQ(MakeProgramKey("   1", "   9"), "   1   9");
  EXPECT_EQ(MakeProgramKey("12345", "6789"), "12345678");  // cut to 8
  EXPECT_LT(MakeProgramKey("   1", "  10"), MakeProgramKey("   2", "   1"));
  // A blank sorts below any digit, so the padding makes "   9" come before "  10"; unpadded, "10"
  // would sort first.
  EXPECT_LT(MakeProgramKey("   1", "   9"), MakeProgramKey("   1", "  10"));
}

TEST(RecordsTest, LengthBytesAboveTheCapacityAreReadAsTheCapacity) {
  TapeRec tape;
  tape.SetTitle(std::string(30, 't'));
  tape.SetTapeNumber("   1");
  // The byte at a string's offset is its length. 255 must be read as 30, or the title would run on
  // into the bytes after it.
  tape.Bytes[TapeRec::kTitleOffset] = 255;
  tape.Bytes[TapeRec::kTapeNumberOffset] = 200;
  EXPECT_EQ(tape.Title(), std::string(30, 't'));
  EXPECT_EQ(tape.TapeNumber(), "   1");

  ProgRec program;
  program.SetNotes3(std::string(70, 'n'));
  // One above the capacity of 70, the smallest length that has to be cut.
  program.Bytes[ProgRec::kNotes3Offset] = 71;
  EXPECT_EQ(program.Notes3().size(), 70u);
}
