// The About screen. Everything is written in colour set 3 over a cleared screen; the key
// that dismisses it is taken whole, so an extended key leaves nothing behind for the menu.
#include "shell/about_screen.h"

#include <array>
#include <string_view>

#include "catalogue/catalogue.h"
#include "console/console.h"

namespace {

// Paints a full-screen notice from constant tables and holds it until a key is pressed. The title
// fills the inside of the frame and the notice goes below it at fixed positions, with the text
// shapes checked at compile time. When opened from the menu, the rows under the pull-down are
// saved before the clearing and put back last, over the redrawn main screen.
constexpr int kFrameLeft = 29, kFrameTop = 2, kFrameRight = 48, kFrameBottom = 8;
constexpr int kTitleColumn = 30;
constexpr int kNoticeColumn = 4;
constexpr int kNoticeFirstRow = 10;
constexpr int kClosingRow = 23;
// The menu bar row and the rows of the File menu's area.
constexpr int kSavedFirst = 2, kSavedLast = 10;

// The frame's inside, columns 30 to 47: 48 - 29 - 1 = 18. The five title lines likewise fill rows
// 3 to 7.
constexpr size_t kTitleWidth = 18;
// From column 4, a line of 73 characters ends at column 76.
constexpr size_t kNoticeWidth = 73;
constexpr size_t kIndentedLines = 3;
constexpr std::string_view kIndent = "                            ";  // 28 blanks

constexpr std::array<std::string_view, 5> kTitle = {
    "Marlova           ",
    "   Version 1.1    ",
    "  A catalogue of  ",
    " home video tapes ",
    "and their programs",
};

constexpr std::string_view kClosing = "                        Press any key to continue...";

constexpr std::array<std::string_view, 12> kNotice = {
    "Marlova keeps a catalogue of your home video tapes and of the programs",
    "recorded on them. Each group of tapes is kept in four files of its own.",
    "Use the arrow keys in the menu bar: Left and Right move between the File,",
    "Tape, Program and Reports menus, Up and Down move the highlight, and",
    "Enter runs the highlighted command. File > Exit leaves the program.",
    "In a form, Tab, Enter and the arrows move from field to field; Esc or",
    "F10 ends the form. Type ? as the number in Select Tape or Select",
    "Program to pick from a list. Open a group with File > Open before",
    "working with tapes and programs, or create one with File > New.",
    "                            Marlova Version 1.1",
    "                            Video tape and program catalogue",
    "                            for text terminals",
};

constexpr bool TitleLinesFit() {
  for (std::string_view line : kTitle)
    if (line.size() != kTitleWidth) return false;
  return true;
}
constexpr bool NoticeLinesFit() {
  for (size_t j = 0; j < kNotice.size(); ++j) {
    if (kNotice[j].size() > kNoticeWidth) return false;
    bool indented = kNotice[j].substr(0, kIndent.size()) == kIndent;
    // With 12 lines, indices 9 to 11 must start with the 28 blanks and indices 0 to 8 must not; a
    // mismatch either way stops the build.
    if ((j >= kNotice.size() - kIndentedLines) != indented) return false;
  }
  return true;
}
static_assert(TitleLinesFit(), "title lines are 18 characters");
static_assert(NoticeLinesFit(), "notice lines fit, and only the last three are indented");

}  // namespace

void ShowAbout(bool startup) {
  if (!startup) SaveRows(kSavedFirst, kSavedLast);
  UseColourSet(3);
  ClearWindow();
  DrawFrame(kFrameLeft, kFrameTop, kFrameRight, kFrameBottom, SingleFrame, "");
  for (size_t i = 0; i < kTitle.size(); ++i) WriteAt(kTitleColumn, kFrameTop + 1 + static_cast<int>(i), kTitle[i]);
  for (size_t j = 0; j < kNotice.size(); ++j) WriteAt(kNoticeColumn, kNoticeFirstRow + static_cast<int>(j), kNotice[j]);
  WriteAt(kNoticeColumn, kClosingRow, kClosing);

  // A first code of 0 means a second follows. Left unread, the 77 of Right would reach the
  // pull-down's next WaitKey as an ordinary character and beep.
  if (WaitKey() == 0) WaitKey();

  if (!startup) {
    DrawMainScreen();
    RestoreRows(kSavedFirst, kSavedLast);
  }
}
