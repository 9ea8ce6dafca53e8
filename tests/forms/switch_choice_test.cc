// Switch and choice fields: their drawing, editing them with scripted keys, and moving the
// marker through a choice group.
#include <string>
#include <vector>

#include "tests/forms/forms_fixture.h"

namespace {

// Draws fields on a scripted terminal, feeds them queued keys and reads the cells, colour sets and
// cursor back. A test queues its keys with Type before it calls EditSwitch, EditChoice or
// EditChoiceGroup, because the edit reads them as it runs and returns the key that ended it
// through its first argument. A single field is checked first, then three ChoiceFields that share
// one marker, where Left and Right end the edit of one option and carry the marker to its
// neighbour.
class SwitchChoiceTest : public FormsTest {};

TEST_F(SwitchChoiceTest, SwitchWithLabelRightDrawsMarkerThenLabel) {
  SwitchField pm(72, 9, "PM", true, true);
  pm.Show();
  // The string covers columns 70 to 77: the marker sits at 72, the blank at 73 and the label at 74
  // and 75, so a label on the right starts two cells after the marker.
  EXPECT_EQ(Text(70, 9, 8), "  X PM  ");
  EXPECT_EQ(SetAt(72, 9), 3);
  EXPECT_EQ(SetAt(73, 9), 0);
  EXPECT_TRUE(AllInSet(74, 75, 9, 1));
  EXPECT_EQ(CurrentColourSet(), 1);
  pm.Toggle();
  EXPECT_FALSE(pm.State);
  EXPECT_EQ(Text(70, 9, 8), "    PM  ");
  EXPECT_EQ(SetAt(72, 9), 3) << "an off switch still shows its cell";
}

TEST_F(SwitchChoiceTest, LabelOnTheLeftEndsThreeCellsBeforeTheMarker) {
  SwitchField keep(45, 17, "Keep", false, false);
  ChoiceField sp(12, 9, "SP", false, true);
  keep.Show();
  sp.Show();
  // A label on the left starts at the marker's column less the label's length less 2: 45 - 4 - 2 =
  // 39 for "Keep", and 12 - 2 - 2 = 8 for "SP".
  EXPECT_EQ(Text(39, 17, 7), "Keep   ");
  EXPECT_EQ(Text(8, 9, 5), "SP  *");
}

TEST_F(SwitchChoiceTest, HideBlanksLabelAndMarkerOnly) {
  UseColourSet(5);
  WriteAt(60, 9, std::string(19, 'x'));
  SwitchField pm(72, 9, "PM", true, true);
  ChoiceField ep(64, 9, "EP", true, true);
  pm.Show();
  ep.Show();
  pm.Hide();
  ep.Hide();
  // Columns 65 and 73, between marker and label, keep their x because Hide blanks the two parts
  // separately. Blanking one span from marker to label would wipe those cells too.
  EXPECT_EQ(Text(60, 9, 19), "xxxx x  xxxx x  xxx");
  EXPECT_FALSE(pm.Visible);
  EXPECT_FALSE(ep.Visible);
}

TEST_F(SwitchChoiceTest, ChoiceShowLeavesTheCursorOnItsMarker) {
  ChoiceField g(48, 13, "G", true, true);
  g.Show();
  EXPECT_EQ(Text(48, 13, 3), "* G");
  EXPECT_EQ(SetAt(48, 13), 3);
  EXPECT_EQ(Screen().cursor_col, 48);
  EXPECT_EQ(Screen().cursor_row, 13);
  EXPECT_EQ(CurrentColourSet(), 1);
}

TEST_F(SwitchChoiceTest, SpaceTogglesASwitchAndOtherTypedKeysAreIgnored) {
  SwitchField pm(72, 9, "PM", true, false);
  pm.Show();
  // The three spaces flip the state off, on, off, on, so an odd count is needed for the final
  // check to tell toggling from doing nothing.
  Type(" a{#200}{#128}  {Tab}");
  int key = 0;
  EditSwitch(key, pm);
  EXPECT_EQ(key, KeyTab);
  EXPECT_TRUE(pm.State) << "three spaces toggle it on";
  EXPECT_EQ(Text(72, 9, 1), "X");
  EXPECT_TRUE(Term().Tones().empty()) << "ignored keys make no sound";
  EXPECT_EQ(Shot(0).RowText(24).substr(0, 70), "Press space bar to toggle switch" + std::string(38, ' '));
  EXPECT_EQ(Shot(0).image.cursor_col, 72);
  EXPECT_EQ(Shot(0).image.cursor_row, 9);
  EXPECT_EQ(Row(24).substr(0, 70), std::string(70, ' '));
  EXPECT_EQ(CurrentColourSet(), 1);
}

struct EndingKeyCase {
  std::string keys;
  int key;
};

const std::vector<EndingKeyCase> kEndingKeys = {
    {"{Esc}", KeyExit},   {"{F10}", KeyExit},      {"{C-End}", KeyExit}, {"{C-Z}", KeyExit},
    {"{Enter}", KeyEnter}, {"{S-Tab}", KeyShiftTab}, {"{C-O}", KeyShiftTab}, {"{Up}", KeyUp},
    {"{Home}", KeyHome},   {"{#127}", 127},         {"{F1}", KeyF1},
};

TEST_F(SwitchChoiceTest, SwitchEndsOnAnySpecialKeyAndReportsExitKeysAs26) {
  SwitchField keep(45, 17, "Keep", true, false);
  for (const EndingKeyCase& c : kEndingKeys) {
    // The leading x must be skipped without ending the edit, so the key reported is the special
    // one. No case types a space, which is why the switch is still off after the loop.
    Type("x" + c.keys);
    int key = -1;
    EditSwitch(key, keep);
    EXPECT_EQ(key, c.key) << c.keys;
  }
  EXPECT_FALSE(keep.State);
}

TEST_F(SwitchChoiceTest, ChoiceEndsOnAnySpecialKeyAndIgnoresLettersKAndM) {
  ChoiceField lp(18, 9, "LP", true, true);
  lp.Show();
  for (const EndingKeyCase& c : kEndingKeys) {
    // On the PC the extended scan codes of Left and Right are 75 and 77, the same numbers as the
    // letters K and M. An edit that mixed the two up would turn the option off here.
    Type("KMkm " + c.keys);
    int key = -1;
    EditChoice(key, lp);
    EXPECT_EQ(key, c.key) << c.keys;
    EXPECT_TRUE(lp.State) << "typed K and M are not Left and Right";
  }
  EXPECT_EQ(Text(18, 9, 4), "* LP");
  EXPECT_TRUE(Term().Tones().empty());
}

TEST_F(SwitchChoiceTest, ChoiceLeftAndRightTurnTheOptionOffAndEndTheEdit) {
  ChoiceField lp(18, 9, "LP", true, true);
  lp.Show();
  Type("{Right}");
  int key = 0;
  EditChoice(key, lp);
  EXPECT_EQ(key, KeyRight);
  EXPECT_FALSE(lp.State);
  EXPECT_EQ(Text(18, 9, 1), " ");
}

// The Format group of the program screen.
class ChoiceGroupTest : public FormsTest {
 protected:
  ChoiceField sp{12, 9, "SP", true, false};
  ChoiceField lp{18, 9, "LP", true, false};
  ChoiceField ep{24, 9, "EP", true, false};
  // The order of the pointers is the order in which Right visits the options. They point at the
  // fixture's own members, so the tests see each change directly in sp, lp and ep.
  std::vector<ChoiceField*> group{&sp, &lp, &ep};

  std::string States() const {
    return std::string(sp.State ? "1" : "0") + (lp.State ? "1" : "0") + (ep.State ? "1" : "0");
  }
  void ShowAll() {
    for (ChoiceField* c : group) c->Show();
  }
};

TEST_F(ChoiceGroupTest, RightAndLeftMoveTheMarkerAndWrap) {
  struct Case {
    std::string keys;
    std::string states;
  };
  const std::vector<Case> cases = {
      {"{Right}{Tab}", "010"},
      {"{Right}{Right}{Tab}", "001"},
      {"{Right}{Right}{Right}{Tab}", "100"},
      {"{Left}{Tab}", "001"},
      {"{Left}{Left}{Right}{Tab}", "001"},
      {"{Tab}", "100"},
  };
  for (const Case& c : cases) {
    // The fields live on from case to case, so each one starts again with SP alone on. From there
    // Left, Left, Right goes SP to EP by wrapping, then LP, then EP, which gives "001".
    TurnOff(lp);
    TurnOff(ep);
    TurnOn(sp);
    Type(c.keys);
    int key = 0;
    EditChoiceGroup(key, group);
    EXPECT_EQ(key, KeyTab) << c.keys;
    EXPECT_EQ(States(), c.states) << c.keys;
  }
}

TEST_F(ChoiceGroupTest, MarkerMovesOnScreenAndCursorFollowsIt) {
  sp.State = true;
  ShowAll();
  Type("{Right}{Right}{Enter}");
  int key = 0;
  EditChoiceGroup(key, group);
  EXPECT_EQ(key, KeyEnter);
  EXPECT_EQ(Text(12, 9, 16), "  SP    LP  * EP");
  // The edit of the second option began with the cursor on its marker.
  EXPECT_EQ(Shot(1).image.cursor_col, 18);
  // RowText is indexed from 0, so substr(11, 16) starts at column 12, the marker of SP.
  EXPECT_EQ(Shot(1).RowText(9).substr(11, 16), "  SP  * LP    EP");
}

TEST_F(ChoiceGroupTest, AGroupWithNoOptionOnTurnsTheLastOn) {
  ShowAll();
  Type("{Tab}");
  int key = 0;
  EditChoiceGroup(key, group);
  EXPECT_EQ(key, KeyTab);
  EXPECT_EQ(States(), "001");
  EXPECT_EQ(Text(24, 9, 1), "*");
}

TEST_F(ChoiceGroupTest, ExitKeysLeaveTheGroupAs26WithTheSelectionKept) {
  lp.State = true;
  Type("{Right}{Esc}");
  int key = 0;
  EditChoiceGroup(key, group);
  EXPECT_EQ(key, KeyExit);
  EXPECT_EQ(States(), "001");
}

TEST_F(ChoiceGroupTest, TurnOnAndTurnOffOnlyToggleWhenNeeded) {
  TurnOn(sp);
  // The second call must leave the option on, where a plain toggle would switch it off again.
  TurnOn(sp);
  EXPECT_TRUE(IsOn(sp));
  TurnOff(lp);
  EXPECT_FALSE(IsOn(lp));
  EXPECT_EQ(Text(12, 9, 1), "*");
  EXPECT_FALSE(lp.Visible) << "TurnOff of an option that is off draws nothing";
}

}  // namespace
