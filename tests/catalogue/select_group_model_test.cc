// The Select Group window against a plain model of it, on seeded random runs: in each
// display mode and in both programs, over a screen of random cells and with any colour set
// in force, the window is opened with random initial texts, the two fields are edited with
// typed text, F5 and the keys that move between fields or end the form, and the model says
// what must be on the screen at every key read (the cleared rectangle, its double frame in
// colour set 9 with its title, both labels and the prompt row, everything else untouched),
// what comes back after it (the rows put back, the prompt row cleared, the caller's colour
// set) and the path and name the group takes. The field cells themselves belong to the line
// editor, whose own model checks them.
#include <array>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "catalogue/catalogue.h"
#include "console/console.h"
#include "console/display_choice.h"
#include "forms/forms.h"
#include "tests/support/scripted_session.h"

namespace {

enum class Mode { kBlackWhite, kScheme1, kScheme2 };

// The attributes of colour sets 1, 3, 5 and 9 in a mode.
struct Sets {
  uint8_t normal, field, prompt, frame;
};
Sets SetsOf(Mode mode, bool marlconv) {
  switch (mode) {
    case Mode::kBlackWhite: return {0x0F, 0xF0, 0x70, 0x70};
    case Mode::kScheme1: return {0x02, 0x1F, 0xE0, static_cast<uint8_t>(marlconv ? 0xE0 : 0xF0)};
    case Mode::kScheme2: return {0x70, 0x1F, 0x30, 0x31};
  }
  return {};
}

// The path as the window keeps it: cut to 30; a separator added at the end unless it ends
// with one ("/" when the path holds a "/", else "\"), then the same separator in front
// unless it starts with a separator, "~", a drive ("C:"), "./" or "../" (or is "." or
// ".."); each addition cut to 30. An empty path stays empty.
std::string ModelPath(std::string p) {
  if (p.size() > 30) p.resize(30);
  if (p.empty()) return p;
  const char sep = p.find('/') != std::string::npos ? '/' : '\\';
  const auto is_sep = [](char c) { return c == '/' || c == '\\'; };
  if (!is_sep(p.back())) p.push_back(sep);
  if (p.size() > 30) p.resize(30);
  const auto starts = [&](const std::string& s) { return p.compare(0, s.size(), s) == 0; };
  const bool relative = starts("./") || starts(".\\") || starts("../") || starts("..\\") || p == "." || p == "..";
  if (!is_sep(p[0]) && p[0] != '~' && !(p.size() >= 2 && p[1] == ':') && !relative) p.insert(p.begin(), sep);
  if (p.size() > 30) p.resize(30);
  return p;
}

class SelectGroupModelTest : public ScriptedSession {
 protected:
  std::mt19937 rng;
  int Rand(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); }
  std::string Text(int len) {
    static const std::string chars = "ABCxyz019 \\/:~.-_";
    std::string s;
    for (int i = 0; i < len; ++i) s.push_back(chars[Rand(0, static_cast<int>(chars.size()) - 1)]);
    return s;
  }
  int LengthUpTo(int max) {
    switch (Rand(0, 3)) {
      case 0: return 0;
      case 1: return max;
      default: return Rand(0, max);
    }
  }
};

TEST_F(SelectGroupModelTest, WindowFramesRestoresAndNormalisesAsTheModelSays) {
  const Mode modes[] = {Mode::kBlackWhite, Mode::kScheme1, Mode::kScheme2};
  for (unsigned seed = 1; seed <= 240; ++seed) {
    rng.seed(seed);
    const Mode mode = modes[seed % 3];
    const bool marlconv = seed % 2 == 0;
    InitConsole(marlconv ? ProgramVariant::kMarlconv : ProgramVariant::kMarlova);
    InitForms();
    platform::ResetKeyboard();
    if (mode == Mode::kBlackWhite) ChooseDisplay({"B"});
    if (mode == Mode::kScheme1) ChooseDisplay({});
    if (mode == Mode::kScheme2) ChooseDisplay({"1"});
    const Sets sets = SetsOf(mode, marlconv);
    InitCatalogueModule();
    Catalogue& cat = TheCatalogue();
    // Initial texts: what an earlier window left (path up to 30, name up to 8).
    std::string fields[2] = {Text(LengthUpTo(30)), Text(LengthUpTo(8))};
    cat.GroupPath = fields[0];
    cat.GroupName = fields[1];
    // A screen of random cells, the cursor anywhere, any colour set in force.
    for (int r = 1; r <= 25; ++r)
      for (int c = 1; c <= 80; ++c)
        Screen().cells[r - 1][c - 1] = {static_cast<uint8_t>(Rand(0, 255)), static_cast<uint8_t>(Rand(0, 255))};
    const int caller_set = std::array<int, 8>{1, 2, 3, 5, 6, 7, 8, 10}[Rand(0, 7)];
    UseColourSet(caller_set);
    GotoXY(Rand(1, 79), Rand(1, 25));
    platform::ScreenImage before = Screen();

    // Visits: optional F5, typed text (overwriting from the first cell), a key to move on.
    static const char* const moves[] = {"{Tab}", "{Enter}", "{Down}", "{S-Tab}", "{Up}", "{Home}", "{End}", "{C-O}"};
    static const char* const ends[] = {"{Esc}", "{F10}", "{C-End}", "{C-Z}"};
    const int widths[2] = {30, 8};
    int field = 0, visits = Rand(1, 8);
    std::string script;
    for (int v = 0;; ++v) {
      if (Rand(0, 2) == 0) {
        script += "{F5}";
        fields[field].clear();
      }
      const std::string typed = Text(LengthUpTo(widths[field]));
      script += typed;
      for (size_t i = 0; i < typed.size(); ++i) {
        if (i < fields[field].size())
          fields[field][i] = typed[i];
        else
          fields[field].push_back(typed[i]);
      }
      if (v + 1 >= visits) {
        if (field == 1 && Rand(0, 1) == 0) {
          script += "{Enter}";
        } else {
          script += ends[Rand(0, 3)];
        }
        break;
      }
      const std::string move = moves[Rand(0, 7)];
      script += move;
      if (move == "{Enter}" && field == 1) break;  // Enter in the name field ends the form
      if (move == "{Home}") field = 0;
      else if (move == "{End}") field = 1;
      else field = 1 - field;  // two fields: every other move goes to the other one
    }
    Type(script);
    const size_t first_shot = Term().Shots().size();
    SelectGroupForm(cat);
    ASSERT_EQ(Term().KeysLeft(), 0u) << "seed " << seed << " " << script;

    // At every key read: the window and its frame, the labels, everything else as before
    // but the prompt row and the field cells.
    const auto& shots = Term().Shots();
    ASSERT_GT(shots.size(), first_shot);
    for (size_t n = first_shot; n < shots.size(); ++n) {
      const platform::ScreenImage& got = shots[n].image;
      for (int r = 1; r <= 25; ++r)
        for (int c = 1; c <= 80; ++c) {
          const bool in_field = (r == 13 && c >= 19 && c <= 48) || (r == 15 && c >= 26 && c <= 33);
          if (in_field || (r == 24 && c <= 70)) continue;
          platform::Cell want = before.cells[r - 1][c - 1];
          if (r >= 11 && r <= 17 && c >= 11 && c <= 51) {
            want = {' ', sets.normal};
            const bool top = r == 11, bottom = r == 17, left = c == 11, right = c == 51;
            if (top || bottom) want = {205, sets.frame};
            if (left || right) want = {186, sets.frame};
            if (top && left) want.ch = 201;
            if (top && right) want.ch = 187;
            if (bottom && left) want.ch = 200;
            if (bottom && right) want.ch = 188;
            const std::string title = "Select Group";
            if (top && c >= 12 && c < 12 + static_cast<int>(title.size())) want.ch = static_cast<uint8_t>(title[c - 12]);
            const std::string path = "Path:", name = "Group Name:";
            if (r == 13 && c >= 13 && c < 13 + 5) want = {static_cast<uint8_t>(path[c - 13]), sets.normal};
            if (r == 15 && c >= 14 && c < 14 + 11) want = {static_cast<uint8_t>(name[c - 14]), sets.normal};
          }
          const platform::Cell& g = got.cells[r - 1][c - 1];
          ASSERT_TRUE(g.ch == want.ch && g.attr == want.attr)
              << "seed " << seed << " key read " << n - first_shot << " cell (" << c << "," << r << ") is " << int(g.ch)
              << "/" << std::hex << int(g.attr) << ", model " << std::dec << int(want.ch) << "/" << std::hex
              << int(want.attr) << std::dec << " " << script;
        }
    }
    // The first read: the path field holds the initial path, the cursor on its first cell.
    const platform::ScreenImage& first = shots[first_shot].image;
    EXPECT_EQ(first.cursor_col, 19) << "seed " << seed;
    EXPECT_EQ(first.cursor_row, 13) << "seed " << seed;
    for (int c = 1; c <= 70; ++c) {
      const std::string prompt = "Path:";
      const uint8_t ch = c <= 5 ? static_cast<uint8_t>(prompt[c - 1]) : ' ';
      ASSERT_TRUE(first.cells[23][c - 1].ch == ch && first.cells[23][c - 1].attr == sets.prompt) << "seed " << seed << " col " << c;
    }
    for (int c = 19; c <= 48; ++c) {
      ASSERT_EQ(first.cells[12][c - 1].attr, sets.field) << "seed " << seed << " col " << c;
    }

    // Afterwards: rows put back, the prompt row's 70 columns blank in set 5, the caller's
    // colour set, and the path and name the model gives.
    for (int r = 1; r <= 25; ++r)
      for (int c = 1; c <= 80; ++c) {
        platform::Cell want = before.cells[r - 1][c - 1];
        if (r == 24 && c <= 70) want = {' ', sets.prompt};
        const platform::Cell& g = Screen().cells[r - 1][c - 1];
        ASSERT_TRUE(g.ch == want.ch && g.attr == want.attr)
            << "seed " << seed << " after, cell (" << c << "," << r << ") is " << int(g.ch) << "/" << std::hex
            << int(g.attr) << ", model " << std::dec << int(want.ch) << "/" << std::hex << int(want.attr) << std::dec;
      }
    EXPECT_EQ(CurrentColourSet(), caller_set) << "seed " << seed;
    EXPECT_EQ(SavedRowDepth(), 0u) << "seed " << seed;
    EXPECT_EQ(cat.GroupPath, ModelPath(fields[0])) << "seed " << seed << " typed \"" << fields[0] << "\" " << script;
    EXPECT_EQ(cat.GroupName, fields[1]) << "seed " << seed << " " << script;
    if (HasFailure()) return;
  }
}

}  // namespace
