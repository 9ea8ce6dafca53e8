// Groups that are not whole or may not be changed: File > Open of a group with a companion
// of the tape data file missing says so once, and every later use of the missing file ends
// in the storage error report before anything is written; a group whose files may be read
// but not written opens read-only, for browsing, and every command that would change it
// refuses.
#include <filesystem>

#include "platform/host_file.h"
#include "tests/catalogue/catalogue_test.h"

namespace fs = std::filesystem;

namespace {

class IncompleteGroupTest : public CatalogueTest {
 protected:
  IncompleteGroupTest() { group_left_incomplete_ = true; }  // an index is missing on purpose
  void TearDown() override {
    platform::ClearFileFaults();
    CloseGroupFiles();
    CatalogueTest::TearDown();
  }
  static std::string ReportText() {
    const std::vector<uint8_t> bytes = cf::FileBytes("STORAGE.ERR");
    return std::string(bytes.begin(), bytes.end());
  }
  // The bytes of the four files of MASTER, those that exist.
  static std::vector<std::vector<uint8_t>> GroupBytes() {
    std::vector<std::vector<uint8_t>> files;
    for (const char* name : {"MASTER.TDT", "MASTER.TIX", "MASTER.PDT", "MASTER.PIX"})
      files.push_back(fs::exists(name) ? cf::FileBytes(name) : std::vector<uint8_t>{});
    return files;
  }
};

TEST_F(IncompleteGroupTest, OpenSaysOnceWhichCompanionIsMissing) {
  struct Case {
    std::vector<const char*> removed;
    const char* first;   // the message's first line, empty for no message
    const char* second;  // its second line
  };
  const Case cases[] = {
      {{}, "", ""},
      {{"MASTER.TIX"}, "Index MASTER.TIX is missing", "File > Rebuild Indexes makes missing indexes again"},
      {{"MASTER.TIX", "MASTER.PIX"},
       "Index MASTER.TIX is missing, index MASTER.PIX is missing",
       "File > Rebuild Indexes makes missing indexes again"},
      {{"MASTER.PDT"}, "Program data MASTER.PDT is missing - no programs can be read", ""},
      {{"MASTER.PDT", "MASTER.PIX"},
       "Program data MASTER.PDT is missing - no programs can be read",
       "Index MASTER.PIX is missing"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.first);
    CloseGroupFiles();
    cf::CreateGroup("MASTER", {cf::MakeTape("1")}, {cf::MakeProgram("1", "1")});
    for (const char* name : c.removed) fs::remove(name);
    const size_t shots = Term().Shots().size();
    Type(*c.first ? "{Enter}{Enter}{Enter}" : "{Enter}{Enter}");
    OpenGroup(Cat());
    EXPECT_TRUE(Cat().FilesOpen);
    EXPECT_EQ(TitleText, "Marlova - MASTER");
    EXPECT_EQ(Term().KeysLeft(), 0u);
    if (*c.first == '\0') {
      EXPECT_EQ(Term().Shots().size(), shots + 2) << "no message";
      continue;
    }
    ASSERT_EQ(Term().Shots().size(), shots + 3) << "one message";
    const platform::ScreenShot& box = Term().Shots().back();
    EXPECT_EQ(SetOfText(box, c.first), 6) << box.Text();
    if (*c.second) {
      EXPECT_NE(box.Text().find(c.second), std::string::npos) << box.Text();
    }
  }
}

// With the tape index missing, Add of a number that exists used to store a second record
// with that number. Now the lookup ends the program in the report, naming the index, and the
// tape data file is as it was, byte for byte; Select Tape ends the same way.
TEST_F(IncompleteGroupTest, AnyUseOfAMissingIndexEndsWith103BeforeAnythingIsWritten) {
  struct Case {
    const char* name;
    void (*command)(bool&, Catalogue&);
    const char* keys;
  };
  const Case cases[] = {
      {"Add of a number that exists", AddTape, "1{End}Again{Enter}Y{Enter}"},
      {"Select Tape", SelectTape, "1{Enter}{Enter}"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CloseGroupFiles();
    InitStorage();
    fs::remove("STORAGE.ERR");
    cf::CreateGroup("MASTER", {cf::MakeTape("1", "First"), cf::MakeTape("2", "Second")}, {});
    fs::remove("MASTER.TIX");
    Type("{Enter}");  // the message about the missing index
    OpenTestGroup();
    const std::vector<uint8_t> before = cf::FileBytes("MASTER.TDT");
    Type(c.keys);
    EXPECT_EQ(Run([&] { c.command(TapeSelected, Cat()); }), 0);
    EXPECT_EQ(StorageError, 103);
    const std::string report = ReportText();
    EXPECT_NE(report.find("Error 103"), std::string::npos) << report;
    EXPECT_NE(report.find("File: MASTER.TIX\r\n"), std::string::npos) << report;
    EXPECT_EQ(cf::FileBytes("MASTER.TDT"), before);
    EXPECT_FALSE(fs::exists("MASTER.TIX"));
    Cat().FilesOpen = false;  // the handles are let go as at the end of the program
  }
}

// In a read-only group a missing index cannot be made again (Rebuild Indexes refuses it), so
// Open does not send the user there but says what would work: the files made writable, or
// the other program that has the group open gone. Missing program data has no advice.
TEST_F(IncompleteGroupTest, InAReadOnlyGroupOpenAdvisesWhatWouldWork) {
  struct Case {
    const char* name;
    bool held_elsewhere;  // read-only because another program has the group open; else not writable
    const char* removed;
    const char* first;
    const char* second;  // empty: none
  };
  const Case cases[] = {
      {"not writable", false, "MASTER.TIX", "Index MASTER.TIX is missing",
       "Make the group's files and directory writable, then Rebuild Indexes"},
      {"held elsewhere", true, "MASTER.PIX", "Index MASTER.PIX is missing",
       "File > Rebuild Indexes, once the other program has closed the group"},
      {"not writable, program data", false, "MASTER.PDT",
       "Program data MASTER.PDT is missing - no programs can be read", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CloseGroupFiles();
    cf::CreateGroup("MASTER", {cf::MakeTape("1")}, {cf::MakeProgram("1", "1")});
    fs::remove(c.removed);
    platform::GroupLock other;
    if (c.held_elsewhere) {
      ASSERT_EQ(other.Take((Dir() / "MASTER.TDT").string(), platform::LockKind::kExclusive),
                platform::LockResult::kTaken);
      Type("{Enter}");  // the message that the group is open in another program
    } else {
      platform::InjectFileFault(platform::FileOp::kOpen, 1, platform::kIoAccessDenied);
    }
    Type("{Enter}");  // the message about the missing file
    OpenTestGroup();
    platform::ClearFileFaults();
    EXPECT_TRUE(Cat().ReadOnly);
    EXPECT_EQ(Term().KeysLeft(), 0u);
    const platform::ScreenShot& box = Term().Shots().back();
    EXPECT_EQ(SetOfText(box, c.first), 6) << box.Text();
    EXPECT_EQ(box.Text().find("makes missing indexes again"), std::string::npos) << box.Text();
    if (*c.second) {
      EXPECT_EQ(SetOfText(box, c.second), 6) << box.Text();
    }
    CloseGroup(Cat());
  }
}

// A group whose files may be read but not written (here the host refuses to open one of
// them for writing) opens read-only: the title says so, tapes and programs can be selected,
// every command that would write says "The group is read-only", and nothing in the files
// changes, closing included.
TEST_F(IncompleteGroupTest, AReadOnlyGroupOpensForBrowsingAndRefusesEveryChange) {
  struct Command {
    const char* name;
    void (*run)(bool&, Catalogue&);
    bool program;
  };
  const Command writers[] = {
      {"Tape > Add", AddTape, false},           {"Tape > Change", ChangeTape, false},
      {"Tape > Delete", DeleteTape, false},     {"Program > Add", AddProgram, true},
      {"Program > Change", ChangeProgram, true}, {"Program > Delete", DeleteProgram, true},
  };
  for (int refused_open : {1, 2, 4}) {  // the tape data file, the tape index, the program index
    SCOPED_TRACE(refused_open);
    CloseGroupFiles();
    cf::CreateGroup("MASTER", {cf::MakeTape("1", "First")}, {cf::MakeProgram("1", "1", "Prog")});
    const auto before = GroupBytes();
    platform::InjectFileFault(platform::FileOp::kOpen, refused_open, platform::kIoAccessDenied);
    OpenTestGroup();
    platform::ClearFileFaults();
    EXPECT_TRUE(Cat().ReadOnly);
    EXPECT_EQ(TitleText, "Marlova - MASTER (read-only)");
    EXPECT_NE(Row(1).find("Marlova - MASTER (read-only)"), std::string::npos) << Row(1);

    SelectTapeNumber("1");
    Type("1{Enter}{Enter}");
    SelectProgram(ProgramSelected, Cat());
    EXPECT_TRUE(ProgramSelected);
    for (const Command& w : writers) {
      SCOPED_TRACE(w.name);
      Type("{Enter}");
      bool selected = true;
      w.run(selected, Cat());
      EXPECT_EQ(KindSetOf("The group is read-only"), 6);
      EXPECT_EQ(Term().KeysLeft(), 0u);
    }
    EXPECT_EQ(GroupBytes(), before);
    CloseGroup(Cat());
    EXPECT_FALSE(Cat().ReadOnly);
    EXPECT_EQ(GroupBytes(), before) << "closing writes no header";
  }
}

}  // namespace

namespace {

// Another program holding the group (a lock taken here on a handle of its own stands for
// it): File > Open opens it read-only and says so once; the lock of a writable Open is held
// until the group is closed; File > New and Delete of the held group are refused and change
// nothing.
TEST_F(IncompleteGroupTest, AGroupOpenInAnotherProgramOpensReadOnlyAndSaysSoOnce) {
  cf::CreateGroup("MASTER", {cf::MakeTape("1", "First")}, {});
  const std::string tape_file = (Dir() / "MASTER.TDT").string();
  const auto before = GroupBytes();
  platform::GroupLock other;
  ASSERT_EQ(other.Take(tape_file, platform::LockKind::kExclusive), platform::LockResult::kTaken);

  const size_t shots = Term().Shots().size();
  Type("{Enter}");  // the message
  OpenTestGroup();
  ASSERT_EQ(Term().Shots().size(), shots + 3) << "one message";
  EXPECT_EQ(SetOfText(Term().Shots().back(), "The group is open in another program - opened read-only"), 6);
  EXPECT_TRUE(Cat().ReadOnly);
  EXPECT_EQ(TitleText, "Marlova - MASTER (read-only)");
  Type("{Enter}");
  AddTape(TapeSelected, Cat());
  EXPECT_EQ(KindSetOf("The group is read-only"), 6);
  CloseGroup(Cat());
  EXPECT_EQ(GroupBytes(), before);

  // New of the held group: refused for that reason, nothing made or changed.
  Type("{Enter}{Enter}{Enter}");
  NewGroup(Cat());
  EXPECT_EQ(KindSetOf("The group is open in another program"), 6);
  EXPECT_FALSE(Cat().FilesOpen);
  EXPECT_EQ(GroupBytes(), before);
  EXPECT_EQ(Term().KeysLeft(), 0u);

  // Delete of the held group: refused for that reason, the four files left as they were.
  Type("{Enter}{Enter}Y{Enter}");
  DeleteGroup(Cat());
  EXPECT_EQ(KindSetOf("The group is open in another program"), 6);
  EXPECT_EQ(GroupBytes(), before);
  EXPECT_EQ(TitleText, "Marlova - (No file in use)");
  EXPECT_EQ(Term().KeysLeft(), 0u);

  // Once the other program lets go, Open gets the group to change, and holds it so until
  // the group is closed.
  other.Release();
  const size_t before_open = Term().Shots().size();
  OpenTestGroup();
  EXPECT_EQ(Term().Shots().size(), before_open + 2) << "no message";
  EXPECT_FALSE(Cat().ReadOnly);
  EXPECT_EQ(TitleText, "Marlova - MASTER");
  EXPECT_EQ(other.Take(tape_file, platform::LockKind::kShared), platform::LockResult::kHeldElsewhere);
  CloseGroup(Cat());
  EXPECT_EQ(other.Take(tape_file, platform::LockKind::kShared), platform::LockResult::kTaken);
  other.Release();

  // A group made by New is held from the start.
  Type("{Enter}{F5}FRESH{Enter}");
  NewGroup(Cat());
  ASSERT_TRUE(Cat().FilesOpen);
  EXPECT_EQ(other.Take((Dir() / "FRESH.TDT").string(), platform::LockKind::kShared),
            platform::LockResult::kHeldElsewhere);
}

}  // namespace
