// marltool import into a group whose tape data file is not there: it makes a new group only
// where no file of the group is, and a new group is made whole or not at all, the files it
// made removed again when one cannot be made, with the file and the reason said.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <functional>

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

// Something that is no regular file stands under one of the names (marlova never writes
// through a link, and the storage engine makes every file of a group afresh): the import
// says which file could not be made and why, and takes back the files it made before.
TEST_F(ImportNewGroupTest, ANewGroupIsMadeWholeOrNotAtAll) {
  struct Case {
    const char* name;
    std::function<void()> plant;
    std::string why;
  };
  const Case cases[] = {
      {"N.TDT", [] { fs::create_directory("N.TDT"); }, "File access denied (a directory is in the way)"},
      {"N.TIX", [] { fs::create_directory("N.TIX"); }, "File access denied (a directory is in the way)"},
      {"N.PDT", [] { fs::create_directory("N.PDT"); }, "File access denied (a directory is in the way)"},
      {"N.PIX", [] { fs::create_directory("N.PIX"); }, "File access denied (a directory is in the way)"},
      {"N.PIX", [] { fs::create_symlink("elsewhere", "N.PIX"); }, "File access denied (a symbolic link is in the way)"},
      {"N.TIX", [] { ASSERT_EQ(::mkfifo("N.TIX", 0600), 0); }, "File access denied (a FIFO or device is in the way)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why + " at " + c.name);
    for (const auto& entry : fs::directory_iterator("."))
      if (entry.path().extension() != ".csv") fs::remove_all(entry.path());
    c.plant();
    const std::vector<std::string> names = Names();
    const ToolRun run = Tool({"import", "N", "--tapes", "t.csv", "--programs", "p.csv"});
    EXPECT_EQ(run.code, kExitUsage);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "marltool: " + std::string(c.name) + ": cannot create the file: " + c.why +
                           "; nothing was changed\n");
    EXPECT_EQ(Names(), names);
  }
  // With the way clear, the same import makes the group.
  fs::remove_all("N.TIX");
  ToolRun run = Tool({"import", "N", "--tapes", "t.csv", "--programs", "p.csv"});
  EXPECT_EQ(run.code, kExitOk) << run.err;
  EXPECT_TRUE(SoundGroup("N"));

  // A directory that is not there.
  run = Tool({"import", "./nowhere/N", "--tapes", "t.csv"});
  EXPECT_EQ(run.code, kExitUsage);
  EXPECT_EQ(run.err, "marltool: ./nowhere/N.TDT: cannot create the file: Path not found; nothing was changed\n");
  EXPECT_FALSE(fs::exists("nowhere"));
}

// A disk step fails while the new group's files are being made (here the writing of an
// index's first page), which ends the command through the storage engine's report: the
// files made so far are removed, whether the end is trapped (as in the tests) or a real
// exit().
TEST_F(ImportNewGroupTest, AFailedDiskStepWhileTheGroupIsMadeLeavesNoFileOfIt) {
  for (const bool real_exit : {false, true}) {
    for (int nth_write = 1; nth_write <= 4; ++nth_write) {  // the first page of each file
      SCOPED_TRACE(std::string(real_exit ? "exit(), " : "trapped, ") + "write " + std::to_string(nth_write));
      const std::vector<std::string> names = Names();
      const std::vector<std::string> args = {"import", "N", "--tapes", "t.csv", "--programs", "p.csv"};
      std::string err;
      if (real_exit) {
        EXPECT_EQ(ExitStatusWithFault(args, platform::FileOp::kWrite, nth_write, platform::kIoWriteShort), kExitUsage);
      } else {
        platform::InjectFileFault(platform::FileOp::kWrite, nth_write, platform::kIoWriteShort);
        const ToolRun run = Tool(args);
        platform::ClearFileFaults();
        EXPECT_EQ(run.code, kExitUsage);
        const char* files[] = {"N.TDT", "N.TIX", "N.PDT", "N.PIX"};
        EXPECT_NE(run.err.find("marltool: data storage error 101"), std::string::npos) << run.err;
        EXPECT_NE(run.err.find(std::string(", file ") + files[nth_write - 1] + ","), std::string::npos) << run.err;
        EXPECT_NE(run.err.find("marltool: the new group was not made: the files made for it are removed again\n"),
                  std::string::npos)
            << run.err;
      }
      EXPECT_TRUE(fs::exists("STORAGE.ERR"));
      fs::remove("STORAGE.ERR");
      EXPECT_EQ(Names(), names);
    }
  }
}

}  // namespace
