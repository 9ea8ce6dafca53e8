// The fixture of the shell tests: a scripted session that starts the whole of marlova with
// chosen parameters, plus the screen facts the menu tests look at (colour scheme 1).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/scripted_terminal.h"
#include "printing/printing.h"
#include "shell/shell.h"
#include "tests/support/scripted_session.h"

// Attributes of colour scheme 1, which marlova uses when started without parameters.
constexpr uint8_t kMenuAttr = 0xE0;       // colour set 5
constexpr uint8_t kHighlightAttr = 0x1F;  // colour set 10
constexpr uint8_t kAboutAttr = 0x1F;      // colour set 3

// Keys that dismiss the start-up About screen; any key does.
constexpr std::string_view kDismissAbout = "{Enter}";
// From the File menu with its first item highlighted: File > Exit.
constexpr std::string_view kExitFromNew = "{Down}{Down}{Down}{Enter}";

class MarlovaSession : public ScriptedSession {
 protected:
  void SetUp() override {
    ScriptedSession::SetUp();
    InitPrinting();  // no port left open by an earlier test
  }

  // Runs marlova with `params` (program name not included); returns the exit code, or -1
  // if RunMarlova returned instead of ending the program.
  int RunMarlovaWith(std::vector<std::string> params = {}) {
    params.insert(params.begin(), "marlova");
    std::vector<char*> argv;
    for (std::string& p : params) argv.push_back(p.data());
    argv.push_back(nullptr);
    return Run([&] { RunMarlova(static_cast<int>(params.size()), argv.data()); });
  }

  // Text of columns [col, col + len) of a row of a shot.
  static std::string ShotText(const platform::ScreenShot& shot, int col, int row, int len) {
    return shot.RowText(row).substr(col - 1, len);
  }
  // True when every cell of [col, col + len) on the row has attribute `attr`.
  static bool AllAttr(const platform::ScreenShot& shot, int col, int row, int len, uint8_t attr) {
    for (int c = col; c < col + len; ++c)
      if (shot.AttrAt(c, row) != attr) return false;
    return true;
  }
  // True when both shots hold the same characters and attributes everywhere.
  static bool SameCells(const platform::ScreenShot& a, const platform::ScreenShot& b) {
    for (int r = 1; r <= platform::kScreenRows; ++r)
      for (int c = 1; c <= platform::kScreenCols; ++c)
        if (a.image.cells[r - 1][c - 1].ch != b.image.cells[r - 1][c - 1].ch ||
            a.image.cells[r - 1][c - 1].attr != b.image.cells[r - 1][c - 1].attr)
          return false;
    return true;
  }
  // The shot taken when the n-th key from the end of the script was read (1 = the last).
  const platform::ScreenShot& ShotFromEnd(size_t n) { return Term().Shots().at(Term().Shots().size() - n); }
};
