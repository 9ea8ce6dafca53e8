// Tape labels compared byte for byte: one column (a first label of six programs, a
// continuation label without a tape line, a tape without programs), two columns
// (continuation labels side by side, an odd count, an empty group), Esc between tapes, the
// alignment test with both answers, and the label of the selected tape with its effect on
// the selection and the program form.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/printing/print_test.h"

namespace {

class TapeLabelTest : public PrintTest {
 protected:
  // Program k of a tape: start 10k, length 20k (120 for the sixth), recorded 1/k/1990
  // (year 90 for the sixth), title "Show k", subtitle "Part k".
  static ProgRec Numbered(const std::string& tape, int k) {
    ProgRec p = MakeProgram({tape, std::to_string(k), "Show " + std::to_string(k), "Part " + std::to_string(k),
                             static_cast<int16_t>(k == 6 ? 90 : 1990), 1, static_cast<int16_t>(k),
                             std::to_string(10 * k), "", static_cast<int16_t>(20 * k)});
    return p;
  }
  // The single-column line of Numbered(k) for k up to 7.
  static std::string SingleLine(int k) {
    const std::string start = std::to_string(10 * k), length = std::to_string(20 * k);
    return "     " + std::to_string(k) + " " + Blanks(4 - static_cast<int>(start.size())) + start + " " +
           Blanks(4 - static_cast<int>(length.size())) + length + " 01/0" + std::to_string(k) + "/" +
           (k == 6 ? "0090" : "1990") + " Show " + std::to_string(k);
  }
  static std::vector<ProgRec> ProgramsOf(const std::string& tape, int count) {
    std::vector<ProgRec> programs;
    for (int k = 1; k <= count; ++k) programs.push_back(Numbered(tape, k));
    return programs;
  }
  static std::vector<ProgRec> Join(std::vector<ProgRec> a, const std::vector<ProgRec>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
  }
  static std::string ReadFile(const std::string& name) {
    std::ifstream in(name, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
  }
};

TEST_F(TapeLabelTest, SingleColumnLabelsOfEveryTape) {
  MakeAndOpen({cf::MakeTape("1", "Seven"), cf::MakeTape("2", "Nothing"), cf::MakeTape("3", "Six")},
              Join(ProgramsOf("1", 7), ProgramsOf("3", 6)));
  Type("{Enter}nn");  // the mount message, combine N, no alignment test

  ASSERT_EQ(Run([] { PrintLabelsSingle(); }), -1);

  const std::string expected =
      kCPI17 + kLPI8 +
      Lines({"Tape Number:    1 Title: Seven", SingleLine(1), SingleLine(2), SingleLine(3), SingleLine(4),
             SingleLine(5), SingleLine(6), " "}) +
      Lines({SingleLine(7), " ", " ", " ", " ", " ", " ", " "}) +
      Lines({"Tape Number:    2 Title: Nothing", " ", " ", " ", " ", " ", " ", " "}) +
      Lines({"Tape Number:    3 Title: Six", SingleLine(1), SingleLine(2), SingleLine(3), SingleLine(4),
             SingleLine(5), SingleLine(6), " "});
  EXPECT_EQ(Printed(), expected);
  EXPECT_EQ(SingleLine(6), "     6   60  120 01/06/0090 Show 6");
  EXPECT_EQ(SetOfText("Mount single column labels in printer"), 3);
  EXPECT_NE(ShotWith("Do you want to test alignment?").Text().find("Printing tape labels..."), std::string::npos);
  EXPECT_EQ(ScreenText().find("Printing tape labels..."), std::string::npos) << "status panel taken down";
}

// Every label starts with its tape and holds up to six programs: a tape of seven takes two
// labels side by side; the third label, of a tape without programs, leaves the second
// column of the last pair blank.
TEST_F(TapeLabelTest, DoubleColumnLabelsWithAContinuationAndAnOddCount) {
  MakeAndOpen({cf::MakeTape("1", "Seven"), cf::MakeTape("2", "Nothing")}, ProgramsOf("1", 7));
  Type("{Enter}yn");  // combine Y: "Show k/Part k"

  ASSERT_EQ(Run([] { PrintLabelsDouble(); }), -1);

  auto left = [](int k) {
    const std::string start = std::to_string(10 * k), length = std::to_string(20 * k);
    const std::string date = "01/0" + std::to_string(k) + "/" + (k == 6 ? "90" : "1990");
    const std::string text = "Show " + std::to_string(k) + "/Part " + std::to_string(k);
    return "   " + std::to_string(k) + " " + start + Blanks(5 - static_cast<int>(start.size())) + length +
           Blanks(5 - static_cast<int>(length.size())) + date + Blanks(11 - static_cast<int>(date.size())) + text +
           Blanks(43 - static_cast<int>(text.size()));
  };
  const std::string right7 = "   7 70   140  01/07/1990 Show 7/Part 7";
  const std::string empty_right = Blanks(15) + " ";
  const std::string expected =
      kCPI17 + kLPI8 +
      Lines({"   1 Seven" + Blanks(59) + "   1 Seven", "  " + left(1) + right7, "  " + left(2) + empty_right,
             "  " + left(3) + empty_right, "  " + left(4) + empty_right, "  " + left(5) + empty_right,
             "  " + left(6) + empty_right, " "}) +
      Lines({"   2 Nothing" + Blanks(57) + Blanks(5), Blanks(87), Blanks(87), Blanks(87), Blanks(87), Blanks(87),
             Blanks(87), " "});
  EXPECT_EQ(Printed(), expected);
  EXPECT_EQ(left(6).substr(0, 30), "   6 60   120  01/06/90   Show");
  EXPECT_EQ(SetOfText("Mount double column labels in printer"), 3);
}

TEST_F(TapeLabelTest, AnEmptyGroupGivesNoSingleLabelAndOneBlankPair) {
  MakeAndOpen({});
  Type("{Enter}nn");
  ASSERT_EQ(Run([] { PrintLabelsSingle(); }), -1);
  EXPECT_EQ(Printed(), kCPI17 + kLPI8);
  Printed().clear();
  Type("{Enter}nn");
  ASSERT_EQ(Run([] { PrintLabelsDouble(); }), -1);
  EXPECT_EQ(Printed(), kCPI17 + kLPI8 + Lines({Blanks(74), Blanks(87), Blanks(87), Blanks(87), Blanks(87), Blanks(87),
                                                Blanks(87), " "}));
}

// Esc is taken at the test after a tape. In one column the labels stop there; in two, Esc
// right after a pair was printed is followed by a pair of blank labels.
TEST_F(TapeLabelTest, EscBetweenTapes) {
  MakeAndOpen({cf::MakeTape("1", "A"), cf::MakeTape("2", "B"), cf::MakeTape("3", "C")});
  Type("{Enter}nnx{Esc}");
  ASSERT_EQ(Run([] { PrintLabelsSingle(); }), -1);
  EXPECT_EQ(Printed(), kCPI17 + kLPI8 + Lines({"Tape Number:    1 Title: A", " ", " ", " ", " ", " ", " ", " ",
                                                "Tape Number:    2 Title: B", " ", " ", " ", " ", " ", " ", " "}));
  EXPECT_EQ(Term().KeysLeft(), 0u);

  Printed().clear();
  Type("{Enter}nnx{Esc}");
  ASSERT_EQ(Run([] { PrintLabelsDouble(); }), -1);
  EXPECT_EQ(Printed(), kCPI17 + kLPI8 +
                           Lines({"   1 A" + Blanks(63) + "   2 B", Blanks(87), Blanks(87), Blanks(87), Blanks(87),
                                  Blanks(87), Blanks(87), " "}) +
                           Lines({Blanks(74), Blanks(87), Blanks(87), Blanks(87), Blanks(87), Blanks(87), Blanks(87),
                                  " "}));
  EXPECT_EQ(Term().KeysLeft(), 0u);
}

// The port is a command that marks the end of each job it is given: a test label is a job
// of its own, printed again after N to "Is alignment OK (Y/N)".
TEST_F(TapeLabelTest, AlignmentTestLabelsEachEndThePrintJob) {
  struct Case {
    const char* name;
    void (*command)();
    std::string test_line;
  };
  const std::string x59(59, 'X');
  const Case cases[] = {
      {"one column", PrintLabelsSingle, x59},
      {"two columns", PrintLabelsDouble, x59 + Blanks(8) + x59},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    InitPrinting();
    std::remove("jobs.out");
    setenv("MARLOVA_LPT1", "|cat >> jobs.out; echo '<job>' >> jobs.out", 1);
    {
      std::ofstream cfg("PRINTER.CFG", std::ios::binary | std::ios::trunc);
      cfg << "CSPOOL  1\r\nEND     \r\n";
    }
    LoadPrinterConfig();
    if (!TheCatalogue().FilesOpen) MakeAndOpen({});
    Type("{Enter}nyny");  // mount, combine N, test Y, not aligned, aligned
    ASSERT_EQ(Run([&] { c.command(); }), -1);
    InitPrinting();  // as at the end of the program: no command is started for nothing
    unsetenv("MARLOVA_LPT1");
    const std::string test_label = Lines({c.test_line, c.test_line, c.test_line, c.test_line, c.test_line,
                                          c.test_line, c.test_line, " "});
    const std::string labels = c.command == PrintLabelsSingle
                                   ? ""
                                   : Lines({Blanks(74), Blanks(87), Blanks(87), Blanks(87), Blanks(87), Blanks(87),
                                            Blanks(87), " "});
    // A job that prints nothing (the single labels of a group without tapes) runs no command.
    // Each run of the command starts from the printer's defaults, so the jobs after the
    // first begin with the label settings again.
    const std::string settings = kCPI17 + kLPI8;
    EXPECT_EQ(ReadFile("jobs.out"), settings + test_label + "<job>\n" + settings + test_label + "<job>\n" +
                                        (labels.empty() ? "" : settings + labels + "<job>\n"));
    EXPECT_EQ(PrinterReopensForTest(), 0) << "reset by InitPrinting";
    EXPECT_EQ(Term().KeysLeft(), 0u);
  }
}

// The label of the selected tape: combined texts (both parts, subtitle only, title only,
// cut to 30), walking only that tape's programs; no status panel, no form feed. The tape
// stays selected, the program selection ends and the program form is cleared.
TEST_F(TapeLabelTest, LabelOfTheSelectedTape) {
  std::vector<ProgRec> programs = {
      MakeProgram({"1", "1", "Before"}),
      MakeProgram({"2", "1", "Casablanca", "Director's cut", 1990, 12, 1, "0", "", 102}),
      MakeProgram({"2", "2", "", "Only subtitle", 1990, 3, 4, "1500", "", 12345}),
      MakeProgram({"2", "3", "Only title", "", 1990, 3, 4, "", "", -5}),
      MakeProgram({"2", "4", "ABCDEFGHIJKLMNOPQRST", "abcdefghijklmno", -5, 3, 4}),
      MakeProgram({"3", "1", "After"}),
  };
  const cf::GroupRecords numbers =
      MakeAndOpen({cf::MakeTape("1"), cf::MakeTape("2", "Films"), cf::MakeTape("3")}, programs);
  SpoolerOn();
  Catalogue& cat = TheCatalogue();
  cat.CurrentTape = cf::TapeOnDisk("MASTER.TDT", numbers.Tapes[1]);
  cat.TapeRecNo = numbers.Tapes[1];
  TapeSelected = true;
  ShowTape(cat);
  cat.CurrentProgram = programs[1];
  cat.ProgramRecNo = numbers.Programs[1];
  cat.ProgramKey = cf::ProgramKeyOf(programs[1]);
  ProgramSelected = true;
  ShowProgram(cat);
  ASSERT_NE(ScreenText().find("Casablanca"), std::string::npos);
  const TapeRec tape_before = cat.CurrentTape;

  Type("{Enter}y");
  ASSERT_EQ(Run([&] { PrintTapeLabel(cat); }), -1);

  EXPECT_EQ(Printed(), kCPI17 + kLPI8 +
                           Lines({"Tape Number:    2 Title: Films",
                                  "     1    0  102 12/01/1990 Casablanca/Director's cut",
                                  "     2 1500 12345 03/04/1990 Only subtitle", "     3        -5 03/04/1990 Only title",
                                  "     4         0 03/04/00-5 ABCDEFGHIJKLMNOPQRST/abcdefghi", " ", " ", " "}));
  EXPECT_EQ(PrinterReopensForTest(), 1);
  EXPECT_EQ(SetOfText("Mount labels in printer"), 3);
  EXPECT_TRUE(TapeSelected);
  EXPECT_FALSE(ProgramSelected);
  EXPECT_EQ(cat.TapeRecNo, numbers.Tapes[1]);
  EXPECT_EQ(0, std::memcmp(cat.CurrentTape.Bytes, tape_before.Bytes, TapeRec::kSize));
  EXPECT_NE(ScreenText().find("Films"), std::string::npos) << "tape form still shows the tape";
  EXPECT_EQ(ScreenText().find("Casablanca"), std::string::npos) << "program form cleared";
  EXPECT_EQ(Term().KeysLeft(), 0u);
}

TEST_F(TapeLabelTest, NoLabelWithoutASelectedTape) {
  SpoolerOn();
  MakeAndOpen({cf::MakeTape("1")});
  TapeSelected = false;
  Type("{Enter}");
  ASSERT_EQ(Run([] { PrintTapeLabel(TheCatalogue()); }), -1);
  EXPECT_EQ(SetOfText("Tape must be selected prior to printing a label"), 6);
  EXPECT_EQ(Printed(), "");
  EXPECT_EQ(PrinterReopensForTest(), 0);
  EXPECT_EQ(Term().KeysLeft(), 0u);
}

}  // namespace
