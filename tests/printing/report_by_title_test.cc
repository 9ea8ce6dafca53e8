// The report by program title, compared byte for byte: the order (upper-cased title, then
// subtitle, then the date text), the page break at the 56th line, an empty group, Esc after
// a line, and the messages of a failed sort, after which the print job still ends.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/host_file.h"
#include "tests/printing/print_test.h"

namespace {

class TitleReportTest : public PrintTest {
 protected:
  static std::string Header(int page) {
    return Lines({"        Date:  7/ 4/1990             Marlova                                Page " +
                      std::string(page < 10 ? " " : "") + std::to_string(page),
                  "        Group: MASTER", " ", Blanks(81) + "Tape Prog Start",
                  "        " + kUlOn +
                      "Program Title                  Episode/Subtitle               Date       Nbr  Nbr  Pos" + kUlOff,
                  " "});
  }
  // A program line; title and subtitle each padded to 31 by the caller's blank counts.
  static std::string Line(const std::string& title, const std::string& subtitle, const std::string& rest) {
    return "        " + title + Blanks(31 - static_cast<int>(title.size())) + subtitle +
           Blanks(31 - static_cast<int>(subtitle.size())) + rest + "\r\n";
  }
};

TEST_F(TitleReportTest, OrdersByUpperCasedTitleThenSubtitleThenDateText) {
  std::vector<ProgRec> programs = {
      MakeProgram({"2", "1", "Zulu", "", 1990, 5, 3, "10"}),
      MakeProgram({"1", "1", "Zulu", "", 1990, 12, 1, "200"}),
      MakeProgram({"1", "2", "the Lady", "b-side", 1989, 1, 1}),
      MakeProgram({"3", "1", "The Lady", "A-side", 1991, 1, 1, "9999"}),
      MakeProgram({"1", "3", "apple", "", 5, -5, 7}),
      MakeProgram({"2", "2", "Banana", "", 1990, 12, 25, "1234"}),
      MakeProgram({"3", "2", "ABCDEFGHIJKLMNOPQRSTUVWXYZ1234", "abcdefghijklmnopqrstuvwxyz1234", -5, 3, 4}),
  };
  MakeAndOpen({cf::MakeTape("1"), cf::MakeTape("2"), cf::MakeTape("3")}, programs);

  ASSERT_EQ(Run([] { PrintByTitle(); }), -1);

  const std::string expected =
      kCPI12 + kLPI6 + Header(1) +
      Line("ABCDEFGHIJKLMNOPQRSTUVWXYZ1234", "abcdefghijklmnopqrstuvwxyz1234", "03/04/00-5    3    2     ") +
      Line("apple", "", "-5/07/0005    1    3     ") + Line("Banana", "", "12/25/1990    2    2 1234") +
      Line("The Lady", "A-side", "01/01/1991    3    1 9999") + Line("the Lady", "b-side", "01/01/1989    1    2     ") +
      Line("Zulu", "", "12/01/1990    1    1  200") + Line("Zulu", "", "05/03/1990    2    1   10") + "\f";
  EXPECT_EQ(Printed(), expected);
}

TEST_F(TitleReportTest, ComparisonOfTwoPrograms) {
  struct Case {
    ProgramFields a, b;
    bool a_first, b_first;
  };
  const Case cases[] = {
      {{"1", "1", "abc"}, {"1", "2", "ABD"}, true, false},               // case does not count
      {{"1", "1", "Abc", "x"}, {"1", "2", "aBC", "X"}, false, false},    // equal keys: neither
      {{"1", "1", "Ab"}, {"1", "2", "Abc"}, true, false},                // a proper prefix first
      {{"1", "1", "A", "", 1990, 12, 1}, {"1", "2", "A", "", 1990, 5, 3}, true, false},
      {{"1", "1", "A", "", 1990, 1, 2}, {"1", "2", "A", "", 1990, 1, 10}, false, true},  // 199012 vs 1990110
      {{"1", "1", "\x81"}, {"1", "2", "z"}, false, true},                // codes compare unsigned
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.a.Title + " / " + c.b.Title);
    EXPECT_EQ(ProgramSortsBefore(MakeProgram(c.a), MakeProgram(c.b)), c.a_first);
    EXPECT_EQ(ProgramSortsBefore(MakeProgram(c.b), MakeProgram(c.a)), c.b_first);
  }
}

// The comparison reads eight characters at a time; it must still give the plain order of
// the upper-cased texts (only 'a' to 'z' folded, codes unsigned, a proper prefix first)
// wherever the first difference falls, in the title and in the subtitle alike.
TEST_F(TitleReportTest, TitleOrderIsThatOfThePlainUpperCasedTexts) {
  const auto upper = [](std::string t) {
    for (char& c : t)
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return t;
  };
  const std::pair<std::string, std::string> cases[] = {
      {"abcdefgh", "ABCDEFGH"},                                              // one whole word, equal
      {"abcdefgh", "ABCDEFGHI"},                                             // a prefix ending a word
      {"abcdefg", "ABCDEFGH"},                                               // a prefix inside one
      {"aaaaaaab", "AAAAAAAA"},                                              // last byte of a word
      {"abcdefgh" "ijklmnop" "q", "ABCDEFGH" "IJKLMNOP" "R"},                // first byte of the third
      {"abcdefgh" "ijklmnop" "qrstuvwx" "yz1234", "abcdefgh" "ijklmnop" "qrstuvwx" "yz1235"},  // full length
      {"[", "a"},           // 'a' is 'A', below '['
      {"{", "Z"},           // '{' is no letter
      {"`", "@"},           // nor are '`' and '@'
      {"\xe1", "\xc1"},     // nor codes above 127, which compare unsigned
      {"\x81", "z"},
      {"a\xfb", "A{"},
      {"", "a"},
      {"Night of", "NIGHT OF THE"},
      {"the City ", "THE CITY"},
  };
  for (const auto& [x, y] : cases) {
    for (const bool in_subtitle : {false, true}) {
      SCOPED_TRACE(x + " / " + y + (in_subtitle ? " as subtitles" : " as titles"));
      const ProgRec a = in_subtitle ? MakeProgram({"1", "1", "T", x}) : MakeProgram({"1", "1", x});
      const ProgRec b = in_subtitle ? MakeProgram({"1", "2", "T", y}) : MakeProgram({"1", "2", y});
      EXPECT_EQ(ProgramSortsBefore(a, b), upper(x) < upper(y));
      EXPECT_EQ(ProgramSortsBefore(b, a), upper(y) < upper(x));
    }
  }
}

// Only the bytes a text's length takes in count: what is left past it in the record (from a
// longer text stored before) changes nothing, and a length above the capacity of 30 counts
// as 30.
TEST_F(TitleReportTest, BytesPastATextsLengthDoNotCount) {
  ProgRec a = MakeProgram({"1", "1", "Abc", "de"});
  ProgRec b = MakeProgram({"1", "2", "aBC", "DE"});
  for (int k = 4; k <= ProgRec::kTitleCap; ++k) {
    a.Bytes[ProgRec::kTitleOffset + k] = static_cast<uint8_t>('a' + k % 26);
    b.Bytes[ProgRec::kTitleOffset + k] = static_cast<uint8_t>(0xF0 - k);
  }
  for (int k = 3; k <= ProgRec::kTitleCap; ++k) {
    a.Bytes[ProgRec::kSubTitleOffset + k] = static_cast<uint8_t>(k);
    b.Bytes[ProgRec::kSubTitleOffset + k] = static_cast<uint8_t>('Z');
  }
  EXPECT_FALSE(ProgramSortsBefore(a, b));
  EXPECT_FALSE(ProgramSortsBefore(b, a));

  const std::string full(ProgRec::kTitleCap, 'q');
  ProgRec c = MakeProgram({"1", "1", full});
  ProgRec d = MakeProgram({"1", "2", full});
  c.Bytes[ProgRec::kTitleOffset] = 200;
  EXPECT_FALSE(ProgramSortsBefore(c, d));
  EXPECT_FALSE(ProgramSortsBefore(d, c));
  d.Bytes[ProgRec::kTitleOffset + ProgRec::kTitleCap] = 'r';
  EXPECT_TRUE(ProgramSortsBefore(c, d));
}

// The date text is the three numbers as IntToText writes them, joined and cut to 10; the
// comparison gives the order of those texts for any numbers, negative ones included.
TEST_F(TitleReportTest, DateOrderIsThatOfTheJoinedTexts) {
  const int16_t values[] = {-32768, -1000, -5, -1, 0, 1, 2, 5, 9, 10, 12, 99, 100, 1990, 19999, 32767};
  auto text = [](int16_t y, int16_t m, int16_t d) { return (IntToText(y) + IntToText(m) + IntToText(d)).substr(0, 10); };
  int n = 0;
  for (int16_t y1 : values)
    for (int16_t m1 : {int16_t{-3}, int16_t{1}, int16_t{12}})
      for (int16_t y2 : values)
        for (int16_t d : {int16_t{-32768}, int16_t{3}, int16_t{31}}) {
          const ProgRec a = MakeProgram({"1", "1", "T", "", y1, m1, 7});
          const ProgRec b = MakeProgram({"1", "2", "T", "", y2, 1, d});
          const std::string ta = text(y1, m1, 7), tb = text(y2, 1, d);
          ASSERT_EQ(ProgramSortsBefore(a, b), ta < tb) << ta << " / " << tb;
          ASSERT_EQ(ProgramSortsBefore(b, a), tb < ta) << tb << " / " << ta;
          ++n;
        }
  EXPECT_EQ(n, 16 * 3 * 16 * 3);
}

// 55 program lines fill a page with its header; the 56th starts page 2 with a bare form
// feed and a new header.
TEST_F(TitleReportTest, The56thLineStartsPage2) {
  std::vector<ProgRec> programs;
  auto title = [](int n) { return std::string("T") + (n < 10 ? "0" : "") + std::to_string(n); };
  for (int n = 57; n >= 1; --n) programs.push_back(MakeProgram({"1", std::to_string(n), title(n)}));
  MakeAndOpen({cf::MakeTape("1")}, programs);

  ASSERT_EQ(Run([] { PrintByTitle(); }), -1);

  std::string expected = kCPI12 + kLPI6 + Header(1);
  for (int n = 1; n <= 57; ++n) {
    if (n == 56) {
      expected += "\f";
      expected += Header(2);
    }
    expected += Line(title(n), "", "01/01/1990    1 " + std::string(n < 10 ? "   " : "  ") + std::to_string(n) + "     ");
  }
  expected += "\f";
  EXPECT_EQ(Printed(), expected);
}

TEST_F(TitleReportTest, AnEmptyGroupPrintsOnlyTheCodesAndTheFormFeed) {
  SpoolerOn();
  MakeAndOpen({cf::MakeTape("1")});
  ASSERT_EQ(Run([] { PrintByTitle(); }), -1);
  EXPECT_EQ(Printed(), kCPI12 + kLPI6 + "\f");
  EXPECT_EQ(PrinterReopensForTest(), 1);
}

// A key other than Esc is taken after the first line and ignored; Esc after the second
// stops the printing, the form feed still follows and no message is shown.
TEST_F(TitleReportTest, EscStopsAfterTheCurrentLine) {
  MakeAndOpen({cf::MakeTape("1")}, {MakeProgram({"1", "1", "A"}), MakeProgram({"1", "2", "B"}),
                                    MakeProgram({"1", "3", "C"})});
  Type("x{Esc}");
  ASSERT_EQ(Run([] { PrintByTitle(); }), -1);
  EXPECT_EQ(Printed(), kCPI12 + kLPI6 + Header(1) + Line("A", "", "01/01/1990    1    1     ") +
                           Line("B", "", "01/01/1990    1    2     ") + "\f");
  EXPECT_EQ(Term().KeysLeft(), 0u);
  EXPECT_TRUE(Term().Shots().empty()) << "no key was waited for";
}

// With room for one program per page and three pages in memory, the programs pass through
// the work file; the report is the same as with the whole group in memory.
TEST_F(TitleReportTest, ProgramsSortedThroughTheWorkFilePrintTheSame) {
  std::vector<ProgRec> programs;
  for (int n = 1; n <= 9; ++n) programs.push_back(MakeProgram({"1", std::to_string(n), std::string(1, char('J' - n))}));
  MakeAndOpen({cf::MakeTape("1")}, programs);
  ASSERT_EQ(Run([] { PrintByTitle(); }), -1);
  const std::string in_memory = Printed();
  Printed().clear();
  SetSortMemoryBudget(4528);
  ASSERT_EQ(Run([] { PrintByTitle(); }), -1);
  EXPECT_EQ(Printed(), in_memory);
  EXPECT_FALSE(platform::HostFileExists(SortWorkFileName));
  EXPECT_TRUE(Term().Shots().empty()) << "no message";
}

// Two panels follow each other: one while the programs are read, taken down before the
// printing starts, then one while they are printed. A printer error on the codes shows the
// second behind its message; a failed read shows the first behind the storage error box.
TEST_F(TitleReportTest, TheReadingPanelThenThePrintingPanel) {
  MakeAndOpen({cf::MakeTape("1")}, {MakeProgram({"1", "1", "A"})});
  FailPrinterWriteForTest(1, 159);
  Type("{Enter}");
  ASSERT_EQ(Run([] { PrintByTitle(); }), -1);
  const std::string printing = ShotWith("Printer is out of paper").Text();
  EXPECT_NE(printing.find("Now we are ready to print!"), std::string::npos) << printing;
  EXPECT_NE(printing.find("Press ESC to stop printing"), std::string::npos) << printing;
  EXPECT_EQ(printing.find("Please relax"), std::string::npos) << printing;
  EXPECT_EQ(ScreenText().find("Now we are ready to print!"), std::string::npos);

  platform::InjectFileFault(platform::FileOp::kRead, 1, platform::kIoReadShort);
  Type("{Enter}");
  EXPECT_EQ(Run([] { PrintByTitle(); }), 0);
  const std::string reading = ShotWith("Data Storage Error").Text();
  EXPECT_NE(reading.find("Please relax while I read the programs"), std::string::npos) << reading;
  EXPECT_EQ(reading.find("Press ESC to stop printing"), std::string::npos) << reading;
  platform::ClearFileFaults();
  HideStatus();  // the ended program left its panel up
}

// A sort that fails prints nothing; its message is shown as an error and the print job is
// ended all the same.
TEST_F(TitleReportTest, ASortFailureIsShownAndTheJobStillEnds) {
  struct Case {
    const char* name;
    int32_t budget;
    bool create_fails;
    const char* message;
  };
  const Case cases[] = {
      {"memory too small for one program", 4000, false, "Not enough memory available for sort"},
      {"work file not creatable", 4528, true, "Can't access work disk for sort work file"},
  };
  std::vector<ProgRec> programs;
  for (int n = 1; n <= 5; ++n) programs.push_back(MakeProgram({"1", std::to_string(n), "P"}));
  SpoolerOn();
  MakeAndOpen({cf::MakeTape("1")}, programs);
  int jobs = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Printed().clear();
    SetSortMemoryBudget(c.budget);
    if (c.create_fails) platform::InjectFileFault(platform::FileOp::kCreate, 1, 5);
    Type("{Enter}");
    ASSERT_EQ(Run([] { PrintByTitle(); }), -1);
    EXPECT_EQ(Printed(), "");
    EXPECT_EQ(SetOfText(c.message), 7);
    EXPECT_EQ(PrinterReopensForTest(), ++jobs);
    EXPECT_EQ(Term().KeysLeft(), 0u);
    platform::ClearFileFaults();
  }
}

// A scripted terminal that runs a step of the test at the next key poll: the report polls
// for Esc after each printed line, so a fault can be set up between two lines. Polls find
// no key, so the script's keys are left for the waits.
class PollStepTerminal : public platform::ScriptedTerminal {
 public:
  std::function<void()> AtNextPoll;
  int PollEvent(int*) override {
    if (AtNextPoll) std::exchange(AtNextPoll, nullptr)();
    return -1;
  }
};

class TitleReportFailureTest : public TitleReportTest {
 protected:
  std::unique_ptr<platform::ScriptedTerminal> MakeTerminal() override {
    auto terminal = std::make_unique<PollStepTerminal>();
    terminal_ = terminal.get();
    return terminal;
  }
  PollStepTerminal* terminal_ = nullptr;
};

// The sort failures that come while the programs are read or printed, each shown as an
// error once the sort has ended, with the print job ended all the same: more programs than
// the sort can hold and a work file that cannot be written print nothing; a work file that
// cannot be read while printing stops the printing after the lines already sent, and the
// closing form feed still follows.
TEST_F(TitleReportFailureTest, SortFailuresWhileReadingOrPrintingAreShownAndTheJobStillEnds) {
  struct Case {
    const char* name;
    int tapes, programs_per_tape;
    int32_t budget;
    platform::FileOp fault;
    int fault_code;  // 0: none
    bool at_first_poll;
    const char* message;
    bool prints_some;
  };
  using platform::FileOp;
  const Case cases[] = {
      // 4 tapes of 8,192 programs: one more than the sort holds.
      {"one program more than the sort holds", 4, (MaxSortItems + 1) / 4, DefaultSortMemory, FileOp::kWrite, 0, false,
       "Too many records to sort", false},
      {"work file not written while reading", 1, 5, 4528, FileOp::kWrite, platform::kIoWriteShort, false,
       "Disk is full or damaged - Can't write sort work file", false},
      {"work file not read while printing", 1, 9, 4528, FileOp::kRead, platform::kIoReadShort, true,
       "Disk is damaged - Can't read sort work file", true},
  };
  SpoolerOn();
  int jobs = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CloseGroupFiles();
    std::vector<TapeRec> tapes;
    std::vector<ProgRec> programs;
    // Titles I, H, ... A on tape 1, so that program 9 prints first.
    for (int t = 1; t <= c.tapes; ++t) {
      tapes.push_back(cf::MakeTape(std::to_string(t)));
      for (int n = 1; n <= c.programs_per_tape; ++n)
        programs.push_back(MakeProgram({std::to_string(t), std::to_string(n), std::string(1, char('J' - n % 10))}));
    }
    MakeAndOpen(tapes, programs);
    Printed().clear();
    SetSortMemoryBudget(c.budget);
    platform::ClearFileFaults();
    if (c.fault_code != 0) {
      if (c.at_first_poll)
        terminal_->AtNextPoll = [&c] { platform::InjectFileFault(c.fault, 1, c.fault_code); };
      else
        platform::InjectFileFault(c.fault, 1, c.fault_code);
    }
    Type("{Enter}");
    ASSERT_EQ(Run([] { PrintByTitle(); }), -1);
    platform::ClearFileFaults();

    if (c.prints_some) {
      // The first lines in order, up to the failed read, then the form feed: the header's
      // six lines, the program lines and the form feed as a last part without CR LF.
      const int lines = static_cast<int>(SplitLines(Printed()).size()) - 7;
      ASSERT_TRUE(lines >= 1 && lines < 9) << Printed();
      std::string sent = kCPI12 + kLPI6 + Header(1);
      for (int n = 1; n <= lines; ++n)
        sent += Line(std::string(1, char('A' + n - 1)), "", "01/01/1990    1    " + std::to_string(10 - n) + "     ");
      EXPECT_EQ(Printed(), sent + "\f");
    } else {
      EXPECT_EQ(Printed(), "");
    }
    EXPECT_EQ(SetOfText(c.message), 7);
    EXPECT_EQ(PrinterReopensForTest(), ++jobs);
    EXPECT_EQ(Term().KeysLeft(), 0u);
    EXPECT_FALSE(platform::HostFileExists(SortWorkFileName));
  }
}

// A group of one program more than the sort can hold is refused from its index alone: no
// program record is read before "Too many records to sort" is shown.
TEST_F(TitleReportTest, TooManyProgramsAreRefusedBeforeAnyIsRead) {
  std::vector<TapeRec> tapes;
  std::vector<ProgRec> programs;
  for (int t = 1; t <= 4; ++t) {
    tapes.push_back(cf::MakeTape(std::to_string(t)));
    for (int n = 1; n <= (MaxSortItems + 1) / 4; ++n)
      programs.push_back(MakeProgram({std::to_string(t), std::to_string(n), "T"}));
  }
  MakeAndOpen(tapes, programs);
  Printed().clear();
  Type("{Enter}");
  const platform::FileTransferCounts before = platform::TransferCounts();
  ASSERT_EQ(Run([] { PrintByTitle(); }), -1);
  const platform::FileTransferCounts after = platform::TransferCounts();
  const long reads = after.MappedReads + after.HostReads - before.MappedReads - before.HostReads;
  EXPECT_LT(reads, 2000) << "the index has fewer than 1,000 pages; the programs are 32,768 reads";
  EXPECT_EQ(Printed(), "");
  EXPECT_TRUE(AnyShotShows("Too many records to sort"));
  EXPECT_EQ(Term().KeysLeft(), 0u);
}

}  // namespace
