// marltool rebuild and convert: the same files as File > Rebuild Indexes and marlconv leave
// on the same group, byte for byte; the generated-tape lines; what each leaves when a file
// of the group is missing.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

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
