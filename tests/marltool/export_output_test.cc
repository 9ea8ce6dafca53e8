// marltool export's output files: a file is complete or not there. A write that fails
// leaves an existing file (--force) as it was and removes only what the export made itself;
// a device, a FIFO or a link is written where it is and never removed. A failed disk step
// in the middle of an export leaves no new file behind, whether the failure is trapped (as
// in these tests) or ends the process through exit().
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "marltool/exit_codes.h"
#include "tests/marltool/group_contents.h"
#include "tests/marltool/tool_fixture.h"

namespace {

namespace fs = std::filesystem;

// While it lives, no file of the process may grow past `bytes` (a write past it fails with
// EFBIG instead of raising SIGXFSZ): a disk that fills up part way through a file.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    ::getrlimit(RLIMIT_FSIZE, &old_);
    old_handler_ = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit = old_;
    limit.rlim_cur = bytes;
    ::setrlimit(RLIMIT_FSIZE, &limit);
  }
  ~FileSizeLimit() {
    ::setrlimit(RLIMIT_FSIZE, &old_);
    std::signal(SIGXFSZ, old_handler_);
  }

 private:
  rlimit old_{};
  void (*old_handler_)(int) = nullptr;
};

class ExportOutputTest : public ToolTest {
 protected:
  // A group whose tapes make a short CSV file and whose programs a long one.
  void SetUp() override {
    ToolTest::SetUp();
    std::vector<ProgRec> programs;
    for (int p = 1; p <= 300; ++p) programs.push_back(cf::MakeProgram("1", std::to_string(p), std::string(30, 'x')));
    cf::CreateGroup("G", {cf::MakeTape("1", "One"), cf::MakeTape("2", "Two")}, programs);
  }
  // The names in the directory but the group's own files, sorted.
  static std::vector<std::string> Names() {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(".")) {
      const std::string name = entry.path().filename().string();
      if (name.rfind("G.", 0) != 0) names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    return names;
  }
};

// The programs file cannot be written whole (the tapes file can): nothing the export began
// is left, and every file that was there is there as it was.
TEST_F(ExportOutputTest, AFailedWriteLeavesWhatWasThereAndNothingHalfMade) {
  struct Case {
    const char* what;
    std::function<void()> plant;  // the files there before
    bool force;
  };
  const Case cases[] = {
      {"both new", [] {}, false},
      {"both new, --force", [] {}, true},
      {"both there, --force",
       [] {
         Write("t.csv", "old tapes");
         Write("p.csv", "old programs");
       },
       true},
      {"the programs file there, --force", [] { Write("p.csv", "old programs"); }, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (const char* name : {"t.csv", "p.csv"}) fs::remove(name);
    c.plant();
    const bool tapes_there = fs::exists("t.csv"), programs_there = fs::exists("p.csv");
    const std::vector<std::string> names = Names();
    std::vector<std::string> args = {"export", "G", "--tapes", "t.csv", "--programs", "p.csv"};
    if (c.force) args.push_back("--force");
    ToolRun run;
    {
      const FileSizeLimit limit(4096);
      run = Tool(args);
    }
    EXPECT_EQ(run.code, kExitUsage);
    EXPECT_EQ(run.err, "marltool: p.csv: cannot write: File too large\n");
    EXPECT_EQ(Names(), names);  // no half file, no temporary one
    if (tapes_there) {
      EXPECT_EQ(Read("t.csv"), "old tapes");
    }
    if (programs_there) {
      EXPECT_EQ(Read("p.csv"), "old programs");
    }
  }
  // And with room, the same export writes both; a file replaced keeps its permissions.
  fs::permissions("p.csv", fs::perms(0640));
  ASSERT_EQ(Tool({"export", "G", "--tapes", "t.csv", "--programs", "p.csv", "--force"}).code, kExitOk);
  EXPECT_EQ(Read("p.csv").substr(0, 14), "TapeNumber,Pro");
  EXPECT_EQ(fs::status("p.csv").permissions(), fs::perms(0640));
  EXPECT_EQ(Names(), (std::vector<std::string>{"p.csv", "t.csv"}));
}

// What is not a regular file is written in place and never removed, whether the write
// works or not: a link (here to a regular file), a device that is always full, a FIFO.
TEST_F(ExportOutputTest, WhatIsNotARegularFileIsWrittenInPlaceAndNeverRemoved) {
  Write("real.csv", "old programs");
  fs::create_symlink("real.csv", "link.csv");
  {
    const FileSizeLimit limit(4096);
    const ToolRun run = Tool({"export", "G", "--tapes", "t.csv", "--programs", "link.csv", "--force"});
    EXPECT_EQ(run.code, kExitUsage);
    EXPECT_EQ(run.err, "marltool: link.csv: cannot write: File too large\n");
  }
  EXPECT_TRUE(fs::is_symlink("link.csv"));
  EXPECT_TRUE(fs::is_regular_file("real.csv"));
  EXPECT_FALSE(fs::exists("t.csv"));

  // The link written through, whole.
  ToolRun run = Tool({"export", "G", "--tapes", "t.csv", "--programs", "link.csv", "--force"});
  ASSERT_EQ(run.code, kExitOk) << run.err;
  EXPECT_TRUE(fs::is_symlink("link.csv"));
  EXPECT_EQ(Read("real.csv").substr(0, 14), "TapeNumber,Pro");
  fs::remove("t.csv");

  // A device of the kind of /dev/full, made here so that no real one is at stake.
  if (::mknod("full", S_IFCHR | 0666, ::makedev(1, 7)) == 0) {
    run = Tool({"export", "G", "--tapes", "t.csv", "--programs", "full", "--force"});
    EXPECT_EQ(run.code, kExitUsage);
    EXPECT_EQ(run.err, "marltool: full: cannot write: No space left on device\n");
    EXPECT_TRUE(fs::is_character_file("full"));
    EXPECT_FALSE(fs::exists("t.csv"));
  }

  // A FIFO, read by a child to the end.
  ASSERT_EQ(::mkfifo("fifo", 0600), 0);
  std::fflush(nullptr);
  const pid_t reader = ::fork();
  ASSERT_GE(reader, 0);
  if (reader == 0) {
    std::ifstream in("fifo", std::ios::binary);
    std::ofstream out("from-fifo.csv", std::ios::binary);
    out << in.rdbuf();
    out.close();
    ::_exit(out ? 0 : 1);
  }
  run = Tool({"export", "G", "--tapes", "fifo", "--programs", "p.csv", "--force"});
  int status = 0;
  ASSERT_EQ(::waitpid(reader, &status, 0), reader);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(run.code, kExitOk) << run.err;
  EXPECT_TRUE(fs::is_fifo("fifo"));
  EXPECT_EQ(Read("from-fifo.csv").substr(0, 11), "TapeNumber,");
}

// A read of the group fails in the middle of the export (the storage engine's fatal
// report ends the command): no new file is left to block the next export, and files that
// were there (--force) are as they were. In the test the failure's exit is trapped, in a
// child process it is a real exit().
TEST_F(ExportOutputTest, AFailedDiskStepLeavesNoNewFile) {
  for (const bool real_exit : {false, true}) {
    for (const bool force : {false, true}) {
      SCOPED_TRACE(std::string(real_exit ? "exit()" : "trapped") + (force ? ", --force" : ""));
      for (const char* name : {"t.csv", "p.csv", "STORAGE.ERR"}) fs::remove(name);
      if (force) Write("p.csv", "old programs");
      const std::vector<std::string> names = Names();
      std::vector<std::string> args = {"export", "G", "--tapes", "t.csv", "--programs", "p.csv"};
      if (force) args.push_back("--force");
      if (real_exit) {
        EXPECT_EQ(ExitStatusWithFault(args, platform::FileOp::kRead, 100, platform::kIoReadShort), kExitUsage);
      } else {
        platform::InjectFileFault(platform::FileOp::kRead, 100, platform::kIoReadShort);
        const ToolRun run = Tool(args);
        platform::ClearFileFaults();
        EXPECT_EQ(run.code, kExitUsage);
        EXPECT_NE(run.err.find("marltool: data storage error 100"), std::string::npos) << run.err;
      }
      EXPECT_TRUE(fs::exists("STORAGE.ERR"));  // the failure did happen
      fs::remove("STORAGE.ERR");
      EXPECT_EQ(Names(), names);
      if (force) {
        EXPECT_EQ(Read("p.csv"), "old programs");
      }
      const ToolRun again = Tool(args);
      EXPECT_EQ(again.code, kExitOk) << again.err;
    }
  }
}

}  // namespace
