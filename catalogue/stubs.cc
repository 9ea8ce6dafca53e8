// Placeholders for catalogue commands not built yet; each is replaced as it is written.
#include "catalogue/catalogue.h"

namespace {
// The one instance behind TheCatalogue(), which hands out a reference, so a change made by one
// caller is seen by the others.
Catalogue g_catalogue;
}

bool TapeSelected = false;
bool ProgramSelected = false;
std::string TitleText = "Marlova - (No file in use)";

Catalogue& TheCatalogue() { return g_catalogue; }
// Opens nothing: it marks the files as closed and keeps path and group, silently cut to 30 and 8
// characters. Shorter or empty strings are kept whole.
void InitCatalogue(const std::string& path, const std::string& group) {
  g_catalogue.FilesOpen = false;
  g_catalogue.GroupPath = path.substr(0, 30);
  g_catalogue.GroupName = group.substr(0, 8);
}
void InitCatalogueModule() {}
void SelectGroupForm(Catalogue&) {}
void NewGroup(Catalogue&) {}
void OpenGroup(Catalogue&) {}
void DeleteGroup(Catalogue&) {}
void CloseGroup(Catalogue&) {}
// Joins the parts as they are, so the path must bring its trailing separator and the extension its
// dot.
std::string GroupFileName(const Catalogue& cat, const char* extension) {
  return cat.GroupPath + cat.GroupName + extension;
}
void BuildForms(const std::string& path, const std::string& group) { InitCatalogue(path, group); }
void DrawMainScreen() {}
void ClearTapeForm() {}
void ClearProgramForm() {}
void DrawProgramForm() {}
void EditTapeForm(bool) {}
void EditProgramForm() {}
void ShowTape(Catalogue&) {}
void TapeFromForm(Catalogue&) {}
void ShowProgram(Catalogue&) {}
void ProgramFromFormForAdd(Catalogue&) {}
void ProgramFromFormForChange(Catalogue&) {}
// The flag passed by reference is not written, so the caller's selection stays as it was.
void SelectTape(bool&, Catalogue&) {}
void AddTape(bool&, Catalogue&) {}
void ChangeTape(bool&, Catalogue&) {}
void DeleteTape(bool&, Catalogue&) {}
void DeleteTapePrograms(Catalogue&, const std::string&) {}
void SelectProgram(bool&, Catalogue&) {}
void AddProgram(bool&, Catalogue&) {}
void ChangeProgram(bool&, Catalogue&) {}
void DeleteProgram(bool&, Catalogue&) {}
// Zero is also what PickList::Run returns on Esc, so it reads as nothing picked.
int32_t TapeList(Catalogue&) { return 0; }
int32_t ProgramList(Catalogue&) { return 0; }
