// Editing text fields with the line editor, moving through a form, and the form loop.
#include <string>
#include <vector>

#include "tests/forms/forms_fixture.h"

namespace {

// Scripted keys drive the field editor and the form loop, and the tests check the returned key,
// the stored field state and the screen. Keys are queued with Type before the call that reads
// them. The first tests call NextFieldIndex, NextChoice, EditField and ClearField directly;
// FormLoopTest then runs EditForm over a list of positions whose AfterEdit callbacks append to a
// shared visit list.
class FormEditorTest : public FormsTest {};

// Positions count from 1 and wrap at both ends: Up from 1 of 7 gives 7. Keys that move nowhere,
// such as KeyLeft, return the current index. Enter on 7 of 7 gives 1, so the end of a form cannot
// be read from this result.
TEST_F(FormEditorTest, NextFieldIndexTable) {
  struct Case {
    int key, count, current, next;
  };
  const std::vector<Case> cases = {
      {KeyUp, 7, 3, 2},        {KeyUp, 7, 1, 7},       {KeyShiftTab, 7, 1, 7}, {KeyShiftTab, 7, 5, 4},
      {KeyHome, 7, 5, 1},      {KeyEnd, 7, 2, 7},      {KeyDown, 7, 3, 4},     {KeyDown, 7, 7, 1},
      {KeyEnter, 7, 6, 7},     {KeyEnter, 7, 7, 1},    {KeyTab, 7, 7, 1},      {KeyTab, 2, 1, 2},
      {KeyExit, 7, 4, 4},      {KeyF1, 7, 4, 4},       {KeyLeft, 7, 4, 4},     {KeyTab, 1, 1, 1},
  };
  for (const Case& c : cases)
    EXPECT_EQ(NextFieldIndex(c.key, c.count, c.current), c.next)
        << "key " << c.key << " count " << c.count << " current " << c.current;
}

// Left and Right wrap within 1 to count; the other keys listed give count + 1, so Tab on choice 2
// of 3 gives 4. That value is no choice, which lets a caller tell leaving the group from moving
// inside it.
TEST_F(FormEditorTest, NextChoiceTable) {
  struct Case {
    int key, current, count, next;
  };
  const std::vector<Case> cases = {
      {KeyRight, 1, 3, 2}, {KeyRight, 3, 3, 1}, {KeyLeft, 2, 6, 1}, {KeyLeft, 1, 6, 6},
      {KeyTab, 2, 3, 4},   {KeyExit, 1, 6, 7},  {KeyUp, 3, 3, 4},   {KeyEnter, 1, 2, 3},
  };
  for (const Case& c : cases)
    EXPECT_EQ(NextChoice(c.key, c.current, c.count), c.next)
        << "key " << c.key << " current " << c.current << " count " << c.count;
}

TEST_F(FormEditorTest, EditFieldEditsValidatesAndPadsWithoutRedrawing) {
  TextField start(39, 7, 4, 0, KindInteger, true, "Start Position:", "");
  start.Show();
  Type("7{Tab}");
  int key = 0;
  EditField(key, start);
  EXPECT_EQ(key, KeyTab);
  EXPECT_EQ(start.Value, "0007");
  EXPECT_FALSE(start.Invalid);
  EXPECT_EQ(Text(39, 7, 4), "7   ") << "the padded value appears only at the next Show";
  EXPECT_EQ(CurrentColourSet(), 1);
  EXPECT_EQ(Shot(0).RowText(24).substr(0, 15), "Start Position:") << "the label is the prompt";
  EXPECT_EQ(Row(24).substr(0, 70), std::string(70, ' '));
  start.Show();
  EXPECT_EQ(Text(39, 7, 4), "0007");
}

TEST_F(FormEditorTest, EditFieldPadsAnEmptyValueToAllZeros) {
  TextField month(59, 4, 2, 0, KindByte, true, "Date Purchased:", "");
  TextField code(10, 6, 3, 0, KindText, true, "", "");
  Type("{Enter}{Enter}");
  int key = 0;
  EditField(key, month);
  EXPECT_EQ(month.Value, "00");
  EditField(key, code);
  EXPECT_EQ(code.Value, "000");
}

TEST_F(FormEditorTest, EditFieldMarksAnOutOfRangeNumberInvalid) {
  TextField length(16, 5, 4, 0, KindByte, false, "Tape Length:", "");
  length.Show();
  Type("300{Enter}");
  int key = 0;
  EditField(key, length);
  EXPECT_TRUE(length.Invalid);
  EXPECT_EQ(length.Value, "300");
  length.Show();
  EXPECT_TRUE(AllInSet(16, 19, 5, 10));
  // Editing it again draws it in the field colours whatever its state; a valid value
  // clears the mark.
  Type("{F5}95{Enter}");
  EditField(key, length);
  // The first edit read four keys, 3, 0, 0 and Enter, which account for shots 0 to 3; shot 4 is
  // therefore the screen at the start of the second edit.
  EXPECT_EQ(Shot(4).AttrAt(16, 5), ColourSetAttribute(3));
  EXPECT_FALSE(length.Invalid);
}

TEST_F(FormEditorTest, EditFieldRedrawsANormalisedDate) {
  TextField recorded(30, 9, 10, 0, KindDate, false, "Recorded:", "");
  recorded.Show();
  Type("010290{Tab}");
  int key = 0;
  EditField(key, recorded);
  EXPECT_EQ(recorded.Value, "01/02/1990");
  // No Show comes between the edit and this check: unlike a zero-padded number, a rewritten date
  // is drawn by EditField itself.
  EXPECT_EQ(Text(30, 9, 10), "01/02/1990");
  EXPECT_TRUE(AllInSet(30, 39, 9, 3));
}

TEST_F(FormEditorTest, ClearFieldEmptiesAndRedraws) {
  TextField brand(30, 4, 10, 0, KindText, false, "Brand:", "Sony");
  brand.Invalid = true;
  brand.Show();
  ClearField(brand);
  EXPECT_EQ(brand.Value, "");
  EXPECT_FALSE(brand.Invalid);
  EXPECT_EQ(Text(23, 4, 17), "Brand:           ");
  EXPECT_TRUE(AllInSet(30, 39, 4, 3));
}

// A form of seven positions like the tape form, with a switch and a choice group among the
// text fields; each edit is recorded so the walk through the form can be checked.
class FormLoopTest : public FormsTest {
 protected:
  void SetUp() override {
    FormsTest::SetUp();
    for (int i = 0; i < 7; ++i) {
      FormPosition p;
      if (i == 4) {
        p.Switch = &pm;
      } else if (i == 5) {
        p.Group = {&sp, &lp, &ep};
      } else {
        p.Text = &text[i];
      }
      // The index is captured by value because the callback runs after the loop variable is gone;
      // visits counts from 1 like NextFieldIndex.
      p.AfterEdit = [this, i] { visits.push_back(i + 1); };
      form.push_back(p);
    }
  }

  // Entries 4 and 5 only hold places, so that text[i] belongs to position i + 1; the switch and
  // the choice group stand there instead.
  TextField text[7] = {
      {16, 4, 4, 0, KindText, false, "Number:", ""}, {30, 4, 10, 0, KindText, false, "Brand:", ""},
      {59, 4, 2, 0, KindByte, true, "Month:", ""},    {62, 4, 2, 0, KindByte, true, "", ""},
      {1, 1, 1, 0, KindText, false, "", ""},          {1, 1, 1, 0, KindText, false, "", ""},
      {30, 5, 30, 0, KindText, false, "Title:", ""},
  };
  SwitchField pm{72, 9, "PM", true, false};
  ChoiceField sp{12, 9, "SP", true, true};
  ChoiceField lp{18, 9, "LP", true, false};
  ChoiceField ep{24, 9, "EP", true, false};
  std::vector<FormPosition> form;
  std::vector<int> visits;
};

TEST_F(FormLoopTest, TabOnTheLastFieldWrapsAndOnlyEnterThereEndsTheForm) {
  // The space turns the switch on at 5, and Right moves the choice from SP to LP at 6. Tab on 7
  // wraps to 1, End returns to 7, and only then does Enter finish.
  Type("a{Enter}b{Down}{Tab}{Tab} {Tab}{Right}{Tab}g{Tab}{End}{Enter}");
  EXPECT_EQ(EditForm(form), KeyEnter);
  EXPECT_EQ(visits, (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 1, 7}));
  EXPECT_EQ(text[0].Value, "a");
  EXPECT_EQ(text[1].Value, "b");
  EXPECT_EQ(text[2].Value, "00");
  EXPECT_EQ(text[6].Value, "g");
  EXPECT_TRUE(pm.State);
  EXPECT_TRUE(lp.State);
  EXPECT_FALSE(sp.State);
}

TEST_F(FormLoopTest, UpHomeEndAndDownMoveAsTheTableSays) {
  Type("{Up}{Home}{Down}{S-Tab}{End}{Up}{Up}{Esc}");
  EXPECT_EQ(EditForm(form), KeyExit);
  EXPECT_EQ(visits, (std::vector<int>{1, 7, 1, 2, 1, 7, 6, 5}));
}

TEST_F(FormLoopTest, ExitKeysEndTheFormInTextSwitchAndChoicePositions) {
  struct Case {
    std::string to_position;  // keys that bring the form to the position
    int position;
  };
  const std::vector<Case> positions = {{"", 1}, {"{End}{Up}{Up}", 5}, {"{End}{Up}", 6}};
  for (const Case& p : positions)
    for (const char* exit_key : {"{Esc}", "{F10}", "{C-End}", "{C-Z}"}) {
      visits.clear();
      Type(p.to_position + exit_key);
      EXPECT_EQ(EditForm(form), KeyExit) << exit_key << " at position " << p.position;
      ASSERT_FALSE(visits.empty());
      EXPECT_EQ(visits.back(), p.position) << exit_key;
    }
  EXPECT_EQ(Term().KeysLeft(), 0u);
}

TEST_F(FormLoopTest, UnknownKeyShowsTheWarningAndEditsTheSameFieldAgain) {
  // The x and y are eaten by the warnings, not typed into the fields, so field 1 ends as 12. Each
  // unknown key still closes an edit and runs AfterEdit, which is why 1 and 2 both appear twice.
  Type("{F1}x12{Tab}{PgDn}y{Esc}");
  EXPECT_EQ(EditForm(form), KeyExit);
  EXPECT_EQ(visits, (std::vector<int>{1, 1, 2, 2}));
  EXPECT_EQ(text[0].Value, "12");
  const platform::ScreenShot& warned = ShotWith("Invalid function key was pressed");
  EXPECT_NE(warned.Text().find("Press a key to continue..."), std::string::npos);
  EXPECT_EQ(Row(15), std::string(80, ' ')) << "the warning box is gone";
}

TEST_F(FormLoopTest, AReadOnlyPositionIsPassedAsIfEnterWerePressed) {
  bool keep_number = true;
  form[0].ReadOnly = [&keep_number] { return keep_number; };
  Type("{Up}{Up}{Home}{Esc}");
  EXPECT_EQ(EditForm(form), KeyExit);
  // Up from 2 lands on the read-only 1, which passes on to 2 again.
  EXPECT_EQ(visits, (std::vector<int>{2, 2, 2, 2}));
  EXPECT_EQ(Shot(0).image.cursor_col, 30);

  // The predicate holds keep_number by reference and is asked again in the next run, so changing
  // the variable opens field 1 without rebuilding the form.
  keep_number = false;
  visits.clear();
  Type("{Esc}");
  EditForm(form);
  EXPECT_EQ(visits, (std::vector<int>{1}));
}

TEST_F(FormLoopTest, EnterOnAReadOnlyLastPositionEndsTheForm) {
  // End goes from 1 to 7, which then counts as Enter on the last position and ends the form.
  // AfterEdit does not run for a position passed this way, so 7 is missing from visits.
  form[6].ReadOnly = [] { return true; };
  Type("{End}");
  EXPECT_EQ(EditForm(form), KeyEnter);
  EXPECT_EQ(visits, (std::vector<int>{1}));
}

}  // namespace
