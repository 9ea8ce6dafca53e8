// marlova's start-up and shutdown. The subsystems come up in one fixed order because each
// step relies on the ones before it: the printer configuration may end the program before
// the terminal is touched, the console must exist before anything draws, and the catalogue
// fields must exist before the main screen is drawn.
#include "shell/shell.h"

#include <cstdio>
#include <string>
#include <vector>

#include "catalogue/catalogue.h"
#include "console/console.h"
#include "forms/forms.h"
#include "platform/ncurses_terminal.h"
#include "platform/process.h"
#include "platform/terminal.h"
#include "printing/printing.h"
#include "shell/about_screen.h"
#include "shell/menu_bar.h"
#include "sort/sort.h"
#include "storage/storage.h"

namespace {

constexpr size_t kMaxStartPath = 30;
constexpr size_t kMaxStartGroup = 8;
constexpr const char* kDefaultGroup = "MASTER";

constexpr const char* kVersionLine = "Marlova Version 1.1";
constexpr const char* kUsage =
    "Usage: marlova [DIRECTORY [GROUP]] [B] [1]\n"
    "A catalogue of home video tapes and the programs recorded on them.\n"
    "\n"
    "  DIRECTORY  fills in the path of the Select Group window (up to 30 characters)\n"
    "  GROUP      fills in the group name (up to 8 characters; MASTER when not given)\n"
    "  B or b     black-and-white display\n"
    "  1          colour scheme 2 (the last parameter other than B decides the scheme)\n"
    "  --help     show this text and exit\n"
    "  --version  show the version and exit\n";

// Step 2 of start-up: the terminal, the console state and the display.
void StartConsole(const std::vector<std::string>& params) {
  if (!platform::HasTerminal()) platform::SetTerminal(platform::MakeNcursesTerminal());
  // Under test the exits are trapped and the test owns the process's signals. The hook is
  // set before the first key wait, so a signal at any wait of the run flushes the group.
  if (!platform::ExitTrapped()) platform::InstallSignalHandlers();
  platform::SetShutdownHook(FlushOpenGroupOnSignal);
  InitConsole();
  SetInvalidKeyHandler(ShowInvalidKey);
  ChooseDisplay(params);
  PaintBaseScreen();
}

}  // namespace

void FlushOpenGroupOnSignal() {
  Catalogue& cat = TheCatalogue();
  if (!cat.FilesOpen) return;
  SaveOpenGroupFiles(cat);
}

void ShutDownMarlova() {
  SetTextAttribute(7);
  ClearWindow();
  WriteLn("Marlova");
  WriteLn("Version 1.1");
  platform::ExitProgram(0);
}

int RunMarlova(int argc, char** argv) {
  std::vector<std::string> params(argv + (argc > 0 ? 1 : 0), argv + argc);
  if (!params.empty() && params[0] == "--help") {
    std::fputs(kUsage, stdout);
    return 0;
  }
  if (!params.empty() && params[0] == "--version") {
    std::puts(kVersionLine);
    return 0;
  }

  LoadPrinterConfig();
  StartConsole(params);
  InitForms();
  InitStorage();
  SetSortMemoryBudget(SortMemoryTheHostAllows());
  InitCatalogueModule();
  BuildForms(params.size() >= 1 ? params[0].substr(0, kMaxStartPath) : std::string(),
             params.size() >= 2 ? params[1].substr(0, kMaxStartGroup) : std::string(kDefaultGroup));
  DefineMenus();
  ShowAbout(true);
  DrawMainScreen();
  RunMenuBar();
  ShutDownMarlova();
}
