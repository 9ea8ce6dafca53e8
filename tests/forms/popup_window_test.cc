// Pop-up windows and the status panel: what Show covers and clears, that Hide puts back
// exactly what lay under it, and the status panel's colours in both programs.
#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "tests/forms/forms_fixture.h"

namespace {

// Copies of the screen image taken before a window goes up are compared cell by cell with the
// screen after it comes down. The restore tests start from a pattern, so a cell put back in the
// wrong place is noticed. PopupWindow objects are mixed with SaveRows and RestoreRows pairs, while
// StatusPanelTest drives the one panel behind TheStatusPanel through ShowStatus and HideStatus.
// That panel is shared state, which InitForms resets.
class PopupWindowTest : public FormsTest {};

TEST_F(PopupWindowTest, ShowClearsTheRectangleInTheCurrentColoursAndFreesColumn80) {
  FillScreenWithPattern();
  const platform::ScreenImage before = Screen();
  PopupWindow window(20, 5, 30, 6);
  UseColourSet(5);
  window.Show();
  EXPECT_TRUE(window.Visible);
  for (int r = 1; r <= 25; ++r)
    for (int c = 1; c <= 80; ++c) {
      const bool inside = c >= 20 && c <= 49 && r >= 5 && r <= 10;
      if (inside) {
        EXPECT_EQ(CharAt(c, r), ' ') << c << "," << r;
        EXPECT_EQ(SetAt(c, r), 5) << c << "," << r;
      } else {
        EXPECT_EQ(CharAt(c, r), before.cells[r - 1][c - 1].ch) << c << "," << r;
        EXPECT_EQ(AttrAt(c, r), before.cells[r - 1][c - 1].attr) << c << "," << r;
      }
    }
  WriteAt(80, 3, "Q");
  EXPECT_EQ(CharAt(80, 3), 'Q') << "the output window is the whole screen afterwards";
}

TEST_F(PopupWindowTest, HideRestoresTheCoveredRowsExactlyAcrossOtherPopUps) {
  FillScreenWithPattern();
  const platform::ScreenImage original = Screen();
  PopupWindow list(10, 5, 40, 8);
  PopupWindow other(30, 9, 40, 6);
  UseColourSet(3);
  list.Show();
  WriteAt(12, 6, "tape 1");
  const platform::ScreenImage with_list = Screen();

  // A menu-style SaveRows pair and another pop-up window, both over the first one.
  SaveRows(8, 15);
  UseColourSet(6);
  WriteAt(1, 10, std::string(79, '#'));
  other.Show();
  WriteAt(31, 10, "other");
  other.Hide();
  RestoreRows(8, 15);
  // The list is still up, yet the stack is empty: a shown window keeps its covered rows itself,
  // not on the SaveRows stack.
  EXPECT_EQ(SavedRowDepth(), 0u);
  EXPECT_TRUE(SameScreen(with_list, Screen()));

  list.Hide();
  EXPECT_FALSE(list.Visible);
  EXPECT_TRUE(SameScreen(original, Screen()));
}

TEST_F(PopupWindowTest, HideWithSaveRowsPairsThatDoNotNestWithIt) {
  FillScreenWithPattern();
  const platform::ScreenImage original = Screen();
  PopupWindow window(5, 3, 20, 4);
  SaveRows(1, 25);  // opened before the window ...
  window.Show();
  WriteAt(6, 4, "inside");
  RestoreRows(1, 25);  // ... and closed while it is still up
  SaveRows(2, 4);      // another pair left open across the window's Hide
  // Rows 2 to 4 are the latest saved pair now, but the window covered rows 3 to 6; Hide must use
  // its own copy and leave that entry for RestoreRows.
  window.Hide();
  EXPECT_TRUE(SameScreen(original, Screen()));
  RestoreRows(2, 4);
  EXPECT_TRUE(SameScreen(original, Screen()));
}

TEST_F(PopupWindowTest, ASecondShowKeepsTheRowsOfTheFirst) {
  FillScreenWithPattern();
  const platform::ScreenImage original = Screen();
  PopupWindow window(10, 10, 60, 10);
  window.Show();
  WriteAt(11, 11, "first contents");
  // Saving the rows again here would record the window's own contents, and Hide would then put
  // "first contents" back instead of the pattern.
  window.Show();
  EXPECT_EQ(Text(11, 11, 14), std::string(14, ' ')) << "shown again, it is cleared again";
  window.Hide();
  EXPECT_TRUE(SameScreen(original, Screen()));
}

TEST_F(PopupWindowTest, HideOfAWindowNotShownChangesNothing) {
  FillScreenWithPattern();
  const platform::ScreenImage original = Screen();
  PopupWindow window(10, 10, 60, 10);
  window.Hide();
  EXPECT_TRUE(SameScreen(original, Screen()));
  window.Show();
  window.Hide();
  UseColourSet(7);
  // The text lies inside the window's area, columns 10 to 69 and rows 10 to 19, so rows kept from
  // the earlier Show would wipe it out.
  WriteAt(15, 12, "drawn after the hide");
  const platform::ScreenImage later = Screen();
  window.Hide();
  EXPECT_TRUE(SameScreen(later, Screen())) << "a second Hide puts back no stale rows";
}

TEST_F(PopupWindowTest, MoveToTakesAVisibleWindowDownAndPutsItUpElsewhere) {
  FillScreenWithPattern();
  const platform::ScreenImage original = Screen();
  PopupWindow window(10, 3, 10, 3);
  window.Show();
  // The old rows 3 to 5 are put back and rows 15 to 17 are saved instead, so the later Hide has
  // only the new place to restore.
  window.MoveTo(50, 15);
  EXPECT_TRUE(window.Visible);
  EXPECT_EQ(CharAt(10, 3), original.cells[2][9].ch);
  EXPECT_EQ(Text(50, 15, 10), std::string(10, ' '));
  window.Hide();
  EXPECT_TRUE(SameScreen(original, Screen()));
}

TEST_F(PopupWindowTest, AWindowReachingPastTheScreenEdgeCoversOnlyTheScreen) {
  FillScreenWithPattern();
  const platform::ScreenImage original = Screen();
  // Unclipped, the window would run to column 89 and row 29. Cut off at 80 and 25, it leaves 11
  // columns, 70 to 80.
  PopupWindow window(70, 20, 20, 10);
  window.Show();
  EXPECT_EQ(Text(70, 25, 11), std::string(11, ' '));
  EXPECT_EQ(CharAt(69, 25), original.cells[24][68].ch);
  window.Hide();
  EXPECT_TRUE(SameScreen(original, Screen()));
}

// ---- the status panel ----------------------------------------------------------------

const std::array<std::string, 5> kPrinting = {"", "Printing by tape number", "", "Press ESC to stop printing", ""};

class StatusPanelTest : public FormsTest {
 protected:
  // One row of the panel as it should read: a border character, the inside padded to 58
  // cells, another border character.
  static std::string PanelRow(char left, std::string_view inside, char right, char fill = ' ') {
    std::string row(1, left);
    row.append(inside);
    // The inside must be at most 58 characters: the subtraction is unsigned and would wrap to a
    // huge count. A 23-character line gets 35 fill cells, and the two borders bring the row to the
    // panel's width of 60.
    row.append(58 - inside.size(), fill);
    row.push_back(right);
    return row;
  }
};

TEST_F(StatusPanelTest, ShowStatusDrawsAFramedPanelWithItsLines) {
  UseColourSet(5);
  ShowStatus(kPrinting, 0);
  EXPECT_EQ(Text(10, 10, 60), PanelRow('\xDA', "", '\xBF', '\xC4'));
  EXPECT_EQ(Text(10, 11, 60), PanelRow('\xB3', "", '\xB3'));
  EXPECT_EQ(Text(10, 12, 60), PanelRow('\xB3', "Printing by tape number", '\xB3'));
  EXPECT_EQ(Text(10, 13, 60), PanelRow('\xB3', "", '\xB3'));
  EXPECT_EQ(Text(10, 14, 60), PanelRow('\xB3', "Press ESC to stop printing", '\xB3'));
  // Lines[i] goes on row 11 + i, so the five lines end at row 15 and rows 16 to 18 stay blank
  // inside.
  for (int r = 15; r <= 18; ++r) EXPECT_EQ(Text(10, r, 60), PanelRow('\xB3', "", '\xB3')) << r;
  EXPECT_EQ(Text(10, 19, 60), PanelRow('\xC0', "", '\xD9', '\xC4'));
  EXPECT_EQ(Text(1, 12, 9), std::string(9, ' '));
  EXPECT_EQ(CurrentColourSet(), 5) << "the caller's colour set is restored";
  EXPECT_TRUE(TheStatusPanel().Visible);
  EXPECT_EQ(TheStatusPanel().Lines[1], "Printing by tape number");
}

TEST_F(StatusPanelTest, ColoursOfEachStyleInBothPrograms) {
  struct Case {
    ProgramVariant variant;
    uint8_t style;
    int text_set;
    int frame_set;
  };
  // With kMarlova the frame shares the text's set for styles 0 to 2; with kMarlconv it is set 9 in
  // every case. Styles with no colours of their own, such as 3 and 200 or 0 and 4, fall back to
  // text set 1 and frame set 9.
  const std::vector<Case> cases = {
      {ProgramVariant::kMarlova, 0, 3, 3},  {ProgramVariant::kMarlova, 1, 6, 6},
      {ProgramVariant::kMarlova, 2, 7, 7},  {ProgramVariant::kMarlova, 3, 1, 9},
      {ProgramVariant::kMarlova, 200, 1, 9}, {ProgramVariant::kMarlconv, 0, 1, 9},
      {ProgramVariant::kMarlconv, 1, 6, 9}, {ProgramVariant::kMarlconv, 2, 7, 9},
      {ProgramVariant::kMarlconv, 4, 1, 9},
  };
  for (const Case& c : cases) {
    InitConsole(c.variant);
    InitForms();
    LoadColourScheme(2);
    UseColourSet(8);
    ShowStatus(kPrinting, c.style);
    const std::string what = std::string(c.variant == ProgramVariant::kMarlova ? "marlova" : "marlconv") +
                             " style " + std::to_string(c.style);
    EXPECT_EQ(SetAt(10, 10), c.frame_set) << what;
    EXPECT_EQ(SetAt(69, 19), c.frame_set) << what;
    EXPECT_EQ(SetAt(10, 15), c.frame_set) << what;
    EXPECT_EQ(SetAt(11, 12), c.text_set) << what;
    EXPECT_EQ(SetAt(50, 17), c.text_set) << what << ": the inside is cleared in the style's set";
    EXPECT_EQ(CurrentColourSet(), 8) << what;
    HideStatus();
  }
}

TEST_F(StatusPanelTest, HideStatusRestoresRowsTenToNineteenExactly) {
  FillScreenWithPattern();
  const platform::ScreenImage original = Screen();
  ShowStatus(kPrinting, 0);
  // A printer error box while the panel is up: its rows go on and off the row stack.
  GotoXY(1, 3);
  Type("x");
  ShowMessage("Printer not ready", 2);
  // These rows reach one past the panel, which ends at 19. The scribble on row 20 can thus be
  // undone by RestoreRows but not by HideStatus.
  SaveRows(12, 20);
  WriteAt(1, 20, "scribble");
  RestoreRows(12, 20);
  HideStatus();
  EXPECT_FALSE(TheStatusPanel().Visible);
  EXPECT_TRUE(SameScreen(original, Screen()));
  EXPECT_NE(ShotWith("Printer not ready").Text().find("Printing by tape number"), std::string::npos);
}

TEST_F(StatusPanelTest, ShowingTwiceThenHidingStillRestoresTheScreen) {
  FillScreenWithPattern();
  const platform::ScreenImage original = Screen();
  ShowStatus(kPrinting, 0);
  // The panel is already up, so the rows saved by the first call have to be kept, and the inside
  // is cleared so that the old line on row 12 goes.
  ShowStatus({"Reconciling Program and Tape files", "", "", "", ""}, 0);
  EXPECT_EQ(Text(11, 11, 34), "Reconciling Program and Tape files");
  EXPECT_EQ(Text(11, 12, 23), std::string(23, ' '));
  HideStatus();
  EXPECT_TRUE(SameScreen(original, Screen()));
}

TEST_F(StatusPanelTest, LongLinesStopAtTheFrame) {
  ShowStatus({std::string(90, 'A'), "", "", "", ""}, 0);
  // Two limits apply: 90 characters are stored as 80, and 58 of these are drawn, in columns 11 to
  // 68, so the border at 69 survives.
  EXPECT_EQ(TheStatusPanel().Lines[0].size(), 80u) << "a line holds at most 80 characters";
  EXPECT_EQ(Text(11, 11, 58), std::string(58, 'A'));
  EXPECT_EQ(CharAt(69, 11), 0xB3);
  EXPECT_EQ(Text(70, 11, 11), std::string(11, ' '));
  EXPECT_EQ(Text(1, 12, 9), std::string(9, ' '));
}

TEST_F(StatusPanelTest, InitFormsMakesAFreshHiddenPanel) {
  // Style 2 and the filled lines differ from the fresh values, so the checks below cannot pass on
  // a panel that InitForms left alone.
  ShowStatus(kPrinting, 2);
  InitForms();
  const StatusPanel& panel = TheStatusPanel();
  EXPECT_FALSE(panel.Visible);
  EXPECT_EQ(panel.X, 10);
  EXPECT_EQ(panel.Y, 10);
  EXPECT_EQ(panel.Width, 60);
  EXPECT_EQ(panel.Height, 10);
  EXPECT_EQ(panel.Style, 0);
  for (const std::string& line : panel.Lines) EXPECT_EQ(line, "");
}

}  // namespace
