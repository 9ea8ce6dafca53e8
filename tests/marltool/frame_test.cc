// marltool's command line: help, version, usage errors and their exit codes; how a GROUP
// argument becomes the four file names; and a storage failure reported on standard error
// with STORAGE.ERR instead of a box; output that cannot be written is an error.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <streambuf>

#include "marltool/exit_codes.h"
#include "marltool/group_path.h"
#include "marltool/subcommand.h"
#include "tests/convert/convert_fixture.h"
#include "tests/marltool/tool_fixture.h"
#include "tests/support/catalogue_fixture.h"

namespace {

using FrameTest = ToolTest;

TEST_F(FrameTest, HelpVersionAndUsageErrors) {
  struct Case {
    std::vector<std::string> args;
    int code;
    const char* out;  // a piece of standard output ("" for none expected)
    const char* err;  // a piece of standard error ("" for none expected)
  };
  const Case cases[] = {
      {{"--help"}, kExitOk, "Usage: marltool SUBCOMMAND GROUP [OPTIONS]", ""},
      {{"help"}, kExitOk, "  check GROUP [--json] [--wait]", ""},
      {{"--version"}, kExitOk, "marltool Version 1.1\n", ""},
      {{"help", "check"}, kExitOk, "Usage: marltool check GROUP [--json] [--wait]\nVerifies", ""},
      {{"check", "--help"}, kExitOk, "Usage: marltool check GROUP [--json] [--wait]\nVerifies", ""},
      {{"rebuild", "MASTER", "--help"}, kExitOk, "Usage: marltool rebuild GROUP\n", ""},
      {{}, kExitUsage, "", "Usage: marltool"},
      {{"frobnicate"}, kExitUsage, "", "marltool: no subcommand \"frobnicate\"; marltool --help lists them\n"},
      {{"help", "frobnicate"}, kExitUsage, "", "no subcommand \"frobnicate\""},
      {{"--verbose"}, kExitUsage, "", "marltool: unknown option --verbose"},
      {{"check"}, kExitUsage, "", "marltool: no GROUP given; see marltool help check\n"},
      {{"check", "A", "B"}, kExitUsage, "", "one GROUP only, not also B"},
      {{"check", "MASTER", "--jsn"}, kExitUsage, "", "unknown option --jsn; see marltool help check"},
      {{"rebuild", "tapes/"}, kExitUsage, "", "tapes/: no group name after the path"},
      {{"convert", "LONGNAME9"}, kExitUsage, "", "LONGNAME9: a group name has at most 8 characters"},
  };
  for (const Case& c : cases) {
    std::string line;
    for (const std::string& a : c.args) line += a + " ";
    SCOPED_TRACE(line);
    ToolRun run = Tool(c.args);
    EXPECT_EQ(run.code, c.code);
    if (*c.out) {
      EXPECT_NE(run.out.find(c.out), std::string::npos) << run.out;
    } else {
      EXPECT_EQ(run.out, "");
    }
    if (*c.err) {
      EXPECT_NE(run.err.find(c.err), std::string::npos) << run.err;
    } else {
      EXPECT_EQ(run.err, "");
    }
  }
}

// --help lists every subcommand of the table, each with its summary.
TEST_F(FrameTest, HelpListsEverySubcommand) {
  ToolRun run = Tool({"--help"});
  for (const Subcommand& sub : AllSubcommands()) {
    EXPECT_NE(run.out.find(std::string(sub.synopsis)), std::string::npos) << sub.name;
    EXPECT_NE(run.out.find(std::string(sub.summary)), std::string::npos) << sub.name;
    EXPECT_EQ(FindSubcommand(sub.name), &sub);
  }
}

TEST_F(FrameTest, GroupArgumentsBecomeTheNamesSelectGroupBuilds) {
  struct Case {
    const char* arg;
    const char* base;
    const char* name;
  };
  const Case cases[] = {
      {"MASTER", "", "MASTER"},
      {"~/tapes/MASTER", "~/tapes/", "MASTER"},
      {"\\TAPES\\MOVIES", "\\TAPES\\", "MOVIES"},
      {"A:MOVIES", "A:\\", "MOVIES"},  // as Select Group makes C: into C:\ .
      {"A:\\DATA\\X", "A:\\DATA\\", "X"},
      {"DATA\\MASTER", "\\DATA\\", "MASTER"},  // a path without a drive starts at the root
      {"data/master", "/data/", "master"},
      {"./lk/G", "./lk/", "G"},  // ./ and ../ are the current directory and its parent
      {"..\\lk\\G", "..\\lk\\", "G"},
      {"/a/very/long/directory/of/more/than/thirty/characters/M", "/a/very/long/directory/of/more/than/thirty/characters/",
       "M"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arg);
    GroupPaths paths = ResolveGroup(c.arg);
    EXPECT_EQ(paths.dos_base, c.base);
    EXPECT_EQ(paths.name, c.name);
    EXPECT_EQ(paths.tdt, std::string(c.base) + c.name + ".TDT");
    EXPECT_EQ(paths.tix, std::string(c.base) + c.name + ".TIX");
    EXPECT_EQ(paths.pdt, std::string(c.base) + c.name + ".PDT");
    EXPECT_EQ(paths.pix, std::string(c.base) + c.name + ".PIX");
    EXPECT_EQ(GroupArgumentProblem(c.arg), "");
  }
  EXPECT_NE(GroupArgumentProblem("/" + std::string(60, 'd') + "/MASTER"), "");
}

// What the help and the manual page say of a path is what marltool does: a path from ./ or
// ../ is taken from the current directory, and only other paths start at the root.
TEST_F(FrameTest, TheHelpSaysWhereAGroupPathStarts) {
  std::filesystem::create_directories("lk");
  catalogue_fixture::CreateGroup("lk/G", {catalogue_fixture::MakeTape("1")}, {});
  ToolRun run = Tool({"check", "./lk/G"});
  EXPECT_EQ(run.code, kExitOk) << run.out << run.err;
  EXPECT_NE(run.out.find("the group is sound"), std::string::npos) << run.out;

  // The texts as read, their lines joined.
  auto joined = [](std::string text) {
    std::replace(text.begin(), text.end(), '\n', ' ');
    return text;
  };
  const std::string help = joined(MarltoolUsageText());
  EXPECT_NE(help.find("./ or ../ (or .\\ or ..\\) is taken from the current directory"), std::string::npos) << help;
  const char* source = std::getenv("MARLOVA_SOURCE_DIR");
  if (source == nullptr) GTEST_SKIP() << "MARLOVA_SOURCE_DIR is not set: the manual page is not read";
  std::ifstream page(std::string(source) + "/man/marltool.1");
  ASSERT_TRUE(page) << source;
  const std::string text((std::istreambuf_iterator<char>(page)), std::istreambuf_iterator<char>());
  const std::string group = joined(text.substr(0, text.find(".SH SUBCOMMANDS")));
  EXPECT_NE(group.find("./ or ../ (or .\\e or ..\\e) is taken from the current directory"), std::string::npos)
      << group;
}

// Standard output that cannot be written, as on a full disk: either the stream keeps what is
// written until the flush at the end, which fails, or every write fails at once. Either
// way the subcommand's output is lost, which marltool says, with exit code 2.
class FullDisk : public std::streambuf {
 public:
  explicit FullDisk(bool at_once) : at_once_(at_once) {}

 protected:
  int_type overflow(int_type c) override {
    if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
    const char ch = traits_type::to_char_type(c);
    return xsputn(&ch, 1) == 1 ? c : traits_type::eof();
  }
  std::streamsize xsputn(const char* s, std::streamsize n) override {
    if (at_once_) {
      errno = ENOSPC;
      return 0;
    }
    held_.append(s, static_cast<size_t>(n));
    return n;
  }
  int sync() override {
    if (held_.empty()) return 0;
    held_.clear();
    errno = ENOSPC;
    return -1;
  }

 private:
  bool at_once_;
  std::string held_;
};

TEST_F(FrameTest, OutputThatCannotBeWrittenIsAnError) {
  catalogue_fixture::CreateGroup("G", {catalogue_fixture::MakeTape("1")},
                                 {catalogue_fixture::MakeProgram("1", "1", "Prog")});
  // A group whose index leads to a freed slot: check reports it on standard output.
  catalogue_fixture::CreateGroup("F", {catalogue_fixture::MakeTape("1")},
                                 {catalogue_fixture::MakeProgram("1", "1"), catalogue_fixture::MakeProgram("1", "2")});
  convert_test::DeleteRecords("F.PDT", ProgRec::kSize, {2});
  const std::string kLost = std::string("marltool: standard output: ") + std::strerror(ENOSPC) + "\n";
  struct Case {
    std::vector<std::string> args;
    int code;         // with an output that works
    bool writes;      // writes to standard output
  };
  const Case cases[] = {
      {{"check", "G"}, kExitOk, true},
      {{"check", "G", "--json"}, kExitOk, true},
      {{"find", "G", "Prog"}, kExitOk, true},
      {{"find", "G", "Prog", "--csv"}, kExitOk, true},
      {{"--version"}, kExitOk, true},
      {{"help", "find"}, kExitOk, true},
      {{"export", "G", "--force"}, kExitOk, true},
      {{"check", "F"}, kExitNo, true},
      {{"find", "G", "nothing"}, kExitNo, false},  // nothing written, nothing lost
  };
  for (const Case& c : cases) {
    for (bool at_once : {false, true}) {
      std::string line;
      for (const std::string& a : c.args) line += a + " ";
      SCOPED_TRACE(line + (at_once ? "(every write fails)" : "(the flush fails)"));
      FullDisk full(at_once);
      std::ostream out(&full);
      std::ostringstream err;
      err.tie(&out);  // as std::cerr is tied to std::cout
      ToolIo io{out, err};
      const int code = RunMarltool(c.args, io);
      if (c.writes) {
        EXPECT_EQ(code, kExitUsage);
        EXPECT_NE(err.str().find(kLost), std::string::npos) << err.str();
      } else {
        EXPECT_EQ(code, c.code);
        EXPECT_EQ(err.str().find("standard output"), std::string::npos) << err.str();
      }
    }
  }
  // The same runs with an output that works.
  for (const Case& c : cases) EXPECT_EQ(Tool(c.args).code, c.code);
}

// A failed disk step in a program without a screen: the same STORAGE.ERR, one line on
// standard error with the advice after it, exit code 2, and no terminal touched.
TEST_F(FrameTest, StorageFailureGoesToStandardErrorWithTheReport) {
  StartToolStorage("nothing was changed");
  RecordFile file;
  MakeFile(file, "TAPES.TDT", 100);
  std::vector<uint8_t> buffer(100);
  ::testing::internal::CaptureStderr();
  int code = -1;
  try {
    GetRec(file, 7, buffer.data());
  } catch (const platform::ProgramExit& e) {
    code = e.code;
  }
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(code, kExitUsage);
  EXPECT_EQ(err,
            "marltool: data storage error 100: Disk read error in GetRec, file TAPES.TDT, record 7; see STORAGE.ERR\n"
            "marltool: nothing was changed\n");
  std::ifstream report("STORAGE.ERR", std::ios::binary);
  std::string text((std::istreambuf_iterator<char>(report)), std::istreambuf_iterator<char>());
  EXPECT_NE(text.find("\r\n\r\nError 100: Disk read error\r\n\r\nFile: TAPES.TDT\r\nRecord: 7\r\n"), std::string::npos)
      << text;
  EXPECT_NE(text.find("Error occured in procedure/function GetRec"), std::string::npos);
  file.File.Close();
}

}  // namespace
