// The menu bar on row 2 and its four pull-down menus. One pull-down is always open while
// the bar runs; Left and Right move to the neighbouring menu, Up and Down move the
// highlight, Enter runs the highlighted command as a plain call, and only File > Exit ends
// the bar.
#pragma once

#include <array>
#include <string>

constexpr int MenuCount = 4;
constexpr int MenuSlots = 7;
constexpr int MenuItemWidth = 15;

// MenuText[m][s] is slot s + 1 of menu m + 1 (File, Tape, Program, Reports); a used slot
// holds exactly 15 characters, an unused one is empty.
extern std::array<std::array<std::string, MenuSlots>, MenuCount> MenuText;

// Empties all 28 slots, fills the used ones and clears TapeSelected and ProgramSelected.
void DefineMenus();

// Runs the bar, File menu first; returns after File > Exit with the colour set restored.
void RunMenuBar();

// Each runs one pull-down until it closes and gives the closing key: 77 (Right), 75 (Left)
// or, from the File menu only, 26 (KeyExit).
void FileMenu(int& key);
void TapeMenu(int& key);
void ProgramMenu(int& key);
void ReportsMenu(int& key);
