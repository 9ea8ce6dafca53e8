// The main screen's two forms: the tape form of seven fields on rows 4 and 5, and the
// program form of twenty-three positions inside the "Program" frame. The field objects are
// built once and live for the whole run; each holds its value and is drawn from it, so the
// screen always shows the last tape and program that were selected, added or changed.
#pragma once

#include <vector>

#include "forms/forms.h"

struct MainForms {
  MainForms();
  MainForms(const MainForms&) = delete;
  MainForms& operator=(const MainForms&) = delete;

  // ---- tape form, in the order of moving through it ----
  TextField TapeNumber;     // 1  "Tape Number:"   16,4
  TextField Brand;          // 2  "Brand:"         30,4
  TextField PurchaseMonth;  // 3  "Date Purchased:" 59,4
  TextField PurchaseDay;    // 4                   62,4
  TextField PurchaseYear;   // 5                   65,4
  TextField TapeLength;     // 6  "Tape Length:"   16,5
  TextField TapeTitle;      // 7  "Title:"         30,5

  // ---- program form ----
  TextField ProgramNumber;   // 1
  TextField StartPosition;   // 2
  TextField EndPosition;     // 3
  TextField Length;          // 4
  ChoiceField SP, LP, EP;    // 5  the Format group
  TextField RecordedMonth;   // 6
  TextField RecordedDay;     // 7
  TextField RecordedYear;    // 8
  TextField RecordedHour;    // 9
  TextField RecordedMinute;  // 10
  SwitchField PM;            // 11
  TextField Title;           // 12
  TextField SubTitle;        // 13
  TextField Star;            // 14
  TextField CoStar;          // 15
  TextField Guests1;         // 16
  TextField Guests2;         // 17
  ChoiceField G, PG, PG13, R, X, None;  // 18  the Rating group
  SwitchField Keep;          // 19
  TextField Category;        // 20
  TextField Notes1;          // 21
  TextField Notes2;          // 22
  TextField Notes3;          // 23

  std::vector<TextField*> TapeFields;          // the seven, in form order
  std::vector<TextField*> ProgramTextFields;   // the nineteen text fields of the program form
  std::vector<ChoiceField*> FormatGroup;       // SP, LP, EP
  std::vector<ChoiceField*> RatingGroup;       // G, PG, PG-13, R, X, None
  std::vector<ScreenObject*> ProgramObjects;   // all thirty program field objects
};

constexpr int kTapeFormCount = 7;
constexpr int kProgramFormCount = 23;

// The fields of the main screen (built by BuildForms, or afresh by InitCatalogueModule).
MainForms& TheForms();
