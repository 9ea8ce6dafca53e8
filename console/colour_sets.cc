// The ten colour sets and the three tables that fill them (monochrome, scheme 1, scheme 2).
// The monochrome values are the start-up contents and stay in force in monochrome and
// black-and-white operation; ChooseDisplay loads scheme 1 or 2 in colour operation. The
// attribute of a set is background * 16 + foreground kept to 8 bits, so monochrome set 7
// (foreground 31) gives 1Fh. marlconv's scheme 1 draws set 9 black on yellow.
#include "console/console_state.h"

namespace {

// kColourTables[table][set]: table 0 monochrome, 1 scheme 1, 2 scheme 2; set 0 unused.
// Set 4 is selected by nobody; it holds light grey on black.
constexpr ColourPair kColourTables[3][ColourSetCount + 1] = {
    {{7, 0}, {15, 0}, {7, 0}, {0, 15}, {7, 0}, {0, 7}, {0, 7}, {31, 0}, {7, 0}, {0, 7}, {15, 0}},
    {{7, 0}, {2, 0}, {1, 0}, {15, 1}, {7, 0}, {0, 14}, {0, 14}, {15, 4}, {15, 1}, {0, 15}, {15, 1}},
    {{7, 0}, {0, 7}, {1, 7}, {15, 1}, {7, 0}, {0, 3}, {0, 2}, {14, 4}, {15, 0}, {1, 3}, {15, 4}},
};

// marlconv's colour set 9 in scheme 1.
constexpr ColourPair kMarlconvScheme1Set9 = {0, 14};

void LoadTable(int table) {
  ConsoleState& con = TheConsole();
  for (int n = 0; n <= ColourSetCount; ++n) con.Colours[n] = kColourTables[table][n];
}

}  // namespace

void LoadMonochromeColours() { LoadTable(0); }

void LoadColourScheme(int scheme) {
  if (scheme != 1 && scheme != 2) return;
  LoadTable(scheme);
  if (scheme == 1 && CurrentVariant() == ProgramVariant::kMarlconv) TheConsole().Colours[9] = kMarlconvScheme1Set9;
}

uint8_t ColourSetAttribute(int n) {
  if (n < 1 || n > ColourSetCount) return TheConsole().TextAttribute;
  const ColourPair& pair = TheConsole().Colours[n];
  return static_cast<uint8_t>((pair.Background * 16 + pair.Foreground) & 0xFF);
}

void UseColourSet(int n) {
  if (n < 1 || n > ColourSetCount) return;
  ConsoleState& con = TheConsole();
  con.CurrentColourSet = n;
  con.TextAttribute = ColourSetAttribute(n);
}

int CurrentColourSet() { return TheConsole().CurrentColourSet; }

void SetTextAttribute(uint8_t attribute) { TheConsole().TextAttribute = attribute; }

uint8_t TextAttribute() { return TheConsole().TextAttribute; }

void LowVideo() { TheConsole().TextAttribute &= static_cast<uint8_t>(~0x08); }

// On the host the terminal always shows attribute bit 7 as a bright background in colour
// operation, so there is no adapter to switch; the calls stay where the PC made them.
void UseBrightBackgrounds(int /*adapter_class*/) {}

void SetDisplayMode(platform::DisplayMode mode) {
  if (platform::HasTerminal()) platform::Term().SetDisplayMode(mode);
}
