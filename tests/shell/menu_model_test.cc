// The menu bar and its pull-downs against a model of them: the bar row, the open menu's
// frame and items and which item is highlighted, the cursor after each key, and the beeps,
// followed key by key through long random runs of marlova, seeded and so repeatable. The
// keys are every key the menus act on, keys they ignore, keys that only beep, and Enter on
// the items whose commands take one key or none with an empty group open and no tape
// selected: Program > Select, Add, Change and Delete and Tape > Print a label (each a
// warning), File > About, and Reports > By Tape Number and By Prog Title (nothing to print).
// A run ends through File > Exit.
#include <gtest/gtest.h>

#include <array>
#include <random>
#include <string>
#include <vector>

#include "console/console.h"
#include "printing/printing.h"
#include "tests/shell/marlova_session.h"
#include "tests/support/catalogue_fixture.h"
#include "tests/support/catalogue_session.h"

namespace {

namespace cf = catalogue_fixture;

struct MenuGeometry {
  const char* Title;
  int TitleCol;
  int Left, Right, Bottom;  // the frame; its top is row 3
  std::vector<std::string> Items;
};
const MenuGeometry kMenus[4] = {
    {"File      ", 1, 1, 19, 10,
     {"New            ", "Open           ", "Delete         ", "Exit           ", "About Marlova  ", "Rebuild Indexes"}},
    {"Tape      ", 11, 11, 29, 9,
     {"Select Tape    ", "Add            ", "Change         ", "Delete         ", "Print a label  "}},
    {"Program   ", 21, 21, 39, 9, {"Select Program ", "Add            ", "Change         ", "Delete         "}},
    {"Reports   ", 31, 31, 49, 8, {"By Tape Number ", "By Prog Title  ", "Tape Labels 1  ", "Tape Labels 2  "}},
};
const std::string kBar = "File      Tape      Program   Reports      ";

// What a command does with the key that follows the Enter that ran it.
// kNone: runs and returns without reading a key; kUnsafe: reads keys this run does not model.
enum class Command { kNone, kWarning, kAbout, kExit, kUnsafe };
Command CommandOf(int menu, int item) {
  if (menu == 0) return item == 4 ? Command::kExit : item == 5 ? Command::kAbout : Command::kUnsafe;
  if (menu == 1) return item == 5 ? Command::kWarning : Command::kUnsafe;
  if (menu == 2) return Command::kWarning;
  return item <= 2 ? Command::kNone : Command::kUnsafe;
}

// A key of the script as the keyboard gives it: a plain code, or 0 and a scan code.
struct ScriptKey {
  const char* Name;
  int Code;
  int Scan;
};
const ScriptKey kUp{"{Up}", 0, 72}, kDown{"{Down}", 0, 80}, kLeft{"{Left}", 0, 75}, kRight{"{Right}", 0, 77},
    kEnter{"{Enter}", 13, 0}, kCtrlM{"{C-M}", 13, 0};  // Ctrl-M is Enter's code
const ScriptKey kOthers[] = {
    {"{Esc}", 27, 0},     {"{Tab}", 9, 0},       {"{S-Tab}", 0, 15},   {"{F1}", 0, 59},      {"{F10}", 0, 68},
    {"{Home}", 0, 71},    {"{End}", 0, 79},      {"{PgUp}", 0, 73},    {"{PgDn}", 0, 81},    {"{Ins}", 0, 82},
    {"{Del}", 0, 83},     {"{C-Z}", 26, 0},      {"{C-End}", 0, 117},  {"{C-Left}", 0, 115}, {"{BS}", 8, 0},
    {"K", 'K', 0},        {"M", 'M', 0},         {"H", 'H', 0},        {"P", 'P', 0},        {"x", 'x', 0},
    {" ", ' ', 0},        {"4", '4', 0},         {"{#200}", 200, 0},
};
// Keys that answer a warning or the About screen.
const ScriptKey kAnswers[] = {{"{Esc}", 27, 0},  {"{Enter}", 13, 0}, {"x", 'x', 0},       {"{Down}", 0, 80},
                              {"{Left}", 0, 75}, {"{S-Tab}", 0, 15}, {"{F1}", 0, 59},     {"{Up}", 0, 72}};

// The bar and the open pull-down as the user sees them.
class MenuModel {
 public:
  int Menu() const { return menu_; }
  int Item() const { return item_; }
  int Beeps() const { return beeps_; }
  bool Ended() const { return ended_; }

  // "Ins" at (72,25) as the indicator was last refreshed.
  bool InsShown() const { return ins_shown_; }

  // One key read by the open pull-down: a code, and the scan code after a 0.
  void MenuKey(int code, int scan) {
    if (code == 0 && scan == 82) insert_ = !insert_;  // the keyboard keeps the toggle
    if (code != 0 && code >= 32) {  // not extended: only a beep
      ++beeps_;
      return;
    }
    const int key = code == 0 ? scan : code;
    const int items = static_cast<int>(kMenus[menu_].Items.size());
    switch (key) {
      case 72: item_ = item_ == 1 ? items : item_ - 1; break;
      case 80: item_ = item_ == items ? 1 : item_ + 1; break;
      case 77: Open((menu_ + 1) % 4); break;
      case 75: Open((menu_ + 3) % 4); break;
      case 13: {  // the command runs; the menu comes back with the same item highlighted
        const Command command = CommandOf(menu_, item_);
        if (command == Command::kExit) ended_ = true;
        if (command == Command::kWarning || command == Command::kAbout) pending_ = command;
        break;
      }
      default: break;  // any other extended key does nothing
    }
  }
  // The command Enter started, if it is waiting for a key.
  Command Waiting() const { return pending_; }
  // The key that answers the waiting command. A warning takes only the 0 of an extended key
  // and leaves its scan code to the menu, which reads it as a plain code; the About screen
  // takes an extended key whole.
  void AnswerKey(int code, int scan) {
    const Command command = pending_;
    pending_ = Command::kNone;
    if (code == 0 && scan == 82) insert_ = !insert_;
    // The About screen covers the whole screen; the main screen drawn again afterwards
    // refreshes the indicator.
    if (command == Command::kAbout) ins_shown_ = insert_;
    if (command == Command::kWarning) {
      ++beeps_;  // the warning box sounds ErrorBeep
      if (code == 0) MenuKey(scan, 0);
    }
  }
  // The cell the model expects on rows 2 to 10 (0 for the character where the screen under
  // the menus shows through) and its attribute, or false when it is the screen under them.
  bool Cell(int col, int row, uint8_t& ch, uint8_t& attr) const {
    const uint8_t menu = ColourSetAttribute(5), highlight = ColourSetAttribute(10);
    const MenuGeometry& m = kMenus[menu_];
    if (row == 2) {
      if (col > 43) return false;
      ch = static_cast<uint8_t>(kBar[static_cast<size_t>(col - 1)]);
      attr = col >= m.TitleCol && col < m.TitleCol + 10 ? highlight : menu;
      return true;
    }
    if (row < 3 || row > m.Bottom || col < m.Left || col > m.Right) return false;
    attr = menu;
    const bool top = row == 3, bottom = row == m.Bottom, left = col == m.Left, right = col == m.Right;
    if ((top || bottom) && (left || right)) ch = top ? (left ? 218 : 191) : (left ? 192 : 217);
    else if (top || bottom) ch = 196;
    else if (left || right) ch = 179;
    else {
      const int item = row - 3;
      const size_t at = static_cast<size_t>(col - m.Left - 1);
      ch = ' ';
      if (item <= static_cast<int>(m.Items.size()) && at < 15) {
        ch = static_cast<uint8_t>(m.Items[static_cast<size_t>(item - 1)][at]);
        if (item == item_) attr = highlight;
      }
    }
    return true;
  }
  // After each pass the cursor stands just after the highlighted item.
  int CursorCol() const { return kMenus[menu_].Left + 1 + 15; }
  int CursorRow() const { return 3 + item_; }

 private:
  void Open(int menu) {
    menu_ = menu;
    item_ = 1;
  }
  int menu_ = 0;
  int item_ = 1;
  int beeps_ = 0;
  bool ended_ = false;
  bool insert_ = false, ins_shown_ = false;
  Command pending_ = Command::kNone;
};

class MenuModelTest : public MarlovaSession, public ::testing::WithParamInterface<unsigned> {
 protected:
  void TearDown() override {
    CloseGroupFiles();
    MarlovaSession::TearDown();
  }
  int Beeps() {
    int n = 0;
    for (const platform::ToneRecord& tone : Term().Tones())
      if (tone.hz == 586 && tone.ms == 50) ++n;
    return n / 2;
  }
  std::mt19937 rng_{GetParam()};
  int Pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng_); }
};

TEST_P(MenuModelTest, TheBarAndItsMenusFollowTheModel) {
  cf::CreateGroup("MASTER", {}, {});
  CapturePrinterForTest();
  // The About screen; File > Open of the group offered; then once round the bar, which
  // uncovers every cell under the menus.
  Type("{Enter}{Down}{Enter}{Enter}{Enter}{Up}{Right}{Right}{Right}{Right}");
  const size_t first = 6;  // the shot of the first {Right}: the File menu, New highlighted

  MenuModel model;
  std::vector<ScriptKey> keys;
  std::vector<bool> answers;  // the key answers a command, and is not read by the menu
  const int steps = 3000;
  for (int i = 0; i < steps; ++i) {
    ScriptKey key;
    const int kind = Pick(20);
    if (kind < 4) key = kDown;
    else if (kind < 7) key = kUp;
    else if (kind < 9) key = kRight;
    else if (kind < 11) key = kLeft;
    else if (kind < 14) key = kEnter;
    else if (kind < 15) key = kCtrlM;
    else key = kOthers[Pick(std::size(kOthers))];
    // Enter only where the command is one the run can hold.
    if (key.Code == 13 && key.Scan == 0) {
      const Command c = CommandOf(model.Menu(), model.Item());
      if (c == Command::kUnsafe || c == Command::kExit) continue;
    }
    keys.push_back(key);
    answers.push_back(false);
    // The model's state is only needed to choose keys here; it is run again below.
    model.MenuKey(key.Code, key.Scan);
    if (model.Waiting() == Command::kWarning || model.Waiting() == Command::kAbout) {
      const ScriptKey answer = kAnswers[Pick(std::size(kAnswers))];
      keys.push_back(answer);
      answers.push_back(true);
      model.AnswerKey(answer.Code, answer.Scan);
    }
  }
  // To the File menu and its Exit.
  while (model.Menu() != 0) {
    keys.push_back(kLeft);
    answers.push_back(false);
    model.MenuKey(0, 75);
  }
  while (model.Item() != 4) {
    keys.push_back(kDown);
    answers.push_back(false);
    model.MenuKey(0, 80);
  }
  keys.push_back(kEnter);
  answers.push_back(false);
  std::string script;
  for (const ScriptKey& k : keys) script += k.Name;
  Type(script);
  // Colour scheme 1, scheme 2 or black and white, by seed: the model takes the attributes
  // of colour sets 5 and 10 from the console.
  const std::vector<std::string> displays[] = {{}, {"./", "MASTER", "1"}, {"./", "MASTER", "B"}};
  ASSERT_EQ(RunMarlovaWith(displays[GetParam() % 3]), 0);
  ASSERT_EQ(Term().KeysLeft(), 0u);

  // The screen under the menus: the File menu's shot, with the cells under its frame taken
  // from the shots of the Tape, Program and Reports menus where their frames leave them bare.
  platform::ScreenShot under = Shot(first);
  for (int menu = 1; menu <= 3; ++menu) {
    const platform::ScreenShot& shot = Shot(first + static_cast<size_t>(menu));
    const MenuGeometry& m = kMenus[menu];
    for (int row = 3; row <= kMenus[0].Bottom; ++row)
      for (int col = kMenus[0].Left; col <= kMenus[0].Right; ++col)
        if (row > m.Bottom || col < m.Left || col > m.Right)
          under.image.cells[row - 1][col - 1] = shot.image.cells[row - 1][col - 1];
  }

  MenuModel check;
  // The four {Right} of the way round, then the random keys.
  std::vector<ScriptKey> all = {kRight, kRight, kRight, kRight};
  std::vector<bool> all_answers(4, false);
  all.insert(all.end(), keys.begin(), keys.end());
  all_answers.insert(all_answers.end(), answers.begin(), answers.end());
  for (size_t k = 0; k < all.size(); ++k) {
    const platform::ScreenShot& shot = Shot(first + k);
    SCOPED_TRACE(::testing::Message() << "seed " << GetParam() << ", key " << k << " (" << all[k].Name << ")");
    if (!all_answers[k]) {
      for (int row = 1; row <= 25; ++row)
        for (int col = 1; col <= 80; ++col) {
          uint8_t ch = 0, attr = 0;
          const auto& cell = shot.image.cells[row - 1][col - 1];
          if (!check.Cell(col, row, ch, attr)) {
            ch = under.image.cells[row - 1][col - 1].ch;
            attr = under.image.cells[row - 1][col - 1].attr;
            if (row == 25 && col >= 72 && col <= 74) ch = check.InsShown() ? "Ins"[col - 72] : ' ';
          }
          ASSERT_TRUE(cell.ch == ch && cell.attr == attr)
              << "at " << col << "," << row << ": " << int(cell.ch) << "/" << int(cell.attr) << ", expected "
              << int(ch) << "/" << int(attr) << "\n"
              << shot.Text();
        }
      ASSERT_EQ(shot.image.cursor_col, check.CursorCol()) << shot.Text();
      ASSERT_EQ(shot.image.cursor_row, check.CursorRow()) << shot.Text();
      check.MenuKey(all[k].Code, all[k].Scan);
    } else {
      const std::string text = shot.Text();
      if (check.Waiting() == Command::kAbout) ASSERT_NE(text.find("Version 1.1"), std::string::npos) << text;
      else ASSERT_NE(text.find("Tape must be selected"), std::string::npos) << text;
      check.AnswerKey(all[k].Code, all[k].Scan);
    }
  }
  EXPECT_TRUE(check.Ended());
  EXPECT_NE(PrinterBytesForTest(), "") << "no report ran";
  EXPECT_EQ(Beeps(), check.Beeps());
  EXPECT_EQ(SavedRowDepth(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Seeds, MenuModelTest, ::testing::Values(1u, 2u, 3u, 1990u, 65535u));

}  // namespace
