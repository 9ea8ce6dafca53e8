// Host files named the DOS way: separators, drive letters, "~", letter case on the way to
// an existing file and for a new one; the I/O codes of failures; the fault seam.
#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>

#include "platform/host_file.h"
#include "tests/support/scripted_session.h"

namespace {

namespace fs = std::filesystem;
using platform::FileOp;
using platform::HostFile;
using platform::HostPath;

// Sets an environment variable for the life of the object, then puts the old value back.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    if (value) {
      ::setenv(name, value, 1);
    } else {
      ::unsetenv(name);
    }
  }
  ~ScopedEnv() {
    if (old_) {
      ::setenv(name_, old_->c_str(), 1);
    } else {
      ::unsetenv(name_);
    }
  }

 private:
  const char* name_;
  std::optional<std::string> old_;
};

void Touch(const fs::path& path, const std::string& text = "") { std::ofstream(path) << text; }

std::string Slurp(const fs::path& path) {
  std::ifstream in(path);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

using HostFileTest = ScriptedSession;

TEST_F(HostFileTest, SeparatorsAndRoots) {
  ScopedEnv drive_d("MARLOVA_DRIVE_D", Dir().c_str());
  ScopedEnv drive_q("MARLOVA_DRIVE_Q", nullptr);
  ScopedEnv home("HOME", (Dir() / "home").c_str());
  fs::create_directories("tapes/old");
  fs::create_directories("home/tapes");
  struct Case {
    std::string dos;
    std::string host;
  };
  const Case cases[] = {
      {"tapes\\old\\A.TDT", "tapes/old/A.TDT"},
      {"tapes/old/A.TDT", "tapes/old/A.TDT"},
      {"tapes\\\\old/", "tapes/old"},
      {"A.TDT", "A.TDT"},
      {"d:\\tapes\\A.TDT", (Dir() / "tapes/A.TDT").string()},
      {"D:tapes/A.TDT", (Dir() / "tapes/A.TDT").string()},
      {"Q:\\", "/"},
      {"q:\\tmp\\x", "/tmp/x"},
      {"\\tmp\\x", "/tmp/x"},
      {"~/tapes/", (Dir() / "home/tapes").string()},
      {"~", (Dir() / "home").string()},
      {"~x", "~x"},
      {"..\\" + Dir().filename().string() + "\\A.TDT", "../" + Dir().filename().string() + "/A.TDT"},
  };
  for (const Case& c : cases) EXPECT_EQ(HostPath(c.dos), c.host) << c.dos;
}

TEST_F(HostFileTest, LetterCaseOfExistingAndNewNames) {
  fs::create_directories("tapes/Old");
  Touch("tapes/Old/master.tdt", "lower");
  EXPECT_EQ(HostPath("TAPES\\OLD\\MASTER.TDT"), "tapes/Old/master.tdt");
  EXPECT_EQ(HostPath("TAPES\\OLD\\NEW.TDT", false), "tapes/Old/NEW.TDT");
  EXPECT_EQ(HostPath("TAPES\\NODIR\\NEW.TDT"), "tapes/NODIR/NEW.TDT");

  // Opening finds the lower-case file; creating a new one keeps the case it was given.
  HostFile file;
  ASSERT_EQ(file.Open("Tapes\\OLD\\Master.TDT"), 0);
  char buffer[5];
  size_t done = 0;
  EXPECT_EQ(file.ReadAt(0, buffer, 5, &done), 0);
  EXPECT_EQ(std::string(buffer, done), "lower");
  EXPECT_EQ(file.Close(), 0);
  ASSERT_EQ(file.Create("TAPES\\OLD\\NEW.TDT"), 0);
  EXPECT_EQ(file.Close(), 0);
  EXPECT_TRUE(fs::exists("tapes/Old/NEW.TDT"));

  // Creating a name that exists in another case replaces that file: a DOS name is one file.
  ASSERT_EQ(file.Create("TAPES\\OLD\\MASTER.TDT"), 0);
  EXPECT_EQ(file.Close(), 0);
  EXPECT_EQ(fs::file_size("tapes/Old/master.tdt"), 0u);
  EXPECT_FALSE(fs::exists("tapes/Old/MASTER.TDT"));

  // An exact match wins over one in another case.
  Touch("tapes/Old/NEW.tdt");
  EXPECT_EQ(HostPath("tapes\\Old\\NEW.tdt"), "tapes/Old/NEW.tdt");
  EXPECT_EQ(platform::DeleteHostFile("TAPES\\OLD\\new.TDT"), 0);  // one of the two goes
  EXPECT_EQ(fs::exists("tapes/Old/NEW.TDT") + fs::exists("tapes/Old/NEW.tdt"), 1);
}

TEST_F(HostFileTest, FailuresGiveIoCodes) {
  HostFile file;
  EXPECT_EQ(file.Open("MISSING.DAT"), 2);
  EXPECT_EQ(file.Open("NODIR\\MISSING.DAT"), 3);
  EXPECT_EQ(file.Create("NODIR\\NEW.DAT"), 3);
  Touch("plain");
  EXPECT_EQ(file.Open("plain\\X.DAT"), 3);
  fs::create_directory("adir");
  EXPECT_EQ(file.Open("adir"), 5);
  EXPECT_EQ(platform::DeleteHostFile("MISSING.DAT"), 2);
  EXPECT_EQ(platform::DeleteHostFile("NODIR\\MISSING.DAT"), 3);

  char buffer[8];
  size_t done = 99;
  EXPECT_EQ(file.ReadAt(0, buffer, 8, &done), 103);
  EXPECT_EQ(done, 0u);
  EXPECT_EQ(file.WriteAt(0, buffer, 8, &done), 103);
  EXPECT_EQ(file.Close(), 6);

  struct Mapping {
    int err;
    int code;
  };
  for (Mapping m : {Mapping{ENOENT, 2}, Mapping{ENOTDIR, 3}, Mapping{EMFILE, 4}, Mapping{ENFILE, 4},
                    Mapping{EACCES, 5}, Mapping{EROFS, 5}, Mapping{EBADF, 6}, Mapping{ENOSPC, 101}})
    EXPECT_EQ(platform::IoCodeFromErrno(m.err), m.code) << m.err;
  EXPECT_EQ(platform::IoCodeFromErrno(EIO, 100), 100);
}

TEST_F(HostFileTest, TransfersLengthAndSync) {
  HostFile file;
  ASSERT_EQ(file.Create("DATA.DAT"), 0);
  size_t done = 0;
  EXPECT_EQ(file.WriteAt(10, "abcd", 4, &done), 0);
  EXPECT_EQ(done, 4u);
  int64_t length = 0;
  EXPECT_EQ(file.Length(&length), 0);
  EXPECT_EQ(length, 14);
  EXPECT_EQ(file.Sync(), 0);
  char buffer[8];
  EXPECT_EQ(file.ReadAt(12, buffer, 8, &done), 0);  // past the end: short, not an error
  EXPECT_EQ(std::string(buffer, done), "cd");
  EXPECT_EQ(file.ReadAt(-4, buffer, 4, &done), 100);

  HostFile moved = std::move(file);
  EXPECT_FALSE(file.IsOpen());
  EXPECT_TRUE(moved.IsOpen());
  EXPECT_EQ(moved.Close(), 0);

  std::string text;
  Touch("PRINTER.CFG", "LPT1\r\n27,64\r\n");
  ::chmod("PRINTER.CFG", 0444);
  EXPECT_EQ(platform::ReadHostTextFile("printer.cfg", &text), 0);
  EXPECT_EQ(text, "LPT1\r\n27,64\r\n");
  EXPECT_EQ(platform::ReadHostTextFile("NONE.CFG", &text), 2);
  EXPECT_TRUE(platform::HostFileExists("Printer.Cfg"));
  EXPECT_FALSE(platform::HostFileExists("adir"));
}

TEST_F(HostFileTest, InjectedFaultsHitTheNthOperationOfTheirKind) {
  HostFile file;
  ASSERT_EQ(file.Create("DATA.DAT"), 0);
  platform::InjectFileFault(FileOp::kWrite, 2, 101);
  platform::InjectFileFault(FileOp::kRead, 1, 6);
  char byte = 'x';
  size_t done = 0;
  EXPECT_EQ(file.WriteAt(0, &byte, 1, &done), 0);
  EXPECT_EQ(file.WriteAt(1, &byte, 1, &done), 101);
  EXPECT_EQ(done, 0u);
  EXPECT_EQ(file.WriteAt(1, &byte, 1, &done), 0);  // a fault strikes once
  EXPECT_EQ(file.ReadAt(0, &byte, 1, &done), 6);
  EXPECT_EQ(file.ReadAt(0, &byte, 1, &done), 0);

  platform::InjectFileFault(FileOp::kSync, 1, 5);
  EXPECT_EQ(file.Sync(), 5);
  platform::InjectFileFault(FileOp::kClose, 1, 6);
  EXPECT_EQ(file.Close(), 6);
  EXPECT_FALSE(file.IsOpen());  // the descriptor is not leaked

  platform::InjectFileFault(FileOp::kOpen, 1, 4);
  EXPECT_EQ(file.Open("DATA.DAT"), 4);
  platform::InjectFileFault(FileOp::kDelete, 1, 5);
  EXPECT_EQ(platform::DeleteHostFile("DATA.DAT"), 5);
  EXPECT_TRUE(fs::exists("DATA.DAT"));
  platform::InjectFileFault(FileOp::kCreate, 1, 5);
  EXPECT_EQ(file.Create("OTHER.DAT"), 5);
  EXPECT_FALSE(fs::exists("OTHER.DAT"));

  platform::InjectFileFault(FileOp::kDelete, 1, 5);
  platform::ClearFileFaults();
  EXPECT_EQ(platform::DeleteHostFile("DATA.DAT"), 0);
  EXPECT_EQ(Slurp("DATA.DAT"), "");
}

}  // namespace
