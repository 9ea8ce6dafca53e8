// The forms engine's process-wide state: the one status panel of the program.
#include "forms/forms.h"

#include <memory>

namespace {
std::unique_ptr<StatusPanel> g_status_panel;
}

void InitForms() {
  g_status_panel = std::make_unique<StatusPanel>(10, 10, 60, 10, std::array<std::string, 5>{}, 0);
}

StatusPanel& TheStatusPanel() {
  if (!g_status_panel) InitForms();
  return *g_status_panel;
}
