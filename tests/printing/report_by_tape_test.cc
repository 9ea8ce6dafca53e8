// The report by tape number, compared byte for byte: the header, tape lines and program
// blocks of a small group, the page break after a block that runs past 55 lines, an empty
// group, Esc between tapes, and a printer error in the middle of the report.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/printing/print_test.h"

namespace {

class TapeReportTest : public PrintTest {
 protected:
  static std::string Header(int page) {
    return Lines({"              Date:  7/ 4/1990                Marlova            Page " +
                      std::string(page < 10 ? " " : "") + std::to_string(page),
                  "              Group: MASTER", " ", "                 Prog Start End" + Blanks(14) + "Date     Time",
                  "                 " + kUlOn + "Nbr  Posn Posn SP Length  Recorded  Recorded Rating   Category" + kUlOff,
                  " "});
  }
  static std::string TapeLine(const std::string& number, const std::string& rest) {
    return kBoldOn + "              ---- Tape Number: " + number + " " + kBoldOff + rest + "\r\n";
  }
  // The six lines of a program block whose guests and notes are empty and whose title has
  // `title_pad` blanks after it.
  static std::string PlainBlock(const std::string& numbers, const std::string& rest, const std::string& title,
                                int title_pad) {
    return Lines({" ", "               " + kBoldOn + numbers + " " + kBoldOff + rest,
                  "                     Title: " + title + Blanks(title_pad) + "    Star: ",
                  "                  SubTitle: " + Blanks(30) + "  CoStar: ", Blanks(56) + "     Guest: ",
                  Blanks(68)});
  }
};

TEST_F(TapeReportTest, PrintsTapesAndProgramBlocksInTapeOrder) {
  TapeRec first = cf::MakeTape("1", "Holiday", "Sony");
  first.SetPurchaseMonth(3);
  first.SetPurchaseDay(12);
  first.SetPurchaseYear(5);
  TapeRec second = cf::MakeTape("2");  // no programs, no brand, no date
  ProgRec casablanca = MakeProgram({"1", "1", "Casablanca", "", 1990, 12, 1, "0", "120", 120});
  casablanca.SetFormat('S');
  casablanca.SetRecordedHour(9);
  casablanca.SetRecordedMinute(5);
  casablanca.SetRecordedPM(true);
  casablanca.SetRating('M');
  casablanca.SetCategory("Drama");
  casablanca.SetStar("Humphrey Bogart");
  casablanca.SetCoStar("Ingrid Bergman");
  casablanca.SetNotes2("Colour copy");
  ProgRec wide = MakeProgram({"1", "2", "ABCDEFGHIJKLMNOPQRSTUVWXYZ1234", "Part 2", 5, 3, 7, "", "", -5});
  wide.SetFormat(' ');
  wide.SetRecordedHour(12);
  wide.SetRecordedMinute(30);
  wide.SetRating('G');
  wide.SetGuests1("Guest A");
  wide.SetGuests2("Guest B");
  wide.SetNotes1("N1");
  wide.SetNotes3("N3");
  // Stored out of order: the index gives the order.
  MakeAndOpen({second, first}, {wide, casablanca});

  ASSERT_EQ(Run([] { PrintByTapeNumber(); }), -1);

  const std::string expected =
      kCPI12 + kLPI6 + Header(1) + TapeLine("   1", "        Sony 03/12/5 Holiday") +
      Lines({" ", "               " + kBoldOn + "   1    0  120 " + kBoldOff + "SP   120   12/01/1990  09:05 PM  PG-13   Drama",
             "                     Title: Casablanca" + Blanks(20) + "    Star: Humphrey Bogart",
             "                  SubTitle: " + Blanks(30) + "  CoStar: Ingrid Bergman", Blanks(56) + "     Guest: ",
             Blanks(68), Blanks(16) + "Colour copy"}) +
      Lines({" ", "               " + kBoldOn + "   2" + Blanks(11) + kBoldOff + " P    -5   03/07/0005  12:30 AM  G" + Blanks(7),
             "                     Title: ABCDEFGHIJKLMNOPQRSTUVWXYZ1234    Star: ",
             "                  SubTitle: Part 2" + Blanks(24) + "  CoStar: ", Blanks(56) + "     Guest: Guest A",
             Blanks(68) + "Guest B", Blanks(16) + "N1", Blanks(16) + "N3"}) +
      Lines({" "}) + TapeLine("   2", Blanks(12) + " 00/00/0 ") + Lines({" "}) + "\f";
  EXPECT_EQ(Printed(), expected);
}

TEST_F(TapeReportTest, EveryFormatAndRatingLetter) {
  struct Case {
    char format, rating;
    const char* printed;  // the line's text from the format letter to the rating's padding
  };
  const Case cases[] = {
      {'S', 'G', "SP     0   01/01/1990  00:00 AM  G    "},  {'L', 'P', "LP     0   01/01/1990  00:00 AM  PG   "},
      {'E', 'M', "EP     0   01/01/1990  00:00 AM  PG-13"},  {' ', 'R', " P     0   01/01/1990  00:00 AM  R    "},
      {'E', 'X', "EP     0   01/01/1990  00:00 AM  X    "},  {'E', 'N', "EP     0   01/01/1990  00:00 AM  None "},
  };
  std::vector<ProgRec> programs;
  int n = 0;
  for (const Case& c : cases) {
    ProgRec p = MakeProgram({"1", std::to_string(++n), "T"});
    p.SetFormat(c.format);
    p.SetRating(c.rating);
    programs.push_back(p);
  }
  MakeAndOpen({cf::MakeTape("1")}, programs);
  ASSERT_EQ(Run([] { PrintByTapeNumber(); }), -1);
  const std::vector<std::string> lines = SplitLines(Printed());
  for (int i = 0; i < n; ++i) {
    SCOPED_TRACE(cases[i].printed);
    // Header 6, tape line, then blocks of 6 whose second line is the numbers line.
    const std::string& line = lines.at(7 + 6 * i + 1);
    EXPECT_EQ(line, "               " + kBoldOn + "   " + std::to_string(i + 1) + Blanks(11) + kBoldOff +
                        cases[i].printed + "   ");
  }
}

// Eight blocks of six lines fill page 1 to 55 with its header and tape line; the ninth,
// with three notes, runs it to 64; only then does page 2 start, before the tape's closing
// blank line.
TEST_F(TapeReportTest, APageRunsPast55LinesUntilTheBlockEnds) {
  std::vector<ProgRec> programs;
  for (int n = 1; n <= 9; ++n) programs.push_back(MakeProgram({"1", std::to_string(n), "Show"}));
  programs.back().SetNotes1("one");
  programs.back().SetNotes2("two");
  programs.back().SetNotes3("three");
  MakeAndOpen({cf::MakeTape("1", "Long"), cf::MakeTape("2", "Next")}, programs);

  ASSERT_EQ(Run([] { PrintByTapeNumber(); }), -1);

  std::string expected = kCPI12 + kLPI6 + Header(1) + TapeLine("   1", Blanks(12) + " 00/00/0 Long");
  for (int n = 1; n <= 9; ++n)
    expected += PlainBlock("   " + std::to_string(n) + Blanks(10), "EP     0   01/01/1990  00:00 AM  None    ", "Show",
                           26);
  expected += Lines({Blanks(16) + "one", Blanks(16) + "two", Blanks(16) + "three"});
  expected += "\f\r\n" + Header(2) + Lines({" "}) + TapeLine("   2", Blanks(12) + " 00/00/0 Next") + Lines({" "}) + "\f";
  EXPECT_EQ(Printed(), expected);
  const std::string page1 = Printed().substr(0, Printed().find('\f'));
  EXPECT_EQ(SplitLines(page1).size(), 64u);
}

TEST_F(TapeReportTest, AnEmptyGroupPrintsOneHeaderThenTheFormFeed) {
  SpoolerOn();
  MakeAndOpen({});
  ASSERT_EQ(Run([] { PrintByTapeNumber(); }), -1);
  EXPECT_EQ(Printed(), kCPI12 + kLPI6 + Header(1) + "\f");
  EXPECT_EQ(PrinterReopensForTest(), 1);
}

// A key other than Esc is taken at the test after the first tape and ignored; Esc at the
// test after the second ends the report there, with the closing form feed.
TEST_F(TapeReportTest, EscBetweenTapesStopsTheReport) {
  MakeAndOpen({cf::MakeTape("1", "A"), cf::MakeTape("2", "B"), cf::MakeTape("3", "C")});
  Type("x{Esc}");
  ASSERT_EQ(Run([] { PrintByTapeNumber(); }), -1);
  EXPECT_EQ(Printed(), kCPI12 + kLPI6 + Header(1) + TapeLine("   1", Blanks(12) + " 00/00/0 A") + Lines({" "}) +
                           TapeLine("   2", Blanks(12) + " 00/00/0 B") + Lines({" "}) + "\f");
  EXPECT_EQ(Term().KeysLeft(), 0u);
}

// The printer refuses the group line after taking five of its bytes: the message is shown,
// and once a key is pressed the whole line is sent again. Only those five bytes appear
// twice, and the line counts once (the page still breaks where it would).
TEST_F(TapeReportTest, APrinterErrorSendsTheLineAgainOnceAKeyIsPressed) {
  MakeAndOpen({cf::MakeTape("1", "A")});
  ASSERT_EQ(Run([] { PrintByTapeNumber(); }), -1);
  const std::string clean = Printed();
  Printed().clear();

  FailPrinterWriteForTest(3, 159, 5);  // codes, date line, group line
  Type("{Enter}");
  ASSERT_EQ(Run([] { PrintByTapeNumber(); }), -1);
  const size_t group = clean.find("              Group:");
  EXPECT_EQ(Printed(), clean.substr(0, group) + "     " + clean.substr(group));
  EXPECT_EQ(SetOfText("Printer is out of paper"), 6);
  // The status panel stands behind the message while the report runs, and is gone after.
  EXPECT_NE(ShotWith("Printer is out of paper").Text().find("Printing by tape number"), std::string::npos);
  EXPECT_NE(ShotWith("Printer is out of paper").Text().find("Press ESC to stop printing"), std::string::npos);
  EXPECT_EQ(ScreenText().find("Printing by tape number"), std::string::npos);
  EXPECT_EQ(Term().KeysLeft(), 0u);
}

// An index entry that leads to a free record, or to a record of another number, is a
// damaged index: every report and label job ends with 1006 where its walk reaches it.
TEST_F(TapeReportTest, AWalkThatReachesAFreeOrForeignRecordEndsWith1006) {
  struct Case {
    const char* name;
    bool program;  // the damage is in program slot 2, else in tape slot 2
    bool free;     // a free slot, else the record of another number
    void (*job)();
    const char* keys;  // the answers the job asks for first
  };
  const Case cases[] = {
      {"report by tape, free tape", false, true, PrintByTapeNumber, ""},
      {"report by tape, program of another number", true, false, PrintByTapeNumber, ""},
      {"report by title, free program", true, true, PrintByTitle, ""},
      {"single labels, tape of another number", false, false, PrintLabelsSingle, "{Enter}nn"},
      {"double labels, free tape", false, true, PrintLabelsDouble, "{Enter}nn"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CloseGroupFiles();
    InitStorage();
    cf::CreateGroup("MASTER", {cf::MakeTape("1", "One"), cf::MakeTape("2", "Two")},
                    {cf::MakeProgram("1", "1", "P1"), cf::MakeProgram("2", "1", "P2")});
    const std::string file = c.program ? "MASTER.PDT" : "MASTER.TDT";
    const size_t size = c.program ? ProgRec::kSize : TapeRec::kSize;
    std::vector<uint8_t> bytes = cf::FileBytes(file);
    if (c.free) {
      std::fill(bytes.begin() + 2 * size, bytes.begin() + 2 * size + 4, 0xFF);
    } else if (c.program) {
      const ProgRec other = cf::MakeProgram("2", "7", "P7");
      std::copy(other.Bytes, other.Bytes + size, bytes.begin() + 2 * size);
    } else {
      const TapeRec other = cf::MakeTape("8", "Eight");
      std::copy(other.Bytes, other.Bytes + size, bytes.begin() + 2 * size);
    }
    FILE* f = std::fopen(file.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
    cf::OpenGroupFiles("MASTER");

    // The box waits for a key the script does not have (the job's Esc tests would take one).
    Type(c.keys);
    EXPECT_THROW(c.job(), platform::ScriptExhausted);
    EXPECT_EQ(StorageError, 1006);
    EXPECT_NE(ScreenText().find("1006: Index file is damaged - rebuild the indexes"), std::string::npos)
        << ScreenText();
    TheCatalogue() = Catalogue();
  }
}

}  // namespace
