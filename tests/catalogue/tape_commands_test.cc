// Tape maintenance: Select Tape, Add, Change and Delete, checked on the screen and in the
// group's files (records byte for byte, index entries, free chains).
#include "tests/catalogue/catalogue_test.h"

namespace {

// Keys that fill the whole tape form and end it with Enter on the title.
std::string TapeForm(const std::string& number, const std::string& title, const std::string& brand = "") {
  return number + "{Tab}" + brand + "{End}" + title + "{Enter}";
}

TapeRec Tape(const std::string& number, const std::string& title, const std::string& brand = "") {
  return cf::MakeTape(number, title, brand);
}

}  // namespace

class TapeCommandsTest : public CatalogueTest {
 protected:
  TapeRec TapeRecord(int32_t n) { return cf::TapeOnDisk("MASTER.TDT", n); }
  ProgRec ProgramRecord(int32_t n) { return cf::ProgramOnDisk("MASTER.PDT", n); }
};

TEST_F(TapeCommandsTest, EachCommandRefusesWithoutAnOpenGroup) {
  const struct {
    void (*command)(bool&, Catalogue&);
    const char* message;
  } cases[] = {{SelectTape, "Files must be open before selecting a tape"},
               {AddTape, "Files must be open before adding a tape"},
               {ChangeTape, "Files must be open before updating a tape"},
               {DeleteTape, "Files must be open before deleting a tape"}};
  for (const auto& c : cases) {
    bool selected = true;
    Type("{Enter}");
    c.command(selected, Cat());
    EXPECT_EQ(KindSetOf(c.message), 6) << c.message;
    EXPECT_TRUE(selected) << c.message;
    EXPECT_EQ(Term().KeysLeft(), 0u);
  }
}

TEST_F(TapeCommandsTest, AddStoresEachTapeAndSelectsTheLast) {
  Type("{Enter}{Enter}");
  NewGroup(Cat());
  ProgramSelected = true;
  Type("7{Tab}Sony{Tab}5{Tab}17{Tab}1989{Tab}120{Tab}Holiday{Enter}" "Y{Enter}Y");
  Type(TapeForm("12", "Second") + "Y{Enter}N");
  AddTape(TapeSelected, Cat());

  EXPECT_EQ(KindSetOf("Tape added to file"), 3);
  TapeRec first = Tape("7", "Holiday", "Sony");
  first.SetPurchaseMonth(5);
  first.SetPurchaseDay(17);
  first.SetPurchaseYear(1989);
  first.SetTapeLength(120);
  EXPECT_TRUE(cf::SameRecord(first, TapeRecord(1)));
  EXPECT_TRUE(cf::SameRecord(Tape("12", "Second"), TapeRecord(2)));
  EXPECT_EQ(TapeKeys(), (std::vector<cf::IndexEntry>{{"   7", 1}, {"  12", 2}}));
  EXPECT_TRUE(TapeSelected);
  EXPECT_FALSE(ProgramSelected);
  EXPECT_EQ(Cat().TapeRecNo, 2);
  EXPECT_EQ(Cat().CurrentTape.TapeNumber(), "  12");
  EXPECT_EQ(Text(16, 4, 4), "  12");
  EXPECT_EQ(cf::ReadFileHeader("MASTER.TDT").Length, 300);
}

TEST_F(TapeCommandsTest, ATapeIsOnDiskBeforeTheUserIsToldSo) {
  Type("{Enter}{Enter}");
  NewGroup(Cat());
  Type(TapeForm("7", "Saved") + "Y");  // no key for the message: the run stops there
  EXPECT_THROW(AddTape(TapeSelected, Cat()), platform::ScriptExhausted);
  EXPECT_NE(Term().Current().Text().find("Tape added to file"), std::string::npos);
  EXPECT_EQ(TapeKeys(), (std::vector<cf::IndexEntry>{{"   7", 1}}));
  EXPECT_EQ(TapeRecord(1).Title(), "Saved");
  EXPECT_EQ(cf::ReadFileHeader("MASTER.TDT").FreeHead, -1);
}

TEST_F(TapeCommandsTest, AnEmptyNumberIsStoredAsFourBlanks) {
  Type("{Enter}{Enter}");
  NewGroup(Cat());
  Type("{End}Nameless{Enter}Y{Enter}N");
  AddTape(TapeSelected, Cat());
  EXPECT_EQ(TapeRecord(1).TapeNumber(), "    ");
  EXPECT_EQ(cf::KeysOf(TapeKeys()), std::vector<std::string>{"    "});
  // Shown as four blanks once the number was left: the first screen after it has them.
  EXPECT_EQ(ShotText(ShotWith("OK To save tape?"), 16, 4, 4), "    ");
}

TEST_F(TapeCommandsTest, NoAtSaveGoesStraightToTheNextQuestion) {
  Type("{Enter}{Enter}");
  NewGroup(Cat());
  Type(TapeForm("5", "Unsaved") + "NN");
  AddTape(TapeSelected, Cat());
  EXPECT_NE(Shot(Term().Shots().size() - 1).RowText(24).find("Do you want to add another tape?"), std::string::npos);
  for (const auto& shot : Term().Shots()) EXPECT_EQ(shot.Text().find("cancelled"), std::string::npos);
  EXPECT_EQ(cf::ReadFileHeader("MASTER.TDT").Length, 100);
  EXPECT_TRUE(TapeKeys().empty());
  EXPECT_FALSE(TapeSelected);
}

TEST_F(TapeCommandsTest, AddWithAnExistingNumberAnsweredNoStoresNothing) {
  MakeAndOpen({Tape("1", "Old")});
  const std::vector<uint8_t> before = cf::FileBytes("MASTER.TDT");
  Type(TapeForm("1", "New") + "YN{Enter}N");
  AddTape(TapeSelected, Cat());
  ShotWith("That tape number already exists - Replace?");
  EXPECT_EQ(KindSetOf("Add request has been cancelled"), 3);
  EXPECT_EQ(cf::FileBytes("MASTER.TDT"), before);
  EXPECT_EQ(TapeKeys(), (std::vector<cf::IndexEntry>{{"   1", 1}}));
  EXPECT_FALSE(TapeSelected);
}

TEST_F(TapeCommandsTest, ReplacingATapeKeepsOrDeletesItsProgramsAsAnswered) {
  const std::vector<TapeRec> tapes = {Tape("1", "Old"), Tape("2", "Next")};
  const std::vector<ProgRec> programs = {cf::MakeProgram("1", "1", "A"), cf::MakeProgram("1", "2", "B"),
                                         cf::MakeProgram("2", "1", "C")};
  for (bool delete_programs : {false, true}) {
    SCOPED_TRACE(delete_programs ? "programs deleted" : "programs kept");
    InitStorage();
    InitCatalogueModule();
    BuildForms("", "MASTER");
    MakeAndOpen(tapes, programs);
    const ProgRec next_tape_program = ProgramRecord(3);
    Type(TapeForm("1", "New") + "YY" + (delete_programs ? "Y" : "N") + "{Enter}N");
    AddTape(TapeSelected, Cat());

    ShotWith("Delete programs associated with old record?");
    // The old record's slot is freed and taken at once by the new one.
    EXPECT_TRUE(cf::SameRecord(Tape("1", "New"), TapeRecord(1)));
    EXPECT_EQ(TapeKeys(), (std::vector<cf::IndexEntry>{{"   1", 1}, {"   2", 2}}));
    EXPECT_TRUE(cf::FreeChainOnDisk("MASTER.TDT").empty());
    EXPECT_TRUE(TapeSelected);
    if (delete_programs) {
      EXPECT_EQ(ProgramKeys(), (std::vector<cf::IndexEntry>{{"   2   1", 3}}));
      EXPECT_EQ(cf::RecordsInUseOnDisk("MASTER.PDT"), std::vector<int32_t>{3});
      EXPECT_EQ(cf::FreeChainOnDisk("MASTER.PDT"), (std::vector<int32_t>{2, 1}));
    } else {
      EXPECT_EQ(cf::KeysOf(ProgramKeys()), (std::vector<std::string>{"   1   1", "   1   2", "   2   1"}));
      EXPECT_EQ(cf::RecordsInUseOnDisk("MASTER.PDT"), (std::vector<int32_t>{1, 2, 3}));
    }
    EXPECT_TRUE(cf::SameRecord(next_tape_program, ProgramRecord(3)));
  }
}

// Keys of different lengths: deleting a tape's programs removes exactly that tape's.
TEST_F(TapeCommandsTest, DeletingTheProgramsOfATapeStepsOverKeysOfAnother) {
  const struct {
    const char* tape;
    std::vector<std::string> left;  // program keys after the delete
  } cases[] = {{"", {"   1   1", "   1   2", "   5   3"}}, {"   1", {"   1", "   2", "   5   3"}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string("tape \"") + c.tape + "\"");
    InitStorage();
    InitCatalogueModule();
    BuildForms("", "MASTER");
    MakeAndOpenWithAnUnnumberedTape();
    EXPECT_EQ(DeleteProgramsOfTape(Cat(), c.tape), 2);
    SaveProgramFiles(Cat());
    EXPECT_EQ(cf::KeysOf(ProgramKeys()), c.left);
    EXPECT_EQ(cf::RecordsInUseOnDisk("MASTER.PDT").size(), 3u);
  }
}

// A program whose number is empty, as a group from before numbers were right-justified can
// hold, has the bare tape number as its key: below the tape number followed by four blanks.
// Deleting or replacing the tape (programs deleted) takes it as well, so that it cannot turn
// up under the next tape given that number.
TEST_F(TapeCommandsTest, AProgramWithAnEmptyNumberGoesWithItsTape) {
  const struct {
    const char* command;
    void (*run)(bool&, Catalogue&);
    const char* keys;
  } cases[] = {{"Delete Tape", DeleteTape, "7{Enter}{Enter}Y" "N"},
               {"Add Tape replacing", AddTape, "7{End}New{Enter}" "YYY{Enter}" "N"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.command);
    InitStorage();
    InitCatalogueModule();
    BuildForms("", "MASTER");
    ProgRec unnumbered = cf::MakeProgram("7", "", "No number");
    unnumbered.SetProgramNumber("");
    MakeAndOpen({Tape("7", "Seven"), Tape("8", "Eight")},
                {unnumbered, cf::MakeProgram("7", "1", "One"), cf::MakeProgram("8", "1", "Other")});
    ASSERT_EQ(cf::KeysOf(ProgramKeys()), (std::vector<std::string>{"   7", "   7   1", "   8   1"}));
    Type(c.keys);
    c.run(TapeSelected, Cat());
    EXPECT_EQ(Term().KeysLeft(), 0u);
    EXPECT_EQ(cf::KeysOf(ProgramKeys()), std::vector<std::string>{"   8   1"});
    EXPECT_EQ(cf::RecordsInUseOnDisk("MASTER.PDT"), std::vector<int32_t>{3});
  }
}

TEST_F(TapeCommandsTest, SelectTapeByNumber) {
  const cf::GroupRecords numbers = MakeAndOpen({Tape("7", "Seven", "Sony"), Tape("A1", "Letters")});
  // 7 finds the tape stored as three blanks and 7.
  ProgramSelected = true;
  Type("7{Enter}{Enter}");
  SelectTape(TapeSelected, Cat());
  EXPECT_TRUE(TapeSelected);
  EXPECT_FALSE(ProgramSelected);
  EXPECT_EQ(Cat().TapeRecNo, numbers.Tapes[0]);
  EXPECT_EQ(Cat().CurrentTape.Title(), "Seven");
  EXPECT_EQ(Text(16, 4, 4), "   7");
  EXPECT_EQ(Text(30, 4, 4), "Sony");
  EXPECT_NE(ShotWith("Tape found - Press any key to continue").RowText(24).find("Tape found"), std::string::npos);

  // A1 is taken as typed, only right-justified.
  Type("A1{Enter}{Enter}");
  SelectTape(TapeSelected, Cat());
  EXPECT_TRUE(TapeSelected);
  EXPECT_EQ(Cat().CurrentTape.TapeNumber(), "  A1");

  // 0007 and blanks are not found; the number is typed again until it is empty.
  for (const char* typed : {"0007", "  ", "    "}) {
    Type(std::string(typed) + "{Enter}{Enter}{F5}{Enter}");
    SelectTape(TapeSelected, Cat());
    EXPECT_EQ(KindSetOf("No tape found with selected number"), 6) << '"' << typed << '"';
    EXPECT_FALSE(TapeSelected);
    EXPECT_EQ(Term().KeysLeft(), 0u);
  }

  // An empty number returns at once, without a message.
  const size_t shots = Term().Shots().size();
  Type("{Enter}");
  SelectTape(TapeSelected, Cat());
  EXPECT_FALSE(TapeSelected);
  EXPECT_EQ(Term().Shots().size(), shots + 1);
}

TEST_F(TapeCommandsTest, SelectTapeFromThePickList) {
  const cf::GroupRecords numbers = MakeAndOpen({Tape("1", "One"), Tape("2", "Two"), Tape("3", "Three")});
  Type("?{Enter}{Down}{Enter}{Enter}");
  SelectTape(TapeSelected, Cat());
  EXPECT_TRUE(TapeSelected);
  EXPECT_EQ(Cat().TapeRecNo, numbers.Tapes[1]);
  EXPECT_EQ(Text(30, 5, 3), "Two");
  EXPECT_EQ(Text(16, 4, 4), "   2");

  // Esc in the list: the number is emptied and no tape is selected, without a message.
  Type("?{Enter}{Esc}");
  SelectTape(TapeSelected, Cat());
  EXPECT_FALSE(TapeSelected);
  EXPECT_EQ(Forms().TapeNumber.Value, "");
  EXPECT_EQ(Text(16, 4, 4), "    ");
  for (const auto& shot : Term().Shots()) EXPECT_EQ(shot.Text().find("No tape found"), std::string::npos);
  EXPECT_EQ(Term().KeysLeft(), 0u);
}

TEST_F(TapeCommandsTest, ChangeRightAfterSelectEditsTheSelectedTapeInPlace) {
  const cf::GroupRecords numbers = MakeAndOpen({Tape("3", "Three", "Sony"), Tape("4", "Four")});
  SelectTapeNumber("3");
  const size_t first = Term().Shots().size();
  ProgramSelected = true;
  Type("{F5}JVC{Up}{Esc}" "Y{Enter}N");
  ChangeTape(TapeSelected, Cat());
  // The first key was read in the Brand field: the number is never asked for.
  EXPECT_EQ(Shot(first).image.cursor_row, 4);
  EXPECT_EQ(Shot(first).image.cursor_col, 30);
  EXPECT_EQ(KindSetOf("Update successful"), 3);
  TapeRec want = Tape("3", "Three", "JVC");
  EXPECT_TRUE(cf::SameRecord(want, TapeRecord(numbers.Tapes[0])));
  EXPECT_EQ(TapeKeys(), (std::vector<cf::IndexEntry>{{"   3", 1}, {"   4", 2}}));
  EXPECT_TRUE(TapeSelected);
  EXPECT_FALSE(ProgramSelected);
}

TEST_F(TapeCommandsTest, ChangeAnsweredNoWritesNothingAndShowsTheTapeAsStored) {
  MakeAndOpen({Tape("3", "Three", "Sony"), Tape("4", "Four")});
  const std::vector<uint8_t> before = cf::FileBytes("MASTER.TDT");
  // Not selected: Select Tape runs first. N at save, Y at "another" selects again; an empty
  // number there selects nothing and the question comes once more.
  Type("3{Enter}{Enter}{F5}Aiwa{Esc}N" "Y" "{Enter}" "N");
  ChangeTape(TapeSelected, Cat());
  EXPECT_EQ(cf::FileBytes("MASTER.TDT"), before);
  EXPECT_EQ(ShotText(ShotWith("Do you want to save the updated tape?"), 30, 4, 4), "Aiwa");
  std::vector<std::string> brands_at_another;
  for (const auto& shot : Term().Shots())
    if (shot.RowText(24).find("Do you want to update another tape?") != std::string::npos)
      brands_at_another.push_back(ShotText(shot, 30, 4, 4));
  EXPECT_EQ(brands_at_another, (std::vector<std::string>{"Sony", "    "}));
  EXPECT_FALSE(TapeSelected);
  for (const auto& shot : Term().Shots()) EXPECT_EQ(shot.Text().find("Update successful"), std::string::npos);
  EXPECT_EQ(Term().KeysLeft(), 0u);
}

TEST_F(TapeCommandsTest, AChangeAnsweredNoShowsTheStoredValuesAsValid) {
  TapeRec tape = Tape("3", "Three");
  tape.SetPurchaseMonth(5);
  tape.SetTapeLength(120);
  MakeAndOpen({tape});
  SelectTapeNumber("3");
  // A month and a length that are no numbers, then N at save.
  Type("{Tab}x{Tab}{Tab}{Tab}y{Esc}" "N" "N");
  ChangeTape(TapeSelected, Cat());
  const platform::ScreenShot& asked = ShotWith("Do you want to save the updated tape?");
  EXPECT_EQ(SetAt(asked, 59, 4), 10);  // drawn as invalid while the edit stands
  EXPECT_EQ(Text(59, 4, 2), "05");
  EXPECT_EQ(Text(16, 5, 4), "120 ");
  for (const auto& [col, row] : {std::pair{59, 4}, std::pair{16, 5}}) EXPECT_EQ(SetAt(col, row), 3) << col << "," << row;
  for (TextField* f : Forms().TapeFields) EXPECT_FALSE(f->Invalid) << f->Label;
}

TEST_F(TapeCommandsTest, DeleteTakesExactlyTheProgramsOfThatTape) {
  const cf::GroupRecords numbers =
      MakeAndOpen({Tape("1", "One"), Tape("2", "Two"), Tape("3", "Three"), Tape("4", "Empty")},
                  {cf::MakeProgram("1", "1", "a"), cf::MakeProgram("2", "1", "b"), cf::MakeProgram("2", "2", "c"),
                   cf::MakeProgram("1", "2", "d"), cf::MakeProgram("2", "10", "e"), cf::MakeProgram("3", "1", "f")});
  std::vector<ProgRec> before;
  for (int32_t n : numbers.Programs) before.push_back(ProgramRecord(n));
  SelectTapeNumber("1");  // a tape selected before the command is not used
  // Tape 2 with its three programs, then tape 4, which has none.
  Type("2{Enter}{Enter}Y" "Y" "4{Enter}{Enter}Y" "N");
  DeleteTape(TapeSelected, Cat());

  EXPECT_EQ(TapeKeys(), (std::vector<cf::IndexEntry>{{"   1", 1}, {"   3", 3}}));
  EXPECT_EQ(cf::FreeChainOnDisk("MASTER.TDT"), (std::vector<int32_t>{4, 2}));
  EXPECT_EQ(cf::KeysOf(ProgramKeys()), (std::vector<std::string>{"   1   1", "   1   2", "   3   1"}));
  EXPECT_EQ(cf::RecordsInUseOnDisk("MASTER.PDT"), (std::vector<int32_t>{1, 4, 6}));
  EXPECT_EQ(cf::FreeChainOnDisk("MASTER.PDT"), (std::vector<int32_t>{5, 3, 2}));  // in key order
  for (int i : {0, 3, 5}) EXPECT_TRUE(cf::SameRecord(before[i], ProgramRecord(numbers.Programs[i])));
  EXPECT_FALSE(TapeSelected);
  for (TextField* f : Forms().TapeFields) EXPECT_EQ(f->Value, "");
  EXPECT_EQ(ShotText(ShotWith("Do you want to delete this tape?"), 16, 4, 4), "   4");
}

TEST_F(TapeCommandsTest, DeleteAnsweredNoKeepsTheTape) {
  MakeAndOpen({Tape("1", "One")}, {cf::MakeProgram("1", "1")});
  const std::vector<uint8_t> tdt = cf::FileBytes("MASTER.TDT"), pdt = cf::FileBytes("MASTER.PDT");
  Type("1{Enter}{Enter}N" "N");
  DeleteTape(TapeSelected, Cat());
  EXPECT_EQ(cf::FileBytes("MASTER.TDT"), tdt);
  EXPECT_EQ(cf::FileBytes("MASTER.PDT"), pdt);
  EXPECT_EQ(TapeKeys().size(), 1u);
  EXPECT_FALSE(TapeSelected);
  EXPECT_EQ(Term().KeysLeft(), 0u);
}
