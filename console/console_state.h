// The process-wide state of the console toolkit, in one place: the screen cells (video
// memory), the output window and the pending wrap at its bottom-right cell, the text
// attribute and the ten colour sets, the remembered cursor, the saved-row stack, the Ins
// mirror, the invalid-key handler and the program variant. InitConsole resets all of it.
// Only the console's own sources include this header.
#pragma once

#include <cstdint>
#include <vector>

#include "console/console.h"
#include "platform/terminal.h"

// Foreground and background number of one colour set, as the colour tables hold them.
struct ColourPair {
  int16_t Foreground;
  int16_t Background;
};

constexpr int ColourSetCount = 10;

// One whole screen row, column 80 included, as the saved-row stack keeps it.
struct SavedRow {
  platform::Cell Cells[platform::kScreenCols];
};

struct ConsoleState {
  platform::ScreenImage Screen;

  // Output window, in screen coordinates.
  int WindowLeft = 1;
  int WindowTop = 1;
  int WindowRight = 79;
  int WindowBottom = 25;
  // Set when a character filled the window's bottom-right cell: the scroll that the next
  // character would need is put off until that character comes, so that writing exactly up
  // to the last cell leaves the window as it is.
  bool WrapPending = false;

  uint8_t TextAttribute = 0x07;
  int CurrentColourSet = 1;
  ColourPair Colours[ColourSetCount + 1] = {};  // index 1..10

  bool InsertMode = false;
  // SaveCursor's position, relative to the output window; not nested.
  int SavedCursorCol = 1;
  int SavedCursorRow = 1;
  // The saved-row stack; the back is the top.
  std::vector<SavedRow> SavedRows;

  InvalidKeyProc InvalidKeyHandler = nullptr;
  ProgramVariant Variant = ProgramVariant::kMarlova;
};

ConsoleState& TheConsole();

// Colour tables (colour_sets.cc): fills the ten sets with the monochrome values.
void LoadMonochromeColours();
