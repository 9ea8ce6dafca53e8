// The catalogue started as the report and label commands need it, on a terminal already
// set up: colour scheme 2 (so a message's colour set tells its kind), the printer captured,
// the sort and the catalogue module started afresh, the forms made for the group MASTER and
// the main screen drawn. Header-only and free of the test framework, so that the fuzz
// targets use it too.
#pragma once

#include "catalogue/catalogue.h"
#include "console/console.h"
#include "printing/printing.h"
#include "sort/sort.h"

inline void StartCatalogueForReports() {
  LoadColourScheme(2);
  UseColourSet(1);
  InitPrinting();
  CapturePrinterForTest();
  InitSort();
  InitCatalogueModule();
  BuildForms("", "MASTER");
  DrawMainScreen();
}
