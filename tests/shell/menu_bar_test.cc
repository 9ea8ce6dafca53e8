// The menu bar and its pull-downs, driven through whole runs of marlova: geometry and
// highlight of each menu, the wrap of Up and Down, Left and Right between menus, the keys
// that do nothing or only beep, what Enter leaves on the screen, and that each item runs
// its own command, reading afresh a group that another program has open to change.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "catalogue/catalogue.h"
#include "console/console.h"
#include "platform/group_lock.h"
#include "printing/printing.h"
#include "shell/menu_bar.h"
#include "storage/storage.h"
#include "tests/shell/marlova_session.h"
#include "tests/support/catalogue_fixture.h"
#include "tests/support/catalogue_session.h"

namespace {

namespace cf = catalogue_fixture;

// Runs of marlova that open a group: File > Exit leaves it open, so each run's files are
// closed before the next run starts the storage engine afresh, and at the end.
class MenuBarTest : public MarlovaSession {
 protected:
  void TearDown() override {
    CloseGroupFiles();
    MarlovaSession::TearDown();
  }
  // True when a shot from the n-th on (0-based) contains `needle`.
  bool ShownSince(size_t n, std::string_view needle) {
    for (size_t i = n; i < Term().Shots().size(); ++i)
      if (Shot(i).Text().find(needle) != std::string::npos) return true;
    return false;
  }
  // Keys of File > Open for the group the Select Group window offers, from the File menu
  // with New highlighted; the File menu is open again afterwards with Open highlighted.
  static constexpr std::string_view kOpenFromNew = "{Down}{Enter}{Enter}{Enter}";
};

struct MenuShape {
  const char* title;
  int title_col;
  int left, right, bottom;  // frame; the top is always row 3
  const char* first_item;
  int items;
};
constexpr MenuShape kFile{"File      ", 1, 1, 19, 10, "New            ", 6};
constexpr MenuShape kTape{"Tape      ", 11, 11, 29, 9, "Select Tape    ", 5};
constexpr MenuShape kProgram{"Program   ", 21, 21, 39, 9, "Select Program ", 4};
constexpr MenuShape kReports{"Reports   ", 31, 31, 49, 8, "By Tape Number ", 4};

// The menu is open with its title and item `item` highlighted and no other item.
void ExpectOpen(const platform::ScreenShot& shot, const MenuShape& m, int item) {
  SCOPED_TRACE(m.title);
  EXPECT_EQ(shot.RowText(2).substr(0, 43), "File      Tape      Program   Reports      ");
  for (int col = 1; col <= 43; ++col) {
    bool in_title = col >= m.title_col && col < m.title_col + 10;
    EXPECT_EQ(shot.AttrAt(col, 2), in_title ? kHighlightAttr : kMenuAttr) << "bar column " << col;
  }
  EXPECT_EQ(shot.image.cells[2][m.left - 1].ch, 218);
  EXPECT_EQ(shot.image.cells[2][m.right - 1].ch, 191);
  EXPECT_EQ(shot.image.cells[m.bottom - 1][m.left - 1].ch, 192);
  EXPECT_EQ(shot.image.cells[m.bottom - 1][m.right - 1].ch, 217);
  EXPECT_EQ(shot.RowText(4).substr(m.left, 15), m.first_item);
  for (int i = 1; i <= m.items; ++i) {
    uint8_t want = i == item ? kHighlightAttr : kMenuAttr;
    for (int col = m.left + 1; col <= m.left + 15; ++col)
      ASSERT_EQ(shot.AttrAt(col, 3 + i), want) << "item " << i << " column " << col;
  }
  // Inside the frame, beyond the items, only blanks in the menu colours.
  for (int row = 4 + m.items; row < m.bottom; ++row)
    EXPECT_EQ(shot.RowText(row).substr(m.left, m.right - m.left - 1), std::string(m.right - m.left - 1, ' '));
}

TEST_F(MenuBarTest, DefineMenusFillsTheUsedSlotsWithFifteenCharacters) {
  TapeSelected = ProgramSelected = true;
  MenuText[3][6] = "left over";
  DefineMenus();
  EXPECT_FALSE(TapeSelected);
  EXPECT_FALSE(ProgramSelected);
  const int used[MenuCount] = {6, 5, 4, 4};
  for (int m = 0; m < MenuCount; ++m)
    for (int s = 0; s < MenuSlots; ++s)
      EXPECT_EQ(MenuText[m][s].size(), s < used[m] ? 15u : 0u) << m << "," << s;
  EXPECT_EQ(MenuText[0][5], "Rebuild Indexes");
  EXPECT_EQ(MenuText[1][4], "Print a label  ");
}

TEST_F(MenuBarTest, EveryMenuOpensAtItsFirstItemAndRightAndLeftWrap) {
  Type(kDismissAbout);
  Type("{Down}{Right}{Down}{Down}{Right}{Right}{Right}{Left}{Left}{Left}{Left}");
  Type(kExitFromNew);
  ASSERT_EQ(RunMarlovaWith(), 0);
  ExpectOpen(Shot(1), kFile, 1);
  ExpectOpen(Shot(2), kFile, 2);
  ExpectOpen(Shot(3), kTape, 1);      // a new menu starts at item 1
  ExpectOpen(Shot(5), kTape, 3);
  ExpectOpen(Shot(6), kProgram, 1);
  ExpectOpen(Shot(7), kReports, 1);
  ExpectOpen(Shot(8), kFile, 1);      // Right on Reports wraps to File, at item 1 again
  ExpectOpen(Shot(9), kReports, 1);   // Left on File wraps to Reports
  ExpectOpen(Shot(10), kProgram, 1);
  ExpectOpen(Shot(11), kTape, 1);
  ExpectOpen(Shot(12), kFile, 1);
  // A closed menu gives its rows back: after Tape, nothing of its frame is left.
  EXPECT_NE(Shot(12).image.cells[8][28].ch, 217);
}

TEST_F(MenuBarTest, UpAndDownWrapAroundTheFileMenu) {
  Type(kDismissAbout);
  Type("{Up}{Down}{Down}{Down}{Down}{Down}{Down}{Down}{Up}");
  Type("{Up}{Up}{Enter}");  // from Rebuild Indexes to Exit
  ASSERT_EQ(RunMarlovaWith(), 0);
  ExpectOpen(Shot(2), kFile, 6);  // Up from New: Rebuild Indexes
  ExpectOpen(Shot(3), kFile, 1);  // Down from Rebuild Indexes: New
  ExpectOpen(Shot(8), kFile, 6);
  ExpectOpen(Shot(9), kFile, 1);
  ExpectOpen(Shot(10), kFile, 6);
}

TEST_F(MenuBarTest, SpecialKeysDoNothingAndPrintableKeysOnlyBeep) {
  Type(kDismissAbout);
  Type("{Down}");
  Type("{Esc}{F1}{F10}{Home}{End}{Tab}{C-Z}{C-End}{PgDn}");  // nine keys: nothing at all
  Type("KMxH P");  // K, M, H and P as letters are not Left, Right, Up and Down
  Type("{Down}{Down}{Enter}");  // from Open to Exit
  ASSERT_EQ(RunMarlovaWith(), 0);

  const platform::ScreenShot& open = Shot(2);
  ExpectOpen(open, kFile, 2);
  for (size_t n = 3; n < 3 + 9 + 6; ++n) EXPECT_TRUE(SameCells(open, Shot(n))) << "key " << n;
  // ErrorBeep for each of the six printable keys: 782 Hz and 586 Hz twice, 50 ms each,
  // one alert (the terminal bell) per beep.
  const auto& tones = Term().Tones();
  ASSERT_EQ(tones.size(), 6u * 4u);
  int alerts = 0;
  for (size_t i = 0; i < tones.size(); ++i) {
    EXPECT_EQ(tones[i].hz, i % 2 == 0 ? 782 : 586) << i;
    EXPECT_EQ(tones[i].ms, 50) << i;
    alerts += tones[i].alert;
  }
  EXPECT_EQ(alerts, 6);
}

// A command that finds no group open shows a warning and waits for a key; the Esc that
// answers it would do nothing in a menu either, so these scripts hold whatever the
// command does. The screens are counted from the end of the script.
TEST_F(MenuBarTest, TapeMenuIsDrawnAgainAfterAddWithAddHighlighted) {
  Type(kDismissAbout);
  Type("{Right}{Down}{Enter}{Esc}");
  Type("{Left}");
  Type(kExitFromNew);
  ASSERT_EQ(RunMarlovaWith(), 0);
  ExpectOpen(ShotFromEnd(5), kTape, 2);
  EXPECT_EQ(SavedRowDepth(), 0u);
}

TEST_F(MenuBarTest, ReportsMenuStaysOnScreenWithItsHighlightAfterAReport) {
  Type(kDismissAbout);
  Type("{Left}{Down}{Enter}{Esc}");
  Type("{Right}");
  Type(kExitFromNew);
  ASSERT_EQ(RunMarlovaWith(), 0);
  ExpectOpen(ShotFromEnd(5), kReports, 2);
  EXPECT_EQ(SavedRowDepth(), 0u);
}

// With no group open each Tape and Program command stops at a warning of its own, so the
// warning shows which command an item ran.
TEST_F(MenuBarTest, TapeAndProgramItemsRunTheirOwnCommands) {
  struct Case {
    int menu, item;
    const char* warning;
  };
  const Case cases[] = {
      {2, 1, "Files must be open before selecting a tape"},
      {2, 2, "Files must be open before adding a tape"},
      {2, 3, "Files must be open before updating a tape"},
      {2, 4, "Files must be open before deleting a tape"},
      {2, 5, "Tape must be selected prior to printing a label"},
      {3, 1, "Files must be open before selecting a program"},
      {3, 2, "Files must be open before adding a program"},
      {3, 3, "Files must be open before changing a program"},
      {3, 4, "Files must be open before deleting a program"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.warning);
    std::string to_item = std::string(kDismissAbout);
    for (int m = 1; m < c.menu; ++m) to_item += "{Right}";
    for (int i = 1; i < c.item; ++i) to_item += "{Down}";
    Type(to_item + "{Enter}");
    Type("{Esc}");  // answers the warning
    for (int m = 1; m < c.menu; ++m) Type("{Left}");
    Type(kExitFromNew);
    const size_t before = Term().Shots().size();
    ASSERT_EQ(RunMarlovaWith(), 0);
    const size_t warning_shot = before + 1 + (c.menu - 1) + (c.item - 1) + 1;
    EXPECT_NE(Shot(warning_shot).Text().find(c.warning), std::string::npos) << Shot(warning_shot).Text();
  }
}

// The File items not yet seen above and the four reports, each recognised by what only its
// own command does: Delete asks about the group, Rebuild Indexes makes the indexes a group
// lacks, and each report sends the printer bytes of its own. The group MASTER is empty, so
// no report stops between tapes to look at the keyboard, and the reports find it opened
// through File > Open.
TEST_F(MenuBarTest, FileAndReportsItemsRunTheirOwnCommands) {
  const PrinterCodes& codes = Codes();
  const std::string tape_report_header =
      "              Date:  7/ 4/1990                Marlova            Page  1\r\n"
      "              Group: MASTER\r\n"
      " \r\n"
      "                 Prog Start End              Date     Time\r\n"
      "                 " + codes.ULON + "Nbr  Posn Posn SP Length  Recorded  Recorded Rating   Category" +
      codes.ULOFF + "\r\n"
      " \r\n";
  std::string blank_label_pair = std::string(74, ' ') + "\r\n";
  for (int line = 2; line <= 7; ++line) blank_label_pair += std::string(87, ' ') + "\r\n";
  blank_label_pair += " \r\n";

  struct Case {
    const char* item;
    int menu, index;
    const char* answers;   // the keys the command reads
    const char* shown;     // a text only this command shows, or nullptr
    std::string printed;   // every byte the printer gets
    bool makes_indexes;    // the group's indexes are removed first and are there afterwards
  };
  const Case cases[] = {
      {"File > Delete", 1, 3, "{Enter}{Enter}n", "Do you want to delete MASTER.*?", "", false},
      {"File > Rebuild Indexes", 1, 6, "{Enter}{Enter}", nullptr, "", true},
      {"Reports > By Tape Number", 4, 1, "", nullptr, codes.CPI12 + codes.LPI6 + tape_report_header + "\f", false},
      {"Reports > By Prog Title", 4, 2, "", nullptr, codes.CPI12 + codes.LPI6 + "\f", false},
      {"Reports > Tape Labels 1", 4, 3, "{Enter}nn", "Mount single column labels in printer",
       codes.CPI17 + codes.LPI8, false},
      {"Reports > Tape Labels 2", 4, 4, "{Enter}nn", "Mount double column labels in printer",
       codes.CPI17 + codes.LPI8 + blank_label_pair, false},
  };
  CapturePrinterForTest();
  Term().SetNow({1990, 7, 4, 10, 0, 0, 0});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.item);
    for (const char* ext : {".TDT", ".TIX", ".PDT", ".PIX"}) std::filesystem::remove(std::string("MASTER") + ext);
    cf::CreateGroup("MASTER", {}, {});
    if (c.makes_indexes) {
      std::filesystem::remove("MASTER.TIX");
      std::filesystem::remove("MASTER.PIX");
    }
    PrinterBytesForTest().clear();
    const size_t first_shot = Term().Shots().size();

    std::string keys(kDismissAbout);
    if (c.menu == 4) keys += std::string(kOpenFromNew) + "{Left}";
    for (int i = 1; i < c.index; ++i) keys += "{Down}";
    Type(keys + "{Enter}" + c.answers);
    Type(c.menu == 4 ? "{Right}" : "{Right}{Left}");  // to the File menu, New highlighted
    Type(kExitFromNew);
    ASSERT_EQ(RunMarlovaWith(), 0);

    if (c.shown) {
      EXPECT_TRUE(ShownSince(first_shot, c.shown));
    }
    EXPECT_EQ(PrinterBytesForTest(), c.printed);
    if (c.makes_indexes) {
      EXPECT_TRUE(std::filesystem::exists("MASTER.TIX"));
      EXPECT_TRUE(std::filesystem::exists("MASTER.PIX"));
    }
    EXPECT_EQ(Term().KeysLeft(), 0u);
    CloseGroupFiles();
  }
}

TEST_F(MenuBarTest, FileAboutShowsTheAboutScreenAndPutsEverythingBack) {
  Type(kDismissAbout);
  Type("{Down}{Down}{Down}{Down}{Enter}");  // File > About
  Type("{Up}");                             // dismisses it, taken whole
  Type("{Up}{Enter}");                      // Exit is just above About
  ASSERT_EQ(RunMarlovaWith(), 0);

  const platform::ScreenShot& before = Shot(5);  // the menu with About highlighted
  const platform::ScreenShot& about = Shot(6);
  const platform::ScreenShot& after = Shot(7);
  ExpectOpen(before, kFile, 5);
  EXPECT_EQ(ShotText(about, 30, 3, 18), "Marlova           ");
  EXPECT_EQ(ShotText(about, 30, 4, 18), "   Version 1.1    ");
  EXPECT_TRUE(AllAttr(about, 1, 2, 79, kAboutAttr));
  ExpectOpen(after, kFile, 5);
  EXPECT_EQ(ShotText(after, 2, 8, 15), "About Marlova  ");
  EXPECT_TRUE(SameCells(before, after));  // title row, main screen and menu as they were
}

// With a group open and a tape and a program selected, the About screen covers the whole
// main screen; afterwards the title line, both forms with every field and choice, the bar
// and the File menu are back as they were, and both stay selected.
TEST_F(MenuBarTest, FileAboutPutsBackTheTapeAndProgramShown) {
  TapeRec tape = cf::MakeTape("7", "Holiday", "Sony", 120);
  tape.SetPurchaseMonth(3);
  tape.SetPurchaseDay(12);
  tape.SetPurchaseYear(1989);
  ProgRec program = cf::MakeProgram("7", "1", "Alpine Trains");
  program.SetSubTitle("Part One");
  program.SetStartPosition("0012");
  program.SetFormat('L');
  program.SetRating('M');
  program.SetRecordedPM(true);
  program.SetKeep(true);
  program.SetStar("Anna Berg");
  program.SetNotes3("last line of the notes");
  cf::CreateGroup("MASTER", {tape}, {program});

  Type(kDismissAbout);
  Type(kOpenFromNew);
  Type("{Right}{Enter}7{Enter}{Enter}");  // Tape > Select Tape 7, and the key for "Tape found"
  Type("{Right}{Enter}1{Enter}{Enter}");  // Program > Select Program 1, likewise
  Type("{Left}{Left}{Down}{Down}{Down}{Down}{Enter}");  // File > About
  Type("{Up}");                                         // dismisses it
  Type("{Up}{Enter}");                                  // Exit
  ASSERT_EQ(RunMarlovaWith(), 0);

  const platform::ScreenShot& before = ShotFromEnd(4);
  const platform::ScreenShot& about = ShotFromEnd(3);
  const platform::ScreenShot& after = ShotFromEnd(2);
  ExpectOpen(before, kFile, 5);
  EXPECT_NE(before.RowText(1).find("Marlova - MASTER"), std::string::npos);
  EXPECT_EQ(ShotText(before, 30, 4, 4), "Sony");  // the tape number is under the menu
  EXPECT_EQ(ShotText(before, 30, 5, 7), "Holiday");
  EXPECT_EQ(ShotText(before, 13, 11, 13), "Alpine Trains");
  EXPECT_EQ(ShotText(before, 66, 13, 1), "*");  // PG-13 on
  EXPECT_EQ(ShotText(before, 9, 22, 22), "last line of the notes");
  EXPECT_EQ(ShotText(about, 30, 3, 18), "Marlova           ");
  EXPECT_EQ(about.Text().find("Holiday"), std::string::npos);
  ExpectOpen(after, kFile, 5);
  EXPECT_EQ(ShotText(after, 2, 8, 15), "About Marlova  ");
  EXPECT_TRUE(SameCells(before, after));
  EXPECT_TRUE(TapeSelected);
  EXPECT_TRUE(ProgramSelected);
}

// A group that another program has open to change (a lock of this test's stands for it) is
// opened read-only; that program goes on saving changes, and each command run from the
// menus reads them: the tape it deleted is not found, the tape that took its slot is, and
// no index page read before the change makes a sound group look damaged.
TEST_F(MenuBarTest, AGroupHeldElsewhereIsReadAfreshForEachCommand) {
  std::vector<TapeRec> tapes;
  for (const char* number : {"1", "2", "3", "4", "5"}) tapes.push_back(cf::MakeTape(number, "Tape"));
  cf::CreateGroup("MASTER", tapes, {});
  platform::GroupLock holder;
  ASSERT_EQ(holder.Take((Dir() / "MASTER.TDT").string(), platform::LockKind::kExclusive),
            platform::LockResult::kTaken);

  Type(kDismissAbout);
  Type(kOpenFromNew);
  Type("{Enter}");                        // "The group is open in another program - opened read-only"
  Type("{Right}{Enter}5{Enter}{Enter}");  // Tape > Select Tape 5: "Tape found"
  EXPECT_THROW(RunMarlovaWith(), platform::ScriptExhausted);  // waits in the Tape menu
  ASSERT_TRUE(TheCatalogue().ReadOnly);
  ASSERT_TRUE(ShownSince(0, "Tape found"));

  {  // The holder deletes tape 5 and adds tape 9, which takes its slot.
    RecordFile file;
    KeyIndex index;
    OpenFile(file, "MASTER.TDT", TapeRec::kSize);
    OpenIndex(index, "MASTER.TIX", kTapeKeyLength, false);
    int32_t slot = 0;
    std::string key = "   5";
    FindKey(index, slot, key);
    ASSERT_TRUE(StorageOk);
    DeleteKey(index, slot, key);
    DeleteRec(file, slot);
    TapeRec nine = cf::MakeTape("9", "Nine");
    int32_t nine_slot = 0;
    AddRec(file, nine_slot, nine.Bytes);
    ASSERT_EQ(nine_slot, slot);
    std::string nine_key = "   9";
    AddKey(index, nine_slot, nine_key);
    CloseIndex(index);
    CloseFile(file);
  }

  const size_t first_shot = Term().Shots().size();
  Type("{Right}{Enter}5{Enter}{Enter}");  // Tape > Select Tape 5: not found, the number asked again
  Type("{F5}9{Enter}{Enter}");            // the field cleared, 9: found
  Type("{Left}");
  Type(kExitFromNew);
  EXPECT_EQ(Run(RunMenuBar), -1) << "the run ended at a storage error";
  EXPECT_FALSE(ShownSince(first_shot, "Data Storage Error"));
  EXPECT_FALSE(std::filesystem::exists(Dir() / "STORAGE.ERR"));
  EXPECT_TRUE(ShownSince(first_shot, "No tape found with selected number"));
  EXPECT_EQ(TheCatalogue().CurrentTape.TapeNumber(), "   9");
  EXPECT_EQ(TheCatalogue().CurrentTape.Title(), "Nine");
  EXPECT_TRUE(TheCatalogue().ReadOnly) << "read-only until opened again";
  EXPECT_EQ(Term().KeysLeft(), 0u);
}

TEST_F(MenuBarTest, BarRestoresTheColourSetItFound) {
  DefineMenus();
  PaintBaseScreen();
  UseColourSet(3);
  Type("{Right}{Right}{Left}{Left}");
  Type(kExitFromNew);
  EXPECT_EQ(Run(RunMenuBar), -1);
  EXPECT_EQ(CurrentColourSet(), 3);
  EXPECT_EQ(SavedRowDepth(), 0u);
}

}  // namespace
