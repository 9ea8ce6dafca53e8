// A scripted session with the catalogue started as marlova starts it: colour scheme 2
// (where every colour set the catalogue uses has its own attribute, so a cell tells which
// set drew it), the catalogue module and its forms made for the group MASTER, and the main
// screen drawn. The base of the catalogue tests and of the rebuild tests.
#pragma once

#include <string>

#include "catalogue/catalogue.h"
#include "console/console.h"
#include "storage/storage.h"
#include "tests/support/scripted_session.h"

// Closes the four files of a group a test left open (File > Exit leaves it open), without
// drawing anything, so that the next run can start the storage engine afresh.
inline void CloseGroupFiles() {
  Catalogue& cat = TheCatalogue();
  if (!cat.FilesOpen) return;
  // A file of the group that did not open has nothing to close.
  if (cat.TapeFile.File.IsOpen()) CloseFile(cat.TapeFile);
  if (cat.TapeIndex.DataF.File.IsOpen()) CloseIndex(cat.TapeIndex);
  if (cat.ProgramFile.File.IsOpen()) CloseFile(cat.ProgramFile);
  if (cat.ProgramIndex.DataF.File.IsOpen()) CloseIndex(cat.ProgramIndex);
  cat.FilesOpen = false;
  cat.ReadOnly = false;
}

class CatalogueSession : public ScriptedSession {
 protected:
  void SetUp() override {
    ScriptedSession::SetUp();
    LoadColourScheme(2);
    UseColourSet(1);
    InitCatalogueModule();
    BuildForms("", "MASTER");
    DrawMainScreen();
  }

  Catalogue& Cat() { return TheCatalogue(); }

  // Opens the group `name` in the current directory through File > Open's window.
  void OpenTestGroup(const std::string& name = "MASTER") {
    Cat().GroupPath.clear();
    Cat().GroupName = name;
    Type("{Enter}{Enter}");
    OpenGroup(Cat());
    ASSERT_TRUE(Cat().FilesOpen);
  }
};
