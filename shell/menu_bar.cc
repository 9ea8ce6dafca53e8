// The menu bar and the four pull-downs. All four menus run the same loop, described by a
// row of the geometry table; they differ in their commands and in what Enter does: File,
// Tape and Program take themselves off the screen while a command runs and draw themselves
// again afterwards, Reports stays on screen and is not redrawn. A group that another
// program has open to change is read afresh before each command.
#include "shell/menu_bar.h"

#include <string_view>

#include "catalogue/catalogue.h"
#include "console/console.h"
#include "convert/convert.h"
#include "printing/printing.h"
#include "shell/about_screen.h"

std::array<std::array<std::string, MenuSlots>, MenuCount> MenuText;

namespace {

constexpr std::string_view kBarText = "File      Tape      Program   Reports      ";
constexpr std::string_view kTitles[MenuCount] = {"File      ", "Tape      ", "Program   ", "Reports   "};
constexpr int kTitleColumns[MenuCount] = {1, 11, 21, 31};
constexpr int kMenuRow = 2;
constexpr int kFirstMenuRow = 3;  // the frame's top row, the first row saved

constexpr int kFileExitItem = 4;

using Command = void (*)(int item);

struct PullDown {
  int menu;  // 1..4
  int left, top, right, bottom;  // frame corners
  int item_column;
  int items;
  bool hide_while_running;  // File, Tape, Program: restore rows, run, open again
  Command run;
};

void RunFileCommand(int item) {
  switch (item) {
    case 1: NewGroup(TheCatalogue()); break;
    case 2: OpenGroup(TheCatalogue()); break;
    case 3: DeleteGroup(TheCatalogue()); break;
    case 4: break;  // Exit: the menu reports KeyExit to the bar
    case 5: ShowAbout(false); break;
    case 6: RebuildIndexes(); break;
  }
}

void RunTapeCommand(int item) {
  switch (item) {
    case 1: SelectTape(TapeSelected, TheCatalogue()); break;
    case 2: AddTape(TapeSelected, TheCatalogue()); break;
    case 3: ChangeTape(TapeSelected, TheCatalogue()); break;
    case 4: DeleteTape(TapeSelected, TheCatalogue()); break;
    case 5: PrintTapeLabel(TheCatalogue()); break;
  }
}

void RunProgramCommand(int item) {
  switch (item) {
    case 1: SelectProgram(ProgramSelected, TheCatalogue()); break;
    case 2: AddProgram(ProgramSelected, TheCatalogue()); break;
    case 3: ChangeProgram(ProgramSelected, TheCatalogue()); break;
    case 4: DeleteProgram(ProgramSelected, TheCatalogue()); break;
  }
}

void RunReportsCommand(int item) {
  switch (item) {
    case 1: PrintByTapeNumber(); break;
    case 2: PrintByTitle(); break;
    case 3: PrintLabelsSingle(); break;
    case 4: PrintLabelsDouble(); break;
  }
}

constexpr PullDown kFile{1, 1, 3, 19, 10, 2, 6, true, RunFileCommand};
constexpr PullDown kTape{2, 11, 3, 29, 9, 12, 5, true, RunTapeCommand};
constexpr PullDown kProgram{3, 21, 3, 39, 9, 22, 4, true, RunProgramCommand};
constexpr PullDown kReports{4, 31, 3, 49, 8, 32, 4, false, RunReportsCommand};

const std::string& ItemText(const PullDown& m, int item) { return MenuText[m.menu - 1][item - 1]; }

void WriteItem(const PullDown& m, int item) { WriteAt(m.item_column, kFirstMenuRow + item, ItemText(m, item)); }

void OpenPullDown(const PullDown& m) {
  SaveRows(kFirstMenuRow, m.bottom);
  SetWindow(m.left, m.top, m.right, m.bottom);
  UseColourSet(5);
  ClearWindow();
  SetWindow(1, 1, 79, 25);
  DrawFrame(m.left, m.top, m.right, m.bottom, SingleFrame, "");
  for (int item = 1; item <= m.items; ++item) WriteItem(m, item);
}

int RunPullDown(const PullDown& m) {
  const int saved_colours = CurrentColourSet();
  OpenPullDown(m);
  int highlighted = 1;
  int previous = 1;
  for (;;) {
    UseColourSet(5);
    WriteItem(m, previous);
    UseColourSet(10);
    WriteItem(m, highlighted);
    UseColourSet(5);

    int code = WaitKey();
    bool extended = code < 32;  // control characters count as special keys
    if (code == 0) code = WaitKey();
    if (!extended) {
      ErrorBeep();
      continue;
    }
    previous = highlighted;
    switch (code) {
      case KeyUp:
        highlighted = highlighted == 1 ? m.items : highlighted - 1;
        break;
      case KeyDown:
        highlighted = highlighted == m.items ? 1 : highlighted + 1;
        break;
      case KeyEnter:
        if (!m.hide_while_running) {
          CatchUpWithHolder(TheCatalogue());
          m.run(highlighted);
          break;
        }
        RestoreRows(kFirstMenuRow, m.bottom);
        // Exit: the rows are back already and the bar restores its own colour set.
        if (m.menu == 1 && highlighted == kFileExitItem) return KeyExit;
        CatchUpWithHolder(TheCatalogue());
        m.run(highlighted);
        OpenPullDown(m);
        break;
      case KeyRight:
      case KeyLeft:
        RestoreRows(kFirstMenuRow, m.bottom);
        UseColourSet(saved_colours);
        return code;
      default:
        break;  // other special keys do nothing, without a beep
    }
  }
}

}  // namespace

void DefineMenus() {
  // Whole rows are assigned, so the unused slots end up empty.
  MenuText[0] = {"New            ", "Open           ", "Delete         ", "Exit           ",
                 "About Marlova  ", "Rebuild Indexes", ""};
  MenuText[1] = {"Select Tape    ", "Add            ", "Change         ", "Delete         ",
                 "Print a label  ", "", ""};
  MenuText[2] = {"Select Program ", "Add            ", "Change         ", "Delete         ", "", "", ""};
  MenuText[3] = {"By Tape Number ", "By Prog Title  ", "Tape Labels 1  ", "Tape Labels 2  ", "", "", ""};
  TapeSelected = false;
  ProgramSelected = false;
}

void FileMenu(int& key) { key = RunPullDown(kFile); }
void TapeMenu(int& key) { key = RunPullDown(kTape); }
void ProgramMenu(int& key) { key = RunPullDown(kProgram); }
void ReportsMenu(int& key) { key = RunPullDown(kReports); }

void RunMenuBar() {
  const int saved_colours = CurrentColourSet();
  int title = 1;
  int key = 0;
  do {
    UseColourSet(5);
    WriteAt(1, kMenuRow, kBarText);
    UseColourSet(10);
    WriteAt(kTitleColumns[title - 1], kMenuRow, kTitles[title - 1]);
    switch (title) {
      case 1: FileMenu(key); break;
      case 2: TapeMenu(key); break;
      case 3: ProgramMenu(key); break;
      case 4: ReportsMenu(key); break;
    }
    if (key == KeyRight) title = title % MenuCount + 1;
    if (key == KeyLeft) title = title == 1 ? MenuCount : title - 1;
  } while (key != KeyExit);
  UseColourSet(saved_colours);
}
