// ChooseDisplay: the host display is always a colour adapter of the EGA class or better, so
// only the parameters decide between black-and-white operation and the two colour schemes.
#include "console/display_choice.h"

#include "console/console.h"

namespace {
bool IsBlackWhiteParameter(const std::string& p) { return p == "B" || p == "b"; }
}  // namespace

void ChooseDisplay(const std::vector<std::string>& params) {
  MonoAdapter = false;
  bool black_white = false;
  int scheme = 1;
  for (const std::string& p : params) {
    if (IsBlackWhiteParameter(p))
      black_white = true;
    else
      scheme = p == "1" ? 2 : 1;
  }
  if (black_white) {
    // The colour sets keep their monochrome values and the blink bit is left alone.
    AdapterClass = 0;
    SetDisplayMode(platform::DisplayMode::kBlackWhite);
    return;
  }
  AdapterClass = 3;
  SetDisplayMode(platform::DisplayMode::kColour);
  UseBrightBackgrounds(AdapterClass);
  LoadColourScheme(scheme);
}
