// File > Rebuild Indexes: both indexes made again from the data files in record-number
// order, free slots and duplicate keys left out, numbers taken as stored; every stop of
// the command with what it leaves on disk; the run-time error of an old index that cannot
// be closed or deleted.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <random>

#include "platform/group_lock.h"
#include "tests/convert/convert_fixture.h"

namespace {

using namespace convert_test;
using cf::IndexEntry;

// Three tapes and four programs, normalised as marlova writes them.
void MakeSmallGroup(const std::string& stem = "MASTER") {
  cf::CreateGroup(stem, {cf::MakeTape("1", "First"), cf::MakeTape("2", "Second"), cf::MakeTape("10", "Tenth")},
                  {cf::MakeProgram("2", "1"), cf::MakeProgram("1", "2"), cf::MakeProgram("1", "1"),
                   cf::MakeProgram("10", "7")});
}

const std::vector<IndexEntry> kSmallTapeKeys = {{"   1", 1}, {"   2", 2}, {"  10", 3}};
const std::vector<IndexEntry> kSmallProgramKeys = {
    {"   1   1", 3}, {"   1   2", 2}, {"   2   1", 1}, {"  10   7", 4}};

using RebuildIndexesTest = RebuildTest;

// Missing, stale and empty indexes all end as the data files say, without a word.
TEST_F(RebuildIndexesTest, IndexesAreMadeFromTheDataFilesWithoutAMessage) {
  struct Case {
    const char* what;
    std::function<void()> prepare;
    std::vector<IndexEntry> tapes, programs;
  };
  const Case cases[] = {
      {"both indexes missing",
       [] {
         MakeSmallGroup();
         std::filesystem::remove("MASTER.TIX");
         std::filesystem::remove("MASTER.PIX");
       },
       kSmallTapeKeys, kSmallProgramKeys},
      {"indexes of another group",
       [] {
         MakeSmallGroup();
         cf::CreateGroup("OTHER", {cf::MakeTape("5"), cf::MakeTape("6")}, {cf::MakeProgram("5", "5")});
         std::filesystem::copy_file("OTHER.TIX", "MASTER.TIX", std::filesystem::copy_options::overwrite_existing);
         std::filesystem::copy_file("OTHER.PIX", "MASTER.PIX", std::filesystem::copy_options::overwrite_existing);
       },
       kSmallTapeKeys, kSmallProgramKeys},
      {"data files with only their header", [] { cf::CreateGroup("MASTER", {}, {}); }, {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (const char* ext : {".TDT", ".TIX", ".PDT", ".PIX"}) std::filesystem::remove(std::string("MASTER") + ext);
    c.prepare();
    const size_t shots_before = Term().Shots().size();
    const std::string rows_before = ScreenText();

    EXPECT_EQ(Rebuild(), -1);

    EXPECT_EQ(Term().Shots().size(), shots_before + 2);  // only the Select Group window read keys
    EXPECT_FALSE(AnyMessageShown());
    EXPECT_EQ(ScreenText(), rows_before);  // the status panel and the window are gone
    EXPECT_EQ(cf::IndexEntriesOnDisk("MASTER.TIX", 4), c.tapes);
    EXPECT_EQ(cf::IndexEntriesOnDisk("MASTER.PIX", 8), c.programs);
    if (c.tapes.empty()) {
      EXPECT_EQ(cf::ReadFileHeader("MASTER.TIX").RootPage, 0);
      EXPECT_EQ(cf::ReadFileHeader("MASTER.TIX").Length, 4 * 86 + 779);  // the header page only
    }
    EXPECT_FALSE(Cat().FilesOpen);
    EXPECT_FALSE(AnyFileOpen());
  }
}

TEST_F(RebuildIndexesTest, FreeSlotsAndLaterDuplicatesGetNoEntryAndStayInTheDataFile) {
  cf::CreateGroup("MASTER",
                  {cf::MakeTape("1"), cf::MakeTape("2"), cf::MakeTape("1", "Same number"), cf::MakeTape("3")},
                  {cf::MakeProgram("1", "1"), cf::MakeProgram("1", "1", "Same key"), cf::MakeProgram("1", "2"),
                   cf::MakeProgram("3", "1")});
  DeleteRecords("MASTER.TDT", TapeRec::kSize, {2});
  DeleteRecords("MASTER.PDT", ProgRec::kSize, {3});
  const GroupBytes before("MASTER");

  EXPECT_EQ(Rebuild(), -1);

  EXPECT_EQ(cf::IndexEntriesOnDisk("MASTER.TIX", 4), (std::vector<IndexEntry>{{"   1", 1}, {"   3", 4}}));
  EXPECT_EQ(cf::IndexEntriesOnDisk("MASTER.PIX", 8),
            (std::vector<IndexEntry>{{"   1   1", 1}, {"   3   1", 4}}));
  const GroupBytes after("MASTER");
  EXPECT_EQ(after.Tdt, before.Tdt);
  EXPECT_EQ(after.Pdt, before.Pdt);
  EXPECT_EQ(cf::RecordsInUseOnDisk("MASTER.TDT"), (std::vector<int32_t>{1, 3, 4}));
  EXPECT_EQ(cf::RecordsInUseOnDisk("MASTER.PDT"), (std::vector<int32_t>{1, 2, 4}));
  EXPECT_FALSE(AnyMessageShown());
}

// marlova enters numbers exactly as stored: a tape number of one character is a key of one
// character, and the record is not rewritten.
TEST_F(RebuildIndexesTest, NumbersAreEnteredAsStored) {
  WriteRecords<TapeRec>("MASTER.TDT", {RawTape("7", "Sony")});
  WriteRecords<ProgRec>("MASTER.PDT", {RawProgram("7", "12")});
  const GroupBytes before("MASTER");

  EXPECT_EQ(Rebuild(), -1);

  EXPECT_EQ(cf::IndexEntriesOnDisk("MASTER.TIX", 4), (std::vector<IndexEntry>{{"7", 1}}));
  EXPECT_EQ(cf::IndexEntriesOnDisk("MASTER.PIX", 8), (std::vector<IndexEntry>{{"712", 1}}));
  const GroupBytes after("MASTER");
  EXPECT_EQ(after.Tdt, before.Tdt);
  EXPECT_EQ(after.Pdt, before.Pdt);
}

// The open group is closed first; afterwards File > Open finds every record in use through
// the new indexes.
TEST_F(RebuildIndexesTest, OpenAfterTheRebuildFindsEveryRecordThroughTheIndexes) {
  std::vector<TapeRec> tapes;
  std::vector<ProgRec> programs;
  for (int t = 1; t <= 30; ++t) {
    tapes.push_back(cf::MakeTape(std::to_string(t)));
    for (int p = 1; p <= 9; ++p) programs.push_back(cf::MakeProgram(std::to_string(t), std::to_string(p)));
  }
  std::shuffle(tapes.begin(), tapes.end(), std::mt19937(7));
  std::shuffle(programs.begin(), programs.end(), std::mt19937(11));
  cf::CreateGroup("MASTER", tapes, programs);
  DeleteRecords("MASTER.PDT", ProgRec::kSize, {5, 100, 270});
  std::filesystem::remove("MASTER.PIX");
  // Out of step: the tape index of a group with other tapes.
  cf::CreateGroup("OTHER", {cf::MakeTape("99")}, {});
  std::filesystem::copy_file("OTHER.TIX", "MASTER.TIX", std::filesystem::copy_options::overwrite_existing);

  Type("{Enter}");  // for the message about the missing program index
  OpenTestGroup();
  TapeSelected = ProgramSelected = true;
  EXPECT_EQ(Rebuild(), -1);
  EXPECT_FALSE(Cat().FilesOpen);
  EXPECT_FALSE(TapeSelected);
  EXPECT_FALSE(ProgramSelected);
  EXPECT_EQ(TitleText, "Marlova - (No file in use)");
  EXPECT_EQ(Row(1).find("Marlova - (No file in use)"), 26u);
  EXPECT_EQ(Cat().TapeRecNo, 30);  // the last record number of each file
  EXPECT_EQ(Cat().ProgramRecNo, 270);

  OpenTestGroup();
  const std::vector<uint8_t> tdt = cf::FileBytes("MASTER.TDT"), pdt = cf::FileBytes("MASTER.PDT");
  for (int32_t n = 1; n <= 30; ++n) {
    TapeRec tape;
    std::copy_n(tdt.begin() + n * TapeRec::kSize, TapeRec::kSize, tape.Bytes);
    EXPECT_EQ(cf::RecordNoOf(Cat().TapeIndex, tape.TapeNumber()), n) << "tape record " << n;
  }
  const std::vector<int32_t> in_use = cf::RecordsInUseOnDisk("MASTER.PDT");
  ASSERT_EQ(in_use.size(), 267u);
  for (int32_t n : in_use) {
    ProgRec program;
    std::copy_n(pdt.begin() + n * ProgRec::kSize, ProgRec::kSize, program.Bytes);
    EXPECT_EQ(cf::RecordNoOf(Cat().ProgramIndex, cf::ProgramKeyOf(program)), n) << "program record " << n;
  }
  EXPECT_EQ(cf::IndexEntries(Cat().ProgramIndex).size(), 267u);
  EXPECT_FALSE(cf::RecordNoOf(Cat().TapeIndex, "  99").has_value());
  CloseGroup(Cat());
}

TEST_F(RebuildIndexesTest, MissingProgramFileStopsAfterTheTapeIndex) {
  MakeSmallGroup();
  std::filesystem::remove("MASTER.TIX");
  std::filesystem::remove("MASTER.PDT");

  EXPECT_EQ(Rebuild("{Enter}"), -1);

  const platform::ScreenShot& shot = ShotWith("Program file is missing");
  EXPECT_EQ(AttrOfText(shot, "Program file is missing"), ColourSetAttribute(6));  // a warning
  EXPECT_EQ(shot.Text().find("Rebuilding indexes"), std::string::npos);         // panel taken down first
  EXPECT_EQ(cf::IndexEntriesOnDisk("MASTER.TIX", 4), kSmallTapeKeys);
  EXPECT_FALSE(std::filesystem::exists("MASTER.PIX"));  // the old one deleted, none made
  EXPECT_FALSE(std::filesystem::exists("MASTER.PDT"));
  EXPECT_FALSE(AnyFileOpen());
}

TEST_F(RebuildIndexesTest, MissingTapeFileIsGroupNotFound) {
  MakeSmallGroup();
  std::filesystem::remove("MASTER.TDT");
  const GroupBytes before("MASTER");

  EXPECT_EQ(Rebuild("{Enter}"), -1);

  EXPECT_EQ(AttrOfText(ShotWith("Group not found"), "Group not found"), ColourSetAttribute(6));
  EXPECT_FALSE(std::filesystem::exists("MASTER.TIX"));  // already deleted
  EXPECT_FALSE(std::filesystem::exists("MASTER.TDT"));  // and nothing created
  EXPECT_EQ(GroupBytes("MASTER").Pix, before.Pix);      // the program files are not reached
  EXPECT_EQ(GroupBytes("MASTER").Pdt, before.Pdt);
  EXPECT_FALSE(AnyFileOpen());
}

// A group that has lost its tape data file but still has its programs: "Group not found"
// with a line under it naming the missing file; the old tape index goes as for any group,
// and the program files are not reached.
TEST_F(RebuildIndexesTest, ATapeFileLostWithItsProgramsThereIsNamed) {
  MakeSmallGroup();
  std::filesystem::remove("MASTER.TDT");
  const GroupBytes before("MASTER");

  EXPECT_EQ(Rebuild("{Enter}"), -1);

  const platform::ScreenShot& shot = ShotWith("Group not found");
  EXPECT_EQ(AttrOfText(shot, "Group not found"), ColourSetAttribute(6));
  EXPECT_EQ(AttrOfText(shot, "Tape data MASTER.TDT is missing - restore it; MASTER.PDT is kept"),
            ColourSetAttribute(6))
      << shot.Text();
  EXPECT_FALSE(std::filesystem::exists("MASTER.TDT"));
  EXPECT_EQ(GroupBytes("MASTER").Pdt, before.Pdt);
  EXPECT_EQ(GroupBytes("MASTER").Pix, before.Pix);
  EXPECT_FALSE(AnyFileOpen());
  EXPECT_EQ(Term().KeysLeft(), 0u);
}

// A group whose files may be read but not written (the host refuses one of them for
// writing) is left alone: "The group is read-only", and no file is deleted or changed.
TEST_F(RebuildIndexesTest, AReadOnlyGroupIsRefusedAndLeftAsItWas) {
  for (int refused : {1, 2, 3, 4}) {  // .TDT, .TIX, .PDT, .PIX
    SCOPED_TRACE(refused);
    MakeSmallGroup();
    const GroupBytes before("MASTER");
    platform::InjectFileFault(platform::FileOp::kOpen, refused, platform::kIoAccessDenied);
    EXPECT_EQ(Rebuild("{Enter}"), -1);
    platform::ClearFileFaults();
    EXPECT_EQ(AttrOfText(ShotWith("The group is read-only"), "The group is read-only"), ColourSetAttribute(6));
    const GroupBytes after("MASTER");
    EXPECT_EQ(after.Tdt, before.Tdt);
    EXPECT_EQ(after.Tix, before.Tix);
    EXPECT_EQ(after.Pdt, before.Pdt);
    EXPECT_EQ(after.Pix, before.Pix);
    EXPECT_FALSE(AnyFileOpen());
    EXPECT_EQ(Term().KeysLeft(), 0u);
  }
}

// A group another program has open is refused for that reason before anything is touched;
// once it is let go, the rebuild runs, holding the lock itself meanwhile.
TEST_F(RebuildIndexesTest, AGroupOpenInAnotherProgramIsRefusedAndLeftAsItWas) {
  MakeSmallGroup();
  std::filesystem::remove("MASTER.PIX");
  const GroupBytes before("MASTER");
  platform::GroupLock other;
  ASSERT_EQ(other.Take((Dir() / "MASTER.TDT").string(), platform::LockKind::kShared), platform::LockResult::kTaken);
  EXPECT_EQ(Rebuild("{Enter}"), -1);
  EXPECT_EQ(AttrOfText(ShotWith("The group is open in another program"), "The group is open in another program"),
            ColourSetAttribute(6));
  EXPECT_FALSE(AnyShotShows("Rebuilding indexes"));
  const GroupBytes after("MASTER");
  EXPECT_EQ(after.Tdt, before.Tdt);
  EXPECT_EQ(after.Tix, before.Tix);
  EXPECT_FALSE(std::filesystem::exists("MASTER.PIX"));
  other.Release();
  EXPECT_EQ(Rebuild(), -1);
  EXPECT_EQ(cf::IndexEntriesOnDisk("MASTER.PIX", 8), kSmallProgramKeys);
  EXPECT_EQ(Term().KeysLeft(), 0u);
}

// An old index that exists but cannot be opened stops the command with the code's text;
// what came before it stands, nothing after it is touched.
TEST_F(RebuildIndexesTest, OldIndexThatCannotBeOpenedStopsWithTheIoError) {
  struct Case {
    const char* what;
    int nth_open;  // the opens: the check that the four may be written, old .TIX, .TDT, old .PIX
    bool tape_index_rebuilt;
  };
  for (const Case c : {Case{"old tape index", 5, false}, Case{"old program index", 7, true}}) {
    SCOPED_TRACE(c.what);
    MakeSmallGroup();
    cf::CreateGroup("OTHER", {cf::MakeTape("5")}, {cf::MakeProgram("5", "5")});
    std::filesystem::copy_file("OTHER.TIX", "MASTER.TIX", std::filesystem::copy_options::overwrite_existing);
    const GroupBytes before("MASTER");
    platform::InjectFileFault(platform::FileOp::kOpen, c.nth_open, 5);

    EXPECT_EQ(Rebuild("{Enter}"), -1);

    const platform::ScreenShot& shot = ShotWith("File access denied");
    EXPECT_EQ(AttrOfText(shot, "File access denied"), ColourSetAttribute(6));
    EXPECT_EQ(shot.Text().find("Rebuilding indexes"), std::string::npos);
    const GroupBytes after("MASTER");
    EXPECT_EQ(after.Tdt, before.Tdt);
    EXPECT_EQ(after.Pdt, before.Pdt);
    EXPECT_EQ(after.Pix, before.Pix);
    if (c.tape_index_rebuilt)
      EXPECT_EQ(cf::IndexEntriesOnDisk("MASTER.TIX", 4), kSmallTapeKeys);
    else
      EXPECT_EQ(after.Tix, before.Tix);
    EXPECT_FALSE(AnyFileOpen());
    platform::ClearFileFaults();
  }
}

// A disk step that fails while the records are read ends the program through the storage
// engine's error box, which comes up over the rebuild's panel; the exit code is 0.
TEST_F(RebuildIndexesTest, StorageFailureWhileReadingEndsTheProgramOverTheRebuildPanel) {
  MakeSmallGroup();
  // The reads: the .TDT header when it opens, then tape records 1, 2 and 3.
  platform::InjectFileFault(platform::FileOp::kRead, 3, platform::kIoReadShort);

  EXPECT_EQ(Rebuild("{Enter}"), 0);  // the key answers the error box

  const platform::ScreenShot& shot = ShotWith("Data Storage Error");
  EXPECT_EQ(ShotText(shot, 11, 12, 36), "Rebuilding indexes for group MASTER ");
  EXPECT_EQ(shot.image.cells[9][9].ch, 218);  // the panel's corner at (10,10)
  EXPECT_NE(shot.Text().find("100: Disk read error"), std::string::npos);
  EXPECT_TRUE(std::filesystem::exists("STORAGE.ERR"));
  EXPECT_EQ(Cat().TapeRecNo, 2);  // stopped at the record whose read failed
  platform::ClearFileFaults();
  HideStatus();  // the ended program left its panel up
}

// An old index that opened but cannot be closed or deleted ends the program with the I/O
// code, the terminal put back and one line on standard error.
TEST_F(RebuildIndexesTest, OldIndexThatCannotBeClosedOrDeletedEndsTheProgramWithTheCode) {
  struct Case {
    platform::FileOp op;
    int nth;
    int code;
    const char* line;
    bool tape_index_rebuilt;
  };
  // The deletions: old .TIX, then old .PIX.
  const Case cases[] = {
      {platform::FileOp::kDelete, 1, 5, "marlova: cannot delete MASTER.TIX (I/O error 5)\n", false},
      {platform::FileOp::kClose, 1, 6, "marlova: cannot close MASTER.TIX (I/O error 6)\n", false},
      {platform::FileOp::kDelete, 2, 5, "marlova: cannot delete MASTER.PIX (I/O error 5)\n", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    for (const char* ext : {".TDT", ".TIX", ".PDT", ".PIX"}) std::filesystem::remove(std::string("MASTER") + ext);
    MakeSmallGroup();
    cf::CreateGroup("OTHER", {cf::MakeTape("5")}, {cf::MakeProgram("5", "5")});
    std::filesystem::copy_file("OTHER.TIX", "MASTER.TIX", std::filesystem::copy_options::overwrite_existing);
    const GroupBytes before("MASTER");
    platform::InjectFileFault(c.op, c.nth, c.code);

    testing::internal::CaptureStderr();
    const int code = Rebuild();
    const std::string err = testing::internal::GetCapturedStderr();

    EXPECT_EQ(code, c.code);
    EXPECT_EQ(err, c.line);
    EXPECT_TRUE(Term().Restored());
    if (c.tape_index_rebuilt)
      EXPECT_EQ(cf::IndexEntriesOnDisk("MASTER.TIX", 4), kSmallTapeKeys);
    else
      EXPECT_EQ(GroupBytes("MASTER").Tix, before.Tix);  // the stale index is still there
    EXPECT_FALSE(AnyFileOpen());
    platform::ClearFileFaults();
    HideStatus();  // the ended program left its panel up
  }
}

}  // namespace

// On a slow disk the rebuild runs long without waiting for a key: its status panel is
// handed to the terminal as it is shown, not only when the job is over.
TEST_F(RebuildIndexesTest, ThePanelReachesTheTerminalWhileTheRebuildRuns) {
  std::vector<TapeRec> tapes;
  for (int t = 1; t <= 100; ++t) tapes.push_back(cf::MakeTape(std::to_string(t)));
  cf::CreateGroup("MASTER", tapes, {});
  platform::DelayFileOps(platform::FileOp::kRead, 3);  // about 300 ms of reads
  EXPECT_EQ(Rebuild(), -1);
  const auto now = std::chrono::steady_clock::now().time_since_epoch();
  const long long end_ms = std::chrono::duration_cast<std::chrono::milliseconds>(now).count();
  platform::ClearFileFaults();
  const auto& flushes = Term().Flushes();
  const auto panel = std::find_if(flushes.begin(), flushes.end(), [](const auto& f) {
    return f.shot.Text().find("Rebuilding indexes for group MASTER") != std::string::npos;
  });
  ASSERT_NE(panel, flushes.end()) << "the panel was never handed over while the rebuild ran";
  EXPECT_GE(end_ms - panel->real_ms, 200) << "handed over only as the rebuild ended";
}
