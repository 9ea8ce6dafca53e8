// The pick lists: paging, scrolling, Home and End, the keys they accept, and the screen they
// leave behind.
#include "tests/catalogue/catalogue_test.h"

class PickListTest : public CatalogueTest {
 protected:
  // A group of `count` tapes numbered 1.. with titles "Tape n"; opens it.
  cf::GroupRecords Tapes(int count) {
    std::vector<TapeRec> tapes;
    for (int i = 1; i <= count; ++i) tapes.push_back(cf::MakeTape(std::to_string(i), "Tape " + std::to_string(i)));
    return MakeAndOpen(tapes);
  }
  static std::string Entry(int n) {
    return PickListLine({NormaliseNumber(std::to_string(n)), "Tape " + std::to_string(n), 0, ""});
  }
  // The tape numbers on lines 1..15 of the list in a shot (0 for a blank line), and the line
  // whose 35 characters are highlighted (0 for none).
  static std::vector<int> Lines(const platform::ScreenShot& shot) {
    std::vector<int> numbers;
    for (int line = 1; line <= 15; ++line) {
      const std::string text = ShotText(shot, 11, 5 + line, 35);
      numbers.push_back(text == std::string(35, ' ') ? 0 : std::stoi(text.substr(0, 4)));
    }
    return numbers;
  }
  static int Highlighted(const platform::ScreenShot& shot) {
    int found = 0;
    for (int line = 1; line <= 15; ++line)
      if (AllInSet(shot, 11, 45, 5 + line, 10)) {
        EXPECT_EQ(found, 0) << "two lines highlighted";
        found = line;
      } else if (Lines(shot)[line - 1] != 0) {
        EXPECT_TRUE(AllInSet(shot, 11, 49, 5 + line, 5)) << "line " << line;
      }
    return found;
  }
  static std::vector<int> Range(int first, int last) {
    std::vector<int> v;
    for (int i = first; i <= last; ++i) v.push_back(i);
    while (v.size() < 15) v.push_back(0);
    return v;
  }
  // The shot at the k-th key read by the list (the list started reading at `start`).
  const platform::ScreenShot& At(size_t start, size_t k) { return Shot(start + k); }
};

TEST_F(PickListTest, FifteenTapesFitOnOnePage) {
  Tapes(15);
  const size_t start = Term().Shots().size();
  Type("{PgDn}{PgUp}{End}{Home}{Esc}");
  EXPECT_EQ(TapeList(Cat()), 0);
  const platform::ScreenShot& first = At(start, 0);
  EXPECT_EQ(ShotText(first, 10, 5, 41), "\xC9Tapes In Library" + std::string(23, '\xCD') + "\xBB");
  EXPECT_EQ(ShotText(first, 11, 6, 39), Entry(1) + "    ");
  EXPECT_EQ(Lines(first), Range(1, 15));
  EXPECT_EQ(Highlighted(first), 1);
  EXPECT_EQ(Beeps(), 2);  // PgDn and PgUp
  for (size_t k = 1; k <= 4; ++k) {
    EXPECT_EQ(Lines(At(start, k)), Range(1, 15)) << k;
    EXPECT_EQ(Highlighted(At(start, k)), 1) << k;
  }
}

TEST_F(PickListTest, SixteenTapesPageByFourteen) {
  Tapes(16);
  const size_t start = Term().Shots().size();
  Type("{PgDn}{PgUp}{Esc}");
  TapeList(Cat());
  EXPECT_EQ(Lines(At(start, 1)), Range(15, 16));
  EXPECT_EQ(Highlighted(At(start, 1)), 1);
  EXPECT_EQ(Lines(At(start, 2)), Range(1, 15));
  EXPECT_EQ(Highlighted(At(start, 2)), 1);
  EXPECT_EQ(Beeps(), 0);
}

TEST_F(PickListTest, ScrollsByOneLineAtTheEdgesOfTheWindow) {
  const cf::GroupRecords numbers = Tapes(20);
  const size_t start = Term().Shots().size();
  std::string keys;
  for (int i = 0; i < 15; ++i) keys += "{Down}";  // the 15th scrolls
  for (int i = 0; i < 15; ++i) keys += "{Up}";    // the 15th scrolls back
  Type(keys + "{End}{Home}{Down}{Enter}");
  EXPECT_EQ(TapeList(Cat()), numbers.Tapes[1]);

  EXPECT_EQ(Highlighted(At(start, 14)), 15);
  EXPECT_EQ(Lines(At(start, 15)), Range(2, 16));
  EXPECT_EQ(Highlighted(At(start, 15)), 15);
  EXPECT_EQ(Lines(At(start, 29)), Range(2, 16));
  EXPECT_EQ(Highlighted(At(start, 29)), 1);
  EXPECT_EQ(Lines(At(start, 30)), Range(1, 15));
  EXPECT_EQ(Highlighted(At(start, 30)), 1);
  // End: the last fifteen, the first of them highlighted; Home: the first page again.
  EXPECT_EQ(Lines(At(start, 31)), Range(6, 20));
  EXPECT_EQ(Highlighted(At(start, 31)), 1);
  EXPECT_EQ(Lines(At(start, 32)), Range(1, 15));
  EXPECT_EQ(Beeps(), 0);
}

TEST_F(PickListTest, OneTapeOnlyBeepsAtEveryMove) {
  const cf::GroupRecords numbers = Tapes(1);
  const size_t start = Term().Shots().size();
  Type("{Up}{Down}{PgUp}{PgDn}{End}{Enter}");
  EXPECT_EQ(TapeList(Cat()), numbers.Tapes[0]);
  EXPECT_EQ(Beeps(), 4);
  EXPECT_EQ(Lines(At(start, 5)), Range(1, 1));
  EXPECT_EQ(Highlighted(At(start, 5)), 1);
}

TEST_F(PickListTest, OnlyTheCodeDecides) {
  const cf::GroupRecords numbers = Tapes(3);
  // P is 80 (Down); p is no key of the list; Q is 81 (PgDn), which beeps on one page; F1
  // (an extended key of its own) beeps.
  Type("Pp{F1}Q{Enter}");
  EXPECT_EQ(TapeList(Cat()), numbers.Tapes[1]);
  EXPECT_EQ(Beeps(), 3);
  // G is 71 (Home).
  Type("PPG{Enter}");
  EXPECT_EQ(TapeList(Cat()), numbers.Tapes[0]);
}

TEST_F(PickListTest, TheScreenUnderTheListComesBack) {
  Tapes(3);
  Forms().Title.Value = "Under the list";
  DrawMainScreen();
  UseColourSet(3);
  const platform::ScreenShot before = Term().Current();
  Type("{Down}{Esc}");
  TapeList(Cat());
  const platform::ScreenShot after = Term().Current();
  for (int r = 1; r <= 25; ++r)
    for (int c = 1; c <= 80; ++c) {
      ASSERT_EQ(after.image.cells[r - 1][c - 1].ch, before.image.cells[r - 1][c - 1].ch) << c << "," << r;
      ASSERT_EQ(after.image.cells[r - 1][c - 1].attr, before.image.cells[r - 1][c - 1].attr) << c << "," << r;
    }
  EXPECT_EQ(CurrentColourSet(), 1);
  // Output is the whole screen again: a write at column 80 stays on its row.
  WriteAt(80, 3, "x");
  EXPECT_EQ(CharAt(80, 3), 'x');
}

TEST_F(PickListTest, AFullTitleFillsTheLineExactly) {
  MakeAndOpen({cf::MakeTape("1", std::string(30, 'W')), cf::MakeTape("22", "Short")});
  const size_t start = Term().Shots().size();
  Type("{Esc}");
  TapeList(Cat());
  const platform::ScreenShot& shot = At(start, 0);
  EXPECT_EQ(ShotText(shot, 11, 6, 39), "   1 " + std::string(30, 'W') + "    ");
  EXPECT_EQ(ShotText(shot, 11, 7, 39), "  22 Short" + std::string(29, ' '));
  EXPECT_TRUE(AllInSet(shot, 11, 45, 6, 10));
  EXPECT_EQ(SetAt(shot, 46, 6), 5);
}

TEST_F(PickListTest, EmptyListsSayWhyAndReturnNothing) {
  MakeAndOpen({cf::MakeTape("1", "No programs"), cf::MakeTape("2")}, {cf::MakeProgram("2", "1")});
  Cat().CurrentTape = cf::MakeTape("1");
  Type("{Enter}");
  EXPECT_EQ(ProgramList(Cat()), 0);
  EXPECT_EQ(KindSetOf("There are no programs on that tape"), 3);
  EXPECT_EQ(Row(10).substr(9, 41), std::string(41, ' '));  // the window is gone

  cf::CreateGroup("EMPTY", {}, {});
  OpenTestGroup("EMPTY");
  Type("{Enter}");
  EXPECT_EQ(TapeList(Cat()), 0);
  EXPECT_EQ(KindSetOf("There are no tapes in the library"), 6);
  EXPECT_EQ(SavedRowDepth(), 0u);
}

TEST_F(PickListTest, TheProgramListLeavesTheCurrentRecordsAlone) {
  MakeAndOpen({cf::MakeTape("1"), cf::MakeTape("2")},
              {cf::MakeProgram("1", "1", "a"), cf::MakeProgram("2", "10", "b"), cf::MakeProgram("2", "9", "c"),
               cf::MakeProgram("3", "1", "d")});
  SelectTapeNumber("2");
  Cat().CurrentProgram = cf::MakeProgram("9", "9", "current");
  Cat().ProgramKey = "   9   9";
  Cat().ProgramRecNo = 77;
  const TapeRec tape = Cat().CurrentTape;
  const int32_t tape_recno = Cat().TapeRecNo;
  const size_t start = Term().Shots().size();
  Type("{Down}{Enter}");
  EXPECT_EQ(ProgramList(Cat()), 2);
  EXPECT_EQ(ShotText(At(start, 0), 11, 6, 6), "   9 c");
  EXPECT_EQ(ShotText(At(start, 0), 11, 7, 6), "  10 b");
  EXPECT_EQ(Lines(At(start, 0))[2], 0);
  EXPECT_EQ(Cat().CurrentProgram.Title(), "current");
  EXPECT_EQ(Cat().ProgramKey, "   9   9");
  EXPECT_EQ(Cat().ProgramRecNo, 77);
  EXPECT_EQ(Cat().TapeRecNo, tape_recno);
  EXPECT_TRUE(cf::SameRecord(tape, Cat().CurrentTape));
}

TEST_F(PickListTest, ATapeWithAnEmptyNumberListsItsPrograms) {
  // Files from before numbers were right-justified can hold a tape number of no characters.
  TapeRec unnumbered;
  unnumbered.SetTitle("Unnumbered");
  ProgRec first = cf::MakeProgram("", "1", "U1"), second = cf::MakeProgram("", "2", "U2");
  first.SetTapeNumber("");
  second.SetTapeNumber("");
  MakeAndOpen({unnumbered, cf::MakeTape("2", "Second")}, {first, second, cf::MakeProgram("2", "1", "S1")});
  Cat().CurrentTape = unnumbered;
  const size_t start = Term().Shots().size();
  Type("{Down}{Down}{Enter}");
  EXPECT_EQ(ProgramList(Cat()), 2);
  EXPECT_EQ(ShotText(At(start, 0), 11, 6, 7), "   1 U1");
  EXPECT_EQ(ShotText(At(start, 0), 11, 7, 7), "   2 U2");
  EXPECT_EQ(Lines(At(start, 0))[2], 0);
  EXPECT_EQ(Beeps(), 1);
}

// Keys of different lengths: each tape's list holds its own programs and no other.
TEST_F(PickListTest, EachTapesProgramsAreListedWhereKeysOfAnUnnumberedTapeSortAmongThem) {
  const cf::GroupRecords numbers = MakeAndOpenWithAnUnnumberedTape();
  const struct {
    int tape;  // record number of the tape in the group
    std::vector<std::string> lines;
  } cases[] = {{1, {"   1 PROG-U1", "   2 PROG-U2"}}, {2, {"   1 PROG-A1", "   2 PROG-A2"}}, {3, {"   3 PROG-F3"}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.tape);
    Cat().CurrentTape = cf::TapeOnDisk("MASTER.TDT", numbers.Tapes[c.tape - 1]);
    const size_t start = Term().Shots().size();
    Type("{Esc}");
    EXPECT_EQ(ProgramList(Cat()), 0);
    for (size_t line = 0; line <= c.lines.size(); ++line) {
      const std::string want = line < c.lines.size() ? c.lines[line] : std::string(12, ' ');
      EXPECT_EQ(ShotText(At(start, 0), 11, 6 + static_cast<int>(line), 12), want);
    }
  }
}

TEST_F(PickListTest, PagingDownAfterScrollingBackStartsFromTheLastLineShown) {
  Tapes(20);
  const size_t start = Term().Shots().size();
  std::string keys = "{PgDn}{Up}{PgDn}";  // the last page, one line back, then PgDn: tape 20 is shown
  for (int i = 0; i < 9; ++i) keys += "{Up}";  // scrolled back until tape 19 is on line 15
  Type(keys + "{PgDn}{Esc}");
  TapeList(Cat());

  EXPECT_EQ(Lines(At(start, 2)), Range(14, 20));
  EXPECT_EQ(Lines(At(start, 3)), Range(14, 20));
  EXPECT_EQ(Highlighted(At(start, 3)), 1);
  EXPECT_EQ(Beeps(), 1);
  EXPECT_EQ(Lines(At(start, 12)), Range(5, 19));
  // The entry that was on the last line stays visible, on line 1.
  EXPECT_EQ(Lines(At(start, 13)), Range(19, 20));
  EXPECT_EQ(Highlighted(At(start, 13)), 1);
}

// A title can hold control codes (a CSV import keeps tabs and line ends). Each is shown as
// its character in its one cell: every line keeps its own 35 characters, and one on the
// last line does not scroll the window.
TEST_F(PickListTest, ControlCodesInATitleStayOnTheirLine) {
  const std::string controls[] = {"\n", "\r", "\b", "\a"};
  for (const std::string& control : controls) {
    SCOPED_TRACE(int(control[0]));
    std::vector<TapeRec> tapes;
    for (int i = 1; i <= 16; ++i) {
      const std::string title = i == 1 || i == 15 ? "Line" + control + "two" : "Tape " + std::to_string(i);
      tapes.push_back(cf::MakeTape(std::to_string(i), title));
    }
    MakeAndOpen(tapes);
    const size_t start = Term().Shots().size();
    Type("{Down}{Esc}");
    TapeList(Cat());
    const std::string odd_line = "Line" + control + "two" + std::string(22, ' ');
    for (size_t k = 0; k <= 1; ++k) {
      const platform::ScreenShot& shot = At(start, k);
      EXPECT_EQ(ShotText(shot, 11, 6, 35), "   1 " + odd_line) << k;
      EXPECT_EQ(ShotText(shot, 11, 7, 35), Entry(2)) << k;
      EXPECT_EQ(ShotText(shot, 11, 19, 35), Entry(14)) << k;
      EXPECT_EQ(ShotText(shot, 11, 20, 35), "  15 " + odd_line) << k;
      EXPECT_EQ(ShotText(shot, 10, 21, 41), "\xC8" + std::string(39, '\xCD') + "\xBC") << k;
      EXPECT_TRUE(AllInSet(shot, 11, 45, 6 + static_cast<int>(k), 10)) << k;
    }
  }
}
