// The main screen: the layout of both forms as text and colour sets, the moves of records
// into and out of the fields, and the two form loops with their position rules.
#include <cstring>

#include "tests/catalogue/catalogue_test.h"

namespace {

// An 80-column row with texts put at 1-based columns.
struct RowBuilder {
  std::string row = std::string(80, ' ');
  RowBuilder& At(int col, const std::string& text) {
    row.replace(col - 1, text.size(), text);
    return *this;
  }
};

std::string Line(char c, int n) { return std::string(n, c); }

const char kH = '\xC4', kV = '\xB3', kTL = '\xDA', kTR = '\xBF', kBL = '\xC0', kBR = '\xD9';

}  // namespace

class MainScreenTest : public CatalogueTest {};

TEST_F(MainScreenTest, DrawsBothFormsAtTheirPlaces) {
  std::vector<std::string> want(26, std::string(80, ' '));
  want[4] = RowBuilder().At(3, "Tape Number:").At(23, "Brand:").At(43, "Date Purchased:").At(61, "/").At(64, "/").row;
  want[5] = RowBuilder().At(3, "Tape Length:").At(23, "Title:").row;
  want[6] = RowBuilder().At(1, std::string(1, kTL) + "Program" + Line(kH, 70) + kTR).row;
  want[7] = RowBuilder().At(1, std::string(1, kV)).At(4, "Program Nbr:").At(23, "Start Position:").At(46, "End Position:")
                .At(67, "Length:").At(79, std::string(1, kV)).row;
  want[8] = RowBuilder().At(1, std::string(1, kV)).At(79, std::string(1, kV)).row;
  want[9] = RowBuilder().At(1, std::string(1, kV)).At(3, "Format:").At(12, "* SP").At(18, "  LP").At(24, "  EP")
                .At(31, "Date Recorded:").At(48, "/").At(51, "/").At(60, "Time:").At(68, ":").At(74, "PM")
                .At(79, std::string(1, kV)).row;
  want[10] = want[8];
  want[11] = RowBuilder().At(1, std::string(1, kV)).At(6, "Title:").At(79, std::string(1, kV)).row;
  want[12] = RowBuilder().At(1, std::string(1, kV)).At(3, "SubTitle:").At(46, std::string(1, kTL) + "Rating" + Line(kH, 21) + kTR)
                 .At(79, std::string(1, kV)).row;
  want[13] = RowBuilder().At(1, std::string(1, kV)).At(46, std::string(1, kV)).At(50, "G").At(59, "PG").At(68, "PG-13")
                 .At(74, std::string(1, kV)).At(79, std::string(1, kV)).row;
  want[14] = RowBuilder().At(1, std::string(1, kV)).At(7, "Star:").At(46, std::string(1, kV)).At(74, std::string(1, kV))
                 .At(79, std::string(1, kV)).row;
  want[15] = RowBuilder().At(1, std::string(1, kV)).At(4, "Co-Star:").At(46, std::string(1, kV)).At(50, "R").At(59, "X")
                 .At(66, "* None").At(74, std::string(1, kV)).At(79, std::string(1, kV)).row;
  want[16] = RowBuilder().At(1, std::string(1, kV)).At(46, std::string(1, kBL) + Line(kH, 27) + kBR).At(79, std::string(1, kV)).row;
  want[17] = RowBuilder().At(1, std::string(1, kV)).At(5, "Guests:").At(47, "Keep").At(53, "Category:").At(79, std::string(1, kV)).row;
  want[18] = want[8];
  want[19] = want[8];
  want[20] = RowBuilder().At(1, std::string(1, kV)).At(2, "Notes:").At(79, std::string(1, kV)).row;
  want[21] = want[8];
  want[22] = want[8];
  want[23] = RowBuilder().At(1, std::string(1, kBL) + Line(kH, 77) + kBR).row;
  for (int r = 4; r <= 23; ++r) EXPECT_EQ(Row(r), want[r]) << "row " << r;
  EXPECT_NE(Row(1).find("Marlova - (No file in use)"), std::string::npos);

  // Every field's cells are in colour set 3, and only those; labels and frames in set 1.
  struct Cells {
    int col, row, width;
  };
  const Cells fields[] = {{16, 4, 4},  {30, 4, 10}, {59, 4, 2},  {62, 4, 2},  {65, 4, 4},  {16, 5, 4},  {30, 5, 30},
                          {17, 7, 4},  {39, 7, 4},  {60, 7, 4},  {75, 7, 4},  {46, 9, 2},  {49, 9, 2},  {52, 9, 4},
                          {66, 9, 2},  {69, 9, 2},  {13, 11, 30}, {13, 12, 30}, {13, 14, 30}, {13, 15, 30},
                          {13, 17, 30}, {13, 18, 30}, {63, 17, 15}, {9, 20, 70}, {9, 21, 70}, {9, 22, 70},
                          {12, 9, 1},  {18, 9, 1},  {24, 9, 1},  {72, 9, 1},  {48, 13, 1}, {57, 13, 1}, {66, 13, 1},
                          {48, 15, 1}, {57, 15, 1}, {66, 15, 1}, {45, 17, 1}};
  int field_cells = 0;
  for (const Cells& f : fields)
    for (int c = f.col; c < f.col + f.width; ++c) {
      EXPECT_EQ(SetAt(c, f.row), 3) << "field cell " << c << "," << f.row;
      ++field_cells;
    }
  int set3_cells = 0;
  for (int r = 3; r <= 23; ++r)
    for (int c = 1; c <= 79; ++c) {
      if (SetAt(c, r) == 3) ++set3_cells;
      else EXPECT_EQ(SetAt(c, r), 1) << "cell " << c << "," << r;
    }
  EXPECT_EQ(set3_cells, field_cells);
}

TEST_F(MainScreenTest, ShowTapeAndTapeFromFormMoveEveryField) {
  TapeRec& t = Cat().CurrentTape;
  t.SetTapeNumber("  12");
  t.SetBrand("Sony");
  t.SetPurchaseYear(1989);
  t.SetPurchaseMonth(5);
  t.SetPurchaseDay(17);
  t.SetTapeLength(120);
  t.SetTitle("Holiday films");
  ShowTape(Cat());
  EXPECT_EQ(Text(16, 4, 4), "  12");
  EXPECT_EQ(Text(30, 4, 10), "Sony      ");
  EXPECT_EQ(Text(59, 4, 10), "05/17/1989");
  EXPECT_EQ(Text(16, 5, 4), "120 ");  // Tape Length is not zero-filled
  EXPECT_EQ(Text(30, 5, 13), "Holiday films");

  // Back from the form: a zero-filled record whose bytes are exactly the fields.
  std::memset(t.Bytes, 0xEE, TapeRec::kSize);
  TapeFromForm(Cat());
  TapeRec want;
  const uint8_t number[] = {4, ' ', ' ', '1', '2'};
  std::memcpy(want.Bytes + 4, number, sizeof number);
  want.Bytes[9] = 4;
  std::memcpy(want.Bytes + 10, "Sony", 4);
  want.Bytes[20] = 1989 & 0xFF;
  want.Bytes[21] = 1989 >> 8;
  want.Bytes[22] = 5;
  want.Bytes[24] = 17;
  want.Bytes[26] = 120;
  want.Bytes[28] = 13;
  std::memcpy(want.Bytes + 29, "Holiday films", 13);
  EXPECT_EQ(0, std::memcmp(t.Bytes, want.Bytes, TapeRec::kSize));
}

TEST_F(MainScreenTest, ShowProgramSetsChoicesAndSwitchesFromTheCodes) {
  ProgRec& p = Cat().CurrentProgram;
  p.SetProgramNumber("   3");
  p.SetStartPosition("0095");
  p.SetLength(95);
  p.SetFormat(' ');
  p.SetRating('M');
  p.SetRecordedPM(true);
  p.SetRecordedHour(8);
  ShowProgram(Cat());
  EXPECT_EQ(Text(39, 7, 4), "0095");
  EXPECT_EQ(Text(75, 7, 4), "95  ");
  EXPECT_EQ(Text(66, 9, 2), "08");
  // A blank format shows no format choice on; 'M' is PG-13.
  EXPECT_EQ(Text(12, 9, 1) + Text(18, 9, 1) + Text(24, 9, 1), "   ");
  EXPECT_FALSE(IsOn(Forms().SP) || IsOn(Forms().LP) || IsOn(Forms().EP));
  EXPECT_EQ(Text(66, 13, 1), "*");
  EXPECT_EQ(Text(66, 15, 1), " ");
  EXPECT_EQ(Text(72, 9, 1), "X");

  // A letter outside the rating table leaves all six off.
  p.SetRating('Q');
  p.SetFormat('L');
  ShowProgram(Cat());
  for (ChoiceField* c : Forms().RatingGroup) EXPECT_FALSE(IsOn(*c)) << c->Label;
  EXPECT_TRUE(IsOn(Forms().LP));

  // Clearing turns EP and None on, everything else off.
  ClearProgramForm();
  EXPECT_EQ(Text(12, 9, 1) + Text(18, 9, 1) + Text(24, 9, 1), "  *");
  EXPECT_EQ(Text(66, 15, 1), "*");
  EXPECT_EQ(Text(72, 9, 1), " ");
  EXPECT_EQ(Text(39, 7, 4), "    ");
}

TEST_F(MainScreenTest, ProgramFromFormVariants) {
  MainForms& f = Forms();
  f.TapeNumber.Value = "   7";
  f.ProgramNumber.Value = "  12";
  f.StartPosition.Value = "0012";
  f.Title.Value = std::string(35, 'T');  // cut to 30
  f.Length.Value = "abc";                // not a number: 0
  f.RecordedYear.Value = "1990";
  f.Notes3.Value = "last";
  for (ChoiceField* c : f.FormatGroup) TurnOff(*c);
  for (ChoiceField* c : f.RatingGroup) TurnOff(*c);
  TurnOn(f.X);
  f.Keep.State = true;

  ProgRec& p = Cat().CurrentProgram;
  std::memset(p.Bytes, 0xEE, ProgRec::kSize);
  ProgramFromFormForAdd(Cat());
  EXPECT_EQ(p.StatusWord(), 0);
  EXPECT_EQ(p.TapeNumber(), "   7");
  EXPECT_EQ(p.ProgramNumber(), "  12");
  EXPECT_EQ(p.StartPosition(), "0012");
  EXPECT_EQ(p.Format(), 'E');  // none on: E in the Add variant
  EXPECT_EQ(p.Length(), 0);
  EXPECT_EQ(p.Title(), std::string(30, 'T'));
  EXPECT_EQ(p.RecordedYear(), 1990);
  EXPECT_EQ(p.Rating(), 'X');
  EXPECT_TRUE(p.Keep());
  EXPECT_EQ(p.Notes3(), "last");
  for (int i = 455; i < 496; ++i) ASSERT_EQ(p.Bytes[i], 0) << "reserved byte " << i;
  for (int i = 383 + 1 + 4; i < 454; ++i) ASSERT_EQ(p.Bytes[i], 0) << "byte after Notes3 " << i;

  // The Change variant keeps what the record had where the form has no say, and a format
  // with no choice on stays blank.
  p.Bytes[480] = 0x5A;
  p.SetProgramNumber("  99");
  f.Title.Value = "New";
  ProgramFromFormForChange(Cat());
  EXPECT_EQ(p.Bytes[480], 0x5A);
  EXPECT_EQ(p.ProgramNumber(), "  99");
  EXPECT_EQ(p.Format(), ' ');
  EXPECT_EQ(p.Title(), "New");

  // The rating is the first choice on in the order G, PG, PG-13, R, X; None or none gives N.
  for (ChoiceField* c : f.RatingGroup) TurnOff(*c);
  ProgramFromFormForAdd(Cat());
  EXPECT_EQ(p.Rating(), 'N');
}

TEST_F(MainScreenTest, TapeFormMovesAndEnds) {
  // Up on the number wraps to Title; Enter on Title ends the form.
  Type("{Up}Best of{Enter}");
  EditTapeForm(false);
  EXPECT_EQ(Forms().TapeTitle.Value, "Best of");
  EXPECT_EQ(Forms().TapeNumber.Value, "    ");  // left empty: four blanks
  EXPECT_EQ(Term().KeysLeft(), 0u);

  // Tab on the last field goes on to the first; Esc anywhere ends and keeps the values.
  ClearTapeForm();
  Type("42{Up}x{Tab}{Tab}Sony{Esc}");
  EditTapeForm(false);
  EXPECT_EQ(Forms().TapeNumber.Value, "  42");
  EXPECT_EQ(Text(16, 4, 4), "  42");
  EXPECT_EQ(Forms().Brand.Value, "Sony");
  EXPECT_EQ(Forms().TapeTitle.Value, "x");
}

TEST_F(MainScreenTest, TapeFormKeepsTheNumberOutOfReach) {
  Forms().TapeNumber.Value = "   5";
  // From Brand, Up lands on the number, which passes on to Brand again.
  Type("Aiwa{Up}{Home}X{Esc}");
  EditTapeForm(true);
  EXPECT_EQ(Forms().Brand.Value, "Xiwa");  // overwrite mode: X replaced the A
  EXPECT_EQ(Forms().TapeNumber.Value, "   5");
}

TEST_F(MainScreenTest, ZeroFilledFieldsShowWhatIsKept) {
  Type("{Tab}{Tab}5{Tab}{Tab}{Tab}95{Esc}");
  EditTapeForm(false);
  EXPECT_EQ(Forms().PurchaseMonth.Value, "05");
  EXPECT_EQ(Text(59, 4, 2), "05");
  EXPECT_EQ(Forms().PurchaseDay.Value, "00");  // left empty: 0, padded
  EXPECT_EQ(Text(16, 5, 4), "95  ");
  // A month that is no byte is kept as typed and drawn as invalid.
  ClearTapeForm();
  Type("{Tab}{Tab}x{Esc}");
  EditTapeForm(false);
  EXPECT_TRUE(Forms().PurchaseMonth.Invalid);
  EXPECT_EQ(SetAt(59, 4), 10);
}

TEST_F(MainScreenTest, ProgramFormPositionRules) {
  // Number 7 normalised; Tab through start, end, length to the Format group, where the
  // marker moves right from EP (on after clearing) to SP; on to the PM switch via the date
  // and time, space toggles it; Enter on Notes line 3 ends the form.
  ClearProgramForm();
  Type("7{Tab}12{Tab}{Tab}95{Tab}{Right}{Tab}{Tab}{Tab}{Tab}{Tab}{Tab}{Space}{Tab}Title{End}Note{Enter}");
  EditProgramForm();
  MainForms& f = Forms();
  EXPECT_EQ(f.ProgramNumber.Value, "   7");
  EXPECT_EQ(f.StartPosition.Value, "0012");
  EXPECT_EQ(Text(39, 7, 4), "0012");
  EXPECT_EQ(f.EndPosition.Value, "0000");
  EXPECT_EQ(f.Length.Value, "95");
  EXPECT_TRUE(IsOn(f.SP));
  EXPECT_FALSE(IsOn(f.EP));
  EXPECT_TRUE(f.PM.State);
  EXPECT_EQ(f.Title.Value, "Title");
  EXPECT_EQ(f.Notes3.Value, "Note");
  EXPECT_EQ(Term().KeysLeft(), 0u);

  // A group with no choice on gets its last choice on at the first visit; Left from the
  // first wraps to the last; Esc in a choice group ends the form.
  for (ChoiceField* c : f.FormatGroup) TurnOff(*c);
  for (ChoiceField* c : f.RatingGroup) TurnOff(*c);
  Type("{Tab}{Tab}{Tab}{Tab}{Esc}");
  EditProgramForm();
  EXPECT_TRUE(IsOn(f.EP));
  Type("{Home}{Up}{Up}{Up}{Up}{Up}{Up}{Left}{Esc}");  // Up from 1 wraps: 23, 22, ..., 18 (Rating)
  EditProgramForm();
  EXPECT_TRUE(IsOn(f.X));  // None turned on, then Left to X
  EXPECT_FALSE(IsOn(f.None));
}

TEST_F(MainScreenTest, DrawMainScreenDrawsTheFieldsFromTheirState) {
  Forms().TapeTitle.Value = "Kept";
  Forms().Notes2.Value = "Also kept";
  TurnOn(Forms().G);
  TurnOff(Forms().None);
  // Something else covers the screen, then the main screen is drawn again.
  UseColourSet(3);
  SetWindow(1, 1, 80, 25);
  ClearWindow();
  DrawMainScreen();
  EXPECT_EQ(Text(30, 5, 4), "Kept");
  EXPECT_EQ(Text(9, 21, 9), "Also kept");
  EXPECT_EQ(Text(48, 13, 1), "*");
  EXPECT_EQ(Text(66, 15, 1), " ");
  EXPECT_EQ(Text(3, 9, 7), "Format:");
}
