// What all the printing commands share: the width rules of printed fields, the warning when
// no group is open, the catalogue's state left as it was, a port that cannot be opened
// ending the job with one message, and the end of a tape's programs found from the index,
// so that a tape whose number is empty is printed once and the job ends.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "printing/print_fields.h"
#include "tests/printing/print_test.h"

namespace {

TEST(PrintFields, WidthRules) {
  EXPECT_EQ(RightJustify("7", 4), "   7");
  EXPECT_EQ(RightJustify("", 4), "    ");
  EXPECT_EQ(RightJustify("12345", 4), "12345");
  EXPECT_EQ(RightJustify(-5, 4), "  -5");
  EXPECT_EQ(RightJustify(-32768, 4), "-32768");
  EXPECT_EQ(RightJustify(100, 2), "100");
  EXPECT_EQ(PadTo("PG", 5), "PG   ");
  EXPECT_EQ(PadTo("ABCDEF", 5), "ABCDEF");
  struct Digits {
    int16_t number;
    const char* two;
    const char* four;
  };
  const Digits cases[] = {{3, "03", "0003"},     {12, "12", "0012"},       {123, "123", "0123"},
                          {5, "05", "0005"},     {-5, "-5", "00-5"},       {0, "00", "0000"},
                          {32767, "32767", "32767"}, {-12345, "-1234", "-1234"}};
  for (const Digits& c : cases) {
    SCOPED_TRACE(c.number);
    EXPECT_EQ(TwoDigit(c.number), c.two);
    EXPECT_EQ(FourDigit(c.number), c.four);
  }
}

class PrintJobTest : public PrintTest {};

TEST_F(PrintJobTest, WithoutAnOpenGroupNothingIsPrinted) {
  const struct {
    const char* name;
    void (*command)();
  } commands[] = {{"by tape number", PrintByTapeNumber},
                  {"by title", PrintByTitle},
                  {"labels in one column", PrintLabelsSingle},
                  {"labels in two columns", PrintLabelsDouble}};
  SpoolerOn();
  for (const auto& c : commands) {
    SCOPED_TRACE(c.name);
    const size_t shots = Term().Shots().size();
    Type("{Enter}");
    ASSERT_EQ(Run(c.command), -1);
    EXPECT_EQ(Term().Shots().size(), shots + 1) << "one message, no question";
    EXPECT_EQ(SetOfText("Files must be open before printing"), 6);
    EXPECT_EQ(Printed(), "");
    EXPECT_EQ(PrinterReopensForTest(), 0);
  }
}

// The reports and the all-tapes labels read through buffers of their own: the selected tape
// and program, their record numbers and key are as they were.
TEST_F(PrintJobTest, TheCatalogueStateIsLeftAsItWas) {
  std::vector<ProgRec> programs = {MakeProgram({"1", "1", "One"}), MakeProgram({"1", "2", "Two"}),
                                   MakeProgram({"2", "1", "Three"})};
  const cf::GroupRecords numbers = MakeAndOpen({cf::MakeTape("1", "A"), cf::MakeTape("2", "B")}, programs);
  Catalogue& cat = TheCatalogue();
  cat.CurrentTape = cf::TapeOnDisk("MASTER.TDT", numbers.Tapes[0]);
  cat.TapeRecNo = numbers.Tapes[0];
  cat.CurrentProgram = programs[1];
  cat.ProgramRecNo = numbers.Programs[1];
  cat.ProgramKey = cf::ProgramKeyOf(programs[1]);
  TapeSelected = true;
  ProgramSelected = true;
  const Catalogue& before = cat;
  const TapeRec tape = before.CurrentTape;
  const ProgRec program = before.CurrentProgram;
  const std::string key = before.ProgramKey;

  const struct {
    const char* name;
    void (*command)();
    const char* keys;
  } commands[] = {{"by tape number", PrintByTapeNumber, ""},
                  {"by title", PrintByTitle, ""},
                  {"labels in one column", PrintLabelsSingle, "{Enter}nn"},
                  {"labels in two columns", PrintLabelsDouble, "{Enter}nn"}};
  for (const auto& c : commands) {
    SCOPED_TRACE(c.name);
    Printed().clear();
    Type(c.keys);
    ASSERT_EQ(Run(c.command), -1);
    EXPECT_NE(Printed(), "");
    EXPECT_EQ(0, std::memcmp(cat.CurrentTape.Bytes, tape.Bytes, TapeRec::kSize));
    EXPECT_EQ(0, std::memcmp(cat.CurrentProgram.Bytes, program.Bytes, ProgRec::kSize));
    EXPECT_EQ(cat.ProgramKey, key);
    EXPECT_EQ(cat.TapeRecNo, numbers.Tapes[0]);
    EXPECT_EQ(cat.ProgramRecNo, numbers.Programs[1]);
    EXPECT_TRUE(TapeSelected);
    EXPECT_TRUE(ProgramSelected);
  }
}

// The default LPT1.PRN cannot be made (a directory in its place here; a directory the user
// may not write does the same): every printing command shows "File access denied" once,
// drops the rest of its job and returns with its status panel gone and nothing made. The
// next job tries the port again and, the cause gone, prints.
TEST_F(PrintJobTest, APortThatCannotBeOpenedEndsTheJobWithOneMessage) {
  ::unsetenv("MARLOVA_LPT1");
  const cf::GroupRecords numbers = MakeAndOpen({cf::MakeTape("1", "Alpha"), cf::MakeTape("2", "Beta")},
                                               {MakeProgram({"1", "1", "One"}), MakeProgram({"2", "1", "Two"})});
  Catalogue& cat = TheCatalogue();
  cat.CurrentTape = cf::TapeOnDisk("MASTER.TDT", numbers.Tapes[0]);
  cat.TapeRecNo = numbers.Tapes[0];
  TapeSelected = true;
  InitPrinting();  // the real port in place of the capture
  LoadPrinterConfig();
  const struct {
    const char* name;
    void (*command)();
    const char* failing_keys;  // the answers to its questions, x for the message
    const char* keys;          // the answers once it prints
    const char* printed;       // a text its job prints
  } commands[] = {{"by tape number", PrintByTapeNumber, "x", "", "Tape Number:    2"},
                  {"by title", PrintByTitle, "x", "", "Two"},
                  {"labels in one column", PrintLabelsSingle, "{Enter}nxn", "{Enter}nn", "Title: Beta"},
                  {"labels in two columns", PrintLabelsDouble, "{Enter}nxn", "{Enter}nn", "Two"},
                  {"label of the selected tape", [] { PrintTapeLabel(TheCatalogue()); }, "{Enter}nx", "{Enter}n",
                   "Title: Alpha"}};
  for (const auto& c : commands) {
    SCOPED_TRACE(c.name);
    std::filesystem::create_directory("LPT1.PRN");
    const size_t shots = Term().Shots().size();
    Type(c.failing_keys);
    ASSERT_EQ(Run(c.command), -1);
    EXPECT_EQ(Term().KeysLeft(), 0u);
    size_t messages = 0;
    for (size_t n = shots; n < Term().Shots().size(); ++n)
      messages += Term().Shots()[n].Text().find("File access denied") != std::string::npos;
    EXPECT_EQ(messages, 1u);
    EXPECT_EQ(ScreenText().find("Press ESC to stop printing"), std::string::npos) << ScreenText();
    EXPECT_TRUE(std::filesystem::is_empty("LPT1.PRN"));
    std::filesystem::remove("LPT1.PRN");

    Type(c.keys);
    ASSERT_EQ(Run(c.command), -1);
    std::ifstream in("LPT1.PRN", std::ios::binary);
    const std::string printed((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(printed.find(c.printed), std::string::npos) << printed;
    std::filesystem::remove("LPT1.PRN");
  }
}

// A group not yet converted can hold a tape whose number is empty, with programs whose
// tape number is empty too. Their keys come first in the program index; the walk of that
// tape's programs reaches the end of the index, where the emptied number would still match.
class EmptyTapeNumberTest : public PrintTest {
 protected:
  void SetUp() override {
    PrintTest::SetUp();
    TapeRec unnumbered;
    unnumbered.SetTapeNumber("");
    unnumbered.SetTitle("Unnumbered");
    ProgRec first = MakeProgram({"", "1", "U1"});
    ProgRec second = MakeProgram({"", "2", "U2"});
    first.SetTapeNumber("");
    second.SetTapeNumber("");
    numbers_ = MakeAndOpen({unnumbered, cf::MakeTape("2", "Second")}, {first, second});
  }
  static size_t Count(const std::string& bytes, const std::string& text) {
    size_t n = 0;
    for (size_t at = bytes.find(text); at != std::string::npos; at = bytes.find(text, at + 1)) ++n;
    return n;
  }
  cf::GroupRecords numbers_;
};

TEST_F(EmptyTapeNumberTest, EveryJobPrintsTheTapesProgramsOnceAndEnds) {
  const struct {
    const char* name;
    void (*command)();
    const char* keys;
    const char* end;  // the job's last bytes
  } commands[] = {{"by tape number", PrintByTapeNumber, "", "\r\n \r\n\f"},
                  {"labels in one column", PrintLabelsSingle, "{Enter}nn", "Second\r\n \r\n \r\n \r\n \r\n \r\n \r\n \r\n"},
                  {"labels in two columns", PrintLabelsDouble, "{Enter}nn", "\r\n \r\n"}};
  for (const auto& c : commands) {
    SCOPED_TRACE(c.name);
    Printed().clear();
    Type(c.keys);
    ASSERT_EQ(Run(c.command), -1);
    EXPECT_EQ(Count(Printed(), "U1"), 1u);
    EXPECT_EQ(Count(Printed(), "U2"), 1u);
    EXPECT_EQ(Count(Printed(), "Second"), 1u);
    const std::string end = c.end;
    ASSERT_GE(Printed().size(), end.size());
    EXPECT_EQ(Printed().substr(Printed().size() - end.size()), end);
  }
}

TEST_F(EmptyTapeNumberTest, TheLabelsInOneColumnAndOfTheSelectedTape) {
  const std::string unnumbered_label =
      Lines({"Tape Number:      Title: Unnumbered", "     1         0 01/01/1990 U1", "     2         0 01/01/1990 U2",
             " ", " ", " ", " ", " "});
  Type("{Enter}nn");
  ASSERT_EQ(Run([] { PrintLabelsSingle(); }), -1);
  EXPECT_EQ(Printed(), kCPI17 + kLPI8 + unnumbered_label +
                           Lines({"Tape Number:    2 Title: Second", " ", " ", " ", " ", " ", " ", " "}));

  Printed().clear();
  Catalogue& cat = TheCatalogue();
  cat.CurrentTape = cf::TapeOnDisk("MASTER.TDT", numbers_.Tapes[0]);
  cat.TapeRecNo = numbers_.Tapes[0];
  TapeSelected = true;
  Type("{Enter}n");
  ASSERT_EQ(Run([&] { PrintTapeLabel(cat); }), -1);
  EXPECT_EQ(Printed(), kCPI17 + kLPI8 + unnumbered_label);
}

// The keys of a tape whose number is empty are four characters long and sort among the
// eight-character keys of the others: "   1" (its program 1) before tape 1's "   1   1" and
// "   1   2", "   2" (its program 2) after them. Each job still prints every program once,
// under its own tape.
using EmptyTapeNumberKeysTest = PrintTest;

TEST_F(EmptyTapeNumberKeysTest, ProgramsWhoseKeysSortAmongAnotherTapesArePrintedUnderTheirOwnTape) {
  TapeRec unnumbered;
  unnumbered.SetTitle("TAPE-NONE");
  ProgRec u1 = MakeProgram({"", "1", "PROG-U1"}), u2 = MakeProgram({"", "2", "PROG-U2"});
  u1.SetTapeNumber("");
  u2.SetTapeNumber("");
  MakeAndOpen({unnumbered, cf::MakeTape("1", "TAPE-ONE"), cf::MakeTape("5", "TAPE-FIVE")},
                {u2, MakeProgram({"1", "2", "PROG-A2"}), u1, MakeProgram({"5", "3", "PROG-F3"}),
                 MakeProgram({"1", "1", "PROG-A1"})});
  const std::vector<std::string> order = {"TAPE-NONE", "PROG-U1", "PROG-U2", "TAPE-ONE",
                                          "PROG-A1",   "PROG-A2", "TAPE-FIVE", "PROG-F3"};
  const struct {
    const char* name;
    void (*command)();
    const char* keys;
    bool in_order;  // two columns print two tapes side by side
  } commands[] = {{"by tape number", PrintByTapeNumber, "", true},
                  {"labels in one column", PrintLabelsSingle, "{Enter}nn", true},
                  {"labels in two columns", PrintLabelsDouble, "{Enter}nn", false}};
  for (const auto& c : commands) {
    SCOPED_TRACE(c.name);
    Printed().clear();
    Type(c.keys);
    ASSERT_EQ(Run(c.command), -1);
    const std::string& printed = Printed();
    size_t last = 0;
    for (const std::string& text : order) {
      const size_t at = printed.find(text);
      ASSERT_NE(at, std::string::npos) << text;
      EXPECT_EQ(printed.find(text, at + 1), std::string::npos) << text << " printed twice";
      if (c.in_order) {
        EXPECT_GE(at, last) << text << " out of order";
      }
      last = at;
    }
  }
}

}  // namespace
