// The menu bar and its pull-downs, driven through whole runs of marlova: geometry and
// highlight of each menu, the wrap of Up and Down, Left and Right between menus, the keys
// that do nothing or only beep, and what Enter leaves on the screen.
#include <gtest/gtest.h>

#include "catalogue/catalogue.h"
#include "console/console.h"
#include "shell/menu_bar.h"
#include "tests/shell/marlova_session.h"

namespace {

using MenuBarTest = MarlovaSession;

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
