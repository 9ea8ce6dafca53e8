// The fixture of the catalogue tests: a catalogue session (colour scheme 2, the catalogue
// module started as marlova starts it, the main screen drawn) with helpers that tell a
// cell's colour set, open a group through the Select Group window, select a tape and look
// at the group's files, and the keys and record of a program typed into a cleared form.
#pragma once

#include <algorithm>
#include <string>
#include <vector>

#include "catalogue/catalogue.h"
#include "catalogue/group_check.h"
#include "catalogue/main_forms.h"
#include "catalogue/pick_list.h"
#include "console/console.h"
#include "forms/forms.h"
#include "platform/host_file.h"
#include "tests/support/catalogue_fixture.h"
#include "tests/support/catalogue_session.h"
#include "tests/support/shot_checks.h"

namespace cf = catalogue_fixture;

// `n` Tab keys.
inline std::string Tabs(int n) {
  std::string keys;
  for (int i = 0; i < n; ++i) keys += "{Tab}";
  return keys;
}

// Keys that type a program number, pass every field up to the title (start and end
// positions become 0000) and type the title, then end the form with Esc.
inline std::string ProgramForm(const std::string& number, const std::string& title) {
  return number + Tabs(11) + title + "{Esc}";
}

// The record ProgramForm gives on a cleared form.
inline ProgRec TypedProgram(const std::string& tape, const std::string& number, const std::string& title) {
  ProgRec p = cf::MakeProgram(tape, number, title);
  p.SetStartPosition("0000");
  p.SetEndPosition("0000");
  return p;
}

class CatalogueTest : public CatalogueSession {
 protected:
  MainForms& Forms() { return TheForms(); }

  // The colour set whose attribute the cell has now (0 when none has it).
  static int SetAt(int col, int row) { return SetOf(AttrAt(col, row)); }
  static int SetAt(const platform::ScreenShot& shot, int col, int row) { return SetOf(shot.AttrAt(col, row)); }
  static int SetOf(uint8_t attr) {
    for (int n = 1; n <= 10; ++n)
      if (n != 4 && ColourSetAttribute(n) == attr) return n;
    return 0;
  }
  static bool AllInSet(const platform::ScreenShot& shot, int first, int last, int row, int n) {
    for (int c = first; c <= last; ++c)
      if (SetAt(shot, c, row) != n) return false;
    return true;
  }
  // The colour set of the first character of `text` where the shot shows it (0 if nowhere):
  // tells a message's kind (information 3, warning 6, error 7).
  static int SetOfText(const platform::ScreenShot& shot, const std::string& text) {
    for (int r = 1; r <= 25; ++r) {
      const size_t at = shot.RowText(r).find(text);
      if (at != std::string::npos) return SetAt(shot, static_cast<int>(at) + 1, r);
    }
    return 0;
  }
  // The same for the newest shot that shows the text.
  int KindSetOf(const std::string& text) { return SetOfText(ShotWith(text), text); }

  // ErrorBeeps sounded so far (each is 782 Hz and 586 Hz twice, 50 ms each).
  int Beeps() {
    int n = 0;
    for (const platform::ToneRecord& tone : Term().Tones())
      if (tone.hz == 586 && tone.ms == 50) ++n;
    return n / 2;
  }

  // Makes a group on disk with the given records and opens it.
  cf::GroupRecords MakeAndOpen(const std::vector<TapeRec>& tapes, const std::vector<ProgRec>& programs = {},
                               const std::string& name = "MASTER") {
    cf::GroupRecords numbers = cf::CreateGroup(name, tapes, programs);
    OpenTestGroup(name);
    return numbers;
  }

  // A group from before numbers were right-justified, with a tape whose number is empty: its
  // program keys "   1" and "   2" are four characters long and sort among tape 1's
  // "   1   1" and "   1   2". Tape 5 has one program. Titles name tape and program.
  cf::GroupRecords MakeAndOpenWithAnUnnumberedTape() {
    TapeRec unnumbered;
    unnumbered.SetTitle("TAPE-NONE");
    ProgRec u1 = cf::MakeProgram("", "1", "PROG-U1"), u2 = cf::MakeProgram("", "2", "PROG-U2");
    u1.SetTapeNumber("");
    u2.SetTapeNumber("");
    return MakeAndOpen({unnumbered, cf::MakeTape("1", "TAPE-ONE"), cf::MakeTape("5", "TAPE-FIVE")},
                       {u2, cf::MakeProgram("1", "2", "PROG-A2"), u1, cf::MakeProgram("5", "3", "PROG-F3"),
                        cf::MakeProgram("1", "1", "PROG-A1")});
  }

  // Selects a tape by typing its number in Select Tape (the tape must exist).
  void SelectTapeNumber(const std::string& number) {
    Type(number + "{Enter}{Enter}");
    SelectTape(TapeSelected, Cat());
    ASSERT_TRUE(TapeSelected);
  }

  // Runs `command` with the n-th commit failing, as a program killed between two flushes
  // stops; the fatal box takes one key.
  void StopAtCommit(int nth, void (*command)(bool&, Catalogue&), bool& selected, const std::string& keys) {
    platform::InjectFileFault(platform::FileOp::kSync, nth, platform::kIoWriteShort);
    Type(keys + "{Enter}");
    ASSERT_EQ(Run([&] { command(selected, Cat()); }), 0);
    ASSERT_TRUE(AnyShotShows("Data Storage Error"));
    platform::ClearFileFaults();
  }

  // The program started again on the files a stop left, the group open or not: nothing of
  // the old run's engine, handles or selections survives.
  void StartAgain(bool open = true) {
    InitStorage();
    InitCatalogueModule();
    BuildForms("", "MASTER");
    DrawMainScreen();
    TapeSelected = ProgramSelected = false;
    if (open) OpenTestGroup();
  }

  // Every test leaves the group MASTER sound on disk, as marltool check sees it: every
  // command flushes what it changed. (A group from before numbers were right-justified is
  // left as old as it came; a test that removes a file on purpose says so.)
  bool group_left_incomplete_ = false;
  void TearDown() override {
    if (!HasFailure() && !group_left_incomplete_ && platform::HostFileExists("MASTER.TDT")) {
      std::string problems;
      CheckGroupFiles(GroupFileNames{"MASTER.TDT", "MASTER.TIX", "MASTER.PDT", "MASTER.PIX"},
                      [&problems](const FileProblem& p) {
                        if (p.Fix != Remedy::kConvert) problems += p.File + ": " + p.What + "\n";
                      });
      EXPECT_EQ(problems, "");
    }
    CatalogueSession::TearDown();
  }

  std::vector<cf::IndexEntry> TapeKeys() { return cf::IndexEntriesOnDisk("MASTER.TIX", 4); }
  std::vector<cf::IndexEntry> ProgramKeys() { return cf::IndexEntriesOnDisk("MASTER.PIX", 8); }
};
