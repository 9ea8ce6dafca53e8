// Program maintenance: Select Program, Add, Change (renumbering included) and Delete on the
// programs of the selected tape, checked on the screen and in the program files.
#include "tests/catalogue/catalogue_test.h"

namespace {

// Up from the program number reaches the title in twelve steps (23, 22, ... 12).
std::string Ups(int n) {
  std::string keys;
  for (int i = 0; i < n; ++i) keys += "{Up}";
  return keys;
}

}  // namespace

class ProgramCommandsTest : public CatalogueTest {
 protected:
  void SetUp() override {
    CatalogueTest::SetUp();
    numbers_ = MakeAndOpen({cf::MakeTape("12", "Twelve"), cf::MakeTape("13", "Thirteen")},
                           {cf::MakeProgram("12", "1", "First"), cf::MakeProgram("12", "5", "Fifth"),
                            cf::MakeProgram("13", "1", "Other tape"), cf::MakeProgram("12", "2", "Second")});
    SelectTapeNumber("12");
  }
  ProgRec ProgramRecord(int32_t n) { return cf::ProgramOnDisk("MASTER.PDT", n); }
  void SelectProgramNumber(const std::string& number) {
    Type(number + "{Enter}{Enter}");
    SelectProgram(ProgramSelected, Cat());
    ASSERT_TRUE(ProgramSelected);
  }

  cf::GroupRecords numbers_;  // programs: 1 (12,1), 2 (12,5), 3 (13,1), 4 (12,2)
};

TEST_F(ProgramCommandsTest, EntryChecksComeInOrder) {
  const struct {
    void (*command)(bool&, Catalogue&);
    const char* doing;
  } cases[] = {{SelectProgram, "selecting"}, {AddProgram, "adding"}, {ChangeProgram, "changing"},
               {DeleteProgram, "deleting"}};
  for (const auto& c : cases) {
    const std::string files = std::string("Files must be open before ") + c.doing + " a program";
    const std::string tape = std::string("Tape must be selected before ") + c.doing + " a program";
    TapeSelected = false;
    Type("{Enter}");
    c.command(ProgramSelected, Cat());
    EXPECT_EQ(KindSetOf(tape), 6) << tape;
    Cat().FilesOpen = false;  // closed, as far as the commands can tell
    Type("{Enter}");
    c.command(ProgramSelected, Cat());
    EXPECT_EQ(KindSetOf(files), 6) << files;
    Cat().FilesOpen = true;
    EXPECT_EQ(Term().KeysLeft(), 0u);
  }
}

TEST_F(ProgramCommandsTest, SelectProgramFindsNumbersOfTheSelectedTapeOnly) {
  SelectProgramNumber("5");
  EXPECT_EQ(Cat().ProgramRecNo, numbers_.Programs[1]);
  EXPECT_EQ(Cat().ProgramKey, "  12   5");
  EXPECT_EQ(Text(17, 7, 4), "   5");
  EXPECT_EQ(Text(13, 11, 5), "Fifth");
  EXPECT_TRUE(TapeSelected);
  ShotWith("Program found - Press any key to continue");

  // Tape 13 has no program 5; the form is cleared and the number asked again.
  SelectTapeNumber("13");
  for (const char* typed : {"5", "  "}) {
    Type(std::string(typed) + "{Enter}{Enter}{Enter}");
    SelectProgram(ProgramSelected, Cat());
    EXPECT_EQ(KindSetOf("No program found with selected number"), 6) << '"' << typed << '"';
    EXPECT_FALSE(ProgramSelected);
    EXPECT_TRUE(TapeSelected);
    EXPECT_EQ(Term().KeysLeft(), 0u);
  }

  // An empty number returns at once; "?" left with Esc empties the number, both silently.
  SelectTapeNumber("12");
  const size_t shots = Term().Shots().size();
  Type("{Enter}" "?{Enter}{Esc}");
  SelectProgram(ProgramSelected, Cat());
  SelectProgram(ProgramSelected, Cat());
  EXPECT_FALSE(ProgramSelected);
  EXPECT_EQ(Forms().ProgramNumber.Value, "");
  EXPECT_EQ(Term().Shots().size(), shots + 4);
  EXPECT_EQ(Term().KeysLeft(), 0u);
}

TEST_F(ProgramCommandsTest, PickListShowsThisTapesProgramsAndDeleteRemovesThePickedOne) {
  Type("?{Enter}{Down}");
  Type("{Enter}{Enter}");  // pick program 2, then the "found" question
  SelectProgram(ProgramSelected, Cat());
  const platform::ScreenShot& list = Shot(Term().Shots().size() - 3);
  EXPECT_EQ(ShotText(list, 10, 5, 20), "\xC9Programs in Library");
  EXPECT_EQ(ShotText(list, 11, 6, 35), "   1 First                         ");
  EXPECT_EQ(ShotText(list, 11, 7, 35), "   2 Second                        ");
  EXPECT_EQ(ShotText(list, 11, 8, 35), "   5 Fifth                         ");
  EXPECT_EQ(ShotText(list, 11, 9, 35), std::string(35, ' '));
  ASSERT_TRUE(ProgramSelected);
  EXPECT_EQ(Cat().ProgramRecNo, numbers_.Programs[3]);
  EXPECT_EQ(Cat().ProgramKey, "  12   2");

  Type("Y" "N");
  DeleteProgram(ProgramSelected, Cat());
  EXPECT_EQ(cf::KeysOf(ProgramKeys()), (std::vector<std::string>{"  12   1", "  12   5", "  13   1"}));
  EXPECT_EQ(cf::RecordsInUseOnDisk("MASTER.PDT"), (std::vector<int32_t>{1, 2, 3}));
  EXPECT_EQ(cf::FreeChainOnDisk("MASTER.PDT"), std::vector<int32_t>{4});
  EXPECT_FALSE(ProgramSelected);
  EXPECT_TRUE(TapeSelected);
  EXPECT_EQ(Text(13, 11, 6), "Second");  // the form still shows the deleted program
}

TEST_F(ProgramCommandsTest, AddStoresTheProgramUnderTheSelectedTape) {
  Type(ProgramForm("3", "Third") + "Y");  // stops at the closing question
  EXPECT_THROW(AddProgram(ProgramSelected, Cat()), platform::ScriptExhausted);
  // Already on disk while "another?" is asked.
  EXPECT_NE(Term().Current().RowText(24).find("Do you want to add another program?"), std::string::npos);
  EXPECT_TRUE(cf::SameRecord(TypedProgram("12", "3", "Third"), ProgramRecord(5)));
  EXPECT_EQ(ProgramKeys().at(2), (cf::IndexEntry{"  12   3", 5}));
  EXPECT_TRUE(ProgramSelected);
  EXPECT_EQ(Cat().ProgramKey, "  12   3");
  EXPECT_EQ(Cat().ProgramRecNo, 5);

  Type("{Esc}N{Enter}N");
  AddProgram(ProgramSelected, Cat());  // save answered N
  EXPECT_EQ(KindSetOf("Add request was cancelled"), 3);
  EXPECT_FALSE(ProgramSelected);
  EXPECT_EQ(ProgramKeys().size(), 5u);
}

TEST_F(ProgramCommandsTest, AddWithAnExistingNumberReplacesOrCancels) {
  Type(ProgramForm("5", "Replaced") + "YY" "N");
  AddProgram(ProgramSelected, Cat());
  ShotWith("That program number already exists - replace?");
  // The old record's slot is freed and reused by the new record under the same key.
  EXPECT_TRUE(cf::SameRecord(TypedProgram("12", "5", "Replaced"), ProgramRecord(2)));
  EXPECT_EQ(ProgramKeys().at(2), (cf::IndexEntry{"  12   5", 2}));
  EXPECT_EQ(ProgramKeys().size(), 4u);
  EXPECT_TRUE(cf::FreeChainOnDisk("MASTER.PDT").empty());
  EXPECT_TRUE(ProgramSelected);

  const std::vector<uint8_t> before = cf::FileBytes("MASTER.PDT");
  Type(ProgramForm("1", "Not stored") + "YN{Enter}N");
  AddProgram(ProgramSelected, Cat());
  EXPECT_EQ(KindSetOf("Add request was cancelled"), 3);
  EXPECT_EQ(cf::FileBytes("MASTER.PDT"), before);
  EXPECT_FALSE(ProgramSelected);
}

TEST_F(ProgramCommandsTest, ChangeRenumbersUnderTheNewKey) {
  SelectProgramNumber("1");
  Type("{F5}9" + Ups(12) + "{F5}Renumbered{Esc}" "YN");
  ChangeProgram(ProgramSelected, Cat());
  const std::vector<cf::IndexEntry> keys = ProgramKeys();
  EXPECT_EQ(cf::KeysOf(keys), (std::vector<std::string>{"  12   2", "  12   5", "  12   9", "  13   1"}));
  ProgRec want = cf::MakeProgram("12", "9", "Renumbered");
  EXPECT_TRUE(cf::SameRecord(want, ProgramRecord(keys[2].RecordNo)));
  EXPECT_EQ(cf::RecordsInUseOnDisk("MASTER.PDT").size(), 4u);
  EXPECT_TRUE(ProgramSelected);
  EXPECT_EQ(Cat().ProgramKey, "  12   9");
  EXPECT_EQ(Cat().ProgramRecNo, keys[2].RecordNo);
  // The next Select Program by the new number finds the changed data.
  Type("9{Enter}{Enter}");
  SelectProgram(ProgramSelected, Cat());
  EXPECT_EQ(Cat().CurrentProgram.Title(), "Renumbered");
}

TEST_F(ProgramCommandsTest, ChangeToATakenNumberAnsweredNoLeavesBoth) {
  const std::vector<uint8_t> before = cf::FileBytes("MASTER.PDT");
  const std::vector<cf::IndexEntry> keys = ProgramKeys();
  // Not selected: Select Program runs first.
  // Then Y to another: program 2 is selected, edited, and N at save cancels as well.
  Type("1{Enter}{Enter}" "{F5}5{Esc}" "YN{Enter}" "Y" "2{Enter}{Enter}" "{F5}7{Esc}" "N{Enter}" "N");
  ChangeProgram(ProgramSelected, Cat());
  EXPECT_EQ(KindSetOf("Update request was cancelled"), 3);
  EXPECT_EQ(Term().KeysLeft(), 0u);
  EXPECT_EQ(cf::FileBytes("MASTER.PDT"), before);
  EXPECT_EQ(ProgramKeys(), keys);
  // The form goes back to the program as stored; it stays selected.
  EXPECT_EQ(Text(17, 7, 4), "   2");
  EXPECT_TRUE(ProgramSelected);
  EXPECT_EQ(Cat().ProgramKey, "  12   2");
}

TEST_F(ProgramCommandsTest, AChangeAnsweredNoShowsTheStoredValuesAsValid) {
  SelectProgramNumber("5");
  // A start position that is no number, then N at save.
  Type("{Tab}x{Esc}" "N{Enter}" "N");
  ChangeProgram(ProgramSelected, Cat());
  EXPECT_EQ(SetAt(ShotWith("OK to save program?"), 39, 7), 10);  // invalid while the edit stands
  EXPECT_EQ(Text(39, 7, 4), "    ");
  EXPECT_EQ(SetAt(39, 7), 3);
  EXPECT_FALSE(Forms().StartPosition.Invalid);
  EXPECT_TRUE(ProgramSelected);
}

TEST_F(ProgramCommandsTest, ChangeToATakenNumberAnsweredYesReplacesIt) {
  SelectProgramNumber("1");
  Type("{F5}5{Esc}" "YY" "N");
  ChangeProgram(ProgramSelected, Cat());
  const std::vector<cf::IndexEntry> keys = ProgramKeys();
  EXPECT_EQ(cf::KeysOf(keys), (std::vector<std::string>{"  12   2", "  12   5", "  13   1"}));
  EXPECT_EQ(ProgramRecord(keys[1].RecordNo).Title(), "First");
  EXPECT_EQ(cf::RecordsInUseOnDisk("MASTER.PDT").size(), 3u);
}

TEST_F(ProgramCommandsTest, ChangeWithTheSameNumberRewritesInPlace) {
  // A stored blank format stays blank unless the Format group is visited.
  ProgRec blank = ProgramRecord(numbers_.Programs[1]);
  blank.SetFormat(' ');
  blank.Bytes[470] = 0x33;  // reserved bytes the form has no say in are kept
  {
    RecordFile& file = Cat().ProgramFile;
    PutRec(file, numbers_.Programs[1], blank.Bytes);
    FlushFile(file);
  }
  SelectProgramNumber("5");
  Type(Ups(12) + "{F5}Changed{Esc}" "Y" "N");
  ChangeProgram(ProgramSelected, Cat());
  ProgRec got = ProgramRecord(numbers_.Programs[1]);
  EXPECT_EQ(got.Title(), "Changed");
  EXPECT_EQ(got.Format(), ' ');
  EXPECT_EQ(got.Bytes[470], 0x33);
  EXPECT_EQ(ProgramKeys().at(2), (cf::IndexEntry{"  12   5", numbers_.Programs[1]}));
  EXPECT_TRUE(cf::FreeChainOnDisk("MASTER.PDT").empty());

  // Passing through the Format group turns EP on.
  Type("{Tab}{Tab}{Tab}{Tab}{Esc}" "Y" "N");
  ChangeProgram(ProgramSelected, Cat());
  EXPECT_EQ(ProgramRecord(numbers_.Programs[1]).Format(), 'E');
}

TEST_F(ProgramCommandsTest, DeleteAnsweredNoKeepsTheProgramButEndsTheSelection) {
  SelectProgramNumber("5");
  const std::vector<uint8_t> before = cf::FileBytes("MASTER.PDT");
  // N to delete, Y to another: Select Program asks; an empty number ends the command.
  Type("N{Enter}" "Y" "{Enter}");
  DeleteProgram(ProgramSelected, Cat());
  EXPECT_EQ(KindSetOf("Delete request was cancelled"), 3);
  EXPECT_EQ(cf::FileBytes("MASTER.PDT"), before);
  EXPECT_FALSE(ProgramSelected);
  EXPECT_TRUE(TapeSelected);
  EXPECT_EQ(Term().KeysLeft(), 0u);
}
