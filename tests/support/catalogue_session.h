// A scripted session with the catalogue started as marlova starts it: colour scheme 2
// (where every colour set the catalogue uses has its own attribute, so a cell tells which
// set drew it), the catalogue module and its forms made for the group MASTER, and the main
// screen drawn. The base of the catalogue tests and of the rebuild tests.
#pragma once

#include <string>

#include "catalogue/catalogue.h"
#include "console/console.h"
#include "storage/storage.h"
#include "tests/support/catalogue_fixture.h"
#include "tests/support/scripted_session.h"

using catalogue_fixture::CloseGroupFiles;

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
