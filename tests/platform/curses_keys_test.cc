// Keys as ncurses reports them, turned into PC key codes.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "platform/ncurses_terminal.h"

namespace platform {
namespace {

// Checks how curses input becomes PC key codes, comparing results as text: "code,scan" for a key,
// "none" for an empty optional. TranslateCursesKey takes a flag that separates function keys
// (true) from typed characters (false), with an optional table of extra keys, while
// TranslateAltKey handles a character typed with Alt. An extended key has code 0 and its meaning
// in the scan part.
std::string Show(const std::optional<KeyEvent>& k) {
  if (!k) return "none";
  return std::to_string(k->code) + "," + std::to_string(k->scan);
}

TEST(CursesKeys, FunctionKeysGiveExtendedCodes) {
  struct Case {
    const char* name;
    const char* pc;
  };
  // F1 to F10 run from 59, so F5 is 59 + 4 = 63, but F11 and F12 jump to 133 and 134. F13 to F22
  // run from 84, so F22 is 84 + 9 = 93.
  const Case cases[] = {
      {"KEY_F(1)", "0,59"},     {"KEY_F(5)", "0,63"},    {"KEY_F(6)", "0,64"},
      {"KEY_F(10)", "0,68"},    {"KEY_F(11)", "0,133"},  {"KEY_F(12)", "0,134"},
      {"KEY_F(13)", "0,84"},    {"KEY_F(22)", "0,93"},   {"KEY_HOME", "0,71"},
      {"KEY_UP", "0,72"},       {"KEY_PPAGE", "0,73"},   {"KEY_LEFT", "0,75"},
      {"KEY_RIGHT", "0,77"},    {"KEY_END", "0,79"},     {"KEY_DOWN", "0,80"},
      {"KEY_NPAGE", "0,81"},    {"KEY_IC", "0,82"},      {"KEY_DC", "0,83"},
      {"KEY_BTAB", "0,15"},     {"KEY_BACKSPACE", "8,0"}, {"KEY_ENTER", "13,0"},
      {"KEY_FIND", "0,71"},     {"KEY_SELECT", "0,79"},  {"KEY_SLEFT", "0,75"},
  };
  for (const Case& c : cases) {
    int key = CursesKeyCode(c.name);
    ASSERT_GE(key, 0) << c.name;
    EXPECT_EQ(Show(TranslateCursesKey(true, key)), c.pc) << c.name;
  }
  EXPECT_EQ(CursesKeyCode("KEY_MOUSE"), -1);
}

TEST(CursesKeys, KeysFoundAtStartAndUnknownKeys) {
  // Each pair maps a key number to a scan code: 553 gives 0,115 with this table and 0,254 without
  // it.
  const ExtraKey extra[] = {{553, 115}, {568, 116}, {538, 117}};
  EXPECT_EQ(Show(TranslateCursesKey(true, 553, extra)), "0,115");
  EXPECT_EQ(Show(TranslateCursesKey(true, 568, extra)), "0,116");
  EXPECT_EQ(Show(TranslateCursesKey(true, 538, extra)), "0,117");
  // A key the tables do not know is an extended key no command takes, not dropped.
  EXPECT_EQ(Show(TranslateCursesKey(true, 553)), "0,254");
  EXPECT_EQ(Show(TranslateCursesKey(true, 999, extra)), "0,254");
}

TEST(CursesKeys, AltWithACharacterIsTheExtendedKeyOfAPc) {
  struct Case {
    int value;
    const char* pc;
  };
  // The result follows the key, not the character: 'y' and 'Y' both give 21, '1' and '!' both give
  // 120. Alt with space stays a plain 32, and values such as 27 or 0xE9 give no key.
  const Case cases[] = {
      {'q', "0,16"},  {'p', "0,25"},  {'a', "0,30"},  {'l', "0,38"},  {'z', "0,44"},  {'m', "0,50"},
      {'y', "0,21"},  {'Y', "0,21"},  {'X', "0,45"},  {'1', "0,120"}, {'0', "0,129"}, {'!', "0,120"},
      {'=', "0,131"}, {'[', "0,26"},  {'/', "0,53"},  {'?', "0,53"},  {'"', "0,40"},  {13, "0,28"},
      {127, "0,14"},  {' ', "32,0"},  {27, "none"},   {1, "none"},    {0xE9, "none"},
  };
  for (const Case& c : cases) EXPECT_EQ(Show(TranslateAltKey(c.value)), c.pc) << c.value;
}

TEST(CursesKeys, TypedCharacters) {
  struct Case {
    int value;
    const char* pc;
  };
  // Control values pass as they are, except 127, which becomes Backspace 8, and 0. Above ASCII,
  // the value is looked up as a glyph: 0xE9 gives code 130, and 0x2302 gives the code 127 that a
  // typed 127 does not.
  const Case cases[] = {
      {'a', "97,0"},    {'Z', "90,0"},    {' ', "32,0"},    {'~', "126,0"},
      {127, "8,0"},     {8, "8,0"},       {9, "9,0"},       {13, "13,0"},
      {27, "27,0"},     {26, "26,0"},     {15, "15,0"},     {10, "10,0"},
      {0, "0,3"},                                             // Ctrl-@ is extended on a PC
      {0xE9, "130,0"},  {0xBD, "171,0"},  {0x2502, "179,0"}, {0x00A0, "255,0"},
      {0x2302, "127,0"},
      {0x2192, "none"},  // the glyph of 26 must not act as Ctrl-Z
      {0x263A, "none"},  {0x4E2D, "none"}, {0x20AC, "none"}, {0x9B, "none"},
  };
  for (const Case& c : cases) EXPECT_EQ(Show(TranslateCursesKey(false, c.value)), c.pc) << c.value;
}

}  // namespace
}  // namespace platform
