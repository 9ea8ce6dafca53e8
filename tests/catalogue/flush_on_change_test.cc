// What the user is told is saved is already on disk: when a tape or program is stored,
// changed or deleted, the data file's header and the index on disk are current before the
// message or the next question appears. Each case stops the command at that key wait (the
// script runs out there, as a killed program would stop) and reads the group's files
// through handles of its own. The cases reuse a freed slot, because only then does a stale
// header on disk differ from a current one.
#include "tests/catalogue/catalogue_test.h"

namespace {

std::string TapeForm(const std::string& number, const std::string& title) {
  return number + "{Tab}{End}" + title + "{Enter}";
}

}  // namespace

class FlushOnChangeTest : public CatalogueTest {
 protected:
  // Runs a command whose script ends at a key wait; the screen must then show `waiting_at`.
  void StopAt(void (*command)(bool&, Catalogue&), bool& selected, const std::string& waiting_at) {
    EXPECT_THROW(command(selected, Cat()), platform::ScriptExhausted);
    EXPECT_NE(Term().Current().Text().find(waiting_at), std::string::npos) << "not waiting at " << waiting_at;
  }
  static void ExpectHeader(const std::string& path, int32_t free_head, int32_t free_count, int64_t slots) {
    const cf::FileHeaderOnDisk header = cf::ReadFileHeader(path);
    EXPECT_EQ(header.FreeHead, free_head) << path;
    EXPECT_EQ(header.FreeCount, free_count) << path;
    EXPECT_EQ(header.Length, slots * header.RecordSize) << path;
  }
};

TEST_F(FlushOnChangeTest, DeletedTapeAndTheTapeThatTakesItsSlot) {
  MakeAndOpen({cf::MakeTape("1", "One"), cf::MakeTape("2", "Two"), cf::MakeTape("3", "Three")});

  Type("2{Enter}{Enter}Y");
  StopAt(DeleteTape, TapeSelected, "Do you want to delete another tape?");
  ExpectHeader("MASTER.TDT", 2, 1, 4);
  EXPECT_EQ(cf::FreeChainOnDisk("MASTER.TDT"), std::vector<int32_t>{2});
  EXPECT_EQ(TapeKeys(), (std::vector<cf::IndexEntry>{{"   1", 1}, {"   3", 3}}));

  Type(TapeForm("9", "Ninth") + "Y");
  StopAt(AddTape, TapeSelected, "Tape added to file");
  ExpectHeader("MASTER.TDT", -1, 0, 4);  // a stale header would still list slot 2 as free
  EXPECT_TRUE(cf::SameRecord(cf::MakeTape("9", "Ninth"), cf::TapeOnDisk("MASTER.TDT", 2)));
  EXPECT_EQ(TapeKeys(), (std::vector<cf::IndexEntry>{{"   1", 1}, {"   3", 3}, {"   9", 2}}));
}

TEST_F(FlushOnChangeTest, ChangedTapeBeforeUpdateSuccessful) {
  MakeAndOpen({cf::MakeTape("1", "One"), cf::MakeTape("2", "Two", "Sony")});
  SelectTapeNumber("2");
  Type("{F5}JVC{Esc}Y");  // the brand, then save
  StopAt(ChangeTape, TapeSelected, "Update successful");
  EXPECT_TRUE(cf::SameRecord(cf::MakeTape("2", "Two", "JVC"), cf::TapeOnDisk("MASTER.TDT", 2)));
  ExpectHeader("MASTER.TDT", -1, 0, 3);
}

TEST_F(FlushOnChangeTest, DeletedProgramAndTheProgramThatTakesItsSlot) {
  MakeAndOpen({cf::MakeTape("12", "Twelve")}, {cf::MakeProgram("12", "1", "First"), cf::MakeProgram("12", "2", "Second"),
                                                cf::MakeProgram("12", "3", "Third")});
  SelectTapeNumber("12");

  Type("2{Enter}{Enter}Y");
  StopAt(DeleteProgram, ProgramSelected, "Do you want to delete another program?");
  ExpectHeader("MASTER.PDT", 2, 1, 4);
  EXPECT_EQ(cf::KeysOf(ProgramKeys()), (std::vector<std::string>{"  12   1", "  12   3"}));

  Type(ProgramForm("7", "Seventh") + "Y");
  StopAt(AddProgram, ProgramSelected, "Do you want to add another program?");
  ExpectHeader("MASTER.PDT", -1, 0, 4);
  EXPECT_TRUE(cf::SameRecord(TypedProgram("12", "7", "Seventh"), cf::ProgramOnDisk("MASTER.PDT", 2)));
  EXPECT_EQ(ProgramKeys().back(), (cf::IndexEntry{"  12   7", 2}));
}

TEST_F(FlushOnChangeTest, ReplacingATapeLeavesTheOldOneUntilTheNewOneIsStored) {
  MakeAndOpen({cf::MakeTape("1", "Old"), cf::MakeTape("2", "Two")}, {cf::MakeProgram("1", "1", "A")});
  const std::vector<uint8_t> tapes_before = cf::FileBytes("MASTER.TDT");

  // Stopped at the second question: the old tape and its key are still there.
  Type(TapeForm("1", "New") + "YY");
  StopAt(AddTape, TapeSelected, "Delete programs associated with old record?");
  EXPECT_EQ(cf::FileBytes("MASTER.TDT"), tapes_before);
  EXPECT_EQ(TapeKeys(), (std::vector<cf::IndexEntry>{{"   1", 1}, {"   2", 2}}));

  // Answered, the new tape takes the old one's slot and both files are current.
  Type(TapeForm("1", "New") + "YYY");
  StopAt(AddTape, TapeSelected, "Tape added to file");
  ExpectHeader("MASTER.TDT", -1, 0, 3);
  EXPECT_TRUE(cf::SameRecord(cf::MakeTape("1", "New"), cf::TapeOnDisk("MASTER.TDT", 1)));
  EXPECT_EQ(TapeKeys(), (std::vector<cf::IndexEntry>{{"   1", 1}, {"   2", 2}}));
  EXPECT_TRUE(cf::RecordsInUseOnDisk("MASTER.PDT").empty());
}

namespace {

// Up from the program number reaches the title in twelve steps.
std::string UpsToTitle() {
  std::string keys;
  for (int i = 0; i < 12; ++i) keys += "{Up}";
  return keys;
}

}  // namespace

// A changed or replaced program is on disk, its key under the new number and the header
// included, while "another?" is asked. Renumbering takes the program out of the index and
// puts it back under its new key, so an index not flushed there would still show the old
// key; replacing another program on the way frees a slot, which only a current header
// shows. Changing in place touches no key nor header, and replacing by Add gets the freed
// slot back at once under the same key, so there the record and its key are what a stop
// must find.
TEST_F(FlushOnChangeTest, ChangedOrReplacedProgramBeforeTheNextQuestion) {
  struct Case {
    const char* name;
    void (*command)(bool&, Catalogue&);
    std::string keys;
    const char* waiting_at;
    ProgRec stored;  // expected in slot 2
    std::vector<cf::IndexEntry> index;
    int32_t free_head, free_count;
  };
  const char* const update_another = "Do you want to update another program?";
  const Case cases[] = {
      {"changed in place", ChangeProgram, "2{Enter}{Enter}" + UpsToTitle() + "{F5}Changed{Esc}Y", update_another,
       cf::MakeProgram("12", "2", "Changed"), {{"  12   1", 1}, {"  12   2", 2}, {"  12   3", 3}}, -1, 0},
      {"renumbered to a free number", ChangeProgram,
       "2{Enter}{Enter}{F5}9" + UpsToTitle() + "{F5}Renumbered{Esc}Y", update_another,
       cf::MakeProgram("12", "9", "Renumbered"), {{"  12   1", 1}, {"  12   3", 3}, {"  12   9", 2}}, -1, 0},
      {"renumbered over program 3, replaced", ChangeProgram, "2{Enter}{Enter}{F5}3{Esc}YY", update_another,
       cf::MakeProgram("12", "3", "Second"), {{"  12   1", 1}, {"  12   3", 2}}, 3, 1},
      {"added over program 2, replaced", AddProgram, ProgramForm("2", "Replaced") + "YY",
       "Do you want to add another program?", TypedProgram("12", "2", "Replaced"),
       {{"  12   1", 1}, {"  12   2", 2}, {"  12   3", 3}}, -1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (Cat().FilesOpen) CloseGroup(Cat());
    MakeAndOpen({cf::MakeTape("12", "Twelve")}, {cf::MakeProgram("12", "1", "First"),
                                                  cf::MakeProgram("12", "2", "Second"),
                                                  cf::MakeProgram("12", "3", "Third")});
    SelectTapeNumber("12");
    Type(c.keys);
    StopAt(c.command, ProgramSelected, c.waiting_at);
    EXPECT_TRUE(cf::SameRecord(c.stored, cf::ProgramOnDisk("MASTER.PDT", 2)));
    EXPECT_EQ(ProgramKeys(), c.index);
    ExpectHeader("MASTER.PDT", c.free_head, c.free_count, 4);
  }
}

// The programs a deleted or replaced tape takes with it are gone from the program index and
// the program file's header on disk before the next question or message: a stop there must
// not leave keys that lead to freed slots.
TEST_F(FlushOnChangeTest, ProgramsOfADeletedOrReplacedTapeBeforeTheNextQuestion) {
  struct Case {
    const char* name;
    void (*command)(bool&, Catalogue&);
    std::string keys;
    const char* waiting_at;
  };
  const Case cases[] = {
      {"Delete Tape", DeleteTape, "1{Enter}{Enter}Y", "Do you want to delete another tape?"},
      {"Add Tape replacing tape 1 and its programs", AddTape, TapeForm("1", "New") + "YYY", "Tape added to file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (Cat().FilesOpen) CloseGroup(Cat());
    // Tape 1's programs in slots 1 and 3, tape 2's in slot 2.
    MakeAndOpen({cf::MakeTape("1", "One"), cf::MakeTape("2", "Two")},
                {cf::MakeProgram("1", "1", "A"), cf::MakeProgram("2", "1", "B"), cf::MakeProgram("1", "2", "C")});
    Type(c.keys);
    StopAt(c.command, TapeSelected, c.waiting_at);
    EXPECT_EQ(ProgramKeys(), (std::vector<cf::IndexEntry>{{"   2   1", 2}}));
    ExpectHeader("MASTER.PDT", 3, 2, 4);
    EXPECT_EQ(cf::FreeChainOnDisk("MASTER.PDT"), (std::vector<int32_t>{3, 1}));
  }
}
