// A terminating signal (the terminal window closed, a shutdown) ends marlova at its next key
// wait: the open group's four files are flushed first, the terminal is restored and the exit
// code is 0. With no group open nothing is written.
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <string>
#include <vector>

#include "catalogue/catalogue.h"
#include "platform/group_lock.h"
#include "platform/terminal.h"
#include "tests/shell/marlova_session.h"
#include "tests/support/catalogue_fixture.h"

namespace {

namespace cf = catalogue_fixture;

class ShutdownSignalTest : public MarlovaSession {
 protected:
  // Slot 0 of the file on disk against the handle's header fields and slot count.
  static void ExpectHeaderOnDiskIs(const std::string& path, const RecordFile& handle) {
    const cf::FileHeaderOnDisk disk = cf::ReadFileHeader(path);
    EXPECT_EQ(disk.FreeHead, handle.FreeHead) << path;
    EXPECT_EQ(disk.FreeCount, handle.FreeCount) << path;
    EXPECT_EQ(disk.RootPage, handle.RootPage) << path;
    EXPECT_EQ(disk.RecordSize, handle.RecordSize) << path;
    EXPECT_EQ(disk.Length, static_cast<int64_t>(handle.Slots) * handle.RecordSize) << path;
  }
};

TEST_F(ShutdownSignalTest, SignalAtAKeyWaitFlushesTheOpenGroupAndExitsZero) {
  cf::CreateGroup("MOVIES", {cf::MakeTape("1", "One"), cf::MakeTape("2", "Two"), cf::MakeTape("3", "Three")},
                  {cf::MakeProgram("1", "1", "On one"), cf::MakeProgram("2", "1", "On two"),
                   cf::MakeProgram("2", "2", "Also on two")});
  Type(kDismissAbout);
  Type("{Down}{Enter}" "{Enter}{Enter}");         // File > Open of MOVIES
  Type("{Right}{Down}{Down}{Down}{Enter}");       // Tape > Delete
  Type("2{Enter}{Enter}" "Y" "N");                // tape 2 and its two programs go
  Type("{Up}{Up}{Enter}");                        // Tape > Add
  Type("9{Tab}{End}Nine{Enter}" "Y" "{Enter}");   // takes tape 2's slot; the message seen
  // The script ends at "Do you want to add another tape?": the program waits there.
  EXPECT_THROW(RunMarlovaWith({"", "MOVIES"}), platform::ScriptExhausted);
  ASSERT_NE(Term().Current().RowText(24).find("Do you want to add another tape?"), std::string::npos);
  Catalogue& cat = TheCatalogue();
  ASSERT_TRUE(cat.FilesOpen);
  ASSERT_EQ(cat.TapeFile.FreeHead, -1);
  ASSERT_EQ(cat.ProgramFile.FreeHead, 3);  // program slots 2 and 3 are free, 3 first

  // Changes the headers on disk do not know of yet, in all four files: a program takes a
  // freed slot and tape 1 is deleted.
  ProgRec program = cf::MakeProgram("9", "1", "On nine");
  int32_t program_slot = 0;
  AddRec(cat.ProgramFile, program_slot, program.Bytes);
  std::string program_key = cf::ProgramKeyOf(program);
  AddKey(cat.ProgramIndex, program_slot, program_key);
  int32_t tape_slot = 1;
  std::string tape_key = "   1";
  DeleteKey(cat.TapeIndex, tape_slot, tape_key);
  DeleteRec(cat.TapeFile, tape_slot);
  ASSERT_EQ(program_slot, 3);
  ASSERT_EQ(cf::ReadFileHeader("MOVIES.TDT").FreeHead, -1);
  ASSERT_EQ(cf::ReadFileHeader("MOVIES.PDT").FreeHead, 3);
  EXPECT_FALSE(Term().Restored());

  platform::RaisePendingSignal(SIGTERM);
  Type("N");  // a key is there, but the signal is taken first
  EXPECT_EQ(Run([] { platform::WaitKey(); }), 0);
  EXPECT_TRUE(Term().Restored());
  EXPECT_EQ(Term().KeysLeft(), 1u);

  ExpectHeaderOnDiskIs("MOVIES.TDT", cat.TapeFile);
  ExpectHeaderOnDiskIs("MOVIES.TIX", cat.TapeIndex.DataF);
  ExpectHeaderOnDiskIs("MOVIES.PDT", cat.ProgramFile);
  ExpectHeaderOnDiskIs("MOVIES.PIX", cat.ProgramIndex.DataF);
  EXPECT_EQ(cf::FreeChainOnDisk("MOVIES.TDT"), std::vector<int32_t>{1});
  EXPECT_EQ(cf::FreeChainOnDisk("MOVIES.PDT"), std::vector<int32_t>{2});
  EXPECT_EQ(cf::IndexEntriesOnDisk("MOVIES.TIX", 4), (std::vector<cf::IndexEntry>{{"   3", 3}, {"   9", 2}}));
  EXPECT_EQ(cf::IndexEntriesOnDisk("MOVIES.PIX", 8),
            (std::vector<cf::IndexEntry>{{"   1   1", 1}, {"   9   1", 3}}));
  EXPECT_EQ(cf::TapeOnDisk("MOVIES.TDT", 2).Title(), "Nine");
  EXPECT_EQ(cf::ProgramOnDisk("MOVIES.PDT", 3).Title(), "On nine");
}

// A group opened with a file missing (an index, or the program data file), may it be
// changed or only read: the signal's flush leaves out the file that never opened, so the
// program ends at once with 0, as for a whole group, and no storage error is reported.
struct MissingFileCase {
  const char* missing;
  bool read_only;
};

class ShutdownWithAFileMissingTest : public ShutdownSignalTest,
                                     public ::testing::WithParamInterface<MissingFileCase> {};

TEST_P(ShutdownWithAFileMissingTest, TheFileThatDidNotOpenIsLeftOutOfTheFlush) {
  const MissingFileCase& c = GetParam();
  cf::CreateGroup("MOVIES", {cf::MakeTape("1", "One")}, {cf::MakeProgram("1", "1", "On one")});
  std::filesystem::remove(Dir() / c.missing);
  auto group_bytes = [this] {
    std::vector<std::vector<uint8_t>> files;
    for (const char* extension : {".TDT", ".TIX", ".PDT", ".PIX"}) {
      const std::filesystem::path file = Dir() / (std::string("MOVIES") + extension);
      files.push_back(std::filesystem::exists(file) ? cf::FileBytes(file.string()) : std::vector<uint8_t>{});
    }
    return files;
  };
  const auto before = group_bytes();
  // Read-only here because another program (a lock of this test's) has the group open.
  platform::GroupLock other;
  if (c.read_only) {
    ASSERT_EQ(other.Take((Dir() / "MOVIES.TDT").string(), platform::LockKind::kExclusive),
              platform::LockResult::kTaken);
  }
  Type(kDismissAbout);
  Type("{Down}{Enter}" "{Enter}{Enter}");  // File > Open of MOVIES
  if (c.read_only) Type("{Enter}");        // the message that the group is open elsewhere
  Type("{Enter}");                         // the message about the missing file
  EXPECT_THROW(RunMarlovaWith({"", "MOVIES"}), platform::ScriptExhausted);
  ASSERT_TRUE(TheCatalogue().FilesOpen);
  ASSERT_EQ(TheCatalogue().ReadOnly, c.read_only);

  platform::RaisePendingSignal(SIGTERM);
  Type("N");
  EXPECT_EQ(Run([] { platform::WaitKey(); }), 0);
  EXPECT_TRUE(Term().Restored());
  EXPECT_EQ(Term().KeysLeft(), 1u) << "no key was waited for";
  EXPECT_FALSE(std::filesystem::exists(Dir() / "STORAGE.ERR"));
  EXPECT_EQ(group_bytes(), before);
}

INSTANTIATE_TEST_SUITE_P(Files, ShutdownWithAFileMissingTest,
                         ::testing::Values(MissingFileCase{"MOVIES.TIX", false}, MissingFileCase{"MOVIES.PIX", false},
                                           MissingFileCase{"MOVIES.PDT", false}, MissingFileCase{"MOVIES.TIX", true},
                                           MissingFileCase{"MOVIES.PIX", true}, MissingFileCase{"MOVIES.PDT", true}),
                         [](const ::testing::TestParamInfo<MissingFileCase>& info) {
                           return std::string(info.param.missing + 7) + (info.param.read_only ? "ReadOnly" : "");
                         });

TEST_F(ShutdownSignalTest, WithNoGroupOpenNothingIsWrittenAndTheExitIsZero) {
  for (int sig : {SIGTERM, SIGHUP}) {
    platform::RaisePendingSignal(sig);  // taken at the About screen's key wait
    EXPECT_EQ(RunMarlovaWith({"", "MOVIES"}), 0) << sig;
    EXPECT_TRUE(Term().Shots().empty()) << sig;  // no key was read
    EXPECT_TRUE(Term().Restored()) << sig;
    EXPECT_FALSE(TheCatalogue().FilesOpen) << sig;
    for (const char* extension : {".TDT", ".TIX", ".PDT", ".PIX"})
      EXPECT_FALSE(std::filesystem::exists(Dir() / (std::string("MOVIES") + extension))) << sig;
    EXPECT_FALSE(std::filesystem::exists(Dir() / "STORAGE.ERR")) << sig;
  }
}

}  // namespace
