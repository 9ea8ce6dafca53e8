// Key scripts of the tests: names, raw codes, literal braces, and the scripts refused.
#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

#include "platform/key_names.h"

namespace platform {
namespace {

// Compares key events by code and scan so that the tests can check what ParseKeyScript makes of a
// script. The parser is tested on accepted scripts, on malformed ones that must throw, and in a
// round trip where KeyName turns each key back into script text.
bool operator==(const KeyEvent& a, const KeyEvent& b) { return a.code == b.code && a.scan == b.scan; }

TEST(KeyScript, ReadsTextNamesAndRawCodes) {
  struct Case {
    const char* script;
    std::vector<KeyEvent> keys;
  };
  // A control letter gives its place in the alphabet, so {C-O} is 15, and {#130} gives code 130
  // directly. A doubled opening brace stands for one brace, while a closing brace outside a name
  // is plain text.
  const Case cases[] = {
      {"7{Tab}S", {{'7', 0}, {9, 0}, {'S', 0}}},
      {"{Enter}{Esc}{BS}{Space}", {{13, 0}, {27, 0}, {8, 0}, {32, 0}}},
      {"{S-Tab}{Home}{End}{PgUp}{PgDn}", {{0, 15}, {0, 71}, {0, 79}, {0, 73}, {0, 81}}},
      {"{Up}{Down}{Left}{Right}{Ins}{Del}", {{0, 72}, {0, 80}, {0, 75}, {0, 77}, {0, 82}, {0, 83}}},
      {"{F1}{F10}{F11}{F12}{S-F1}{S-F10}", {{0, 59}, {0, 68}, {0, 133}, {0, 134}, {0, 84}, {0, 93}}},
      {"{C-Left}{C-Right}{C-End}", {{0, 115}, {0, 116}, {0, 117}}},
      {"{C-A}{C-O}{C-Z}", {{1, 0}, {15, 0}, {26, 0}}},
      {"{#130}{#255}{#1}", {{130, 0}, {255, 0}, {1, 0}}},
      {"{{x}", {{'{', 0}, {'x', 0}, {'}', 0}}},
      {"", {}},
  };
  for (const Case& c : cases) {
    std::vector<KeyEvent> got = ParseKeyScript(c.script);
    // Stops the test on a size mismatch, which keeps the index below within both vectors.
    ASSERT_EQ(got.size(), c.keys.size()) << c.script;
    for (size_t i = 0; i < got.size(); ++i) EXPECT_TRUE(got[i] == c.keys[i]) << c.script << " key " << i;
  }
}

TEST(KeyScript, RefusesWhatItCannotRead) {
  // Raw codes must lie in 1 to 255, so 0 and 256 both throw.
  for (const char* script : {"{F13}", "{Return}", "abc{Tab", "{}", "{#}", "{#0}", "{#256}", "{#-1}",
                             "{#12x}", "{#99999999999}", "{C-1}", "{c-a}"}) {
    EXPECT_THROW(ParseKeyScript(script), std::invalid_argument) << script;
  }
}

TEST(KeyScript, NamesReadBackAsTheSameKeys) {
  const char* script =
      "a{Enter}{Tab}{S-Tab}{Esc}{BS}{Home}{Up}{PgUp}{Left}{Right}{End}{Down}{PgDn}{Ins}{Del}"
      "{F1}{F5}{F12}{S-F3}{C-Left}{C-Right}{C-End}{C-B}{#200}";
  std::string again;
  for (const KeyEvent& k : ParseKeyScript(script)) again += KeyName(k);
  EXPECT_EQ(again, script);
  // A key without a name is shown as its code and scan pair.
  EXPECT_EQ(KeyName({0, 99}), "{0,99}");
}

}  // namespace
}  // namespace platform
