// Text fields: where Show and Hide draw, in which colours, and how ValidateField checks and
// normalises each value kind.
#include <string>
#include <vector>

#include "tests/forms/forms_fixture.h"

namespace {

// Builds text fields at known columns, draws, hides, moves or validates them, and compares the
// screen cells and the stored Value with exact expectations. The constructor takes column, row,
// width, decimals, kind, zero fill, label and value. Three colour sets tell the states apart: 1
// for labels and blanked cells, 3 for the field's own cells and 10 for a field whose Invalid flag
// is set. ValidateField sets that flag and may rewrite Value, so what a later drawing shows
// depends on it.
class TextFieldTest : public FormsTest {};

TEST_F(TextFieldTest, ShowDrawsLabelTwoCellsLeftAndValueInFieldColours) {
  TextField title(30, 5, 10, 0, KindText, false, "Title:", "Abc");
  title.Show();
  // The label starts at the field's column less its length less 1: 30 - 6 - 1 = 23, so it ends at
  // 28 and column 29 stays free. The value is followed by blanks up to the field's width, through
  // column 39.
  EXPECT_EQ(Text(22, 5, 19), " Title: Abc        ");
  EXPECT_TRUE(AllInSet(23, 28, 5, 1));
  EXPECT_EQ(SetAt(29, 5), 0) << "the cell between label and field is not drawn";
  EXPECT_TRUE(AllInSet(30, 39, 5, 3));
  EXPECT_EQ(SetAt(40, 5), 0);
  EXPECT_TRUE(title.Visible);
  EXPECT_EQ(CurrentColourSet(), 1);

  title.Invalid = true;
  title.Show();
  EXPECT_TRUE(AllInSet(30, 39, 5, 10)) << "an invalid field is drawn in the highlight set";
  EXPECT_TRUE(AllInSet(23, 28, 5, 1));
}

TEST_F(TextFieldTest, FieldWithoutLabelDrawsOnlyItsCells) {
  TextField day(62, 4, 2, 0, KindByte, true, "", "");
  day.Show();
  EXPECT_EQ(Row(4), std::string(80, ' '));
  EXPECT_TRUE(AllInSet(62, 63, 4, 3));
  EXPECT_EQ(SetAt(61, 4), 0);
  EXPECT_EQ(SetAt(64, 4), 0);
  EXPECT_EQ(day.Value, "") << "an empty zero-filled value is not padded by Show";
}

TEST_F(TextFieldTest, ZeroFillPadsTheStoredValueWhenShown) {
  TextField start(39, 7, 4, 0, KindInteger, true, "Start Position:", "7");
  start.Show();
  EXPECT_EQ(Text(39, 7, 4), "0007");
  // Show writes the padded text back into Value, so drawing a zero-filled field changes its data
  // as well as the screen.
  EXPECT_EQ(start.Value, "0007");

  TextField full(39, 8, 4, 0, KindInteger, true, "", "12345");
  PadWithZeros(full);
  EXPECT_EQ(full.Value, "12345") << "nothing is added when the value fills the field";
}

TEST_F(TextFieldTest, HideBlanksLabelAndFieldAndNothingElse) {
  UseColourSet(5);
  WriteAt(1, 5, std::string(79, 'x'));
  TextField title(30, 5, 30, 0, KindText, false, "Title:", "Holiday 1989");
  title.Show();
  title.Hide();
  // Column by column: 22 untouched cells, the 6 of the label, the gap at 29, the 30 of the field,
  // then 20 untouched cells from 60 to 79. Column 80 was not filled, hence the last blank.
  const std::string expected = std::string(22, 'x') + std::string(6, ' ') + "x" + std::string(30, ' ') +
                               std::string(20, 'x') + " ";
  EXPECT_EQ(Row(5), expected);
  EXPECT_TRUE(AllInSet(23, 28, 5, 1));
  EXPECT_TRUE(AllInSet(30, 59, 5, 1));
  EXPECT_EQ(SetAt(29, 5), 5);
  EXPECT_FALSE(title.Visible);
}

// A value read from a record can hold control codes (a CSV import keeps tabs and line
// ends). Each is shown as its character in its one cell: the value stays in the field's
// row, whatever lies under or beside it is left alone.
TEST_F(TextFieldTest, ControlCodesInTheValueAreShownInTheirCells) {
  // Acted on as terminal controls, these would move down a row, return to column 1, step back a
  // cell or sound a tone. The rows of x and y around the field reveal any such movement.
  const std::string controls[] = {"\n", "\r", "\b", "\a"};
  for (const std::string& control : controls) {
    WriteAt(1, 5, std::string(79, 'x'));
    WriteAt(1, 6, std::string(79, 'y'));
    TextField title(30, 5, 12, 0, KindText, false, "Title:", "Line" + control + "two");
    title.Show();
    // The failure message prints the code as a number, since the raw character would disturb the
    // test output.
    EXPECT_EQ(Text(23, 5, 20), "Title:xLine" + control + "two    x") << int(control[0]);
    EXPECT_TRUE(AllInSet(30, 41, 5, 3)) << int(control[0]);
    EXPECT_EQ(Text(1, 5, 22), std::string(22, 'x')) << int(control[0]);
    EXPECT_EQ(Row(6), std::string(79, 'y') + " ") << int(control[0]);
  }
}

TEST_F(TextFieldTest, LabelReachingPastColumnOneIsCutOnTheLeft) {
  TextField notes(3, 20, 4, 0, KindText, false, "Notes:", "ab");
  notes.Show();
  // The label would start at 3 - 6 - 1 = -4, so its first five characters fall off the screen and
  // just the colon is left at column 1. The blank row 19 shows that the cut part does not spill
  // into the row above.
  EXPECT_EQ(Text(1, 20, 8), ": ab    ");
  EXPECT_EQ(Row(19), std::string(80, ' '));
}

TEST_F(TextFieldTest, ConstructionCutsLabelAndValueAndDrawsNothing) {
  // The value is cut at 255 characters, not at the field's width of 10, so Value can be longer
  // than what the field has cells for.
  TextField f(30, 5, 10, 0, KindText, false, std::string(25, 'L'), std::string(300, 'v'));
  EXPECT_EQ(f.Label, std::string(20, 'L'));
  EXPECT_EQ(f.Value.size(), 255u);
  EXPECT_FALSE(f.Visible);
  EXPECT_FALSE(f.Invalid);
  for (int r = 1; r <= 25; ++r) EXPECT_EQ(Row(r), std::string(80, ' '));
}

TEST_F(TextFieldTest, IsAtCoversTheWholeField) {
  TextField f(30, 5, 4, 0, KindText, false, "Brand:", "");
  EXPECT_FALSE(f.IsAt(29, 5));
  EXPECT_TRUE(f.IsAt(30, 5));
  EXPECT_TRUE(f.IsAt(33, 5));
  EXPECT_FALSE(f.IsAt(34, 5));
  EXPECT_FALSE(f.IsAt(30, 6));
  SwitchField pm(72, 9, "PM", true, false);
  EXPECT_TRUE(pm.IsAt(72, 9));
  // Column 74 holds the first letter of the switch's label, so a label does not count as part of
  // its field.
  EXPECT_FALSE(pm.IsAt(74, 9));
}

TEST_F(TextFieldTest, MoveToRedrawsAVisibleFieldAtItsNewPlace) {
  TextField f(30, 5, 4, 0, KindText, false, "Nbr:", "12");
  f.MoveTo(40, 6);
  EXPECT_EQ(Row(5), std::string(80, ' ')) << "a hidden field stays hidden";
  EXPECT_EQ(Row(6), std::string(80, ' '));
  f.Show();
  // The field was drawn at column 40 of row 6, so the hidden move did take the new position. This
  // move has to blank the old label and cells, columns 35 to 43, before drawing at the new place.
  f.MoveTo(30, 5);
  EXPECT_EQ(Text(35, 6, 9), std::string(9, ' '));
  EXPECT_EQ(Text(25, 5, 9), "Nbr: 12  ");
  EXPECT_TRUE(f.Visible);
}

// One row of the table. The decimals matter to an empty real, which becomes "0.00" with 2 and "0"
// with 0.
struct ValidateCase {
  ValueKind kind;
  int decimals;
  std::string input;
  std::string value;  // after validation
  bool invalid;
};

TEST_F(TextFieldTest, ValidateFieldByKind) {
  // An invalid value keeps its text so that the user can correct it. Numbers accept leading blanks
  // but no trailing ones, and empty ones become zero, while empty text and dates stay empty. Dates
  // of six or eight digits, or with two-digit months and days between separators, are rewritten as
  // mm/dd/yyyy, a two-digit year falling in the 1900s. So "022992" passes as a leap day, but
  // "022990" fails because 1990 had no February 29.
  const std::vector<ValidateCase> cases = {
      {KindText, 0, "", "", false},
      {KindText, 0, " any thing ", " any thing ", false},
      {KindByte, 0, "256", "256", true},
      {KindByte, 0, " 255", " 255", false},
      {KindByte, 0, "255 ", "255 ", true},
      {KindByte, 0, "$FF", "$FF", false},
      {KindByte, 0, "", "0", false},
      {KindByte, 0, "-1", "-1", true},
      {KindByte, 0, "1a", "1a", true},
      {KindShortInt, 0, "-128", "-128", false},
      {KindShortInt, 0, "128", "128", true},
      {KindInteger, 0, "-32768", "-32768", false},
      {KindInteger, 0, "32768", "32768", true},
      {KindInteger, 0, "+95", "+95", false},
      {KindWord, 0, "65535", "65535", false},
      {KindWord, 0, "65536", "65536", true},
      {KindLongInt, 0, "2147483647", "2147483647", false},
      {KindLongInt, 0, "2147483648", "2147483648", true},
      {KindLongInt, 0, "", "0", false},
      {KindReal, 2, "", "0.00", false},
      {KindReal, 0, "", "0", false},
      {KindReal, 0, " -2.25", " -2.25", false},
      {KindReal, 0, "1.5e3", "1.5e3", false},
      {KindReal, 0, "7E-2", "7E-2", false},
      {KindReal, 0, "1.5x", "1.5x", true},
      {KindReal, 0, "1e", "1e", true},
      {KindReal, 0, "2.5 ", "2.5 ", true},
      {KindReal, 0, "abc", "abc", true},
      {KindDate, 0, "", "", false},
      {KindDate, 0, "022990", "022990", true},
      {KindDate, 0, "022992", "02/29/1992", false},
      {KindDate, 0, "010290", "01/02/1990", false},
      {KindDate, 0, "13/01/1990", "13/01/1990", true},
      {KindDate, 0, "00/10/1990", "00/10/1990", true},
      {KindDate, 0, "04/31/1990", "04/31/1990", true},
      {KindDate, 0, "01-31-90", "01/31/1990", false},
      {KindDate, 0, "12311999", "12/31/1999", false},
      {KindDate, 0, "02291991", "02291991", true},
      {KindDate, 0, "01/00/1990", "01/00/1990", false},  // the day has no lower limit
      {KindDate, 0, "12345", "12345", true},
      {KindDate, 0, "1/2/1990", "1/2/1990", true},
      {KindDate, 0, "ab/cd/efgh", "ab/cd/efgh", true},
  };
  for (const ValidateCase& c : cases) {
    TextField f(10, 5, 10, c.decimals, c.kind, false, "", c.input);
    // Starting from the opposite of the expected flag makes a case fail when ValidateField leaves
    // the flag untouched.
    f.Invalid = !c.invalid;  // ValidateField must set the flag either way
    ValidateField(f);
    EXPECT_EQ(f.Value, c.value) << "kind " << c.kind << " input \"" << c.input << "\"";
    EXPECT_EQ(f.Invalid, c.invalid) << "kind " << c.kind << " input \"" << c.input << "\"";
  }
}

TEST_F(TextFieldTest, OnlyRealAndDateFieldsAreRedrawnByValidation) {
  TextField amount(10, 5, 6, 2, KindReal, false, "", "");
  ValidateField(amount);
  // Show was never called, so whatever is on the screen here was drawn by ValidateField itself,
  // after it had filled in the value.
  EXPECT_EQ(Text(10, 5, 6), "0.00  ");
  EXPECT_TRUE(AllInSet(10, 15, 5, 3));

  TextField recorded(10, 6, 10, 0, KindDate, false, "", "022990");
  ValidateField(recorded);
  EXPECT_EQ(Text(10, 6, 10), "022990    ");
  // The flag has to be set before the redraw, or the date would appear in set 3.
  EXPECT_TRUE(AllInSet(10, 19, 6, 10)) << "an invalid date is shown in the highlight set";

  TextField count(10, 7, 4, 0, KindByte, false, "", "");
  ValidateField(count);
  EXPECT_EQ(count.Value, "0");
  EXPECT_EQ(Row(7), std::string(80, ' ')) << "a number field is left for the caller to redraw";
  // Colour set 0 proves that the cells were not touched at all, which the blank text alone could
  // not, since blanks drawn in set 3 look the same to Row.
  EXPECT_EQ(SetAt(10, 7), 0);
}

}  // namespace
