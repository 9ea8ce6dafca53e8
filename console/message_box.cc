// Questions and message boxes. AskChoice asks on row 24 until one of the allowed codes is
// typed; ShowMessage puts a framed box with "Press a key to continue..." above or below the
// cursor's row, beeps, waits for one code and puts back the rows it covered. Every code
// read is judged on its own: an extended key is its 0 first and its scan code after.
#include <string>

#include "console/console_state.h"

namespace {

constexpr int kQuestionRow = 24;
constexpr int kQuestionWidth = 70;
// A question may hold 80 characters, but row 24 inside the normal output window has 79
// columns: 78 show, and the echoed answer takes column 79. Longer ones would wrap onto the
// status row and leave their tail there.
constexpr int kQuestionShown = 78;
constexpr int kAnswerPauseMs = 200;
constexpr int kBlipSteps = 7;
constexpr int kBlipMs = 20;

// The message box: columns 5..74, seven rows drawn and nine saved, placed at row 5 when
// the cursor is on row 15 or below, else at row 15.
constexpr int kBoxLeft = 5;
constexpr int kBoxInner = 68;
constexpr int kBoxRowsSaved = 9;
constexpr int kCursorRowForUpperBox = 15;
constexpr int kUpperBoxTop = 5;
constexpr int kLowerBoxTop = 15;

constexpr char kTopLeft = '\xDA', kTopRight = '\xBF', kBottomLeft = '\xC0', kBottomRight = '\xD9';
constexpr char kLeftTee = '\xC3', kRightTee = '\xB4', kHorizontal = '\xC4', kVertical = '\xB3';

char UpCase(int code) {
  if (code >= 'a' && code <= 'z') code -= 'a' - 'A';
  return static_cast<char>(code);
}

std::string BoxRow(char left, char fill, char right) { return left + std::string(kBoxInner, fill) + right; }

CharSet MakeAnyKeySet() {
  CharSet set;
  set.set();
  return set;
}

CharSet MakeYesNoSet() {
  CharSet set;
  set.set('N');
  set.set('Y');
  return set;
}

}  // namespace

const CharSet& AnyKeySet() {
  static const CharSet set = MakeAnyKeySet();
  return set;
}

const CharSet& YesNoSet() {
  static const CharSet set = MakeYesNoSet();
  return set;
}

void AskChoice(std::string_view question, const CharSet& allowed, char& answer) {
  const std::string_view shown = question.substr(0, kQuestionShown);
  std::string text(shown);
  if (static_cast<int>(text.size()) < kQuestionWidth) text.append(kQuestionWidth - text.size(), ' ');
  for (;;) {
    UseColourSet(5);
    WriteAt(1, kQuestionRow, text);
    GotoXY(static_cast<int>(shown.size()) + 1, kQuestionRow);
    Tone(kBlipSteps, kBlipMs);
    answer = UpCase(WaitKey());
    Write(std::string(1, answer));
    if (allowed.test(static_cast<uint8_t>(answer))) break;
    ErrorBeep();
  }
  Delay(kAnswerPauseMs);
  WriteAt(1, kQuestionRow, std::string(kQuestionWidth, ' '));
  UseColourSet(1);
}

int MessageColourSet(int kind) {
  if (CurrentVariant() == ProgramVariant::kMarlconv) return kind == 2 ? 7 : 6;
  switch (kind) {
    case 0:
      return 3;
    case 1:
      return 6;
    case 2:
      return 7;
    default:
      return 1;
  }
}

int StatusColourSet(int style) {
  switch (style) {
    case 0:
      return CurrentVariant() == ProgramVariant::kMarlconv ? 1 : 3;
    case 1:
      return 6;
    case 2:
      return 7;
    default:
      return 1;
  }
}

namespace {

// The box of ShowMessage; `second`, when given, goes on the row under the text, both cut
// to the inside of the box.
void ShowBox(std::string_view text, const std::string_view* second, int kind) {
  SaveCursor();
  const int remembered = CurrentColourSet();
  UseColourSet(MessageColourSet(kind));
  const int top = Screen().cursor_row >= kCursorRowForUpperBox ? kUpperBoxTop : kLowerBoxTop;
  const int last = top + kBoxRowsSaved - 1;
  SaveRows(top, last);

  const std::string side = BoxRow(kVertical, ' ', kVertical);
  WriteAt(kBoxLeft, top, BoxRow(kTopLeft, kHorizontal, kTopRight));
  for (int r = top + 1; r <= top + 3; ++r) WriteAt(kBoxLeft, r, side);
  WriteAt(kBoxLeft, top + 4, BoxRow(kLeftTee, kHorizontal, kRightTee));
  const std::string pad(21, ' ');
  WriteAt(kBoxLeft, top + 5, kVertical + pad + "Press a key to continue..." + pad + kVertical);
  WriteAt(kBoxLeft, top + 6, BoxRow(kBottomLeft, kHorizontal, kBottomRight));
  if (second == nullptr) {
    WriteAt(kBoxLeft + 1, top + 2, text.substr(0, 80));
  } else {
    WriteAt(kBoxLeft + 1, top + 2, text.substr(0, kBoxInner));
    WriteAt(kBoxLeft + 1, top + 3, second->substr(0, kBoxInner));
  }

  ErrorBeep();
  (void)WaitKey();

  RestoreRows(top, last);
  UseColourSet(remembered);
  RestoreCursor();
}

}  // namespace

void ShowMessage(std::string_view text, int kind) { ShowBox(text, nullptr, kind); }

void ShowMessageLines(std::string_view first, std::string_view second, int kind) {
  ShowBox(first, &second, kind);
}

void ShowInvalidKey() { ShowMessage("Invalid function key was pressed", 1); }
