// The fixture of the catalogue tests: a scripted session in colour scheme 2 (where every
// colour set the catalogue uses has its own attribute, so a cell tells which set drew it),
// the catalogue module started as marlova starts it, and the main screen drawn. Helpers
// open a group through the Select Group window and look at the group's files.
#pragma once

#include <algorithm>
#include <string>
#include <vector>

#include "catalogue/catalogue.h"
#include "catalogue/main_forms.h"
#include "catalogue/pick_list.h"
#include "console/console.h"
#include "forms/forms.h"
#include "tests/support/catalogue_fixture.h"
#include "tests/support/scripted_session.h"

namespace cf = catalogue_fixture;

class CatalogueTest : public ScriptedSession {
 protected:
  void SetUp() override {
    ScriptedSession::SetUp();
    LoadColourScheme(2);
    UseColourSet(1);
    InitCatalogueModule();
    BuildForms("", "MASTER");
    DrawMainScreen();
  }

  Catalogue& Cat() { return TheCatalogue(); }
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
  static std::string TextOf(const platform::ScreenShot& shot, int col, int row, int len) {
    return shot.RowText(row).substr(col - 1, len);
  }

  // ErrorBeeps sounded so far (each is 782 Hz and 586 Hz twice, 50 ms each).
  int Beeps() {
    int n = 0;
    for (const platform::ToneRecord& tone : Term().Tones())
      if (tone.hz == 586 && tone.ms == 50) ++n;
    return n / 2;
  }

  // Opens the group `name` in the current directory through File > Open's window.
  void OpenTestGroup(const std::string& name = "MASTER") {
    Cat().GroupPath.clear();
    Cat().GroupName = name;
    Type("{Enter}{Enter}");
    OpenGroup(Cat());
    ASSERT_TRUE(Cat().FilesOpen);
  }

  // Makes a group on disk with the given records and opens it.
  cf::GroupRecords MakeAndOpen(const std::vector<TapeRec>& tapes, const std::vector<ProgRec>& programs = {},
                               const std::string& name = "MASTER") {
    cf::GroupRecords numbers = cf::CreateGroup(name, tapes, programs);
    OpenTestGroup(name);
    return numbers;
  }

  // Selects a tape by typing its number in Select Tape (the tape must exist).
  void SelectTapeNumber(const std::string& number) {
    Type(number + "{Enter}{Enter}");
    SelectTape(TapeSelected, Cat());
    ASSERT_TRUE(TapeSelected);
  }

  // Compares two records byte by byte and names the first offset that differs.
  template <typename Rec>
  static ::testing::AssertionResult SameRecord(const Rec& want, const Rec& got) {
    for (int i = 0; i < Rec::kSize; ++i)
      if (want.Bytes[i] != got.Bytes[i])
        return ::testing::AssertionFailure() << "byte " << i << " is " << int(got.Bytes[i]) << ", expected "
                                             << int(want.Bytes[i]);
    return ::testing::AssertionSuccess();
  }

  std::vector<cf::IndexEntry> TapeKeys() { return cf::IndexEntriesOnDisk("MASTER.TIX", 4); }
  std::vector<cf::IndexEntry> ProgramKeys() { return cf::IndexEntriesOnDisk("MASTER.PIX", 8); }
  static std::vector<std::string> KeysOf(const std::vector<cf::IndexEntry>& entries) {
    std::vector<std::string> keys;
    for (const auto& e : entries) keys.push_back(e.Key);
    return keys;
  }
};
