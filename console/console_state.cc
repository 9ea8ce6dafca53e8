// The one ConsoleState of the program and InitConsole, which brings it to its start-up
// form: a blank screen, the monochrome colour values with set 1 selected, the full-screen
// output window, an empty saved-row stack and ShowInvalidKey as the invalid-key handler.
#include "console/console_state.h"

#include "platform/terminal.h"

bool MonoAdapter = false;
int AdapterClass = 0;

namespace {
ConsoleState g_console;
}

ConsoleState& TheConsole() { return g_console; }

void InitConsole(ProgramVariant variant) {
  g_console = ConsoleState{};
  g_console.Variant = variant;
  g_console.InvalidKeyHandler = ShowInvalidKey;
  MonoAdapter = false;
  AdapterClass = 0;
  LoadMonochromeColours();
  UseColourSet(1);
  if (platform::HasTerminal()) platform::Term().Attach(&g_console.Screen);
}

ProgramVariant CurrentVariant() { return g_console.Variant; }

void SetInvalidKeyHandler(InvalidKeyProc handler) { g_console.InvalidKeyHandler = handler; }
