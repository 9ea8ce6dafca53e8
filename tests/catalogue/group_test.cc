// Groups: the Select Group window and File > New, Open and Delete.
#include <filesystem>

#include "tests/catalogue/catalogue_test.h"

namespace fs = std::filesystem;

class GroupTest : public CatalogueTest {
 protected:
  static bool Exists(const std::string& name) { return fs::exists(name); }
  static bool NoneOfTheFour(const std::string& stem) {
    return !Exists(stem + ".TDT") && !Exists(stem + ".TIX") && !Exists(stem + ".PDT") && !Exists(stem + ".PIX");
  }
};

TEST_F(GroupTest, SelectGroupWindowShowsTheFieldsAndPutsTheScreenBack) {
  Cat().GroupPath = "\\OLD\\";
  Cat().GroupName = "TAPES";
  const platform::ScreenShot before = Term().Current();
  UseColourSet(3);
  Type("{Enter}{Enter}");
  SelectGroupForm(Cat());

  const platform::ScreenShot& shot = Shot(0);
  EXPECT_EQ(ShotText(shot, 11, 11, 41), "\xC9Select Group" + std::string(27, '\xCD') + "\xBB");
  EXPECT_EQ(ShotText(shot, 11, 17, 41), "\xC8" + std::string(39, '\xCD') + "\xBC");
  EXPECT_EQ(ShotText(shot, 11, 14, 41), "\xBA" + std::string(39, ' ') + "\xBA");
  EXPECT_TRUE(AllInSet(shot, 11, 51, 11, 9));
  EXPECT_EQ(SetAt(shot, 51, 14), 9);
  EXPECT_EQ(ShotText(shot, 13, 13, 36), "Path: \\OLD\\" + std::string(25, ' '));
  EXPECT_EQ(ShotText(shot, 14, 15, 20), "Group Name: TAPES   ");
  EXPECT_TRUE(AllInSet(shot, 19, 48, 13, 3));  // the path field, 30 wide
  EXPECT_EQ(SetAt(shot, 12, 14), 1);
  EXPECT_EQ(shot.image.cursor_row, 13);  // editing starts in the path field

  for (int r = 11; r <= 17; ++r) EXPECT_EQ(Row(r), before.RowText(r)) << "row " << r;
  EXPECT_EQ(CurrentColourSet(), 3);
  EXPECT_EQ(SavedRowDepth(), 0u);
}

TEST_F(GroupTest, TypedPathsAreKeptTheWayTheHostNamesThem) {
  const struct {
    std::string typed;
    std::string kept;
  } cases[] = {
      {"DATA", "\\DATA\\"},
      {"\\DATA", "\\DATA\\"},
      {"C:", "C:\\"},
      {"C:DATA", "C:DATA\\"},
      {"C:\\TAPES\\", "C:\\TAPES\\"},
      {"/home/x", "/home/x/"},
      {"/home/x/", "/home/x/"},
      {"~/t", "~/t/"},
      {"~", "~\\"},
      {"data/tapes", "/data/tapes/"},
      {"./SUB", "./SUB/"},
      {".\\SUB", ".\\SUB\\"},
      {"../up/", "../up/"},
      {"..\\UP", "..\\UP\\"},
      {".", ".\\"},
      {"..", "..\\"},
      {".hidden", "\\.hidden\\"},
      {"...", "\\...\\"},
      {"", ""},
      {"/" + std::string(29, 'P'), "/" + std::string(29, 'P')},  // full: no room for a separator
      {std::string(30, 'P'), "\\" + std::string(29, 'P')},      // the one in front is cut to fit
      {std::string(29, 'P'), "\\" + std::string(29, 'P')},      // and pushes the one at the end out
  };
  for (const auto& c : cases) {
    Cat().GroupPath = "OLD";
    Type("{F5}" + c.typed + "{Enter}{Enter}");
    SelectGroupForm(Cat());
    EXPECT_EQ(Cat().GroupPath, c.kept) << "typed \"" << c.typed << '"';
    EXPECT_EQ(NormaliseGroupPath(c.typed), c.kept);
  }
}

// A path from the current directory names the directory below it, with either separator.
TEST_F(GroupTest, NewWithAPathFromTheCurrentDirectoryMakesTheGroupBelowIt) {
  fs::create_directory("SUB");
  for (const char* typed : {"./SUB", ".\\SUB\\"}) {
    SCOPED_TRACE(typed);
    fs::remove_all("SUB");
    fs::create_directory("SUB");
    Type(std::string("{F5}") + typed + "{Enter}{Enter}");
    NewGroup(Cat());
    EXPECT_TRUE(Cat().FilesOpen);
    EXPECT_TRUE(Exists("SUB/MASTER.TDT") && Exists("SUB/MASTER.TIX") && Exists("SUB/MASTER.PDT") &&
                Exists("SUB/MASTER.PIX"));
    CloseGroup(Cat());
  }
}

TEST_F(GroupTest, EveryWayOutOfTheWindowTakesTheFields) {
  for (const char* exit_key : {"{Esc}", "{F10}", "{C-End}", "{C-Z}"}) {
    Cat().GroupPath.clear();
    Cat().GroupName = "MASTER";
    Type(std::string("{F5}DATA{Tab}{F5}VIDEOS") + exit_key);
    SelectGroupForm(Cat());
    EXPECT_EQ(Cat().GroupPath, "\\DATA\\") << exit_key;
    EXPECT_EQ(Cat().GroupName, "VIDEOS") << exit_key;
  }
  // Esc in the path field ends at once; the name is taken as it stands. Enter in the path
  // field only moves on.
  Type("{F5}X{Esc}");
  SelectGroupForm(Cat());
  EXPECT_EQ(Cat().GroupPath, "\\X\\");
  EXPECT_EQ(Cat().GroupName, "VIDEOS");
  EXPECT_EQ(Term().KeysLeft(), 0u);
}

TEST_F(GroupTest, NewCreatesTheFourFilesAndOpensThem) {
  Cat().GroupName = "TAPES";
  Type("{Enter}{Enter}");
  NewGroup(Cat());
  EXPECT_TRUE(Cat().FilesOpen);
  EXPECT_EQ(TitleText, "Marlova - TAPES");
  EXPECT_EQ(Text(32, 1, 15), "Marlova - TAPES");
  const struct {
    const char* name;
    int slot;
  } files[] = {{"TAPES.TDT", 100}, {"TAPES.TIX", 1123}, {"TAPES.PDT", 496}, {"TAPES.PIX", 1467}};
  for (const auto& f : files) {
    cf::FileHeaderOnDisk h = cf::ReadFileHeader(f.name);
    EXPECT_EQ(h.Length, f.slot) << f.name;
    EXPECT_EQ(h.RecordSize, f.slot) << f.name;
    EXPECT_EQ(h.FreeHead, -1) << f.name;
    EXPECT_EQ(h.RootPage, 0) << f.name;
  }
  EXPECT_FALSE(TapeSelected);
  EXPECT_FALSE(ProgramSelected);
}

// Also a group that has lost its tape file: its programs are not made afresh.
TEST_F(GroupTest, NewOnAnExistingGroupLeavesItsFilesAsTheyWere) {
  for (const bool tape_file_lost : {false, true}) {
    SCOPED_TRACE(tape_file_lost ? "tape file lost" : "whole group");
    cf::CreateGroup("MASTER", {cf::MakeTape("1", "One"), cf::MakeTape("2", "Two")}, {cf::MakeProgram("1", "1", "P")});
    if (tape_file_lost) std::filesystem::remove("MASTER.TDT");
    std::vector<std::vector<uint8_t>> before;
    for (const char* ext : {".TIX", ".PDT", ".PIX"}) before.push_back(cf::FileBytes(std::string("MASTER") + ext));

    Type("{Enter}{Enter}{Enter}");
    NewGroup(Cat());
    EXPECT_EQ(KindSetOf("File already exists - cannot overwrite"), 6);  // a warning
    EXPECT_FALSE(Cat().FilesOpen);
    EXPECT_EQ(TitleText, "Marlova - (No file in use)");
    EXPECT_EQ(std::filesystem::exists("MASTER.TDT"), !tape_file_lost);
    int i = 0;
    for (const char* ext : {".TIX", ".PDT", ".PIX"})
      EXPECT_EQ(cf::FileBytes(std::string("MASTER") + ext), before[i++]) << ext;
  }
}

TEST_F(GroupTest, NewThatCannotCreateTheTapeFileSaysSo) {
  Type("{F5}/no-such-dir-marlova{Enter}{Enter}{Enter}");
  NewGroup(Cat());
  EXPECT_EQ(Cat().GroupPath, "/no-such-dir-marlova/");
  EXPECT_EQ(KindSetOf("Unable to open files - Disk full or locked"), 7);  // an error
  EXPECT_FALSE(Cat().FilesOpen);
}

TEST_F(GroupTest, OpenFindsTheGroupOnlyByItsTapeFile) {
  Type("{Enter}{Enter}{Enter}");
  OpenGroup(Cat());
  EXPECT_EQ(KindSetOf("I cannot find that group!"), 6);
  EXPECT_FALSE(Cat().FilesOpen);
  EXPECT_TRUE(NoneOfTheFour("MASTER"));

  cf::CreateGroup("MASTER", {cf::MakeTape("1")}, {});
  fs::remove("MASTER.PIX");
  group_left_incomplete_ = true;
  Type("{Enter}{Enter}{Enter}");  // the last key for the message about the missing index
  OpenGroup(Cat());
  EXPECT_TRUE(Cat().FilesOpen);
  EXPECT_EQ(TitleText, "Marlova - MASTER");
  EXPECT_EQ(Term().KeysLeft(), 0u);
}

TEST_F(GroupTest, AGroupOpenedWithAFileMissingCanBeLeftAgain) {
  cf::CreateGroup("MASTER", {cf::MakeTape("1")}, {});
  fs::remove("MASTER.PIX");
  fs::remove("MASTER.PDT");
  Type("{Enter}");  // for the message about the missing files
  OpenTestGroup();
  // Closing it (here by opening it again) closes what was opened and nothing else.
  Type("{Enter}");
  EXPECT_EQ(Run([&] { OpenTestGroup(); }), -1);
  EXPECT_TRUE(Cat().FilesOpen);
  EXPECT_FALSE(fs::exists("STORAGE.ERR"));
}

TEST_F(GroupTest, ClosingEndsTheSelectionAndClearsBothForms) {
  MakeAndOpen({cf::MakeTape("3", "Three")}, {cf::MakeProgram("3", "1", "Prog")});
  SelectTapeNumber("3");
  Type("1{Enter}{Enter}");
  SelectProgram(ProgramSelected, Cat());
  ASSERT_TRUE(ProgramSelected);
  EXPECT_EQ(Text(13, 11, 4), "Prog");

  Type("{Enter}{Enter}");
  OpenGroup(Cat());
  EXPECT_FALSE(TapeSelected);
  EXPECT_FALSE(ProgramSelected);
  for (TextField* f : Forms().TapeFields) EXPECT_EQ(f->Value, "") << f->Label;
  for (TextField* f : Forms().ProgramTextFields) EXPECT_EQ(f->Value, "") << f->Label;
  EXPECT_EQ(Text(16, 4, 4), "    ");
  EXPECT_EQ(Text(13, 11, 4), "    ");
}

TEST_F(GroupTest, DeleteAsksByNameAndDeletesTheFourFiles) {
  cf::CreateGroup("TAPES", {cf::MakeTape("1")}, {});
  cf::CreateGroup("MASTER", {cf::MakeTape("1")}, {});
  OpenTestGroup("TAPES");  // the open group is closed first, then deleted
  Type("{Enter}{F5}TAPES{Enter}Y");
  DeleteGroup(Cat());
  const platform::ScreenShot& asked = ShotWith("Do you want to delete TAPES.*?");
  EXPECT_EQ(ShotText(asked, 1, 24, 30), "Do you want to delete TAPES.*?");
  EXPECT_EQ(ShotText(asked, 29, 1, 22), "Marlova - Delete Group");
  EXPECT_TRUE(NoneOfTheFour("TAPES"));
  EXPECT_FALSE(NoneOfTheFour("MASTER"));
  EXPECT_FALSE(Cat().FilesOpen);
  EXPECT_EQ(TitleText, "Marlova - (No file in use)");
}

TEST_F(GroupTest, DeleteAnsweredNoOrOfAMissingGroupDeletesNothing) {
  cf::CreateGroup("MASTER", {cf::MakeTape("1")}, {});
  Type("{Enter}{Enter}N");
  DeleteGroup(Cat());
  EXPECT_FALSE(NoneOfTheFour("MASTER"));
  EXPECT_EQ(TitleText, "Marlova - (No file in use)");

  // Without its .TDT the group counts as missing, whatever else is there.
  fs::remove("MASTER.TDT");
  Type("{Enter}{Enter}Y{Enter}");
  DeleteGroup(Cat());
  EXPECT_EQ(KindSetOf("Selected files not found"), 6);
  EXPECT_TRUE(Exists("MASTER.TIX") && Exists("MASTER.PDT") && Exists("MASTER.PIX"));
}

// A group that has lost its tape data file but still has its programs is no group that is
// not there: Open, Delete and New each keep their own message and add a line under it that
// names the missing file, and none of them changes a file. A group with only indexes left
// has nothing to tell. The name is eight characters long, so the line must fit the box.
TEST_F(GroupTest, AGroupThatHasLostItsTapeFileIsToldSoAndKeepsItsFiles) {
  struct Case {
    const char* name;
    void (*command)(Catalogue&);
    const char* answer;  // the keys after the Select Group window
    const char* text;    // the command's own message
  };
  const Case cases[] = {
      {"Open", OpenGroup, "{Enter}", "I cannot find that group!"},
      {"Delete", DeleteGroup, "Y{Enter}", "Selected files not found"},
      {"New", NewGroup, "{Enter}", "File already exists - cannot overwrite"},
  };
  const std::string lost = "Tape data HOLIDAYS.TDT is missing - restore it; HOLIDAYS.PDT is kept";
  for (const bool programs_there : {true, false}) {
    cf::CreateGroup("HOLIDAYS", {cf::MakeTape("1", "One")}, {cf::MakeProgram("1", "1", "P")});
    fs::remove("HOLIDAYS.TDT");
    if (!programs_there) fs::remove("HOLIDAYS.PDT");
    std::vector<std::vector<uint8_t>> before;
    for (const char* ext : {".TIX", ".PDT", ".PIX"})
      before.push_back(Exists(std::string("HOLIDAYS") + ext) ? cf::FileBytes(std::string("HOLIDAYS") + ext)
                                                             : std::vector<uint8_t>{});
    for (const Case& c : cases) {
      if (!programs_there && c.command == NewGroup) continue;  // New makes a group over indexes alone
      SCOPED_TRACE(std::string(c.name) + (programs_there ? ", programs there" : ", indexes alone"));
      Type(std::string("{Enter}{F5}HOLIDAYS{Enter}") + c.answer);
      c.command(Cat());
      EXPECT_EQ(Term().KeysLeft(), 0u);
      const platform::ScreenShot& box = ShotWith(c.text);
      EXPECT_EQ(SetOfText(box, c.text), 6) << box.Text();  // a warning
      EXPECT_EQ(box.Text().find(lost) != std::string::npos, programs_there) << box.Text();
      EXPECT_FALSE(Cat().FilesOpen);
      EXPECT_EQ(TitleText, "Marlova - (No file in use)");
      EXPECT_FALSE(Exists("HOLIDAYS.TDT"));
      int i = 0;
      for (const char* ext : {".TIX", ".PDT", ".PIX"}) {
        const std::string name = std::string("HOLIDAYS") + ext;
        EXPECT_EQ(Exists(name) ? cf::FileBytes(name) : std::vector<uint8_t>{}, before[i++]) << ext;
      }
    }
  }
}

TEST_F(GroupTest, DeleteOfAGroupWithoutSomeCompanionsDeletesTheRest) {
  cf::CreateGroup("MASTER", {cf::MakeTape("1")}, {});
  fs::remove("MASTER.TIX");
  Type("{Enter}{Enter}Y");
  DeleteGroup(Cat());
  EXPECT_TRUE(NoneOfTheFour("MASTER"));
  EXPECT_EQ(Term().KeysLeft(), 0u);  // no message
}

TEST_F(GroupTest, AFileThatCannotBeDeletedIsReported) {
  cf::CreateGroup("MASTER", {cf::MakeTape("1")}, {});
  platform::InjectFileFault(platform::FileOp::kDelete, 2, platform::kIoAccessDenied);  // the .TIX
  Type("{Enter}{Enter}Y{Enter}");
  DeleteGroup(Cat());
  EXPECT_EQ(KindSetOf("File access denied"), 6);
  EXPECT_TRUE(Exists("MASTER.TIX"));
  EXPECT_FALSE(Exists("MASTER.TDT") || Exists("MASTER.PDT") || Exists("MASTER.PIX"));
  EXPECT_EQ(Term().KeysLeft(), 0u);
}
