// The status panel: a pop-up window with a single frame and five lines of text, drawn in
// the colour set of its style (information, warning, error, plain).
#include "forms/status_panel.h"

#include "console/console.h"

StatusPanel::StatusPanel(int x, int y, int width, int height, const std::array<std::string, 5>& lines,
                         uint8_t style)
    : PopupWindow(x, y, width, height), Style(style) {
  SetContents(lines, style);
}

void StatusPanel::SetContents(const std::array<std::string, 5>& lines, uint8_t style) {
  for (size_t i = 0; i < Lines.size(); ++i) Lines[i] = lines[i].substr(0, StatusLineCapacity);
  Style = style;
}

void StatusPanel::Show() {
  const int remembered = CurrentColourSet();
  const int set = StatusColourSet(Style);
  UseColourSet(set);
  PopupWindow::Show();
  // A plain panel (and every panel of marlconv) has its frame in the dialog-frame set.
  if (set == 1 || CurrentVariant() == ProgramVariant::kMarlconv) UseColourSet(9);
  DrawFrame(X, Y, X + Width - 1, Y + Height - 1, SingleFrame, "");
  UseColourSet(set);
  // Text longer than the inside would overwrite the right border and wrap into the row
  // below, so each line is shown only as far as the frame's inside reaches.
  const size_t inside = Width > 2 ? static_cast<size_t>(Width - 2) : 0;
  for (size_t i = 0; i < Lines.size(); ++i) PutText(X + 1, Y + 1 + static_cast<int>(i), Lines[i].substr(0, inside));
  UseColourSet(remembered);
}

void StatusPanel::Hide() { PopupWindow::Hide(); }


void ShowStatus(const std::array<std::string, 5>& lines, uint8_t style) {
  StatusPanel& panel = TheStatusPanel();
  panel.SetContents(lines, style);
  panel.Show();
  ShowScreenNow();  // the job behind the panel may run long without waiting for a key
}

void HideStatus() { TheStatusPanel().Hide(); }
