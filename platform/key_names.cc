// Table of key names for test scripts.
#include "platform/key_names.h"

#include <stdexcept>
#include <string>

namespace platform {
namespace {

// Exactly one of the two numbers is nonzero in each row: a plain key has its code and scan 0, an
// extended key has code 0 and its scan code. KeyName relies on this to tell the two kinds apart.
struct NamedKey {
  const char* name;
  int code;
  int scan;
};

constexpr NamedKey kNamedKeys[] = {
    {"Enter", 13, 0},    {"Tab", 9, 0},        {"S-Tab", 0, 15},    {"Esc", 27, 0},
    {"BS", 8, 0},        {"Space", 32, 0},     {"Home", 0, 71},     {"Up", 0, 72},
    {"PgUp", 0, 73},     {"Left", 0, 75},      {"Right", 0, 77},    {"End", 0, 79},
    {"Down", 0, 80},     {"PgDn", 0, 81},      {"Ins", 0, 82},      {"Del", 0, 83},
    {"F1", 0, 59},       {"F2", 0, 60},        {"F3", 0, 61},       {"F4", 0, 62},
    {"F5", 0, 63},       {"F6", 0, 64},        {"F7", 0, 65},       {"F8", 0, 66},
    {"F9", 0, 67},       {"F10", 0, 68},       {"F11", 0, 133},     {"F12", 0, 134},
    {"S-F1", 0, 84},     {"S-F2", 0, 85},      {"S-F3", 0, 86},     {"S-F4", 0, 87},
    {"S-F5", 0, 88},     {"S-F6", 0, 89},      {"S-F7", 0, 90},     {"S-F8", 0, 91},
    {"S-F9", 0, 92},     {"S-F10", 0, 93},     {"C-Left", 0, 115},  {"C-Right", 0, 116},
    {"C-End", 0, 117},
};

}  // namespace

// Reads left to right, one event for each literal byte or braced name. A "}" with no open brace is
// literal, and an empty script gives no events.
std::vector<KeyEvent> ParseKeyScript(std::string_view script) {
  std::vector<KeyEvent> keys;
  for (size_t i = 0; i < script.size(); ++i) {
    char c = script[i];
    if (c != '{') {
      // The cast keeps bytes above 127 as 128 to 255 where char is signed.
      keys.push_back({static_cast<unsigned char>(c), 0});
      continue;
    }
    // Tested before the search for "}", so "{{Tab}" is the five literal characters "{Tab}".
    if (i + 1 < script.size() && script[i + 1] == '{') {
      keys.push_back({'{', 0});
      ++i;
      continue;
    }
    size_t close = script.find('}', i);
    if (close == std::string_view::npos) throw std::invalid_argument("unclosed { in key script");
    std::string name(script.substr(i + 1, close - i - 1));
    // The loop's own increment then steps past the "}".
    i = close;
    bool found = false;
    for (const NamedKey& k : kNamedKeys) {
      if (name == k.name) {
        keys.push_back({k.code, k.scan});
        found = true;
        break;
      }
    }
    if (found) continue;
    // Capitals only: {C-C} gives 'C' - 'A' + 1 = 3, while {C-c} is unknown.
    if (name.size() == 3 && name[0] == 'C' && name[1] == '-' && name[2] >= 'A' && name[2] <= 'Z') {
      keys.push_back({name[2] - 'A' + 1, 0});
    } else if (name.size() > 1 && name[0] == '#') {
      // A raw code is one byte other than 0 (a 0 would announce an extended key).
      size_t digits = name.find_first_not_of("0123456789", 1);
      // Four characters with the "#" leave at most three digits, so stoi cannot overflow; {#1000}
      // becomes -1 and is refused below.
      int code = digits == std::string::npos && name.size() <= 4 ? std::stoi(name.substr(1)) : -1;
      if (code < 1 || code > 255) throw std::invalid_argument("bad raw code {" + name + "} in key script");
      keys.push_back({code, 0});
    } else {
      throw std::invalid_argument("unknown key name {" + name + "} in key script");
    }
  }
  return keys;
}

std::string KeyName(const KeyEvent& key) {
  if (key.code == 0) {
    for (const NamedKey& k : kNamedKeys)
      if (k.code == 0 && k.scan == key.scan) return std::string("{") + k.name + "}";
    return "{0," + std::to_string(key.scan) + "}";
  }
  // The table goes first, so 8, 9 and 13 come out as {BS}, {Tab} and {Enter}, not {C-H}, {C-I} and
  // {C-M}.
  for (const NamedKey& k : kNamedKeys)
    if (k.code == key.code) return std::string("{") + k.name + "}";
  if (key.code >= 1 && key.code <= 26) return std::string("{C-") + char('A' + key.code - 1) + "}";
  if (key.code >= 32 && key.code < 127) return std::string(1, char(key.code));
  return "{#" + std::to_string(key.code) + "}";
}

}  // namespace platform
