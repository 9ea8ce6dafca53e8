// The terminal backend for the real programs: an ncursesw screen in UTF-8. Cells are
// drawn as their code page 437 glyphs in the colours of the display mode; only cells that
// changed since the last drawing are sent, and only when the program waits for a key,
// sleeps or sounds a tone. Keys arrive as PC codes. A terminal smaller than 80x25 shows a
// plain request for a bigger one until it is resized. On the way out the final screen is
// left on the terminal's normal screen, as a PC program's last screen stayed on display.
#pragma once

#include <memory>
#include <optional>
#include <span>
#include <string_view>

#include "platform/key_names.h"
#include "platform/terminal.h"

namespace platform {

// Starts ncurses on the controlling terminal. Ends the process with exit code 1 and a
// message on stderr when standard input or output is not a terminal, or the terminal
// type is unknown.
std::unique_ptr<Terminal> MakeNcursesTerminal();

// The text shown while the terminal is smaller than the PC screen.
inline constexpr std::string_view kTerminalTooSmall =
    "Marlova needs a terminal of at least 80 x 25 characters";

// A key code ncurses assigns at start from the terminal description (Ctrl-Left and the
// like) and the PC scan code it stands for.
struct ExtraKey {
  int curses_key;
  int scan;
};

// Turns one result of wget_wch into a PC key event: `function_key` when ncurses returned
// KEY_CODE_YES (then `value` is a KEY_ code), else `value` is a typed character. Returns
// nothing for keys and characters that have no PC code.
std::optional<KeyEvent> TranslateCursesKey(bool function_key, int value,
                                           std::span<const ExtraKey> extra = {});

// The scan code given to a function key that has no PC code: 0 then this code, which no
// command takes, so that a form says the key was not understood.
constexpr int kUnknownKeyScan = 0xFE;

// The extended key that Alt with the character `value` gives on a PC (Alt-Y is 0 then 21,
// Alt-1 is 0 then 120), for a terminal that sends it as Esc followed by the character;
// nothing when the character is no key that Alt changes into another.
std::optional<KeyEvent> TranslateAltKey(int value);

// The value ncurses gives the key written as in its header ("KEY_F(1)", "KEY_BTAB"), or -1
// when the translation table does not know the name. For tests of the table.
int CursesKeyCode(std::string_view name);

}  // namespace platform
