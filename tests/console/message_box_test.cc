// Questions on row 24 and message boxes: what is accepted, what beeps, where the box goes,
// which colour set it takes in each program, and what is left for the next reader.
#include <memory>
#include <string>
#include <vector>

#include "console/console.h"
#include "tests/support/scripted_session.h"

namespace {

class MessageBoxTest : public ScriptedSession {
 protected:
  // Counts alerts only. The short blip that follows a key is a tone without the alert flag and so
  // is not a beep here.
  int Beeps() {
    int n = 0;
    for (const auto& t : Term().Tones()) n += t.alert ? 1 : 0;
    return n;
  }
};

// Resizing also cuts a text longer than the width, so an expected text must fit its width.
std::string Pad(std::string text, size_t width) {
  text.resize(width, ' ');
  return text;
}

// The result is two characters wider than the inside: 68 columns make a box row of 70.
std::string BoxRow(char left, const std::string& inside, char right) {
  std::string row(1, left);
  row += inside;
  row.push_back(right);
  return row;
}

TEST_F(MessageBoxTest, AskChoiceAcceptsLowerCaseAndClearsTheRowAfter200Ms) {
  LoadColourScheme(2);
  UseColourSet(7);
  Type("y");
  char answer = 0;
  AskChoice("OK To save tape?", YesNoSet(), answer);
  EXPECT_EQ(answer, 'Y');
  const auto& asked = Shot(0);
  EXPECT_EQ(asked.RowText(24), Pad("OK To save tape?", 80));
  // Scheme 2 gives 0x30 to set 5, so the question row is not in the caller's set 7.
  EXPECT_EQ(asked.AttrAt(1, 24), 0x30);
  EXPECT_EQ(asked.AttrAt(70, 24), 0x30);
  // The question has 16 characters, and the cursor waits in column 17, where the answer will be
  // echoed.
  EXPECT_EQ(asked.image.cursor_col, 17);
  EXPECT_EQ(asked.image.cursor_row, 24);
  ASSERT_EQ(Term().Tones().size(), 1u);
  EXPECT_EQ(Term().Tones()[0].hz, 782);
  EXPECT_EQ(Term().Tones()[0].ms, 20);
  // The scripted clock moves on by the tone's 20 ms and by the 200 ms pause that keeps the answer
  // readable.
  EXPECT_EQ(Term().ElapsedMs(), 20 + 200);
  EXPECT_EQ(Row(24), std::string(80, ' '));
  EXPECT_EQ(Attr(1, 24), 0x30);
  // The caller's set 7 is not restored; the question ends with set 1 in force.
  EXPECT_EQ(CurrentColourSet(), 1);
}

// Row 24 as it stood at each tone and pause: the echoed answer is visible only then.
class RowWatcher : public platform::ScriptedTerminal {
 public:
  void Tone(int hz, int ms, bool alert) override {
    // The row is recorded before the base class is called, so each entry shows the screen at the
    // moment the sound begins.
    rows.push_back(Current().RowText(24));
    ScriptedTerminal::Tone(hz, ms, alert);
  }
  void Sleep(int ms) override {
    rows.push_back(Current().RowText(24));
    ScriptedTerminal::Sleep(ms);
  }
  std::vector<std::string> rows;
};

TEST_F(MessageBoxTest, AskChoiceEchoesEachAnswerAndRefusesOthersWithABeep) {
  auto owned = std::make_unique<RowWatcher>();
  // SetTerminal takes over the pointer, so a reference is kept here to reach the recorded rows
  // afterwards.
  RowWatcher& watcher = *owned;
  platform::SetTerminal(std::move(owned));
  InitConsole();
  watcher.Type("xn");
  char answer = 0;
  AskChoice("Do you want to add another tape?", YesNoSet(), answer);
  EXPECT_EQ(answer, 'N');
  // blip, ErrorBeep (four tones), blip, the 200 ms pause
  ASSERT_EQ(watcher.rows.size(), 7u);
  const std::string question = "Do you want to add another tape?";
  // The blip comes before the echo, so row 0 still shows the bare question. Rows 1 to 4 belong to
  // the error beep with the refused X on the screen, row 5 to the second blip, and row 6 to the
  // pause with N.
  EXPECT_EQ(watcher.rows[0], Pad(question, 80));
  EXPECT_EQ(watcher.rows[1], Pad(question + "X", 80));
  EXPECT_EQ(watcher.rows[5], Pad(question, 80)) << "asked again";
  EXPECT_EQ(watcher.rows[6], Pad(question + "N", 80));
  int alerts = 0;
  for (const auto& t : watcher.Tones()) alerts += t.alert ? 1 : 0;
  EXPECT_EQ(alerts, 1);
}

TEST_F(MessageBoxTest, OverlongQuestionStaysOnRow24) {
  WriteAt(1, 25, std::string(10, 's'));
  Type("n");
  char answer = 0;
  AskChoice(std::string(80, 'Q'), YesNoSet(), answer);
  // The question is cut to 78 characters, which leaves column 79 for the echoed answer and keeps
  // column 80 free.
  EXPECT_EQ(Shot(0).RowText(24), std::string(78, 'Q') + "  ");
  EXPECT_EQ(Shot(0).image.cursor_col, 79);
  // Clearing stops at column 70, so the Qs in columns 71 to 78 and the N in column 79 remain.
  EXPECT_EQ(Row(24).substr(70), std::string(78 - 70, 'Q') + "N ") << "only 70 columns are cleared";
  EXPECT_EQ(Row(25).substr(0, 10), std::string(10, 's'));
}

TEST_F(MessageBoxTest, ExtendedKeyIsRefusedForItsZeroThenJudgedByItsScanCode) {
  // The zero is not in the yes/no set and causes the one beep. The scan code that follows is then
  // judged like a typed character and accepted.
  Type("{S-F6}");  // 0, then 89 = "Y"
  char answer = 0;
  AskChoice("OK To delete tape?", YesNoSet(), answer);
  EXPECT_EQ(answer, 'Y');
  EXPECT_EQ(Beeps(), 1);
}

TEST_F(MessageBoxTest, AnyKeySetTakesTheZeroAndLeavesTheScanCodeWaiting) {
  Type("{Down}");
  // The answer starts as x so that the zero checked below must have been stored by AskChoice.
  char answer = 'x';
  AskChoice("Press any Key to Continue", AnyKeySet(), answer);
  EXPECT_EQ(answer, 0);
  EXPECT_EQ(Beeps(), 0);
  // The question ends at the first code it accepts, so the second half of the key is still there
  // to be read.
  EXPECT_EQ(WaitKey(), KeyDown);
}

TEST_F(MessageBoxTest, BoxGoesBelowACursorAboveRow15AndAboveOtherwise) {
  const struct {
    int cursor_row;
    // The box is seven rows high, 15 to 21 or 5 to 11. A cursor on row 14 gets the lower place and
    // one on row 15 the upper, so the box does not cover the cursor's row.
    int top;
  } cases[] = {{3, 15}, {14, 15}, {15, 5}, {24, 5}};
  for (const auto& c : cases) {
    InitConsole();
    // Each row has its own letter, so a row put back in the wrong place, or one the box should not
    // have touched, shows up.
    for (int r = 1; r <= 25; ++r) WriteAt(1, r, std::string(79, static_cast<char>('a' + r)));
    const std::string before = ScreenText();
    GotoXY(40, c.cursor_row);
    Type("q");
    ShowMessage("Tape added to file", 0);
    const auto& shot = Term().Shots().back();
    const int t = c.top;
    EXPECT_EQ(shot.RowText(t - 1).substr(0, 10), std::string(10, static_cast<char>('a' + t - 1))) << c.cursor_row;
    const std::string blank(68, ' ');
    // The box takes columns 5 to 74: offset 4, two sides and 68 columns between them.
    EXPECT_EQ(shot.RowText(t).substr(4, 70), BoxRow('\xDA', std::string(68, '\xC4'), '\xBF'));
    EXPECT_EQ(shot.RowText(t + 1).substr(4, 70), BoxRow('\xB3', blank, '\xB3'));
    EXPECT_EQ(shot.RowText(t + 2).substr(4, 70), BoxRow('\xB3', Pad("Tape added to file", 68), '\xB3'));
    EXPECT_EQ(shot.RowText(t + 3).substr(4, 70), BoxRow('\xB3', blank, '\xB3'));
    EXPECT_EQ(shot.RowText(t + 4).substr(4, 70), BoxRow('\xC3', std::string(68, '\xC4'), '\xB4'));
    // The closing line is centred: 26 characters in 68 columns leave 21 blanks before it.
    EXPECT_EQ(shot.RowText(t + 5).substr(4, 70), BoxRow('\xB3', Pad(std::string(21, ' ') + "Press a key to continue...", 68), '\xB3'));
    EXPECT_EQ(shot.RowText(t + 6).substr(4, 70), BoxRow('\xC0', std::string(68, '\xC4'), '\xD9'));
    EXPECT_EQ(shot.RowText(t).substr(0, 4), std::string(4, static_cast<char>('a' + t))) << "outside the box";
    EXPECT_EQ(shot.RowText(t).substr(74, 5), std::string(5, static_cast<char>('a' + t)));
    EXPECT_EQ(shot.RowText(t + 7).substr(0, 10), std::string(10, static_cast<char>('a' + t + 7))) << c.cursor_row;
    EXPECT_EQ(ScreenText(), before) << "everything put back, cursor row " << c.cursor_row;
    EXPECT_EQ(WhereX(), 40);
    EXPECT_EQ(WhereY(), c.cursor_row);
    // The rows under the box were saved on the stack, so an empty stack shows that the save had
    // its matching restore.
    EXPECT_EQ(SavedRowDepth(), 0u);
  }
}

TEST_F(MessageBoxTest, KindsTakeTheirColourSetInEachProgram) {
  const struct {
    ProgramVariant variant;
    int kind;
    int set;
  } cases[] = {
      {ProgramVariant::kMarlova, 0, 3},  {ProgramVariant::kMarlova, 1, 6},  {ProgramVariant::kMarlova, 2, 7},
      {ProgramVariant::kMarlova, 5, 1},  {ProgramVariant::kMarlconv, 0, 6}, {ProgramVariant::kMarlconv, 1, 6},
      {ProgramVariant::kMarlconv, 2, 7}, {ProgramVariant::kMarlconv, 5, 6},
  };
  for (const auto& c : cases) {
    InitConsole(c.variant);
    LoadColourScheme(2);
    // Set 10 is not the expected set of any case, so finding it again afterwards proves it was
    // restored.
    UseColourSet(10);
    Type(" ");
    ShowMessage("Files must be open before selecting a tape", c.kind);
    EXPECT_EQ(MessageColourSet(c.kind), c.set);
    const auto& shot = Term().Shots().back();
    // Row 15 is the top line of the box and row 17 its text, so both frame and message must be in
    // the kind's set.
    EXPECT_EQ(shot.AttrAt(5, 15), ColourSetAttribute(c.set)) << c.kind;
    EXPECT_EQ(shot.AttrAt(20, 17), ColourSetAttribute(c.set)) << c.kind;
    EXPECT_EQ(CurrentColourSet(), 10) << "the caller's set comes back";
  }
}

TEST_F(MessageBoxTest, StatusPanelStylesMapToColourSetsInEachProgram) {
  const int marlova[] = {3, 6, 7, 1, 1};
  const int marlconv[] = {1, 6, 7, 1, 1};
  for (int style = 0; style < 5; ++style) {
    InitConsole();
    EXPECT_EQ(StatusColourSet(style), marlova[style]) << style;
    InitConsole(ProgramVariant::kMarlconv);
    // Only style 0 differs between the programs: set 3 in one and set 1 in the other. This mapping
    // is separate from that of the message kinds, where kind 0 gives set 6 in Marlconv.
    EXPECT_EQ(StatusColourSet(style), marlconv[style]) << style;
  }
}

TEST_F(MessageBoxTest, ExtendedKeyThatDismissesAMessageLeavesItsScanCodeForTheNextReader) {
  Type("{Down}");
  ShowMessage("No tape found with selected number", 1);
  EXPECT_EQ(Beeps(), 1);
  // The script counts Down as handed over once its zero is read, although its scan code is still
  // waiting in the keyboard.
  EXPECT_EQ(Term().KeysLeft(), 0u);
  EXPECT_EQ(WaitKey(), 'P') << "the Down arrow's scan code, 80, reads as P";
}

TEST_F(MessageBoxTest, IoErrorTextsAndKinds) {
  const struct {
    int code;
    const char* text;
    int kind;
  } cases[] = {
      {1, "Invalid DOS Function", 2},
      {2, "File not found", 1},
      {15, "Invalid driver number", 1},
      {17, "Cannot remname across drives", 1},
      {101, "Disk write error - disk is full", 1},
      {104, "You can't read an output file", 1},
      {154, "CRC error in data", 2},
      {159, "Printer is out of paper", 1},
      {162, "Hardware failure", 2},
      {1004, "Access: Index file has wrong key or page size", 2},
      {1005, "Access: Insufficient memory for page stack", 2},
      {999, "Undefined error number: 999", 2},
      {0, "Undefined error number: 0", 2},
      {-7, "Undefined error number: -7", 2},
      {1006, "Undefined error number: 1006", 2},
  };
  for (const auto& c : cases) {
    int kind = -1;
    // Kind 1 is a warning and 2 an error. A number outside the list is put into the text itself
    // and counts as an error, also for zero and negative codes.
    EXPECT_EQ(IoErrorText(c.code, &kind), c.text) << c.code;
    EXPECT_EQ(kind, c.kind) << c.code;
  }
}

TEST_F(MessageBoxTest, ShowIoErrorShowsTheTextAsWarningOrError) {
  LoadColourScheme(2);
  // Each message uses up one key, so two are queued before the first is shown.
  Type("ab");
  ShowIoError(159);
  ShowIoError(1004);
  // The text begins in column 6, just inside the box's left side, on the third row of a box whose
  // top is row 15.
  EXPECT_EQ(Shot(0).RowText(17).substr(5, 23), "Printer is out of paper");
  EXPECT_EQ(Shot(0).AttrAt(6, 17), ColourSetAttribute(6));
  EXPECT_EQ(Shot(1).RowText(17).substr(5, 45), "Access: Index file has wrong key or page size");
  EXPECT_EQ(Shot(1).AttrAt(6, 17), ColourSetAttribute(7));
}

}  // namespace
