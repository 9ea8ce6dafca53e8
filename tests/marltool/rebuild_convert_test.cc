// marltool rebuild and convert: the same files as File > Rebuild Indexes and marlconv leave
// on the same group, byte for byte; the generated-tape lines, also when their reader goes
// away; what each leaves when a file of the group is missing.
#include <gtest/gtest.h>
#include <unistd.h>

#include <sys/wait.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <streambuf>
#include <vector>

#include "marltool/exit_codes.h"
#include "marltool/tool.h"
#include "tests/convert/convert_fixture.h"
#include "tests/marltool/tool_fixture.h"

namespace {

using namespace convert_test;
namespace fs = std::filesystem;

// A group as an older version left it: numbers shorter than four, a duplicate tape number,
// deleted records on both files, programs of a tape that has no record, and indexes that
// say nothing of the records added since.
void MakeOldGroup(const std::string& stem) {
  cf::CreateGroup(stem, {RawTape("1", "OLD")}, {RawProgram("1", "1")});
  WriteRecords<TapeRec>(stem + ".TDT", {RawTape("1", "A"), RawTape("   2", "B"), RawTape("   2", "C"),
                                        RawTape("3", "D"), RawTape("  10", "E")});
  WriteRecords<ProgRec>(stem + ".PDT", {RawProgram("1", "1", "a"), RawProgram("   2", "  12", "b"),
                                        RawProgram("7", "12", "c"), RawProgram("7", "3", "d"),
                                        RawProgram("3", "1", "e"), RawProgram("9", "", "f"),
                                        RawProgram("  10", "   1", "g")});
  DeleteRecords(stem + ".TDT", TapeRec::kSize, {4});
  DeleteRecords(stem + ".PDT", ProgRec::kSize, {5, 1});
}

void CopyGroup(const std::string& from, const std::string& to) {
  for (const char* ext : {".TDT", ".TIX", ".PDT", ".PIX"})
    fs::copy_file(from + ext, to + ext, fs::copy_options::overwrite_existing);
}

void ExpectSameFiles(const std::string& want, const std::string& got) {
  for (const char* ext : {".TDT", ".TIX", ".PDT", ".PIX"}) {
    SCOPED_TRACE(ext);
    EXPECT_EQ(cf::FileBytes(want + ext), cf::FileBytes(got + ext));
    EXPECT_FALSE(cf::FileBytes(got + ext).empty());
  }
}

ToolRun RunTool(const std::vector<std::string>& args) { return RunToolInProcess(args); }

using ToolRebuildTest = RebuildTest;

TEST_F(ToolRebuildTest, LeavesTheFilesOfRebuildIndexes) {
  MakeOldGroup("MASTER");
  CopyGroup("MASTER", "COPY");
  ASSERT_EQ(Rebuild(), -1);
  ToolRun run = RunTool({"rebuild", "COPY"});
  EXPECT_EQ(run.code, kExitOk) << run.err;
  EXPECT_EQ(run.out, "Rebuilt the indexes COPY.TIX and COPY.PIX\n");
  EXPECT_EQ(run.err, "");
  ExpectSameFiles("MASTER", "COPY");
}

using ToolConvertTest = MarlconvTest;

TEST_F(ToolConvertTest, LeavesTheFilesOfMarlconvAndPrintsTheGeneratedTapes) {
  Term().SetNow(platform::HostNow());  // the generated tapes carry the date of the run
  MakeOldGroup("MASTER");
  CopyGroup("MASTER", "COPY");
  ASSERT_EQ(Convert(), 0);
  ToolRun run = RunTool({"convert", "COPY"});
  EXPECT_EQ(run.code, kExitOk) << run.err;
  EXPECT_EQ(run.out,
            "Tape number    7 has been generated\n"
            "Tape number    9 has been generated\n"
            "Your files are now rebuilt for version 1.1\n");
  ExpectSameFiles("MASTER", "COPY");

  // A second run changes no record and generates no tape.
  const GroupBytes before("COPY");
  run = RunTool({"convert", "COPY"});
  EXPECT_EQ(run.code, kExitOk);
  EXPECT_EQ(run.out, "Your files are now rebuilt for version 1.1\n");
  EXPECT_EQ(cf::FileBytes("COPY.TDT"), before.Tdt);
  EXPECT_EQ(cf::FileBytes("COPY.PDT"), before.Pdt);
}

// The line of a generated tape is the text marlconv shows in its panel, in UTF-8 as all of
// marltool's output: a letter of code page 437 as that letter, a symbol of codes 1-31 as
// its glyph.
TEST_F(ToolConvertTest, GeneratedLinesAreTheTextOfThePanelInUtf8) {
  Term().SetNow(platform::HostNow());
  cf::CreateGroup("MASTER", {cf::MakeTape("1")}, {});
  WriteRecords<ProgRec>("MASTER.PDT", {RawProgram("\x8E" "1", "1"), RawProgram("\x01", "1"), RawProgram("1", "2")});
  CopyGroup("MASTER", "COPY");
  ASSERT_EQ(Convert(), 0);
  const platform::ScreenShot& panel = ShotWith("Press any Key to Continue");
  EXPECT_EQ(ShotText(panel, 11, 12, 35), "Tape number   \x8E" "1 has been generated");
  EXPECT_EQ(ShotText(panel, 11, 13, 35), "Tape number    \x01 has been generated");

  const ToolRun run = RunTool({"convert", "COPY"});
  EXPECT_EQ(run.code, kExitOk) << run.err;
  EXPECT_EQ(run.out,
            "Tape number   \u00C4" "1 has been generated\n"
            "Tape number    \u263A has been generated\n"
            "Your files are now rebuilt for version 1.1\n");
  ExpectSameFiles("MASTER", "COPY");
}

// Standard output straight onto a file descriptor, every write at once, as a pipe to
// another program takes it.
class DescriptorOutput : public std::streambuf {
 public:
  explicit DescriptorOutput(int fd) : fd_(fd) {}

 protected:
  int_type overflow(int_type c) override {
    if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
    const char ch = traits_type::to_char_type(c);
    return ::write(fd_, &ch, 1) == 1 ? c : traits_type::eof();
  }
  std::streamsize xsputn(const char* s, std::streamsize n) override {
    const ssize_t done = ::write(fd_, s, static_cast<size_t>(n));
    return done < 0 ? 0 : done;
  }

 private:
  int fd_;
};

// Starts `marltool convert COPY` in a child whose standard output is the pipe end
// `out_fd`, with `sig` at its default action as in a program started from a shell, and
// `close_fd` closed there; its standard error goes to err.txt. Returns the child's pid.
pid_t StartConvertInChild(int out_fd, int close_fd, int sig) {
  std::fflush(nullptr);
  const pid_t child = ::fork();
  if (child != 0) return child;
  if (close_fd >= 0) ::close(close_fd);
  std::signal(sig, SIG_DFL);
  platform::SetTerminal(nullptr);
  DescriptorOutput to_pipe(out_fd);
  std::ostream out(&to_pipe);
  std::ostringstream err;
  ToolIo io{out, err};
  int code = 99;
  try {
    code = RunMarltool({"convert", "COPY"}, io);
  } catch (...) {
  }
  std::ofstream("err.txt") << err.str();
  ::_exit(code);
}

// A reader that goes away (marltool convert G | grep -q generated, | head -1) makes the
// lines of the generated tapes unwritable while the tape file and its index are being
// changed. The run still ends as it would have, with the same files as marlconv leaves;
// the lost output is an error of its own, exit code 2. Run in a child whose SIGPIPE has
// its default action, as a program started from a shell has it.
TEST_F(ToolConvertTest, AReaderThatGoesAwayDoesNotStopTheConversionHalfWay) {
  Term().SetNow(platform::HostNow());
  MakeOldGroup("MASTER");
  CopyGroup("MASTER", "COPY");
  ASSERT_EQ(Convert(), 0);

  int pipe_ends[2];
  ASSERT_EQ(::pipe(pipe_ends), 0);
  ::close(pipe_ends[0]);  // nobody reads
  const pid_t child = StartConvertInChild(pipe_ends[1], -1, SIGPIPE);
  ASSERT_GE(child, 0);
  ::close(pipe_ends[1]);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status)) << "ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
  EXPECT_EQ(WIFEXITED(status) ? WEXITSTATUS(status) : -1, kExitUsage);
  const std::vector<uint8_t> err = cf::FileBytes("err.txt");
  EXPECT_EQ(std::string(err.begin(), err.end()), std::string("marltool: standard output: ") + std::strerror(EPIPE) + "\n");
  ExpectSameFiles("MASTER", "COPY");
}

// Ctrl-C or a kill in the middle of a conversion is held until the group is whole: the run
// goes on to the files marlconv leaves, and then the signal ends it with its usual status.
// The child writes the lines of 3,000 generated tapes into a pipe of which the test reads
// the first before it sends the signal and the rest after, so that the signal comes in the
// middle of the conversion.
TEST_F(ToolConvertTest, AStopSignalInTheMiddleActsOnceTheGroupIsWhole) {
  Term().SetNow(platform::HostNow());
  std::vector<ProgRec> programs;
  for (int t = 1; t <= 3000; ++t) programs.push_back(cf::MakeProgram(std::to_string(t), "1", "P"));
  cf::CreateGroup("OLD", {}, programs);
  CopyGroup("OLD", "MASTER");
  ASSERT_EQ(Convert(), 0);

  for (int sig : {SIGTERM, SIGINT}) {
    SCOPED_TRACE(strsignal(sig));
    CopyGroup("OLD", "COPY");
    int pipe_ends[2];
    ASSERT_EQ(::pipe(pipe_ends), 0);
    const pid_t child = StartConvertInChild(pipe_ends[1], pipe_ends[0], sig);
    ASSERT_GE(child, 0);
    ::close(pipe_ends[1]);
    // The first line comes from inside the conversion, and the pipe holds far less than the
    // 3,000 lines: once it has arrived, the child cannot end before the rest is read.
    std::string lines;
    char buffer[4096];
    ssize_t n = ::read(pipe_ends[0], buffer, sizeof buffer);
    ASSERT_GT(n, 0);
    lines.append(buffer, static_cast<size_t>(n));
    ASSERT_EQ(::kill(child, sig), 0);
    while ((n = ::read(pipe_ends[0], buffer, sizeof buffer)) > 0) lines.append(buffer, static_cast<size_t>(n));
    ::close(pipe_ends[0]);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == sig) << "status " << status;
    EXPECT_EQ(std::count(lines.begin(), lines.end(), '\n'), 3001);
    ExpectSameFiles("MASTER", "COPY");
  }
}

// A missing data file: exit 2 naming it, and nothing changed (the menu command would have
// deleted the old index first).
using ToolRebuildMissingTest = ToolTest;

TEST_F(ToolRebuildMissingTest, AMissingDataFileChangesNothing) {
  for (const char* sub : {"rebuild", "convert"}) {
    for (const char* missing : {"MASTER.TDT", "MASTER.PDT"}) {
      SCOPED_TRACE(std::string(sub) + " without " + missing);
      MakeOldGroup("MASTER");
      fs::remove(missing);
      const GroupBytes before("MASTER");
      ToolRun run = Tool({sub, "MASTER"});
      EXPECT_EQ(run.code, kExitUsage);
      EXPECT_EQ(run.err, std::string("marltool: cannot open ") + missing + ": File not found; nothing was changed\n");
      EXPECT_EQ(run.out, "");
      const GroupBytes after("MASTER");
      EXPECT_EQ(after.Tix, before.Tix);
      EXPECT_EQ(after.Pix, before.Pix);
      EXPECT_EQ(after.Tdt, before.Tdt);
      EXPECT_EQ(after.Pdt, before.Pdt);
    }
  }
}

// A disk step that fails part way: STORAGE.ERR, a line on standard error saying what to
// do, exit code 2; run again once the fault is gone, the group is sound.
TEST_F(ToolRebuildMissingTest, AFailedWriteSaysWhatToDo) {
  MakeOldGroup("MASTER");
  platform::InjectFileFault(platform::FileOp::kWrite, 1, platform::kIoWriteShort);
  ToolRun run = Tool({"rebuild", "MASTER"});
  EXPECT_EQ(run.code, kExitUsage);
  EXPECT_EQ(run.err,
            "marltool: data storage error 101: Disk write error in PutRec, file MASTER.TIX, record 0; see "
            "STORAGE.ERR\n"
            "marltool: the rebuild of MASTER stopped part way: run marltool rebuild MASTER again once that is "
            "mended\n");
  EXPECT_TRUE(fs::exists("STORAGE.ERR"));
  platform::ClearFileFaults();
  EXPECT_EQ(Tool({"rebuild", "MASTER"}).code, kExitOk);
  ToolRun check = Tool({"check", "MASTER"});
  EXPECT_NE(check.out.find("MASTER.TDT: slot 3: tape number \"   2\" is also slot 2's"), std::string::npos)
      << check.out;
  EXPECT_EQ(check.out.find("is not in"), std::string::npos) << check.out;
}

}  // namespace
