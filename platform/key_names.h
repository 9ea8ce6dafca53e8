// Key names for test scripts, in the spirit of a terminal multiplexer's key table: a script
// is literal text with named keys in braces, for example "7{Tab}Sony{F10}" or "{C-End}".
// Names: {Enter} {Tab} {S-Tab} {Esc} {BS} {Space} {Home} {End} {Up} {Down} {Left} {Right}
// {PgUp} {PgDn} {Ins} {Del} {F1}..{F12} {S-F1}..{S-F10} {C-Left} {C-Right} {C-End}
// {C-A}..{C-Z} (control characters) and {#n} for the raw code n; "{{" is a literal "{".
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace platform {

// One key as a backend delivers it: code != 0 is a plain code; code == 0 is an extended
// key with its scan code.
struct KeyEvent {
  int code = 0;
  int scan = 0;
};

// Parses a script into key events; throws std::invalid_argument on an unknown name.
std::vector<KeyEvent> ParseKeyScript(std::string_view script);

// The name of a key as ParseKeyScript reads it (for messages).
std::string KeyName(const KeyEvent& key);

}  // namespace platform
