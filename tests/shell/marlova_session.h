// The fixture of the shell tests: a scripted session that starts the whole of marlova with
// chosen parameters, plus the screen facts the menu tests look at (colour scheme 1).
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/scripted_terminal.h"
#include "printing/printing.h"
#include "shell/shell.h"
#include "tests/support/scripted_session.h"
#include "tests/support/shot_checks.h"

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
    return RunMain(RunMarlova, "marlova", std::move(params));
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
