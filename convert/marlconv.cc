// marlconv, the one-shot conversion program: it starts the shared modules in their fixed
// order (console, forms, storage, printer configuration, catalogue), asks for a group,
// rebuilds both indexes with every number made 4 wide, generates the tapes that programs
// refer to but no tape record carries, and ends with "Your files are now rebuilt for
// version 1.1". It has no menu and no title; the only keys it reads are those of the Select
// Group window and the one that answers "Press any Key to Continue".
#include <cstdio>
#include <string>
#include <vector>

#include "catalogue/catalogue.h"
#include "console/console.h"
#include "console/display_choice.h"
#include "convert/convert.h"
#include "forms/forms.h"
#include "platform/ncurses_terminal.h"
#include "platform/process.h"
#include "platform/terminal.h"
#include "printing/printing.h"
#include "storage/storage.h"

namespace {

// The Select Group window starts at the root of drive C and the group MASTER.
constexpr const char* kInitialPath = "C:\\";
constexpr const char* kInitialGroup = "MASTER";
constexpr int kFinalPanelMs = 2000;

// The console toolkit with marlconv's variant of the shared modules.
void StartConsole(const std::vector<std::string>& params) {
  if (!platform::HasTerminal()) platform::SetTerminal(platform::MakeNcursesTerminal());
  // Under test the exits are trapped and the test owns the process's signals.
  if (!platform::ExitTrapped()) platform::InstallSignalHandlers();
  // No file of the group is open at any key wait, so a signal there has nothing to flush.
  platform::SetShutdownHook(nullptr);
  InitConsole(ProgramVariant::kMarlconv);
  SetInvalidKeyHandler(ShowInvalidKey);
  ChooseDisplay(params);
  PaintBaseScreen();
}

}  // namespace

std::string MarlconvUsageText() {
  return "Usage: marlconv [B] [1]\n"
         "Brings one Marlova group to the form version 1.1 expects: every tape and program\n"
         "number right-justified to four characters, both indexes rebuilt, and a tape record\n"
         "\"GENERATED\" made for every tape that programs refer to but no tape record carries.\n"
         "The group is chosen in the Select Group window, which starts at C:\\ and MASTER;\n"
         "C: is the directory named by MARLOVA_DRIVE_C, or the root directory.\n"
         "\n"
         "  B or b     black-and-white display\n"
         "  1          colour scheme 2 (the last parameter other than B decides the scheme)\n"
         "  --help     show this text and exit\n"
         "  --version  show the version and exit\n";
}

void ConvertGroup(Catalogue& cat) {
  cat.FilesOpen = false;  // marlconv never has a group open to close
  SelectGroupForm(cat);
  BulkPageCache bulk;  // the whole conversion is one bulk job
  // A group another program has open is left alone; the lock is held to the end.
  platform::GroupLock lock;
  if (!LockGroupForChange(cat, lock)) return;
  if (RebuildGroupIndexes(cat, NumberRule::kNormalise)) ReconcileTapes(cat);
}

int RunMarlconv(int argc, char** argv) {
  std::vector<std::string> params(argv + (argc > 0 ? 1 : 0), argv + argc);
  if (!params.empty() && params[0] == "--help") {
    std::fputs(MarlconvUsageText().c_str(), stdout);
    return 0;
  }
  if (!params.empty() && params[0] == "--version") {
    std::puts(kMarlconvVersionLine);
    return 0;
  }

  StartConsole(params);
  InitForms();
  InitStorage();
  // The printer settings are read as marlova reads them, but marlconv prints nothing, so
  // no printer port is opened.
  LoadPrinterConfig(false);
  InitCatalogueModule();
  InitCatalogue(kInitialPath, kInitialGroup);

  ConvertGroup(TheCatalogue());

  // Shown however the conversion ended, and left on screen until it is cleared.
  ShowStatus({"", "Your files are now rebuilt for version 1.1", "", "", ""}, 0);
  Delay(kFinalPanelMs);
  UseColourSet(1);
  SetWindow(1, 1, 80, 25);
  ClearWindow();
  platform::ExitProgram(0);
}
