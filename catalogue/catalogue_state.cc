// The catalogue's process-wide state in one place: the one Catalogue, the two selection
// flags, the title text, the fields of the main screen and the pick-list window.
// InitCatalogueModule puts all of it back to its start-up values, so that a program (or a
// test) begins from a clean state.
#include <memory>

#include "catalogue/catalogue.h"
#include "catalogue/main_forms.h"
#include "catalogue/pick_list.h"

namespace {
constexpr const char* kNoFileTitle = "Marlova - (No file in use)";

Catalogue g_catalogue;
std::unique_ptr<MainForms> g_forms;
std::unique_ptr<PopupWindow> g_list_window;
}  // namespace

bool TapeSelected = false;
bool ProgramSelected = false;
std::string TitleText = kNoFileTitle;

Catalogue& TheCatalogue() { return g_catalogue; }

MainForms& TheForms() {
  if (!g_forms) g_forms = std::make_unique<MainForms>();
  return *g_forms;
}

PopupWindow& ListWindow() {
  if (!g_list_window) g_list_window = std::make_unique<PopupWindow>(10, 5, 41, 17);
  return *g_list_window;
}

void InitCatalogue(const std::string& path, const std::string& group) {
  Catalogue& cat = g_catalogue;
  cat.FilesOpen = false;
  cat.ReadOnly = false;
  cat.HeldElsewhere = false;
  cat.GroupPath = path.substr(0, 30);
  cat.GroupName = group.substr(0, 8);
  cat.CurrentTape.Clear();
  cat.CurrentProgram.Clear();
  cat.ProgramKey.clear();
  cat.TapeRecNo = 0;
  cat.ProgramRecNo = 0;
}

void InitCatalogueModule() {
  g_catalogue = Catalogue();  // any file still open is closed by its handle
  TapeSelected = false;
  ProgramSelected = false;
  TitleText = kNoFileTitle;
  g_forms = std::make_unique<MainForms>();
  g_list_window = std::make_unique<PopupWindow>(10, 5, 41, 17);
}

void BuildForms(const std::string& path, const std::string& group) {
  g_forms = std::make_unique<MainForms>();
  TitleText = kNoFileTitle;
  InitCatalogue(path, group);
}

std::string GroupFileName(const Catalogue& cat, const char* extension) {
  return cat.GroupPath + cat.GroupName + extension;
}

void SetCatalogueTitle(const std::string& text) {
  TitleText = text.substr(0, 40);
  SetTitle(TitleText);
}
