// marltool import into a group whose tape data file is not there: it makes a new group only
// where no file of the group is, and a new group is made whole or not at all, the files it
// made removed again when one cannot be made, with the file and the reason said.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>

#include "marltool/exit_codes.h"
#include "tests/marltool/group_contents.h"
#include "tests/marltool/tool_fixture.h"

namespace {

namespace fs = std::filesystem;

class ImportNewGroupTest : public ToolTest {
 protected:
  void SetUp() override {
    ToolTest::SetUp();
    std::ofstream("t.csv", std::ios::binary) << "TapeNumber,Title\r\n1,One\r\n2,Two\r\n";
    std::ofstream("p.csv", std::ios::binary) << "TapeNumber,ProgramNumber,Title\r\n1,1,A\r\n";
  }
  // The names in the directory, sorted.
  static std::vector<std::string> Names() {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(".")) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }
};

// A group that lost its tape data file still holds its programs: an import that took it for
// a new group would make all four files afresh and wipe them. Whichever other files are
// there, the import refuses, changes nothing and names what is there and what is missing.
TEST_F(ImportNewGroupTest, AGroupWithoutItsTapeFileIsNotMadeAfresh) {
  std::vector<ProgRec> programs;
  for (int p = 1; p <= 15; ++p) programs.push_back(cf::MakeProgram("1", std::to_string(p), "Kept"));
  struct Case {
    std::vector<std::string> left;  // the files of G left beside the missing G.TDT
    std::vector<std::string> args;
    std::string there;  // as the error names them
  };
  const Case cases[] = {
      {{"G.TIX", "G.PDT", "G.PIX"}, {"--tapes", "t.csv"}, "G.TIX, G.PDT and G.PIX"},
      {{"G.PDT"}, {"--tapes", "t.csv", "--programs", "p.csv"}, "G.PDT"},
      {{"G.TIX", "G.PIX"}, {"--tapes", "t.csv"}, "G.TIX and G.PIX"},
      {{"g.pdt"}, {"--tapes", "t.csv"}, "g.pdt"},  // found whatever its letter case, as the engine finds it
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.there);
    for (const auto& entry : fs::directory_iterator("."))
      if (entry.path().extension() != ".csv") fs::remove(entry.path());
    cf::CreateGroup("G", {cf::MakeTape("1", "Kept")}, programs);
    fs::remove("G.TDT");
    for (const std::string name : {"G.TIX", "G.PDT", "G.PIX"}) {  // each removed, kept or renamed
      const auto kept = std::find_if(c.left.begin(), c.left.end(), [&](std::string left) {
        for (char& ch : left) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
        return left == name;
      });
      if (kept == c.left.end()) {
        fs::remove(name);
      } else if (*kept != name) {
        fs::rename(name, *kept);
      }
    }
    std::vector<std::vector<uint8_t>> before;
    for (const std::string& name : c.left) before.push_back(cf::FileBytes(name));
    const std::vector<std::string> names = Names();

    std::vector<std::string> args = {"import", "G"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const ToolRun run = Tool(args);
    EXPECT_EQ(run.code, kExitUsage);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err,
              "marltool: G: the tape data file G.TDT is missing, but " + c.there +
                  " of the group " + (c.left.size() == 1 ? "is" : "are") +
                  " there; nothing was changed\n"
                  "marltool: restore G.TDT from a copy and run marltool check G; import makes a new group only "
                  "where no file of it is\n");
    EXPECT_EQ(Names(), names);
    for (size_t i = 0; i < c.left.size(); ++i) EXPECT_EQ(cf::FileBytes(c.left[i]), before[i]) << c.left[i];
  }
}

}  // namespace
