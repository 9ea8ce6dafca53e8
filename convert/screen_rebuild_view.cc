// What the rebuild and the reconciliation show on the screen in marlova and marlconv: the
// panel "Rebuilding indexes for group ...", the messages of its early stops, and the
// reconciliation's panel with a small output window of generated lines over its lower part,
// which scrolls when more than its eight rows are written.
#include <cstdio>
#include <string>

#include "catalogue/catalogue.h"
#include "console/console.h"
#include "convert/convert.h"
#include "forms/forms.h"
#include "platform/process.h"
#include "platform/terminal.h"

namespace {

// The output window for the generated lines: columns 11-49, rows 12-19 (the lower inside of
// the status panel and its bottom border row).
constexpr int kLinesLeft = 11, kLinesTop = 12, kLinesRight = 49, kLinesBottom = 19;

const char* ProgramName() { return CurrentVariant() == ProgramVariant::kMarlconv ? "marlconv" : "marlova"; }

class ScreenView : public RebuildView {
 public:
  void BeginRebuild(const std::string& group_name) override {
    group_name_ = group_name;
    ShowStatus({"", "Rebuilding indexes for group " + group_name, "", "", ""}, 0);
  }
  void EndRebuild() override { HideStatus(); }

  void Stopped(RebuildStop why, const std::string&, int io_code) override {
    switch (why) {
      case RebuildStop::kOldIndexUnreadable:
        HideStatus();
        ShowIoError(io_code);
        break;
      case RebuildStop::kNoTapeFile:
        HideStatus();
        ShowMessage("Group not found", 1);
        break;
      case RebuildStop::kTapeFileLost:
        HideStatus();
        ShowMessageLines("Group not found", TapeFileLostText(group_name_), 1);
        break;
      case RebuildStop::kNoProgramFile:
        HideStatus();
        ShowMessage("Program file is missing", 1);
        break;
      case RebuildStop::kFilesUnreadable:
        SetWindow(1, 1, 79, 25);
        HideStatus();
        ShowIoError(io_code);
        break;
      case RebuildStop::kReadOnly:
        HideStatus();
        ShowMessage("The group is read-only", 1);
        break;
    }
  }

  // The program ends with the I/O code, the terminal put back first so the line is readable.
  [[noreturn]] void EndForOldIndex(const char* action, const std::string& file_name, int io_code) override {
    if (platform::HasTerminal()) platform::Term().Restore();
    std::fprintf(stderr, "%s: cannot %s %s (I/O error %d)\n", ProgramName(), action, file_name.c_str(), io_code);
    std::fflush(stderr);
    platform::ExitProgram(io_code);
  }

  void BeginReconcile() override {
    ShowStatus({"Reconciling Program and Tape files", "", "", "", ""}, 0);
    SetWindow(kLinesLeft, kLinesTop, kLinesRight, kLinesBottom);
  }
  // Each line reaches the terminal as it is written, so that a long reconciliation shows
  // its progress.
  void TapeGenerated(const std::string& line) override {
    WriteLn(line);
    ShowScreenNow();
  }
  void EndReconcile() override {
    SetWindow(1, 1, 79, 25);
    char answer = 0;
    AskChoice("Press any Key to Continue", AnyKeySet(), answer);
    HideStatus();
  }

  platform::DateTime Today() override { return platform::Term().Now(); }

 private:
  std::string group_name_;  // of the rebuild under way
};

}  // namespace

RebuildView& ScreenRebuildView() {
  static ScreenView view;
  return view;
}
