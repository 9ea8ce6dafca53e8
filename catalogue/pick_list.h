// The pick lists behind "?" in Select Tape and Select Program: every tape of the open group
// in tape number order, or every program of the selected tape in program number order,
// shown in the one ListWindow with a highlight bar that moves by line and by page. The
// entries are read from the files once, when the list opens, and released when it closes;
// moving never touches the files again.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "forms/forms.h"

// The window both lists use: corner (10,5), 41 x 17 (columns 10-50, rows 5-21).
PopupWindow& ListWindow();

// One entry of a list: the number shown (the tape number, or the program number), the title,
// the record number it stands for, and the tape number.
struct PickListEntry {
  std::string Number;  // capacity 4
  std::string Title;   // capacity 30
  int32_t RecordNo = 0;
  std::string TapeNumber;  // capacity 4
};

// The text of one list line: the number right-aligned in 4, a blank, the title padded to
// 30 characters (35 in all).
std::string PickListLine(const PickListEntry& entry);
