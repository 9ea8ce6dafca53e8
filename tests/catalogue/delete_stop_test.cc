// A stop in the middle of a delete never leaves an index entry naming a free slot. Each case
// makes the first, second or third commit of Delete Program or Delete Tape fail (the
// program ends there through the fatal report, as a killed program stops between two
// flushes), starts afresh on the files as they were left, adds a record that may take a
// freed slot, and then looks the deleted number up: it must find nothing, and every other
// record must still be there. And a lookup that reaches a free record, or a record of
// another number, ends with 1006 before anything is changed.
#include <fstream>

#include "tests/catalogue/catalogue_test.h"

namespace {

void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

std::string TapeForm(const std::string& number, const std::string& title) {
  return number + "{Tab}{End}" + title + "{Enter}";
}

}  // namespace

class DeleteStopTest : public CatalogueTest {
 protected:
  // A stop between two flushes leaves freed slots that no chain names yet (space, not
  // records, is lost), and the lookup cases damage an index on purpose.
  DeleteStopTest() { group_left_incomplete_ = true; }

  // The tape records in use on disk, as (number, title), in slot order.
  static std::vector<std::pair<std::string, std::string>> TapesOnDisk() {
    std::vector<std::pair<std::string, std::string>> tapes;
    for (int32_t n : cf::RecordsInUseOnDisk("MASTER.TDT")) {
      const TapeRec t = cf::TapeOnDisk("MASTER.TDT", n);
      tapes.emplace_back(t.TapeNumber(), t.Title());
    }
    std::sort(tapes.begin(), tapes.end());
    return tapes;
  }
  static std::vector<std::string> ProgramTitlesOnDisk() {
    std::vector<std::string> titles;
    for (int32_t n : cf::RecordsInUseOnDisk("MASTER.PDT")) titles.push_back(cf::ProgramOnDisk("MASTER.PDT", n).Title());
    std::sort(titles.begin(), titles.end());
    return titles;
  }
};

TEST_F(DeleteStopTest, AStopBetweenTheFlushesOfDeleteProgramLosesNothingElse) {
  for (int nth : {1, 2}) {
    SCOPED_TRACE("commit " + std::to_string(nth) + " fails");
    MakeAndOpen({cf::MakeTape("12", "Twelve")}, {cf::MakeProgram("12", "1", "First"), cf::MakeProgram("12", "2", "Second"),
                                                  cf::MakeProgram("12", "3", "Third")});
    SelectTapeNumber("12");
    StopAtCommit(nth, DeleteProgram, ProgramSelected, "2{Enter}{Enter}Y");

    StartAgain();
    SelectTapeNumber("12");
    Type(ProgramForm("7", "Seventh") + "YN");
    AddProgram(ProgramSelected, Cat());

    Type("2{Enter}{Enter}");
    EXPECT_THROW(SelectProgram(ProgramSelected, Cat()), platform::ScriptExhausted);
    EXPECT_TRUE(AnyShotShows("No program found with selected number"));
    EXPECT_EQ(ProgramTitlesOnDisk(), (std::vector<std::string>{"First", "Seventh", "Third"}));
    EXPECT_EQ(cf::KeysOf(ProgramKeys()), (std::vector<std::string>{"  12   1", "  12   3", "  12   7"}));
    CloseGroupFiles();
  }
}

TEST_F(DeleteStopTest, AStopBetweenTheFlushesOfDeleteTapeLosesNothingElse) {
  for (int nth : {1, 2, 3}) {
    SCOPED_TRACE("commit " + std::to_string(nth) + " fails");
    MakeAndOpen({cf::MakeTape("1", "One"), cf::MakeTape("2", "Two"), cf::MakeTape("3", "Three")},
                {cf::MakeProgram("1", "1", "One-1"), cf::MakeProgram("2", "1", "Two-1"),
                 cf::MakeProgram("2", "2", "Two-2"), cf::MakeProgram("3", "1", "Three-1")});
    StopAtCommit(nth, DeleteTape, TapeSelected, "2{Enter}{Enter}Y");

    StartAgain();
    Type(TapeForm("9", "Nine") + "Y{Enter}N");
    AddTape(TapeSelected, Cat());

    Type("2{Enter}{Enter}");
    EXPECT_THROW(SelectTape(TapeSelected, Cat()), platform::ScriptExhausted);
    EXPECT_TRUE(AnyShotShows("No tape found with selected number"));
    EXPECT_EQ(TapesOnDisk(), (std::vector<std::pair<std::string, std::string>>{
                                 {"   1", "One"}, {"   3", "Three"}, {"   9", "Nine"}}));
    EXPECT_EQ(cf::KeysOf(TapeKeys()), (std::vector<std::string>{"   1", "   3", "   9"}));
    // The programs of the other tapes are all there, under their keys.
    SelectTapeNumber("1");
    Type("1{Enter}{Enter}");
    SelectProgram(ProgramSelected, Cat());
    EXPECT_EQ(Cat().CurrentProgram.Title(), "One-1");
    SelectTapeNumber("3");
    Type("1{Enter}{Enter}");
    SelectProgram(ProgramSelected, Cat());
    EXPECT_EQ(Cat().CurrentProgram.Title(), "Three-1");
    CloseGroupFiles();
  }
}

// An index entry that names a free record or a record of another number: the lookups by
// key end with 1006 and change nothing on disk.
TEST_F(DeleteStopTest, ALookupThatReachesAFreeOrForeignRecordEndsWith1006) {
  struct Case {
    const char* name;
    bool free;      // else the entry names the record of another number
    bool programs;  // the damage is in the program file; tape 1 is selected first
    void (*command)(bool&, Catalogue&);
    bool* selected;
    const char* keys;
  };
  const Case cases[] = {
      {"Select Tape, free", true, false, SelectTape, &TapeSelected, "2{Enter}"},
      {"Select Tape, other number", false, false, SelectTape, &TapeSelected, "2{Enter}"},
      {"Select Program, free", true, true, SelectProgram, &ProgramSelected, "2{Enter}"},
      {"Select Program, other number", false, true, SelectProgram, &ProgramSelected, "2{Enter}"},
      {"Delete Tape's walk of the programs", true, true, DeleteTape, &TapeSelected, "1{Enter}{Enter}Y"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const bool programs = c.programs;
    // Tape 2 and program 1/2 sit in slot 2 of their files; the damage is done there by hand.
    MakeAndOpen({cf::MakeTape("1", "One"), cf::MakeTape("2", "Two")},
                {cf::MakeProgram("1", "1", "P1"), cf::MakeProgram("1", "2", "P2")});
    CloseGroupFiles();
    const std::string file = programs ? "MASTER.PDT" : "MASTER.TDT";
    const int size = programs ? ProgRec::kSize : TapeRec::kSize;
    std::vector<uint8_t> bytes = cf::FileBytes(file);
    if (c.free) {
      // Slot 2 freed (status word -1, the last link) while the header and the index still
      // have it: what a stop between DeleteRec and the flush of the index leaves.
      for (int i = 0; i < 4; ++i) bytes[2 * size + i] = 0xFF;
    } else if (programs) {
      ProgRec other = cf::MakeProgram("1", "9", "P9");
      std::copy(other.Bytes, other.Bytes + size, bytes.begin() + 2 * size);
    } else {
      TapeRec other = cf::MakeTape("8", "Eight");
      std::copy(other.Bytes, other.Bytes + size, bytes.begin() + 2 * size);
    }
    WriteBytes(file, bytes);
    const std::vector<uint8_t> tapes = cf::FileBytes("MASTER.TDT"), tape_index = cf::FileBytes("MASTER.TIX");
    const std::vector<uint8_t> progs = cf::FileBytes("MASTER.PDT"), prog_index = cf::FileBytes("MASTER.PIX");
    OpenTestGroup();
    if (c.programs && c.command != DeleteTape) SelectTapeNumber("1");

    Type(std::string(c.keys) + "{Enter}");  // the last key for the fatal box
    EXPECT_EQ(Run([&] { c.command(*c.selected, Cat()); }), 0) << ScreenText();
    EXPECT_EQ(StorageError, 1006);
    EXPECT_TRUE(AnyShotShows("1006: Index file is damaged - rebuild the indexes"));
    EXPECT_EQ(cf::FileBytes("MASTER.TDT"), tapes);
    EXPECT_EQ(cf::FileBytes("MASTER.TIX"), tape_index);
    EXPECT_EQ(cf::FileBytes("MASTER.PDT"), progs);
    EXPECT_EQ(cf::FileBytes("MASTER.PIX"), prog_index);

    StartAgain(false);
  }
}
