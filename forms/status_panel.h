// StatusPanel: the framed panel of five lines that stays on screen while a long job runs
// (reports, labels, the rebuild). There is one for the whole program, at (10,10), 60 x 10,
// made by InitForms; it keeps rows 10-19 in its own image like any pop-up window.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "forms/popup_window.h"

constexpr int StatusLineCapacity = 80;

class StatusPanel : public PopupWindow {
 public:
  StatusPanel(int x, int y, int width, int height, const std::array<std::string, 5>& lines, uint8_t style);

  // Clears the panel in the style's colour set, frames it and writes the five lines on the
  // rows below the top border. Lines are cut at the frame's inside edge.
  void Show() override;
  void Hide() override;

  // Stores the lines (each cut to 80 characters) and the style.
  void SetContents(const std::array<std::string, 5>& lines, uint8_t style);

  uint8_t Style;
  std::array<std::string, 5> Lines;  // each up to 80 characters
};

// The program's one status panel, (10,10), 60 x 10 (made afresh by InitForms).
StatusPanel& TheStatusPanel();
// Shows the status panel with these lines and style and returns at once.
void ShowStatus(const std::array<std::string, 5>& lines, uint8_t style);
// Takes the status panel down and puts back what it covered.
void HideStatus();
