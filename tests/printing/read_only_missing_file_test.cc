// A read-only group with a file that did not open (an index or the program data file is
// missing, and the group cannot have its indexes rebuilt): every command that would read the
// missing file says "Files must be open before ..." with a line naming the file, and the
// program stays up; the commands that need only the files there work; nothing is written.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/printing/print_test.h"

namespace {

namespace fs = std::filesystem;

class ReadOnlyMissingFileTest : public PrintTest {
 protected:
  void TearDown() override {
    platform::ClearFileFaults();
    PrintTest::TearDown();
  }

  // The four files of MASTER as they are (an empty vector for one that is not there).
  static std::vector<std::vector<uint8_t>> GroupBytes() {
    std::vector<std::vector<uint8_t>> files;
    for (const char* name : {"MASTER.TDT", "MASTER.TIX", "MASTER.PDT", "MASTER.PIX"})
      files.push_back(fs::exists(name) ? cf::FileBytes(name) : std::vector<uint8_t>{});
    return files;
  }

  // Tapes 1 and 2 with programs, the files `removed` taken away, opened through File > Open
  // while the host refuses to open the tape data file for writing: the group is read-only.
  // With `refused_open` the host also refuses that open (3: the tape index) for reading.
  void OpenReadOnlyWithout(const std::vector<const char*>& removed, int refused_open = 0) {
    CloseGroupFiles();
    cf::CreateGroup("MASTER", {cf::MakeTape("1", "First"), cf::MakeTape("2", "Second")},
                    {MakeProgram({"1", "1", "Prog one"}), MakeProgram({"1", "2", "Prog two"}),
                     MakeProgram({"2", "1", "Prog three"})});
    for (const char* name : removed) fs::remove(name);
    TapeSelected = false;
    ProgramSelected = false;
    platform::InjectFileFault(platform::FileOp::kOpen, 1, platform::kIoAccessDenied);
    if (refused_open != 0) platform::InjectFileFault(platform::FileOp::kOpen, refused_open, platform::kIoAccessDenied);
    Catalogue& cat = TheCatalogue();
    cat.GroupPath.clear();
    cat.GroupName = "MASTER";
    Type("{Enter}{Enter}{Enter}");  // the Select Group window, then the message about the files
    OpenGroup(cat);
    platform::ClearFileFaults();
    ASSERT_TRUE(cat.FilesOpen);
    ASSERT_TRUE(cat.ReadOnly);
    ASSERT_EQ(Term().KeysLeft(), 0u);
  }
};

void SelectTapeCommand() { SelectTape(TapeSelected, TheCatalogue()); }
void SelectProgramCommand() { SelectProgram(ProgramSelected, TheCatalogue()); }
void PrintLabelCommand() { PrintTapeLabel(TheCatalogue()); }

TEST_F(ReadOnlyMissingFileTest, ACommandThatWouldReadAMissingFileRefusesAndTheProgramStaysUp) {
  struct Command {
    const char* name;
    void (*run)();
    const char* refusal;  // the first line when it is refused
    bool tapes;           // reads the tape index
    bool programs;        // reads the program data file and index
    bool needs_tape;      // runs on the selected tape
    const char* keys;     // what it asks, answered, when it runs
  };
  const Command commands[] = {
      {"Select Tape", SelectTapeCommand, "Files must be open before selecting a tape", true, false, false,
       "1{Enter}{Enter}"},
      {"Select Tape from the list", SelectTapeCommand, "Files must be open before selecting a tape", true, false,
       false, "?{Enter}{Enter}{Enter}"},
      {"Select Program", SelectProgramCommand, "Files must be open before selecting a program", false, true, true,
       "1{Enter}{Enter}"},
      {"Select Program from the list", SelectProgramCommand, "Files must be open before selecting a program",
       false, true, true, "?{Enter}{Enter}{Enter}"},
      {"Print a label", PrintLabelCommand, "Files must be open before printing", false, true, true, "{Enter}n"},
      {"By Tape Number", PrintByTapeNumber, "Files must be open before printing", true, true, false, ""},
      {"By Prog Title", PrintByTitle, "Files must be open before printing", false, true, false, ""},
      {"Tape Labels 1", PrintLabelsSingle, "Files must be open before printing", true, true, false, "{Enter}nn"},
      {"Tape Labels 2", PrintLabelsDouble, "Files must be open before printing", true, true, false, "{Enter}nn"},
  };
  struct Missing {
    std::vector<const char*> removed;
    bool tapes;     // the tape index is there
    bool programs;  // the program files are both there
    const char* line;
    int refused_open = 0;
  };
  const Missing missing[] = {
      {{"MASTER.TIX"}, false, true, "MASTER.TIX is missing"},
      {{"MASTER.PIX"}, true, false, "MASTER.PIX is missing"},
      {{"MASTER.PDT"}, true, false, "MASTER.PDT is missing"},
      {{"MASTER.PDT", "MASTER.PIX"}, true, false, "MASTER.PDT and MASTER.PIX are missing"},
      {{}, false, true, "MASTER.TIX cannot be opened", 3},  // there, but the host refuses it
  };
  for (const Missing& m : missing) {
    SCOPED_TRACE(m.line);
    for (const Command& c : commands) {
      SCOPED_TRACE(c.name);
      OpenReadOnlyWithout(m.removed, m.refused_open);
      const auto before = GroupBytes();
      if (c.needs_tape) {
        if (!m.tapes) continue;  // no tape can be selected
        Type("1{Enter}{Enter}");
        SelectTape(TapeSelected, TheCatalogue());
        ASSERT_TRUE(TapeSelected);
      }
      Printed().clear();
      const bool refused = (c.tapes && !m.tapes) || (c.programs && !m.programs);
      const size_t shots = Term().Shots().size();
      Type(refused ? "{Enter}" : c.keys);
      EXPECT_EQ(Run(c.run), -1) << "the program went on";
      EXPECT_EQ(Term().KeysLeft(), 0u);
      EXPECT_FALSE(fs::exists("STORAGE.ERR"));
      if (refused) {
        ASSERT_EQ(Term().Shots().size(), shots + 1) << "one message, nothing else";
        const platform::ScreenShot& box = Term().Shots().back();
        EXPECT_EQ(SetOfText(c.refusal), 6) << box.Text();  // a warning
        EXPECT_NE(box.Text().find(m.line), std::string::npos) << box.Text();
        EXPECT_EQ(Printed(), "");
      } else if (c.run == PrintByTapeNumber || c.run == PrintByTitle || c.run == PrintLabelsSingle ||
                 c.run == PrintLabelsDouble || c.run == PrintLabelCommand) {
        EXPECT_NE(Printed().find(c.run == PrintByTitle ? "Prog one" : "First"), std::string::npos);
      }
      EXPECT_EQ(GroupBytes(), before);
      CloseGroup(TheCatalogue());
      EXPECT_EQ(GroupBytes(), before);
    }
  }
}

}  // namespace
