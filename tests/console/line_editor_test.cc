// The line editor driven by key scripts: what the text becomes, which key ends the edit,
// how often it beeps, and what the field and the prompt row show.
#include <string>

#include "console/console.h"
#include "tests/support/scripted_session.h"

namespace {

// Screen positions count from 1 while string offsets count from 0, hence the kCol - 1 in the
// substr calls below.
constexpr int kCol = 10;
constexpr int kRow = 5;

class LineEditorTest : public ScriptedSession {
 protected:
  // The keyboard's Insert toggle is flipped by an Ins key; the editor reads it through
  // UpdateInsIndicator.
  void TurnInsertOn() {
    Type("{Ins}");
    // Ins arrives as two codes, a zero and a scan code, so two reads are needed to use it up
    // before the edit starts.
    WaitKey();
    WaitKey();
    UpdateInsIndicator();
    // A failed ASSERT leaves only this helper, not the test that called it, so the calling case
    // would still go on to its own checks.
    ASSERT_TRUE(InsertMode());
  }

  // The whole script is queued before the editor starts, so it must contain a key that ends the
  // edit. The key starts at -1, which no case expects, so an editor that never stored one would be
  // noticed.
  int Edit(std::string& text, int width, std::string_view keys) {
    Type(keys);
    int key = -1;
    EditLine(text, width, kCol, kRow, key, "Type the tape number");
    return key;
  }

  // An error beep is four tones of which one is an alert, so counting alerts gives beeps rather
  // than tones. The count covers the whole test, so callers that want one edit's beeps take a
  // difference.
  int Beeps() {
    int n = 0;
    for (const auto& t : ScriptedSession::Term().Tones()) n += t.alert ? 1 : 0;
    return n;
  }
};

// One scripted edit. The insert flag is the state before the first key, want is both the final
// text and what the field must show, and key is the code that ended the edit.
struct EditCase {
  const char* name;
  const char* text;
  int width;
  bool insert;
  const char* keys;
  const char* want;
  int key;
  int beeps;
};

// Refused characters in a row sound once, until another key is accepted. In
// "{C-Right}56{BS}78{Tab}" on a full "1234", 5 beeps and 6 is silent; Backspace leaves "123", 7
// makes "1237", and 8 finds the field full and beeps again: two beeps in all.
const EditCase kEditCases[] = {
    {"overwrite fills the field, the fifth beeps", "", 4, false, "12345{Enter}", "1234", KeyEnter, 1},
    {"insert into a full field beeps", "1234", 4, true, "5{Tab}", "1234", KeyTab, 1},
    {"Del on the first character makes room", "1234", 4, true, "{Del}9{Tab}", "9234", KeyTab, 0},
    {"overwrite on the last cell", "1234", 4, false, "{Right}{Right}{Right}9{Tab}", "1239", KeyTab, 0},
    {"typing after the last cell beeps", "1234", 4, false, "{C-Right}9{Tab}", "1234", KeyTab, 1},
    {"insert in the middle", "abc", 6, true, "{Right}X{Tab}", "aXbc", KeyTab, 0},
    {"overwrite in the middle", "abc", 6, false, "{Right}XY{Tab}", "aXY", KeyTab, 0},
    {"Right past the end wraps to the start", "ab", 4, false, "{Right}{Right}{Right}X{Tab}", "Xb", KeyTab, 0},
    {"Left on the first wraps after the last", "ab", 4, false, "{Left}X{Tab}", "abX", KeyTab, 0},
    {"Ctrl-Left goes to the start", "abc", 4, false, "{C-Right}{C-Left}Z{Tab}", "Zbc", KeyTab, 0},
    {"F6 clears from the cursor to the end", "abcdef", 8, false, "{Right}{Right}{F6}{Tab}", "ab", KeyTab, 0},
    {"F5 empties the text", "abcdef", 8, false, "{F5}x{Tab}", "x", KeyTab, 0},
    {"Backspace deletes left", "abc", 4, false, "{C-Right}{BS}{Tab}", "ab", KeyTab, 0},
    {"Backspace at the start beeps", "abc", 4, false, "{BS}{Tab}", "abc", KeyTab, 1},
    {"Ctrl-H is Backspace", "abc", 4, false, "{C-Right}{C-H}{Tab}", "ab", KeyTab, 0},
    {"Del at the end beeps", "abc", 4, false, "{C-Right}{Del}{Tab}", "abc", KeyTab, 1},
    {"Esc keeps the text as typed", "ab", 4, false, "{C-Right}c{Esc}", "abc", KeyExit, 0},
    {"F10 ends as 26", "", 4, false, "{F10}", "", KeyExit, 0},
    {"Ctrl-End ends as 26", "", 4, false, "{C-End}", "", KeyExit, 0},
    {"Ctrl-Z ends as 26", "", 4, false, "{C-Z}", "", KeyExit, 0},
    {"Shift-Tab", "", 4, false, "{S-Tab}", "", KeyShiftTab, 0},
    {"Ctrl-O acts as Shift-Tab", "", 4, false, "{C-O}", "", KeyShiftTab, 0},
    {"Enter", "", 4, false, "{Enter}", "", KeyEnter, 0},
    {"Up", "", 4, false, "{Up}", "", KeyUp, 0},
    {"Down", "", 4, false, "{Down}", "", KeyDown, 0},
    {"Home", "", 4, false, "{Home}", "", KeyHome, 0},
    {"End", "", 4, false, "{End}", "", KeyEnd, 0},
    {"one-cell insert field that holds a character only beeps", "a", 1, true, "b{Tab}", "a", KeyTab, 1},
    {"a paste past the end of the field sounds one tone", "", 4, false, "123456789012{Enter}", "1234", KeyEnter, 1},
    {"a run of refusals ends at a key taken: the next refusal sounds again", "1234", 4, false,
     "{C-Right}56{BS}78{Tab}", "1237", KeyTab, 2},
    {"a special key ends a run of refusals too", "1234", 4, true, "5{Left}6{Tab}", "1234", KeyTab, 2},
};

TEST_F(LineEditorTest, KeySequences) {
  for (const EditCase& c : kEditCases) {
    InitConsole();
    // Ins is a toggle, so a state left on by the previous case would make TurnInsertOn switch it
    // off. Each case therefore starts from a fresh keyboard.
    platform::ResetKeyboard();
    const int beeps_before = Beeps();
    if (c.insert) TurnInsertOn();
    std::string text = c.text;
    const int key = Edit(text, c.width, c.keys);
    EXPECT_EQ(text, c.want) << c.name;
    EXPECT_EQ(key, c.key) << c.name;
    EXPECT_EQ(Beeps() - beeps_before, c.beeps) << c.name;
    std::string field = c.want;
    // The text is padded to the full width, so the check also covers the cells after it: a
    // character left behind by a deletion would fail here.
    field.resize(c.width, ' ');
    EXPECT_EQ(Text(kCol, kRow, c.width), field) << c.name;
    // Nothing may be left in the script: an edit that stopped at an earlier key would leave the
    // rest unread.
    EXPECT_EQ(Term().KeysLeft(), 0u) << c.name;
  }
}

TEST_F(LineEditorTest, FieldIsDrawnInSet3AndThePromptShowsOnlyDuringTheEdit) {
  LoadColourScheme(1);
  UseColourSet(1);
  std::string text = "abcdef";
  // Twelve marks cover the eight cells of the field and four beyond it, so the shots show that
  // drawing stops at the field's width.
  WriteAt(kCol, kRow, std::string(12, '#'));
  // Right moves to index 1, the first Del removes b and gives "acdef", the second removes c and
  // gives "adef".
  Edit(text, 8, "{Right}{Del}{Del}{Enter}");
  // A shot is the screen as it stood when a key was asked for, so Shot(0) precedes the first key
  // and Shot(2) follows Right and the first Del.
  const auto& first = Shot(0);
  EXPECT_EQ(first.RowText(24), std::string("Type the tape number") + std::string(50, ' ') + std::string(10, ' '));
  EXPECT_EQ(first.AttrAt(1, 24), 0xE0);
  EXPECT_EQ(first.RowText(kRow).substr(kCol - 1, 12), "abcdef  ####");
  EXPECT_EQ(Shot(2).RowText(kRow).substr(kCol - 1, 12), "acdef   ####") << "Del shifts the rest left";
  EXPECT_EQ(Shot(2).image.cursor_col, kCol + 1);
  EXPECT_EQ(text, "adef");
  EXPECT_EQ(Text(kCol, kRow, 12), "adef    ####");
  for (int c = kCol; c < kCol + 8; ++c) EXPECT_EQ(Attr(c, kRow), 0x1F);
  // The cell just after the field still has set 1's attribute from the marks, so set 3 was not
  // spread past column 17.
  EXPECT_EQ(Attr(kCol + 8, kRow), 0x02);
  EXPECT_EQ(Row(24), std::string(80, ' '));
  EXPECT_EQ(Attr(1, 24), 0xE0);
  // The editor does not put the caller's set back: set 1 was in force before the edit and set 3 is
  // afterwards.
  EXPECT_EQ(CurrentColourSet(), 3);
}

TEST_F(LineEditorTest, BackspaceRedrawsTheTailAndTheCursorFollowsTheIndex) {
  std::string text = "abcd";
  Edit(text, 6, "{Right}{Right}{BS}{Enter}");
  // Two Rights reach index 2, and Backspace removes b and steps back to index 1. The shortened
  // tail is followed by blanks, so the old d does not stay on the screen.
  EXPECT_EQ(Shot(3).RowText(kRow).substr(kCol - 1, 6), "acd   ");
  EXPECT_EQ(Shot(3).image.cursor_col, kCol + 1);
  EXPECT_EQ(Shot(2).image.cursor_col, kCol + 2);
}

TEST_F(LineEditorTest, InsTogglesTheIndicatorAndTheCursorStaysInTheField) {
  std::string text = "ab";
  Edit(text, 6, "{Right}{Ins}X{Ins}Y{Enter}");
  // One shot per key read: {Right}, {Ins}, X, {Ins}, Y, {Enter}.
  EXPECT_EQ(Shot(1).RowText(25).substr(71, 3), "   ");
  // Shot 2 is taken while the editor waits for X, just after the first Ins; offset 71 is column 72
  // of the bottom row.
  EXPECT_EQ(Shot(2).RowText(25).substr(71, 3), "Ins");
  EXPECT_EQ(Shot(2).AttrAt(72, 25), ColourSetAttribute(5));
  // Drawing the indicator writes to row 25, so the cursor has to be brought back to index 1 of the
  // field afterwards.
  EXPECT_EQ(Shot(2).image.cursor_col, kCol + 1);
  EXPECT_EQ(Shot(2).image.cursor_row, kRow);
  EXPECT_EQ(Shot(4).RowText(25).substr(71, 3), "   ");
  // X goes in at index 1 and makes "aXb" with the cursor on b. The second Ins turns insertion off,
  // so Y replaces b.
  EXPECT_EQ(text, "aXY") << "X inserted, Y overwrote b";
  EXPECT_FALSE(InsertMode());
}

TEST_F(LineEditorTest, UnknownSpecialKeysShowTheWarningAndEndTheEditWithTheirCode) {
  const struct {
    const char* keys;
    int code;
  } cases[] = {{"{F1}", KeyF1}, {"{PgUp}", KeyPgUp}, {"{C-A}", 1}, {"{#128}", 128}, {"{#127}", 127}};
  for (const auto& c : cases) {
    std::string text = "ab";
    std::string keys = std::string(c.keys) + "q";  // q dismisses the box
    // The edit reports the code of the key that raised the box, not that of the q that closed it:
    // Ctrl-A comes back as 1.
    EXPECT_EQ(Edit(text, 4, keys), c.code) << c.keys;
    EXPECT_EQ(text, "ab") << c.keys;
    // The box has been removed by the time the edit returns, so only a shot taken while it waited
    // for its key can show it.
    const auto& shot = ShotWith("Invalid function key was pressed");
    EXPECT_NE(shot.Text().find("Press a key to continue..."), std::string::npos);
    EXPECT_EQ(Text(kCol, kRow, 4), "ab  ") << "the box is gone again";
  }
}

// A stored text can hold control codes (a CSV import keeps tabs and line ends): each one
// takes its one cell of the field, so the field stays on its row and the cursor index keeps
// matching the cell it stands on.
TEST_F(LineEditorTest, ControlCodesInTheTextTakeOneCellEach) {
  const std::string controls[] = {"\n", "\r", "\b", "\a"};
  for (const std::string& control : controls) {
    InitConsole();
    platform::ResetKeyboard();
    // A line feed carried out as a cursor movement would put the rest of the text on this row, and
    // the marks would show it.
    WriteAt(1, kRow + 1, std::string(30, '#'));
    std::string text = "ab" + control + "cd";
    // Shots pile up over the whole loop, so the first one of this edit has to be found by its
    // position in the list.
    const size_t first_shot = Term().Shots().size();
    // The control code counts as one index: a, b and the code are 0 to 2, so three Rights reach c
    // and X replaces it.
    Edit(text, 8, "{Right}{Right}{Right}X{Enter}");
    const std::string want = "ab" + control + "Xd   ";
    const std::string drawn_first = Shot(first_shot).RowText(kRow).substr(kCol - 1, 8);
    EXPECT_EQ(drawn_first, "ab" + control + "cd   ") << int(control[0]);
    EXPECT_EQ(text, "ab" + control + "Xd") << int(control[0]);
    EXPECT_EQ(Text(kCol, kRow, 8), want) << int(control[0]);
    // A carriage return that was obeyed would send the text to the left edge, so the columns
    // before the field must stay blank.
    EXPECT_EQ(Row(kRow).substr(0, kCol - 1), std::string(kCol - 1, ' ')) << int(control[0]);
    EXPECT_EQ(Text(1, kRow + 1, 30), std::string(30, '#')) << "the row below is untouched, " << int(control[0]);
  }
}

TEST_F(LineEditorTest, PromptRowWriterKeepsCursorAndColourSet) {
  UseColourSet(7);
  GotoXY(33, 7);
  // The prompt is written on row 24 while the cursor is at 33, 7 in set 7, and both must be as
  // they were afterwards.
  ShowPrompt(std::string(75, 'p'));
  EXPECT_EQ(Row(24), std::string(75, 'p') + std::string(5, ' '));
  EXPECT_EQ(WhereX(), 33);
  EXPECT_EQ(WhereY(), 7);
  EXPECT_EQ(CurrentColourSet(), 7);
  ShowPrompt(" ");  // clears the first 70 columns only
  EXPECT_EQ(Row(24), std::string(70, ' ') + "ppppp" + std::string(5, ' '));
  WriteAt(1, 25, std::string(10, 's'));
  ShowPrompt(std::string(80, 'q'));  // the 80th character has no room on row 24
  // Only 79 of the 80 characters appear, and row 25 below must keep its own text.
  EXPECT_EQ(Row(24), std::string(79, 'q') + " ");
  EXPECT_EQ(Row(25).substr(0, 10), std::string(10, 's'));
}

}  // namespace
