// The line editor: edits a caller's text in place inside a field of fixed width on one
// row, with the prompt on row 24, until a key that leaves. Typed characters are inserted or
// overwrite according to InsertMode, which follows the keyboard's Insert toggle. The edit
// state (text, width, cursor index) sits in LineEditor; each key changes it and then
// redraws the text from the cursor on. The text is drawn one cell per character, control
// codes a stored text may hold included, so that the cursor index matches the cells.
#include <algorithm>
#include <string>

#include "console/console_state.h"

namespace {

constexpr int kPromptRow = 24;
constexpr int kPromptWidth = 70;
// Prompts may hold 80 characters, but only 79 fit row 24 inside the normal output window; the
// 80th would wrap onto the status row and stay there.
constexpr int kPromptShown = 79;

bool IsPrintable(int code) { return code >= 32 && code <= 126; }

class LineEditor {
 public:
  LineEditor(std::string& text, int width, int col, int row) : text_(text), width_(width), col_(col), row_(row) {}

  // Runs the edit; returns the key that ended it (26 for any of FormExitKeys).
  int Run() {
    UseColourSet(3);
    GotoXY(col_, row_);
    WriteChars(text_);
    Write(std::string(static_cast<size_t>(std::max(0, width_ - Length())), ' '));
    index_ = 1;
    int key = 0;
    for (;;) {
      PlaceCursor();
      int code = WaitKey();
      bool special = false;
      if (code == 0) {
        code = WaitKey();
        special = true;
      } else if (!IsPrintable(code)) {
        special = true;
      }
      if (!special) {
        Type(static_cast<char>(code));
        continue;
      }
      refusing_ = false;  // a special key ends a run of refused keys
      if (HandleSpecial(code, &key)) break;
    }
    UseColourSet(3);
    GotoXY(col_ + Length(), row_);
    Write(std::string(static_cast<size_t>(std::max(0, width_ - Length())), ' '));
    return key;
  }

 private:
  int Length() const { return static_cast<int>(text_.size()); }

  void PlaceCursor() { GotoXY(col_ + index_ - 1, row_); }

  // The text from the index on, at most one field's width of it.
  std::string TailFromIndex() const {
    return index_ <= Length() ? text_.substr(static_cast<size_t>(index_ - 1), static_cast<size_t>(width_))
                              : std::string();
  }

  void RemoveAt(int position) {
    if (position >= 1 && position <= Length()) text_.erase(static_cast<size_t>(position - 1), 1);
  }

  void Type(char c) {
    if (index_ > width_ || (Length() >= width_ && InsertMode())) {
      // A run of refused keys typed ahead or pasted sounds one tone, not one each: while
      // more input waits, a refused key is dropped silently.
      if (!refusing_) ErrorBeep();
      refusing_ = KeyWaiting();
      return;
    }
    refusing_ = false;
    if (index_ == width_) RemoveAt(width_);
    if (!InsertMode()) RemoveAt(index_);
    text_.insert(static_cast<size_t>(std::min(index_ - 1, Length())), 1, c);
    WriteChars(TailFromIndex());
    ++index_;
  }

  // Returns true when the key ends the edit, with *key set.
  bool HandleSpecial(int code, int* key) {
    if (IsFormExitKey(code)) {
      *key = KeyExit;
      return true;
    }
    switch (code) {
      case KeyLeft:
        index_ = index_ > 1 ? index_ - 1 : Length() + 1;
        return false;
      case KeyRight:
        index_ = index_ <= Length() ? index_ + 1 : 1;
        return false;
      case KeyCtrlLeft:
        index_ = 1;
        return false;
      case KeyCtrlRight:
        index_ = Length() + 1;
        return false;
      case KeyIns:
        // The keyboard has flipped its toggle already; show the new state.
        UpdateInsIndicator();
        return false;
      case KeyDel:
        if (index_ <= Length()) {
          RemoveAt(index_);
          WriteChars(TailFromIndex() + ' ');
        } else {
          ErrorBeep();
        }
        return false;
      case KeyBackspace:
        if (index_ > 1) {
          RemoveAt(index_ - 1);
          --index_;
          PlaceCursor();
          WriteChars(TailFromIndex() + ' ');
        } else {
          ErrorBeep();
        }
        return false;
      case KeyTab:
      case KeyShiftTab:
      case KeyEnter:
      case KeyDown:
      case KeyUp:
      case KeyHome:
      case KeyEnd:
        *key = code;
        return true;
      case KeyF5:
        text_.clear();
        GotoXY(col_, row_);
        Write(std::string(static_cast<size_t>(width_), ' '));
        index_ = 1;
        return false;
      case KeyF6:
        if (index_ <= Length()) {
          Write(std::string(static_cast<size_t>(Length() - index_ + 1), ' '));
          text_.erase(static_cast<size_t>(index_ - 1), static_cast<size_t>(width_));
        }
        return false;
      default:
        if (TheConsole().InvalidKeyHandler) TheConsole().InvalidKeyHandler();
        *key = code;
        return true;
    }
  }

  std::string& text_;
  int width_;
  int col_;
  int row_;
  int index_ = 1;  // 1..length + 1, may reach width + 1
  bool refusing_ = false;  // the last key typed was refused and more input was waiting
};

}  // namespace

void ShowPrompt(std::string_view text) {
  const int remembered = CurrentColourSet();
  const int col = WhereX();
  const int row = WhereY();
  std::string shown(text.substr(0, kPromptShown));
  if (static_cast<int>(shown.size()) < kPromptWidth) shown.append(kPromptWidth - shown.size(), ' ');
  UseColourSet(5);
  WriteAt(1, kPromptRow, shown);
  GotoXY(col, row);
  UseColourSet(remembered);
}

// A one-character field in insert mode reads the Insert toggle once more before and after
// the edit, as the PC editor did; it only refreshes the indicator.
void EditLine(std::string& text, int width, int col, int row, int& key, std::string_view prompt) {
  const bool one_cell_insert = InsertMode() && width == 1;
  if (one_cell_insert) UpdateInsIndicator();
  ShowPrompt(prompt);
  key = LineEditor(text, width, col, row).Run();
  if (one_cell_insert) UpdateInsIndicator();
  ShowPrompt(" ");
}
