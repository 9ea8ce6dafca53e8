// Host files named the DOS way: separators, drive letters, "~", letter case on the way to
// an existing file and for a new one; the I/O codes of failures; the fault seam; the read
// cache of each handle against a plain model of the file and against the file on disk.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <optional>
#include <random>
#include <stdexcept>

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

// A file created fresh under a name of the program's own: whatever stands there is never
// written through. A regular file (a hard link to another name included) is removed and
// made anew, so the other name keeps its bytes; a symbolic link, a directory or a FIFO is
// refused with 5; a link that matches only ignoring case is left alone and the name made
// as given; a regular file that matches ignoring case is the one replaced.
TEST_F(HostFileTest, CreateFreshNeverWritesThroughWhatIsThere) {
  struct Case {
    const char* name;
    void (*plant)();
    int code;
    const char* made;  // the regular file that holds the new bytes ("" none)
  };
  const Case cases[] = {
      {"nothing there", [] {}, 0, "WORK.$$$"},
      {"a regular file", [] { Touch("WORK.$$$", "old bytes"); }, 0, "WORK.$$$"},
      {"a hard link to the victim", [] { fs::create_hard_link("victim", "WORK.$$$"); }, 0, "WORK.$$$"},
      {"a symbolic link to the victim", [] { fs::create_symlink("victim", "WORK.$$$"); }, 5, ""},
      {"a dangling symbolic link", [] { fs::create_symlink("gone/new", "WORK.$$$"); }, 5, ""},
      {"a link in lower case", [] { fs::create_symlink("victim", "work.$$$"); }, 0, "WORK.$$$"},
      {"a regular file in lower case", [] { Touch("work.$$$", "old"); }, 0, "work.$$$"},
      {"a directory", [] { fs::create_directory("WORK.$$$"); }, 5, ""},
      {"a FIFO", [] { ASSERT_EQ(::mkfifo("WORK.$$$", 0600), 0); }, 5, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (const char* name : {"WORK.$$$", "work.$$$", "victim"}) fs::remove_all(name);
    Touch("victim", "precious");
    c.plant();
    HostFile file;
    ASSERT_EQ(file.CreateFresh("WORK.$$$"), c.code);
    if (c.code == 0) {
      size_t done = 0;
      EXPECT_EQ(file.WriteAt(0, "new", 3, &done), 0);
      EXPECT_EQ(file.Close(), 0);
      EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(c.made)));
      EXPECT_EQ(Slurp(c.made), "new");
    }
    EXPECT_EQ(Slurp("victim"), "precious");
  }
  for (const char* name : {"WORK.$$$", "work.$$$", "victim"}) fs::remove_all(name);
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
  // The first commit of a new file also commits its name in the directory; later ones and
  // those of a file opened again have nothing more to commit there.
  const long directory_syncs = platform::TransferCounts().DirectorySyncs;
  EXPECT_EQ(file.Sync(), 0);
  EXPECT_EQ(platform::TransferCounts().DirectorySyncs, directory_syncs + 1);
  EXPECT_EQ(file.Sync(), 0);
  {
    HostFile again;
    ASSERT_EQ(again.Open("DATA.DAT"), 0);
    EXPECT_EQ(again.Sync(), 0);
  }
  EXPECT_EQ(platform::TransferCounts().DirectorySyncs, directory_syncs + 1);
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

// ---- transfers ------------------------------------------------------------------------------

constexpr int64_t kChunk = 64 * 1024;  // a size that mappings and pages divide

// Reads `size` bytes at `offset`; the text read, or "error N".
std::string ReadText(HostFile& file, int64_t offset, size_t size) {
  std::string buffer(size, '\0');
  size_t done = 0;
  const int rc = file.ReadAt(offset, buffer.data(), size, &done);
  if (rc != 0) return "error " + std::to_string(rc);
  buffer.resize(done);
  return buffer;
}

void WriteText(HostFile& file, int64_t offset, const std::string& text) {
  size_t done = 0;
  ASSERT_EQ(file.WriteAt(offset, text.data(), text.size(), &done), 0);
  ASSERT_EQ(done, text.size());
}

std::string Pattern(size_t size, char first) {
  std::string text(size, '\0');
  for (size_t i = 0; i < size; ++i) text[i] = static_cast<char>(first + i % 23);
  return text;
}

// What a read of the model file gives: the bytes that exist, cut short at the end.
std::string ModelRead(const std::string& model, int64_t offset, size_t size) {
  if (offset >= static_cast<int64_t>(model.size())) return "";
  return model.substr(static_cast<size_t>(offset), size);
}

// What a write does to the model file: a gap before it reads as zeros.
void ModelWrite(std::string& model, int64_t offset, const std::string& text) {
  const auto end = static_cast<size_t>(offset) + text.size();
  if (model.size() < end) model.resize(end, '\0');
  model.replace(static_cast<size_t>(offset), text.size(), text);
}

// Random reads and writes through one handle, compared with a model after every read and
// with the file on disk now and then: writes in place, across chunk edges, at the end and
// past it (leaving gaps), reads inside, across edges, up to the end and past it, scans that
// carry on where the last read ended. The large file outgrows the cache, so chunks are
// replaced and most of its reads go to the host.
TEST_F(HostFileTest, CacheAgreesWithAModelOfTheFile) {
  struct Case {
    const char* what;
    size_t initial;  // bytes written first
    int64_t reach;   // writes and reads land below this
  };
  const Case cases[] = {
      {"small file", 3 * kChunk + 100, 6 * kChunk},
      {"file larger than the cache", 160 * kChunk + 7, 170 * kChunk},
  };
  std::mt19937 rng(77);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    HostFile file;
    ASSERT_EQ(file.Create("CACHE.DAT"), 0);
    std::string model;
    const std::string start = Pattern(c.initial, 'A');
    WriteText(file, 0, start);
    ModelWrite(model, 0, start);
    auto size_of = [&] {
      switch (rng() % 4) {
        case 0: return static_cast<size_t>(1 + rng() % 16);
        case 1: return static_cast<size_t>(1 + rng() % 3000);
        case 2: return static_cast<size_t>(1467);
        default: return static_cast<size_t>(1 + rng() % (2 * kChunk + 10));
      }
    };
    auto offset_of = [&](size_t size) -> int64_t {
      switch (rng() % 4) {
        case 0: {  // just around a chunk edge
          const int64_t edge = kChunk * static_cast<int64_t>(1 + rng() % (c.reach / kChunk - 2));
          return std::max<int64_t>(0, edge - static_cast<int64_t>(rng() % (size + 1)));
        }
        case 1: {  // around the end of the file, up to 200 bytes past it
          const auto span = static_cast<int64_t>(2 * size);
          const int64_t from = static_cast<int64_t>(model.size()) - span;
          return std::max<int64_t>(0, from + static_cast<int64_t>(rng() % static_cast<uint64_t>(span + 200)));
        }
        default: return static_cast<int64_t>(rng() % static_cast<uint64_t>(c.reach - static_cast<int64_t>(size)));
      }
    };
    int64_t scan = 0;
    for (int op = 0; op < 6000; ++op) {
      const unsigned kind = rng() % 10;
      if (kind < 3) {
        const size_t size = size_of();
        const int64_t offset = offset_of(size);
        const std::string text = Pattern(size, static_cast<char>('a' + op % 26));
        WriteText(file, offset, text);
        ModelWrite(model, offset, text);
      } else if (kind < 5) {  // a scan in record-sized steps
        if (scan >= static_cast<int64_t>(model.size())) scan = 0;
        for (int step = 0; step < 200; ++step, scan += 496) {
          ASSERT_EQ(ReadText(file, scan, 496), ModelRead(model, scan, 496)) << "scan at " << scan;
        }
      } else {
        const size_t size = size_of();
        const int64_t offset = offset_of(size);
        ASSERT_EQ(ReadText(file, offset, size), ModelRead(model, offset, size))
            << "op " << op << ", " << size << " bytes at " << offset << " of " << model.size();
      }
      if (op % 1500 == 0) {
        ASSERT_EQ(Slurp("CACHE.DAT"), model) << "op " << op;
      }
    }
    int64_t length = 0;
    EXPECT_EQ(file.Length(&length), 0);
    EXPECT_EQ(length, static_cast<int64_t>(model.size()));
    EXPECT_EQ(file.Close(), 0);
    EXPECT_EQ(Slurp("CACHE.DAT"), model);
  }
}

// The edges one at a time: a read that meets the end is short in every position, also
// when the file has just grown past a read that came up short before it, and when a write
// leaves a gap in a chunk that is cached.
TEST_F(HostFileTest, ReadsAtTheEndOfAGrowingFile) {
  HostFile file;
  ASSERT_EQ(file.Create("GROW.DAT"), 0);
  WriteText(file, 0, std::string(kChunk, 'a'));  // ends exactly at a chunk edge
  EXPECT_EQ(ReadText(file, kChunk - 10, 20), std::string(10, 'a'));
  EXPECT_EQ(ReadText(file, kChunk, 20), "");
  EXPECT_EQ(ReadText(file, kChunk + 5, 20), "");
  EXPECT_EQ(ReadText(file, 0, 0), "");

  WriteText(file, kChunk, "bcd");
  EXPECT_EQ(ReadText(file, kChunk - 2, 20), "aabcd");
  WriteText(file, kChunk + 3, "ef");  // straight after the end
  EXPECT_EQ(ReadText(file, kChunk - 1, 6), "abcdef");

  // A gap inside the cached last chunk, and one that runs into the chunks after it.
  WriteText(file, kChunk + 10, "gh");
  EXPECT_EQ(ReadText(file, kChunk + 4, 10), std::string("f\0\0\0\0\0gh", 8));
  WriteText(file, 3 * kChunk + 1, "ij");
  EXPECT_EQ(ReadText(file, kChunk + 11, 3), std::string("h\0\0", 3));
  EXPECT_EQ(ReadText(file, 2 * kChunk - 1, 2), std::string(2, '\0'));
  EXPECT_EQ(ReadText(file, 3 * kChunk - 1, 10), std::string("\0\0ij", 4));

  // Opened again: the length comes from the host.
  EXPECT_EQ(file.Close(), 0);
  ASSERT_EQ(file.Open("GROW.DAT"), 0);
  EXPECT_EQ(ReadText(file, 3 * kChunk + 2, 5), "j");
  EXPECT_EQ(ReadText(file, 3 * kChunk, 3), std::string("\0ij", 3));
  EXPECT_EQ(ReadText(file, 3 * kChunk + 3, 5), "");
}

// Create truncates through a handle whose cache holds the old contents: nothing of them is
// read again, through that handle or through a reader beside it once it asks the length.
TEST_F(HostFileTest, CreateDropsTheCache) {
  HostFile file;
  ASSERT_EQ(file.Create("TRUNC.DAT"), 0);
  WriteText(file, 0, Pattern(2 * kChunk, 'A'));
  HostFile reader;
  ASSERT_EQ(reader.Open("TRUNC.DAT"), 0);
  EXPECT_EQ(ReadText(file, 100, 4), Pattern(104, 'A').substr(100));
  EXPECT_EQ(ReadText(reader, 100, 4), Pattern(104, 'A').substr(100));

  ASSERT_EQ(file.Create("TRUNC.DAT"), 0);
  EXPECT_EQ(ReadText(file, 100, 4), "");
  WriteText(file, 0, "new contents");
  EXPECT_EQ(ReadText(file, 0, 100), "new contents");
  EXPECT_EQ(ReadText(file, 100, 4), "");

  int64_t length = 0;
  EXPECT_EQ(reader.Length(&length), 0);
  EXPECT_EQ(length, 12);
  EXPECT_EQ(ReadText(reader, 0, 12), "new contents");
}

// A reader beside the writer sees what the writer appends; its reads past what it knew
// go to the host.
TEST_F(HostFileTest, AReaderBesideTheWriterSeesAppends) {
  HostFile writer;
  ASSERT_EQ(writer.Create("SHARED.DAT"), 0);
  WriteText(writer, 0, std::string(1000, 'a'));
  HostFile reader;
  ASSERT_EQ(reader.Open("SHARED.DAT"), 0);
  EXPECT_EQ(ReadText(reader, 900, 200), std::string(100, 'a'));
  WriteText(writer, 1000, std::string(kChunk, 'b'));
  EXPECT_EQ(ReadText(reader, 990, 20), std::string(10, 'a') + std::string(10, 'b'));
  EXPECT_EQ(ReadText(reader, 500, 1000), std::string(500, 'a') + std::string(500, 'b'));
  EXPECT_EQ(ReadText(reader, 1000 + kChunk - 5, 10), std::string(5, 'b'));
}

// Injected read faults count cached reads like any other and leave the cache as it was;
// an injected write fault writes nothing, to the file or to the cache.
TEST_F(HostFileTest, InjectedFaultsCountCachedTransfers) {
  HostFile file;
  ASSERT_EQ(file.Create("FAULT.DAT"), 0);
  WriteText(file, 0, std::string(5000, 'a'));
  EXPECT_EQ(ReadText(file, 0, 5000), std::string(5000, 'a'));  // now cached
  platform::InjectFileFault(FileOp::kRead, 3, 100);
  platform::InjectFileFault(FileOp::kRead, 4, 6);
  EXPECT_EQ(ReadText(file, 0, 10), std::string(10, 'a'));
  EXPECT_EQ(ReadText(file, 4990, 20), std::string(10, 'a'));  // a short read counts too
  EXPECT_EQ(ReadText(file, 0, 10), "error 100");
  EXPECT_EQ(ReadText(file, 0, 10), "error 6");
  EXPECT_EQ(ReadText(file, 0, 10), std::string(10, 'a'));

  platform::InjectFileFault(FileOp::kWrite, 1, 101);
  size_t done = 7;
  EXPECT_EQ(file.WriteAt(10, "zz", 2, &done), 101);
  EXPECT_EQ(done, 0u);
  EXPECT_EQ(ReadText(file, 8, 6), "aaaaaa");
  EXPECT_EQ(Slurp("FAULT.DAT"), std::string(5000, 'a'));
  WriteText(file, 10, "zz");
  EXPECT_EQ(ReadText(file, 8, 6), "aazzaa");
}

// A write the host takes only in part: the cached chunk is not trusted for those bytes, and
// the reads that follow show what the file really holds.
TEST_F(HostFileTest, AShortWriteLeavesTheCacheTrue) {
  HostFile file;
  ASSERT_EQ(file.Create("LIMIT.DAT"), 0);
  const int64_t limit = kChunk + 1000;
  WriteText(file, 0, std::string(limit, 'a'));
  EXPECT_EQ(ReadText(file, limit - 20, 20), std::string(20, 'a'));

  // The file may not grow past `limit`: the host writes the first 10 bytes and refuses more.
  struct rlimit old_limit;
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old_limit), 0);
  auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
  struct rlimit small = old_limit;
  small.rlim_cur = static_cast<rlim_t>(limit);
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  size_t done = 0;
  const int rc = file.WriteAt(limit - 10, std::string(20, 'b').data(), 20, &done);
  ::setrlimit(RLIMIT_FSIZE, &old_limit);
  std::signal(SIGXFSZ, old_handler);
  EXPECT_EQ(rc, 101);
  EXPECT_EQ(done, 10u);

  EXPECT_EQ(ReadText(file, limit - 20, 20), std::string(10, 'a') + std::string(10, 'b'));
  EXPECT_EQ(Slurp("LIMIT.DAT"), std::string(limit - 10, 'a') + std::string(10, 'b'));
}

// A moved handle carries its cache: reads through it see the writes made before and after
// the move; the handle assigned over lets go of its own file and cache.
TEST_F(HostFileTest, MovesCarryTheCache) {
  HostFile first;
  ASSERT_EQ(first.Create("ONE.DAT"), 0);
  WriteText(first, 0, Pattern(3 * kChunk, 'A'));
  EXPECT_EQ(ReadText(first, kChunk - 3, 6), Pattern(kChunk + 3, 'A').substr(kChunk - 3));
  WriteText(first, kChunk - 1, "xy");

  const platform::FileTransferCounts before_move = platform::TransferCounts();
  HostFile second(std::move(first));
  EXPECT_FALSE(first.IsOpen());
  EXPECT_EQ(ReadText(first, 0, 4), "error 103");
  EXPECT_EQ(ReadText(second, kChunk - 2, 4), Pattern(kChunk - 1, 'A').substr(kChunk - 2) + "xy" +
                                                 Pattern(kChunk + 2, 'A').substr(kChunk + 1));
  EXPECT_EQ(platform::TransferCounts().Mappings, before_move.Mappings);  // the mapping came along
  EXPECT_EQ(platform::TransferCounts().HostReads, before_move.HostReads);

  HostFile third;
  ASSERT_EQ(third.Create("TWO.DAT"), 0);
  WriteText(third, 0, std::string(kChunk + 10, 'z'));
  EXPECT_EQ(ReadText(third, kChunk - 3, 6), "zzzzzz");
  third = std::move(second);
  EXPECT_FALSE(second.IsOpen());
  WriteText(third, kChunk, "Q");
  EXPECT_EQ(ReadText(third, kChunk - 1, 3), "xQ" + Pattern(kChunk + 2, 'A').substr(kChunk + 1));
  EXPECT_EQ(third.Close(), 0);
  EXPECT_EQ(Slurp("TWO.DAT"), std::string(kChunk + 10, 'z'));  // nothing strayed into it

  // Back into the moved-from handle: it works as a fresh one.
  ASSERT_EQ(first.Open("TWO.DAT"), 0);
  EXPECT_EQ(ReadText(first, kChunk + 5, 10), "zzzzz");
}

// Transfers inside the file's length go through one mapping: two scans map the file once
// and pass only their last, overlong step to the host; a write inside is mapped, an append
// is not. Each handle's mapping is given back when the handle closes, is made again or goes
// away.
TEST_F(HostFileTest, TransfersInsideTheLengthAreMappedAndTheMappingIsGivenBack) {
  HostFile file;
  ASSERT_EQ(file.Create("SCAN.DAT"), 0);
  WriteText(file, 0, std::string(20 * kChunk, 's'));
  const platform::FileTransferCounts before = platform::TransferCounts();
  int steps = 0;
  for (int pass = 0; pass < 2; ++pass)
    for (int64_t at = 0; at < 20 * kChunk; at += 496, ++steps) ReadText(file, at, 496);
  const platform::FileTransferCounts after = platform::TransferCounts();
  EXPECT_EQ(after.Mappings - before.Mappings, 1);
  EXPECT_EQ(after.MappedReads - before.MappedReads, steps - 2);
  EXPECT_EQ(after.HostReads - before.HostReads, 2);  // the last step of each pass, past the end
  EXPECT_EQ(after.HostWrites, before.HostWrites);

  WriteText(file, 100, "inside");
  WriteText(file, 20 * kChunk, "appended");
  const platform::FileTransferCounts written = platform::TransferCounts();
  EXPECT_EQ(written.HostWrites - after.HostWrites, 2);
  EXPECT_EQ(written.MappedWrites - after.MappedWrites, 1);
  EXPECT_EQ(ReadText(file, 20 * kChunk - 2, 10), "ssappended");
  EXPECT_EQ(Slurp("SCAN.DAT").substr(98, 10), "ssinsidess");

  // Virtual memory of the process, in KiB.
  auto vm_size = [] {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
      if (line.rfind("VmSize:", 0) == 0) return std::stol(line.substr(7));
    return 0L;
  };
  const long vm_before = vm_size();
  {
    HostFile a;
    ASSERT_EQ(a.Open("SCAN.DAT"), 0);
    ReadText(a, 0, 10);
    const long vm_open = vm_size();
    EXPECT_GE(vm_open - vm_before, 1024);
    ASSERT_EQ(a.Close(), 0);
    EXPECT_LE(vm_size(), vm_open - 1024);
  }
  for (int round = 0; round < 10; ++round) {
    HostFile a, b;
    ASSERT_EQ(a.Open("SCAN.DAT"), 0);
    ReadText(a, 0, 10);
    ASSERT_EQ(a.Close(), 0);
    ASSERT_EQ(a.Open("SCAN.DAT"), 0);
    ReadText(a, 0, 10);
    ASSERT_EQ(a.Create("OTHER.DAT"), 0);  // made again: the old mapping goes
    WriteText(a, 0, "x");
    ReadText(a, 0, 1);
    ASSERT_EQ(b.Open("SCAN.DAT"), 0);
    ReadText(b, 0, 10);
    a = std::move(b);  // assigned over: a's mapping goes, b's moves
    ReadText(a, 0, 10);
  }  // a goes away with the last mapping
  EXPECT_LT(vm_size() - vm_before, 4 * 1024) << "each round maps files four times";
}

// A file that another process cuts short under a handle that has it mapped: the transfer that
// meets the cut fails with 100 or 101 instead of ending the process, and the handle goes on
// with the length the host now gives.
TEST_F(HostFileTest, AFileCutShortFromOutsideFailsTheTransfer) {
  constexpr int64_t kPage = 4096;
  HostFile file;
  ASSERT_EQ(file.Create("CUT.DAT"), 0);
  WriteText(file, 0, std::string(16 * kPage, 'c'));
  EXPECT_EQ(ReadText(file, 3 * kPage, 10), std::string(10, 'c'));  // mapped now
  const std::string path = HostPath("CUT.DAT");
  ASSERT_EQ(::truncate(path.c_str(), kPage), 0);
  EXPECT_EQ(ReadText(file, 8 * kPage, 10), "error 100");
  EXPECT_EQ(ReadText(file, 8 * kPage, 10), "");  // the host's answer: nothing there
  EXPECT_EQ(ReadText(file, 0, 10), std::string(10, 'c'));

  WriteText(file, kPage, std::string(8 * kPage, 'd'));
  EXPECT_EQ(ReadText(file, 2 * kPage, 4), "dddd");
  ASSERT_EQ(::truncate(path.c_str(), kPage), 0);
  size_t done = 7;
  EXPECT_EQ(file.WriteAt(6 * kPage, "zz", 2, &done), 101);
  EXPECT_EQ(done, 0u);
  int64_t length = 0;
  EXPECT_EQ(file.Length(&length), 0);
  EXPECT_EQ(length, kPage);
  EXPECT_EQ(file.Close(), 0);
  EXPECT_EQ(Slurp("CUT.DAT"), std::string(kPage, 'c'));
}

// Transfers above 16 KiB go to the host unless the handle asks for them to be mapped, as
// the sort's work file does: then a 64 KiB read or write inside the length is a copy
// through the mapping, an append stays a write of the host, and a cut from outside fails
// the transfer. The handle forgets the wish when it creates another file.
TEST_F(HostFileTest, LargeTransfersAreMappedOnlyWhenTheHandleAsks) {
  constexpr size_t kBlock = 64 * 1024;
  HostFile file;
  ASSERT_EQ(file.Create("WORK.TMP"), 0);
  WriteText(file, 0, std::string(4 * kBlock, 'a'));
  platform::FileTransferCounts before = platform::TransferCounts();
  EXPECT_EQ(ReadText(file, kBlock, kBlock), std::string(kBlock, 'a'));
  EXPECT_EQ(platform::TransferCounts().HostReads - before.HostReads, 1);
  EXPECT_EQ(platform::TransferCounts().MappedReads, before.MappedReads);

  file.MapLargeTransfers();
  before = platform::TransferCounts();
  WriteText(file, kBlock + 5, std::string(kBlock, 'b'));
  EXPECT_EQ(ReadText(file, kBlock, kBlock + 10), "aaaaa" + std::string(kBlock, 'b') + "aaaaa");
  WriteText(file, 4 * kBlock, std::string(kBlock, 'c'));  // an append
  platform::FileTransferCounts after = platform::TransferCounts();
  EXPECT_EQ(after.MappedReads - before.MappedReads, 1);
  EXPECT_EQ(after.MappedWrites - before.MappedWrites, 1);
  EXPECT_EQ(after.HostWrites - before.HostWrites, 2);
  EXPECT_EQ(after.HostReads, before.HostReads);
  EXPECT_EQ(Slurp("WORK.TMP"), std::string(kBlock + 5, 'a') + std::string(kBlock, 'b') +
                                   std::string(2 * kBlock - 5, 'a') + std::string(kBlock, 'c'));

  ASSERT_EQ(::truncate(HostPath("WORK.TMP").c_str(), kBlock), 0);
  EXPECT_EQ(ReadText(file, 2 * kBlock, kBlock), "error 100");

  ASSERT_EQ(file.Create("WORK.TMP"), 0);
  WriteText(file, 0, std::string(2 * kBlock, 'd'));
  before = platform::TransferCounts();
  EXPECT_EQ(ReadText(file, 0, kBlock), std::string(kBlock, 'd'));
  EXPECT_EQ(platform::TransferCounts().HostReads - before.HostReads, 1);
}

// The two read patterns of a scan over a large file, 496-byte records, and the writes the
// scanner makes now and then (a record just ahead of it, and in one pattern a few bytes
// behind it).
struct ScanCase {
  const char* Name;
  size_t WriteAheadSize;  // bytes written just ahead of the scan
  bool WriteBehind;       // also a write 5000 bytes behind it
  // The reads of one step at record offset `at`, each checked against the model.
  void (*ReadStep)(HostFile& file, const std::string& model, int step, int64_t at);
  bool ReadShortEnd;  // the scan ends with a read cut short by the file's end
};

// A scan of a large file reads ahead 64 KiB at a time; the handle's own writes into the
// bytes read ahead are seen by the scan, a read that leaves the scan goes through the
// mapping, and the scan reads what the file holds to its end. A scan that reads only a
// part of each record (and now and then the whole record it is in, or writes one) reads
// ahead too.
TEST_F(HostFileTest, AScanOfALargeFileReadsAheadAndSeesItsOwnWrites) {
  const ScanCase cases[] = {
      {"whole records", 700, true,
       [](HostFile& file, const std::string& model, int step, int64_t at) {
         ASSERT_EQ(ReadText(file, at, 496), model.substr(static_cast<size_t>(at), 496)) << "at " << at;
         if (step % 1000 == 500) {
           ASSERT_EQ(ReadText(file, 3 * kChunk + 1, 9), model.substr(3 * kChunk + 1, 9));  // off the scan
         }
       },
       true},
      {"parts of records", 496, false,
       [](HostFile& file, const std::string& model, int step, int64_t at) {
         ASSERT_EQ(ReadText(file, at + 27, 31), model.substr(static_cast<size_t>(at) + 27, 31)) << "at " << at;
         if (step % 10 == 3) {
           ASSERT_EQ(ReadText(file, at, 496), model.substr(static_cast<size_t>(at), 496)) << "at " << at;
         }
       },
       false},
  };
  for (const ScanCase& c : cases) {
    SCOPED_TRACE(c.Name);
    HostFile file;
    ASSERT_EQ(file.Create("BIG.DAT"), 0);
    std::string model = Pattern(80 * kChunk, 'A');
    WriteText(file, 0, model);
    const platform::FileTransferCounts before = platform::TransferCounts();
    int64_t at = 0;
    for (int step = 0; at + 496 <= 80 * kChunk; ++step, at += 496) {
      if (step % 300 == 7) {
        const std::string text = Pattern(c.WriteAheadSize, static_cast<char>('a' + step % 26));
        WriteText(file, at + 496, text);
        ModelWrite(model, at + 496, text);
        if (c.WriteBehind) {
          WriteText(file, std::max<int64_t>(0, at - 5000), "xyz");
          ModelWrite(model, std::max<int64_t>(0, at - 5000), "xyz");
        }
      }
      c.ReadStep(file, model, step, at);
      if (HasFatalFailure()) return;
    }
    if (c.ReadShortEnd) {
      EXPECT_EQ(ReadText(file, at, 496), model.substr(static_cast<size_t>(at)));  // the short end
    }
    const platform::FileTransferCounts after = platform::TransferCounts();
    EXPECT_GT(after.AheadReads - before.AheadReads, 10000);
    EXPECT_LE(after.AheadFills - before.AheadFills, 80 + 20);
    EXPECT_EQ(file.Close(), 0);
    EXPECT_EQ(Slurp("BIG.DAT"), model);
  }
}

// A parallel read hands out every piece once, with the file's bytes; a range that runs
// past the end visits the pieces that are there and fails with 100; a visit that throws
// stops the reading and its exception comes out of the call; an injected fault fails the
// whole read before anything is visited.
TEST_F(HostFileTest, AParallelReadVisitsEachPieceOnce) {
  HostFile file;
  ASSERT_EQ(file.Create("BIG.DAT"), 0);
  const std::string model = Pattern(3 * 1000 * 1000 + 17, 'A');
  WriteText(file, 0, model);
  struct Case {
    int64_t Offset;
    size_t Size, Piece;
    int Threads, Code;
  };
  for (const Case& c : {Case{0, model.size(), 63488, 4, 0}, Case{1000, 2000000, 99999, 3, 0},
                        Case{5, 300, 7, 2, 0}, Case{0, model.size(), 63488, 1, 0},
                        Case{2000000, 1500000, 100000, 4, 100}}) {
    SCOPED_TRACE(std::to_string(c.Offset) + " " + std::to_string(c.Size) + " " + std::to_string(c.Threads));
    std::mutex lock;
    std::map<int64_t, std::string> pieces;
    const int code = file.ReadInParallel(c.Offset, c.Size, c.Piece, c.Threads, [&](int64_t at, const char* bytes, size_t n) {
      const std::lock_guard<std::mutex> hold(lock);
      EXPECT_TRUE(pieces.emplace(at, std::string(bytes, n)).second) << "twice at " << at;
    });
    EXPECT_EQ(code, c.Code);
    int64_t at = c.Offset;
    for (const auto& [offset, bytes] : pieces) {
      EXPECT_EQ(offset, at);  // no piece left out
      EXPECT_EQ(bytes, model.substr(static_cast<size_t>(offset), bytes.size())) << "at " << offset;
      at = offset + static_cast<int64_t>(bytes.size());
    }
    if (c.Code == 0) {
      EXPECT_EQ(at, c.Offset + static_cast<int64_t>(c.Size));
    } else {
      EXPECT_EQ(at, static_cast<int64_t>(model.size()) / 100000 * 100000);  // up to the short piece
    }
  }
  std::atomic<int> visits{0};
  const auto throwing = [&](int64_t, const char*, size_t) {
    ++visits;
    throw std::runtime_error("stop");
  };
  EXPECT_THROW(file.ReadInParallel(0, model.size(), 4096, 4, throwing), std::runtime_error);
  EXPECT_LT(visits.load(), 100);
  platform::InjectFileFault(FileOp::kRead, 1, 5);
  EXPECT_EQ(file.ReadInParallel(0, model.size(), 4096, 4, throwing), 5);
  EXPECT_EQ(file.Close(), 0);
}

}  // namespace
