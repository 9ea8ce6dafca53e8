// A second, plain model of the line editor, the screen objects, field validation, the field
// editors and the form loop, written from their description alone, and driven beside the
// real code with the same long, seeded random sequences of keys or operations. After every
// key read both screens are compared cell for cell (characters, attributes and the cursor:
// the fields, the prompt row, the warning box and the "Ins" indicator), and after every edit
// the values handed back, the key that ended it, the insert state, the colour set in force
// and the number of error beeps.
//
// The model keeps its own 80x25 screen, its own key buffer (an extended key is a 0 and then
// its scan code; a message box takes only the 0) and its own Insert toggle, flipped by each
// Ins key the program takes. Its keyboard never has a key waiting ahead, so every refused
// key sounds its tone and every key is read through a wait, as when a person types.
//
// The model follows the program's own choices where the description leaves room or was
// mended: a one-cell field in insert mode decides once, as the edit begins, to read the
// Insert toggle again at its end; prompts are cut to 79 characters; a label that would
// start left of column 1 loses its first characters; a real number needs digits on both
// sides of its point and must not overflow; a pop-up window shown twice keeps the rows it
// saved first, and one that is not shown has nothing to put back.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <deque>
#include <iterator>
#include <memory>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "tests/forms/forms_fixture.h"

namespace {

using platform::KeyEvent;

// Thrown by both keyboards when the sequence of keys is used up.
struct KeysUsedUp {};

// The real program's terminal: keys from a list and the screen kept at each read. Unless
// the keys are typed ahead, no key is ever waiting ahead.
class SteppedTerminal : public platform::ScriptedTerminal {
 public:
  std::deque<KeyEvent> keys;
  std::vector<platform::ScreenImage> shots;
  bool typed_ahead = false;

  // ErrorBeeps so far: each rings one alert tone.
  int Beeps() const { return alerts_; }
  void Tone(int hz, int ms, bool alert) override {
    alerts_ += alert ? 1 : 0;
    ScriptedTerminal::Tone(hz, ms, alert);
  }

  int ReadEvent(int* scan) override {
    shots.push_back(Current().image);
    if (keys.empty()) throw KeysUsedUp{};
    const KeyEvent k = keys.front();
    keys.pop_front();
    *scan = k.scan;
    return k.code;
  }
  int PollEvent(int* scan) override {
    if (!typed_ahead || keys.empty()) return -1;
    const KeyEvent k = keys.front();
    keys.pop_front();
    *scan = k.scan;
    return k.code;
  }

 private:
  int alerts_ = 0;
};

// ---- the model ------------------------------------------------------------------------

constexpr int kExit = 26;

bool IsExitKey(int code) { return code == 26 || code == 27 || code == 68 || code == 117; }

struct ModelTextField {
  int x, y, width, decimals;
  ValueKind kind;
  bool zero_fill;
  std::string label, value;
  bool invalid = false;
  bool visible = false;
};

struct ModelMarked {
  int x, y;
  std::string label;
  bool label_right, state;
  bool choice;  // "*" and the cursor back on the marker; else a switch, "X"
  bool visible = false;
};

struct ModelPopup {
  int x, y, width, height;
  bool visible = false;
  std::vector<std::vector<platform::Cell>> rows;  // rows y.. kept while shown
};

// One position of the model's form: a text field, a switch or a choice group (indexes into
// the model's lists).
struct ModelPosition {
  int text = -1;
  int sw = -1;
  std::vector<int> group;
  bool read_only = false;  // every visit is passed as if Enter were pressed there
};

class Model {
 public:
  explicit Model(const platform::ScreenImage& start, std::vector<KeyEvent> keys) : screen_(start), keys_(keys) {}

  std::vector<platform::ScreenImage> shots;
  std::vector<ModelTextField> texts;
  std::vector<ModelMarked> marked;
  std::vector<ModelPosition> form;
  bool insert_mode = false;
  bool toggle = false;
  size_t keys_read = 0;
  int beeps = 0;
  void ErrorBeep() { ++beeps; }
  const platform::ScreenImage& Screen() const { return screen_; }

  // ---- screen ----
  void UseSet(int n) { set_ = n; }
  int Set() const { return set_; }
  void GotoXY(int col, int row) {
    screen_.cursor_col = col;
    screen_.cursor_row = row;
  }
  // One cell per character from the cursor, in the current colour set.
  void Write(const std::string& text) {
    for (char ch : text) {
      const int c = screen_.cursor_col, r = screen_.cursor_row;
      if (c < 1 || c > 79 || r < 1 || r > 25) {
        ADD_FAILURE() << "the model writes outside the window at (" << c << "," << r << ")";
        return;
      }
      screen_.cells[r - 1][c - 1] = {static_cast<uint8_t>(ch), ColourSetAttribute(set_)};
      ++screen_.cursor_col;
    }
  }
  void WriteAt(int col, int row, const std::string& text) {
    GotoXY(col, row);
    Write(text);
  }
  static std::string Blanks(int n) { return std::string(n > 0 ? n : 0, ' '); }

  void ShowPrompt(const std::string& text) {
    const int saved_set = set_, col = screen_.cursor_col, row = screen_.cursor_row;
    UseSet(5);
    std::string t = text.substr(0, 79);
    if (t.size() < 70) t += Blanks(70 - static_cast<int>(t.size()));
    WriteAt(1, 24, t);
    GotoXY(col, row);
    UseSet(saved_set);
  }
  void UpdateInsIndicator() {
    const int saved_set = set_, col = screen_.cursor_col, row = screen_.cursor_row;
    insert_mode = toggle;
    UseSet(5);
    WriteAt(72, 25, insert_mode ? "Ins" : "   ");
    GotoXY(col, row);
    UseSet(saved_set);
  }

  // ---- keyboard ----
  int WaitKey() {
    if (pending_scan_) {
      const int scan = *pending_scan_;
      pending_scan_.reset();
      return scan;
    }
    shots.push_back(screen_);
    if (keys_read == keys_.size()) throw KeysUsedUp{};
    const KeyEvent k = keys_[keys_read++];
    if (k.code == 0 && k.scan == 82) toggle = !toggle;
    if (k.code == 0) {
      pending_scan_ = k.scan;
      return 0;
    }
    return k.code;
  }

  // The warning box of a key the editor does not know, with its frame and line of help;
  // it waits for one code and puts back the rows and the cursor.
  void ShowInvalidKey() {
    const int col = screen_.cursor_col, row = screen_.cursor_row, saved_set = set_;
    UseSet(MessageColourSet(1));
    const int top = row >= 15 ? 5 : 15;
    std::vector<std::vector<platform::Cell>> saved;
    for (int r = top; r <= top + 8; ++r)
      saved.emplace_back(screen_.cells[r - 1], screen_.cells[r - 1] + platform::kScreenCols);
    const std::string line(68, '\xC4');
    WriteAt(5, top, "\xDA" + line + "\xBF");
    for (int r = top + 1; r <= top + 3; ++r) WriteAt(5, r, "\xB3" + Blanks(68) + "\xB3");
    WriteAt(5, top + 4, "\xC3" + line + "\xB4");
    WriteAt(5, top + 5, "\xB3" + Blanks(21) + "Press a key to continue..." + Blanks(21) + "\xB3");
    WriteAt(5, top + 6, "\xC0" + line + "\xD9");
    WriteAt(6, top + 2, "Invalid function key was pressed");
    ErrorBeep();
    WaitKey();
    for (int r = top; r <= top + 8; ++r)
      for (int c = 0; c < platform::kScreenCols; ++c) screen_.cells[r - 1][c] = saved[r - top][c];
    UseSet(saved_set);
    GotoXY(col, row);
  }

  // ---- the line editor ----
  void EditLine(std::string& t, int w, int col, int row, int& key, const std::string& prompt) {
    // A one-cell field in insert mode reads the toggle once before the prompt and once at
    // the end; whether it does is decided once, when the edit begins.
    const bool one_cell_insert = insert_mode && w == 1;
    if (one_cell_insert) UpdateInsIndicator();
    ShowPrompt(prompt);
    UseSet(3);
    WriteAt(col, row, t + Blanks(w - static_cast<int>(t.size())));
    auto len = [&t] { return static_cast<int>(t.size()); };
    int i = 1;  // the cursor index, 1 .. length + 1
    // From the screen cursor, the text from the index on (at most width characters).
    auto write_tail = [&](bool blank) { Write(t.substr(i - 1, w) + (blank ? " " : "")); };
    for (;;) {
      GotoXY(col + i - 1, row);
      int k = WaitKey();
      bool special = false;
      if (k == 0) {
        k = WaitKey();
        special = true;
      } else if (k < 32 || k >= 127) {
        special = true;
      }
      if (!special) {  // a printable key: refused past the field, or into a full field in insert mode
        if (i > w || (len() >= w && insert_mode)) {
          ErrorBeep();
          continue;
        }
        if (i == w && len() >= w) t.erase(w - 1, 1);
        if (!insert_mode && i <= len()) t.erase(i - 1, 1);
        t.insert(t.begin() + (i - 1), static_cast<char>(k));
        write_tail(false);
        ++i;
        continue;
      }
      if (IsExitKey(k)) {
        key = kExit;
        break;
      }
      bool leave = false;
      switch (k) {
        case 75: i = i > 1 ? i - 1 : len() + 1; break;  // Left, from the first cell to after the last
        case 77: i = i <= len() ? i + 1 : 1; break;      // Right, from after the last to the first
        case 115: i = 1; break;                          // Ctrl-Left
        case 116: i = len() + 1; break;                  // Ctrl-Right
        case 82: UpdateInsIndicator(); break;            // Ins: the keyboard has flipped its toggle
        case 83:                                         // Del
          if (i <= len()) {
            t.erase(i - 1, 1);
            write_tail(true);
          } else {
            ErrorBeep();
          }
          break;
        case 8:  // Backspace, Ctrl-H
          if (i > 1) {
            t.erase(i - 2, 1);
            --i;
            GotoXY(col + i - 1, row);
            write_tail(true);
          } else {
            ErrorBeep();
          }
          break;
        case 9: case 15: case 13: case 80: case 72: case 71: case 79:  // Tab, Shift-Tab, Enter, Down, Up, Home, End
          key = k;
          leave = true;
          break;
        case 63:  // F5: empty the text
          t.clear();
          WriteAt(col, row, Blanks(w));
          i = 1;
          break;
        case 64:  // F6: blanks from the cursor, then width characters from the index removed
          Write(Blanks(len() - i + 1));
          t.erase(i - 1, w);
          break;
        default:  // a special key the editor does not know
          ShowInvalidKey();
          key = k;
          leave = true;
      }
      if (leave) break;
    }
    // Nothing of an earlier, longer content stays in the field.
    UseSet(3);
    GotoXY(col + len(), row);
    Write(Blanks(w - len()));
    if (one_cell_insert) UpdateInsIndicator();
    ShowPrompt(" ");
  }

  // ---- text fields ----
  // A label placed so far left that it would start before column 1 loses its first
  // characters instead of going astray.
  void PutLabel(int col, int row, const std::string& text) {
    const int cut = col < 1 ? 1 - col : 0;
    if (cut < static_cast<int>(text.size())) WriteAt(col + cut, row, text.substr(cut));
  }
  static int LabelColumn(const ModelTextField& f) { return f.x - static_cast<int>(f.label.size()) - 1; }
  static int LabelColumn(const ModelMarked& m) {
    return m.label_right ? m.x + 2 : m.x - static_cast<int>(m.label.size()) - 2;
  }
  void Show(ModelTextField& f) {
    UseSet(1);
    if (!f.label.empty()) PutLabel(LabelColumn(f), f.y, f.label);
    UseSet(f.invalid ? 10 : 3);
    WriteAt(f.x, f.y, Blanks(f.width));
    if (!f.value.empty() && f.zero_fill) PadWithZeros(f);
    WriteAt(f.x, f.y, f.value);
    UseSet(1);
    f.visible = true;
  }
  void Hide(ModelTextField& f) {
    UseSet(1);
    PutLabel(LabelColumn(f), f.y, Blanks(static_cast<int>(f.label.size())));
    WriteAt(f.x, f.y, Blanks(f.width));
    f.visible = false;
  }
  void ClearField(ModelTextField& f) {
    f.value.clear();
    f.invalid = false;
    Show(f);
  }
  void Hide(ModelMarked& m) {
    UseSet(1);
    PutLabel(LabelColumn(m), m.y, Blanks(static_cast<int>(m.label.size())));
    WriteAt(m.x, m.y, " ");
    m.visible = false;
  }
  template <typename T>
  void MoveTo(T& object, int x, int y) {
    const bool was_visible = object.visible;
    if (was_visible) Hide(object);
    object.x = x;
    object.y = y;
    if (was_visible) Show(object);
  }
  static bool IsAt(const ModelTextField& f, int x, int y) { return y == f.y && x >= f.x && x < f.x + f.width; }
  static bool IsAt(const ModelMarked& m, int x, int y) { return x == m.x && y == m.y; }

  // A pop-up window keeps the rows it covers (the first time it is shown), clears its
  // rectangle in the current colours and leaves the whole screen as the output window,
  // with the cursor at its top-left cell.
  void Show(ModelPopup& p) {
    if (!p.visible) {
      p.rows.clear();
      for (int r = p.y; r < p.y + p.height; ++r)
        p.rows.emplace_back(screen_.cells[r - 1], screen_.cells[r - 1] + platform::kScreenCols);
    }
    p.visible = true;
    for (int r = p.y; r < p.y + p.height; ++r) WriteAt(p.x, r, Blanks(p.width));
    GotoXY(1, 1);
  }
  void Hide(ModelPopup& p) {
    if (!p.visible) return;
    p.visible = false;
    for (int r = p.y; r < p.y + p.height; ++r)
      for (int c = 0; c < platform::kScreenCols; ++c) screen_.cells[r - 1][c] = p.rows[r - p.y][c];
  }
  static void PadWithZeros(ModelTextField& f) {
    if (static_cast<int>(f.value.size()) < f.width) f.value = std::string(f.width - f.value.size(), '0') + f.value;
  }

  // Leading blanks, an optional sign, then decimal digits or "$" and hexadecimal digits, and
  // nothing after; the number must fit 32 bits signed.
  static bool ReadWhole(const std::string& s, long long* value) {
    size_t p = 0;
    while (p < s.size() && s[p] == ' ') ++p;
    bool negative = false;
    if (p < s.size() && (s[p] == '+' || s[p] == '-')) negative = s[p++] == '-';
    int base = 10;
    if (p < s.size() && s[p] == '$') {
      base = 16;
      ++p;
    }
    if (p == s.size()) return false;
    long long magnitude = 0;
    for (; p < s.size(); ++p) {
      const char c = s[p];
      int digit;
      if (c >= '0' && c <= '9') digit = c - '0';
      else if (base == 16 && c >= 'A' && c <= 'F') digit = c - 'A' + 10;
      else if (base == 16 && c >= 'a' && c <= 'f') digit = c - 'a' + 10;
      else return false;
      magnitude = magnitude * base + digit;
      if (magnitude > 2147483648LL) return false;
    }
    *value = negative ? -magnitude : magnitude;
    return *value >= -2147483648LL && *value <= 2147483647LL;
  }
  // Leading blanks, optional sign, digits, optionally "." and digits, optionally E or e and
  // a signed whole number; digits are needed on both sides of the point; an overflow is
  // not a number.
  static bool ReadReal(const std::string& s) {
    size_t p = 0;
    auto digits = [&] {
      const size_t from = p;
      while (p < s.size() && s[p] >= '0' && s[p] <= '9') ++p;
      return p > from;
    };
    while (p < s.size() && s[p] == ' ') ++p;
    const size_t number = p;
    if (p < s.size() && (s[p] == '+' || s[p] == '-')) ++p;
    if (!digits()) return false;
    if (p < s.size() && s[p] == '.') {
      ++p;
      if (!digits()) return false;
    }
    if (p < s.size() && (s[p] == 'e' || s[p] == 'E')) {
      ++p;
      if (p < s.size() && (s[p] == '+' || s[p] == '-')) ++p;
      if (!digits()) return false;
    }
    if (p != s.size()) return false;
    return std::isfinite(std::strtod(s.c_str() + number, nullptr));
  }
  static bool ValidDate(std::string& v) {
    std::string month, day, year;
    if (v.size() == 6) {
      month = v.substr(0, 2), day = v.substr(2, 2), year = "19" + v.substr(4, 2);
    } else if (v.size() == 8 && (v[2] == '/' || v[2] == '-')) {
      month = v.substr(0, 2), day = v.substr(3, 2), year = "19" + v.substr(6, 2);
    } else if (v.size() == 8) {
      month = v.substr(0, 2), day = v.substr(2, 2), year = v.substr(4, 4);
    } else if (v.size() == 10) {
      month = v.substr(0, 2), day = v.substr(3, 2), year = v.substr(6, 4);
    } else {
      return false;
    }
    long long m, d, y;
    if (!ReadWhole(month, &m) || !ReadWhole(day, &d) || !ReadWhole(year, &y)) return false;
    if (m < 1 || m > 12) return false;
    int most = 31;
    if (m == 4 || m == 6 || m == 9 || m == 11) most = 30;
    if (m == 2) most = y % 4 == 0 ? 29 : 28;
    if (d > most) return false;
    v = month + "/" + day + "/" + year;
    return true;
  }
  void Validate(ModelTextField& f) {
    f.invalid = false;
    long long n = 0;
    switch (f.kind) {
      case KindText: return;
      case KindReal:
        if (f.value.empty()) {
          f.value = "0";
          if (f.decimals > 0) f.value.append(".").append(f.decimals, '0');
        } else {
          f.invalid = !ReadReal(f.value);
        }
        Show(f);
        return;
      case KindDate:
        if (!f.value.empty()) f.invalid = !ValidDate(f.value);
        Show(f);
        return;
      default:
        break;
    }
    if (f.value.empty()) {
      f.value = "0";
      return;
    }
    long long low = -2147483648LL, high = 2147483647LL;
    if (f.kind == KindByte) low = 0, high = 255;
    if (f.kind == KindShortInt) low = -128, high = 127;
    if (f.kind == KindInteger) low = -32768, high = 32767;
    if (f.kind == KindWord) low = 0, high = 65535;
    f.invalid = !ReadWhole(f.value, &n) || n < low || n > high;
  }
  void EditField(int& key, ModelTextField& f) {
    EditLine(f.value, f.width, f.x, f.y, key, f.label);
    UseSet(1);
    Validate(f);
    if (f.zero_fill) PadWithZeros(f);
  }

  // ---- switch and choice fields ----
  void Show(ModelMarked& m) {
    UseSet(1);
    PutLabel(LabelColumn(m), m.y, m.label);
    UseSet(3);
    WriteAt(m.x, m.y, m.state ? (m.choice ? "*" : "X") : " ");
    if (m.choice) GotoXY(m.x, m.y);
    UseSet(1);
    m.visible = true;
  }
  void Toggle(ModelMarked& m) {
    m.state = !m.state;
    Show(m);
  }
  // Reads one key as the switch and choice fields do; true when it is special.
  int ReadMarkedKey(bool& special) {
    int k = WaitKey();
    special = false;
    if (k == 0) {
      k = WaitKey();
      special = true;
    } else if (k < 32 || k == 127) {
      special = true;
    }
    return k;
  }
  void EditSwitch(int& key, ModelMarked& m) {
    ShowPrompt("Press space bar to toggle switch");
    GotoXY(m.x, m.y);
    int k = 0;
    for (bool special = false; !special;) {
      k = ReadMarkedKey(special);
      if (!special && k == 32) Toggle(m);
    }
    ShowPrompt(" ");
    UseSet(1);
    key = IsExitKey(k) ? kExit : k;
  }
  void EditChoice(int& key, ModelMarked& m) {
    GotoXY(m.x, m.y);
    int k = 0;
    for (bool special = false; !special;) {
      k = ReadMarkedKey(special);
      if (special && (k == 75 || k == 77)) Toggle(m);
    }
    UseSet(1);
    key = IsExitKey(k) ? kExit : k;
  }
  void TurnOn(ModelMarked& m) {
    if (!m.state) Toggle(m);
  }
  void TurnOff(ModelMarked& m) {
    if (m.state) Toggle(m);
  }
  void EditGroup(int& key, const std::vector<int>& group) {
    const int n = static_cast<int>(group.size());
    int current = 0;
    while (current < n && !marked[group[current]].state) ++current;
    if (current == n) {
      current = n - 1;
      TurnOn(marked[group[current]]);
    }
    int option = current + 1;  // 1-based, as NextChoice counts
    for (;;) {
      EditChoice(key, marked[group[option - 1]]);
      if (key == 77) {
        TurnOff(marked[group[option - 1]]);
        TurnOn(marked[group[option % n]]);
      } else if (key == 75) {
        TurnOff(marked[group[option - 1]]);
        TurnOn(marked[group[(option + n - 2) % n]]);
      }
      option = key == 77 ? (option == n ? 1 : option + 1) : key == 75 ? (option == 1 ? n : option - 1) : n + 1;
      if (option > n) return;
    }
  }

  // ---- the form loop ----
  static int NextField(int key, int count, int current) {
    switch (key) {
      case 72: case 15: return current == 1 ? count : current - 1;
      case 71: return 1;
      case 79: return count;
      case 80: case 13: case 9: return current == count ? 1 : current + 1;
      default: return current;
    }
  }
  // after_edit runs after each edit with the position's number, as the real form's hook.
  template <typename F>
  int EditForm(F&& after_edit) {
    const int count = static_cast<int>(form.size());
    int current = 1;
    for (;;) {
      int key = 0;
      ModelPosition& p = form[current - 1];
      if (p.read_only) {
        key = 13;
      } else {
        if (p.text >= 0) EditField(key, texts[p.text]);
        else if (p.sw >= 0) EditSwitch(key, marked[p.sw]);
        else EditGroup(key, p.group);
        after_edit(current);
      }
      const int next = NextField(key, count, current);
      current = next;
      if (key == kExit || (key == 13 && next == 1)) return key;
    }
  }

 private:
  platform::ScreenImage screen_;
  std::vector<KeyEvent> keys_;
  std::optional<int> pending_scan_;
  int set_ = 1;
};

// ---- random keys ------------------------------------------------------------------------

// A key from the whole key table: typed characters (code page 437 letters among them),
// the editing and moving keys, the keys that end a form, and keys nothing knows (function
// keys, Page Up and Down, control characters, Alt keys). `digits` makes typed characters
// lean towards what numbers and dates are made of.
KeyEvent RandomKey(std::mt19937& rng, bool digits) {
  auto pick = [&rng](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
  const int roll = pick(100);
  if (roll < 46) {
    if (digits && pick(3) > 0) {
      static const char kNumberChars[] = "0123456789012345678901/-+$ .eEaF";
      return {kNumberChars[pick(sizeof kNumberChars - 1)], 0};
    }
    return {32 + pick(95), 0};
  }
  if (roll < 50) return {128 + pick(128), 0};  // a code page 437 character; 127 and up are not typed text
  static const KeyEvent kKeys[] = {
      {0, 75}, {0, 77}, {0, 75}, {0, 77}, {0, 115}, {0, 116},  // Left, Right, Ctrl-Left/Right
      {8, 0},  {0, 83}, {8, 0},  {0, 83}, {0, 82},  {0, 82},   // Backspace, Del, Ins
      {0, 63}, {0, 64},                                        // F5, F6
      {9, 0},  {0, 15}, {15, 0}, {13, 0}, {0, 72},  {0, 80},   // Tab, Shift-Tab, Ctrl-O, Enter, Up, Down
      {0, 71}, {0, 79}, {9, 0},  {13, 0}, {0, 80},             // Home, End
      {32, 0}, {32, 0},                                        // Space
  };
  static const KeyEvent kEnding[] = {{27, 0}, {0, 68}, {0, 117}, {26, 0}};  // Esc, F10, Ctrl-End, Ctrl-Z
  static const KeyEvent kUnknown[] = {
      {0, 59}, {0, 60}, {0, 73}, {0, 81}, {0, 84}, {0, 133},  // F1, F2, PgUp, PgDn, Shift-F1, F11
      {1, 0},  {127, 0}, {0, 45}, {0, 32}, {0, 16}, {0, 120},  // Ctrl-A, 127, Alt-X, Alt-D, Alt-Q, Alt-1
      {0, 26}, {0, 27}, {0, 14}, {0, 28}, {0, 1}, {0, 165},   // Alt-[, Alt-], Alt-Backspace, Alt-Enter, Alt-Esc, Alt-Tab
      {0, 3},                                                  // Ctrl-@
  };
  if (roll < 90) return kKeys[pick(sizeof kKeys / sizeof kKeys[0])];
  if (roll < 93) return kEnding[pick(4)];
  return kUnknown[pick(sizeof kUnknown / sizeof kUnknown[0])];
}

std::string KeyList(const std::vector<KeyEvent>& keys, size_t from, size_t to) {
  std::string s;
  for (size_t i = from; i < to && i < keys.size(); ++i) s += platform::KeyName(keys[i]);
  return s;
}

std::string Printable(const std::string& s) {
  std::string out;
  for (unsigned char c : s)
    out += c >= 32 && c < 127 ? std::string(1, static_cast<char>(c)) : "{#" + std::to_string(c) + "}";
  return out;
}

// The first place where the model's screens and the program's differ, or an empty text.
std::string FirstScreenDifference(const std::vector<platform::ScreenImage>& model,
                                  const std::vector<platform::ScreenImage>& real,
                                  const std::vector<KeyEvent>& keys) {
  std::ostringstream out;
  if (model.size() != real.size())
    out << "the model read " << model.size() << " keys, the program " << real.size() << "\n";
  for (size_t n = 0; n < model.size() && n < real.size(); ++n) {
    const platform::ScreenImage& m = model[n];
    const platform::ScreenImage& r = real[n];
    std::ostringstream diff;
    for (int row = 0; row < platform::kScreenRows; ++row) {
      std::string mt, rt;
      bool differs = false;
      for (int c = 0; c < platform::kScreenCols; ++c) {
        mt += static_cast<char>(m.cells[row][c].ch);
        rt += static_cast<char>(r.cells[row][c].ch);
        if (m.cells[row][c].ch != r.cells[row][c].ch || m.cells[row][c].attr != r.cells[row][c].attr) {
          if (!differs)
            diff << "row " << row + 1 << " first differs at column " << c + 1 << " (attribute model "
                 << int(m.cells[row][c].attr) << ", program " << int(r.cells[row][c].attr) << ")\n";
          differs = true;
        }
      }
      if (differs) diff << "  model:   [" << Printable(mt) << "]\n  program: [" << Printable(rt) << "]\n";
    }
    if (m.cursor_col != r.cursor_col || m.cursor_row != r.cursor_row)
      diff << "cursor: model (" << m.cursor_col << "," << m.cursor_row << "), program (" << r.cursor_col << ","
           << r.cursor_row << ")\n";
    if (!diff.str().empty()) {
      out << "screens differ when key " << n << " is read; the keys before it: "
          << KeyList(keys, n > 24 ? n - 24 : 0, n) << "\n"
          << diff.str();
      return out.str();
    }
  }
  return out.str();
}

std::vector<KeyEvent> RandomKeys(unsigned seed, size_t count, bool digits) {
  std::mt19937 rng(seed);
  std::vector<KeyEvent> keys;
  for (size_t i = 0; i < count; ++i) keys.push_back(RandomKey(rng, digits));
  return keys;
}

// A starting value: empty, partly filled, full, or (where the row has room for it) longer
// than the field, as a record with an odd number can give; of typed characters and code
// page 437 letters.
std::string RandomText(std::mt19937& rng, int width, int col) {
  // Cells from the field's column to column 78, so that the cell after the text is still
  // inside the window (column 79).
  const int room = 79 - col;
  const int shape = static_cast<int>(rng() % (room > width ? 4 : 3));
  int length = 0;
  if (shape == 1) length = 1 + static_cast<int>(rng() % width);
  if (shape == 2) length = width;
  if (shape == 3) length = width + 1 + static_cast<int>(rng() % std::min(3, room - width));
  // Now and then a control code or 127 or 255, as an imported record can hold.
  static const char kOdd[] = {'\0', '\a', '\b', '\t', '\n', '\r', '\x1A', '\x1B', '\x7F', '\xFF'};
  std::string s;
  for (int i = 0; i < length; ++i) {
    const unsigned roll = rng() % 40;
    if (roll == 0) s += kOdd[rng() % sizeof kOdd];
    else if (roll < 8) s += static_cast<char>(128 + rng() % 127);
    else s += static_cast<char>(32 + rng() % 95);
  }
  return s;
}

class EditorModelTest : public FormsTest {
 protected:
  std::unique_ptr<platform::ScriptedTerminal> MakeTerminal() override { return std::make_unique<SteppedTerminal>(); }
  SteppedTerminal& Stepped() { return static_cast<SteppedTerminal&>(Term()); }
};

// ---- the line editor alone ----------------------------------------------------------------

// Fields of one cell, two cells, a middle width and the widest of the forms, on rows above
// and below the middle of the screen (the warning box goes above or below the field).
struct EditorField {
  int width, col, row;
};
constexpr EditorField kEditorFields[] = {{1, 40, 5}, {2, 10, 16}, {10, 30, 4}, {30, 13, 11}, {70, 9, 20}};
constexpr unsigned kSeeds[] = {1, 2, 3, 4, 5};
constexpr size_t kEditorKeys = 1000;
constexpr size_t kFormKeys = 3000;
constexpr unsigned kFormRounds = 10;

// Prompts of every length up to past the row's end.
const std::string kPrompts[] = {"", "Type the tape number", std::string(69, 'p'), std::string(70, 'q'),
                                std::string(71, 'r'), std::string(79, 's'), std::string(80, 't'), std::string(90, 'u')};

// What an edit hands back, and the state it leaves.
struct EditorReturn {
  size_t after_key;  // keys read when it returned
  int key;
  std::string text;
  bool insert;
  int colour_set;
  int beeps;  // ErrorBeeps so far
  bool operator==(const EditorReturn&) const = default;
};

// The field is edited again and again, as a form does with one field, until the keys are
// used up. The program is run twice: key by key, and with all keys typed ahead, where it
// may leave out the tones of refused keys but must do the rest alike.
TEST_F(EditorModelTest, LineEditorMatchesTheModel) {
  for (unsigned seed : kSeeds)
    for (const EditorField& f : kEditorFields) {
      std::mt19937 rng(seed * 100 + f.width);
      const std::string start = RandomText(rng, f.width, f.col);
      const std::string prompt = kPrompts[rng() % (sizeof kPrompts / sizeof kPrompts[0])];
      const std::vector<KeyEvent> keys = RandomKeys(seed * 1000 + f.width, kEditorKeys, false);

      std::vector<EditorReturn> real_returns[2], model_returns;
      std::vector<platform::ScreenImage> real_shots[2];
      std::string real_text[2];
      platform::ScreenImage start_screen;
      for (int typed_ahead = 0; typed_ahead < 2; ++typed_ahead) {
        InitConsole();
        LoadColourScheme(2);
        UseColourSet(1);
        platform::ResetKeyboard();
        Stepped().shots.clear();
        Stepped().keys.assign(keys.begin(), keys.end());
        Stepped().typed_ahead = typed_ahead == 1;
        const int beeps_before = Stepped().Beeps();
        start_screen = Screen();
        real_text[typed_ahead] = start;
        try {
          for (;;) {
            int key = -1;
            EditLine(real_text[typed_ahead], f.width, f.col, f.row, key, prompt);
            real_returns[typed_ahead].push_back({keys.size() - Stepped().keys.size(), key, real_text[typed_ahead],
                                                 InsertMode(), CurrentColourSet(), Stepped().Beeps() - beeps_before});
          }
        } catch (const KeysUsedUp&) {
        }
        real_shots[typed_ahead] = Stepped().shots;
      }
      Model model(start_screen, keys);
      std::string model_text = start;
      try {
        for (;;) {
          int key = -1;
          model.EditLine(model_text, f.width, f.col, f.row, key, prompt);
          model_returns.push_back({model.keys_read, key, model_text, model.insert_mode, model.Set(), model.beeps});
        }
      } catch (const KeysUsedUp&) {
      }

      const std::string where = "seed " + std::to_string(seed) + ", width " + std::to_string(f.width) +
                                ", prompt of " + std::to_string(prompt.size()) + ", starting text [" +
                                Printable(start) + "]";
      const std::string diff = FirstScreenDifference(model.shots, real_shots[0], keys);
      EXPECT_TRUE(diff.empty()) << where << "\n" << diff;
      EXPECT_TRUE(FirstScreenDifference({model.shots.back()}, {real_shots[1].back()}, {}).empty())
          << where << ": the last screen differs when the keys are typed ahead";
      for (int typed_ahead = 0; typed_ahead < 2; ++typed_ahead) {
        const std::vector<EditorReturn>& real = real_returns[typed_ahead];
        for (size_t n = 0; n < model_returns.size() && n < real.size(); ++n) {
          const EditorReturn& m = model_returns[n];
          EditorReturn r = real[n];
          if (typed_ahead) r.beeps = m.beeps;
          if (m == r) continue;
          ADD_FAILURE() << where << (typed_ahead ? ", typed ahead" : "") << ": edit " << n
                        << " ends differently; model: after key " << m.after_key << ", key " << m.key << ", text ["
                        << Printable(m.text) << "], insert " << m.insert << ", colour set " << m.colour_set << ", "
                        << m.beeps << " beeps; program: after key " << r.after_key << ", key " << r.key << ", text ["
                        << Printable(r.text) << "], insert " << r.insert << ", colour set " << r.colour_set << ", "
                        << r.beeps << " beeps; the keys before: "
                        << KeyList(keys, m.after_key > 24 ? m.after_key - 24 : 0, m.after_key);
          break;
        }
        EXPECT_EQ(model_returns.size(), real.size()) << where;
        EXPECT_EQ(model_text, real_text[typed_ahead]) << where;
      }
    }
}

// ---- a whole form -----------------------------------------------------------------------

// A form of every kind of position: texts of widths 1 to 70, whole numbers of each kind
// with and without zero fill, a date and a time, a real number, two switches and two
// choice groups, laid out as on the program screen.
struct TextLayout {
  int x, y, width, decimals;
  ValueKind kind;
  bool zero_fill;
  const char* label;
};
std::unique_ptr<TextField> RealField(const TextLayout& layout, const std::string& value) {
  return std::make_unique<TextField>(layout.x, layout.y, layout.width, layout.decimals, layout.kind, layout.zero_fill,
                                     layout.label, value);
}
ModelTextField ModelField(const TextLayout& layout, const std::string& value) {
  return {layout.x, layout.y, layout.width, layout.decimals, layout.kind, layout.zero_fill, layout.label, value};
}
constexpr TextLayout kTextLayouts[] = {
    {17, 7, 4, 0, KindText, false, "Program Nbr:"},   {39, 7, 4, 0, KindInteger, true, "Start Position:"},
    {60, 7, 4, 0, KindInteger, true, "End Position:"}, {75, 7, 4, 0, KindInteger, false, "Length:"},
    {46, 9, 2, 0, KindByte, true, "Date Recorded:"},  {49, 9, 2, 0, KindByte, true, ""},
    {52, 9, 4, 0, KindInteger, true, ""},             {66, 9, 2, 0, KindByte, true, "Time:"},
    {69, 9, 2, 0, KindByte, true, ""},                {13, 11, 30, 0, KindText, false, "Title:"},
    {60, 11, 10, 0, KindDate, false, "Recorded On:"}, {13, 13, 8, 2, KindReal, false, "Cost:"},
    {30, 13, 4, 0, KindShortInt, false, "Level:"},    {13, 15, 5, 0, KindWord, false, "Count:"},
    {28, 15, 11, 0, KindLongInt, false, "Serial:"},   {63, 17, 15, 0, KindText, false, "Category:"},
    {13, 17, 1, 0, KindText, true, "Mark:"},          {9, 20, 70, 0, KindText, false, "Notes:"},
    {9, 21, 70, 0, KindText, false, ""},
};
struct MarkedLayout {
  int x, y;
  const char* label;
  bool choice;
};
constexpr MarkedLayout kMarkedLayouts[] = {
    {12, 9, "SP", true},  {18, 9, "LP", true},  {24, 9, "EP", true},    {72, 9, "PM", false},
    {48, 13, "G", true},  {57, 13, "PG", true}, {66, 13, "PG-13", true}, {48, 15, "R", true},
    {57, 15, "X", true},  {66, 15, "None", true}, {45, 17, "Keep", false},
};
// The order of the form: T n is text field n, S n the marked field n as a switch, G a..b
// the choice group of marked fields a to b.
struct PositionSpec {
  char what;
  int first, last;
};
constexpr PositionSpec kPositions[] = {
    {'T', 0, 0},   {'T', 1, 1},   {'T', 2, 2},   {'T', 3, 3},   {'G', 0, 2},  {'T', 4, 4},
    {'T', 5, 5},   {'T', 6, 6},   {'T', 7, 7},   {'T', 8, 8},   {'S', 3, 3},  {'T', 9, 9},
    {'T', 10, 10}, {'T', 11, 11}, {'T', 12, 12}, {'G', 4, 9},   {'T', 13, 13}, {'T', 14, 14},
    {'S', 10, 10}, {'T', 15, 15}, {'T', 16, 16}, {'T', 17, 17}, {'T', 18, 18},
};

// Starting values at the ends of each kind's range and of the date forms, cut to the width.
std::string RandomValue(std::mt19937& rng, const TextLayout& layout) {
  static const char* const kNumbers[] = {"",      "0",      "7",      "255",    "256",         "-128",
                                         "128",   "$FF",    " 12",    "12 ",    "-32768",      "32768",
                                         "65535", "65536",  "-1",     "+5",     "2147483647",  "-2147483648",
                                         "2147483648", "1.5", "1e5", "1.",    "-0.25",       "x1"};
  static const char* const kDates[] = {"",         "010290",   "022992",     "022990",    "02/29/1992",
                                       "13/01/1990", "00/10/1990", "1/2/1990", "01-31-90", "12311999",
                                       "0229",     "04/31/90"};
  std::string v;
  if (layout.kind == KindText) return RandomText(rng, layout.width, layout.x);
  if (layout.kind == KindDate) v = kDates[rng() % (sizeof kDates / sizeof kDates[0])];
  else v = kNumbers[rng() % (sizeof kNumbers / sizeof kNumbers[0])];
  // A number longer than its field stays whole where the row has room for it.
  return v.substr(0, layout.x + v.size() <= 79 ? v.size() : layout.width);
}

// Each seed runs the form in rounds, each round with fresh starting values, so that many
// values at the ends of the ranges are validated.
TEST_F(EditorModelTest, FormOfEveryKindMatchesTheModel) {
  for (unsigned seed : kSeeds)
    for (unsigned round = 0; round < kFormRounds; ++round) {
      InitConsole();
      LoadColourScheme(2);
      UseColourSet(1);
      platform::ResetKeyboard();
      Stepped().shots.clear();
      std::mt19937 rng(seed * 100 + round);

      std::vector<std::unique_ptr<TextField>> texts;
      std::vector<std::unique_ptr<MarkedField>> marked;
      std::vector<ModelTextField> model_texts;
      std::vector<ModelMarked> model_marked;
      for (const TextLayout& layout : kTextLayouts) {
        const std::string value = RandomValue(rng, layout);
        texts.push_back(RealField(layout, value));
        model_texts.push_back(ModelField(layout, value));
      }
      for (const MarkedLayout& layout : kMarkedLayouts) {
        const bool on = rng() % 3 == 0;
        if (layout.choice) marked.push_back(std::make_unique<ChoiceField>(layout.x, layout.y, layout.label, true, on));
        else marked.push_back(std::make_unique<SwitchField>(layout.x, layout.y, layout.label, true, on));
        model_marked.push_back({layout.x, layout.y, layout.label, true, on, layout.choice});
      }
      // No more than one option of a group starts on.
      for (const PositionSpec& p : kPositions) {
        if (p.what != 'G') continue;
        bool seen = false;
        for (int m = p.first; m <= p.last; ++m) {
          if (seen) marked[m]->State = model_marked[m].state = false;
          seen = seen || marked[m]->State;
        }
      }

      const int beeps_before = Stepped().Beeps();
      const platform::ScreenImage start = Screen();
      const std::vector<KeyEvent> keys = RandomKeys(seed * 100 + round, kFormKeys / kFormRounds, true);
      Stepped().keys.assign(keys.begin(), keys.end());
      Model model(start, keys);
      model.texts = model_texts;
      model.marked = model_marked;

      // What is handed back after each edit: the position and every value and state.
      struct Edit {
        size_t after_key;
        int position;
        std::vector<std::string> values;
        std::string states;
        bool insert;
        int colour_set;
        int beeps;
        bool operator==(const Edit&) const = default;
      };
      // In odd rounds the form shows a text field again after each edit of it, as the
      // catalogue's screens do, so that a value marked invalid is drawn as such. In every
      // third round the first and the last position are read-only.
      const bool show_after_edit = round % 2 == 1;
      const bool ends_read_only = round % 3 == 2;
      std::vector<Edit> real_edits, model_edits;
      std::vector<int> real_ends, model_ends;

      std::vector<FormPosition> form;
      for (const PositionSpec& p : kPositions) {
        FormPosition position;
        ModelPosition model_position;
        if (p.what == 'T') {
          position.Text = texts[p.first].get();
          model_position.text = p.first;
        } else if (p.what == 'S') {
          position.Switch = static_cast<SwitchField*>(marked[p.first].get());
          model_position.sw = p.first;
        } else {
          for (int m = p.first; m <= p.last; ++m) {
            position.Group.push_back(static_cast<ChoiceField*>(marked[m].get()));
            model_position.group.push_back(m);
          }
        }
        const int number = static_cast<int>(form.size()) + 1;
        if (ends_read_only && (number == 1 || number == static_cast<int>(std::size(kPositions)))) {
          position.ReadOnly = [] { return true; };
          model_position.read_only = true;
        }
        TextField* shown = position.Text;
        position.AfterEdit = [&, number, shown] {
          if (show_after_edit && shown) shown->Show();
          Edit e{Stepped().shots.size(), number, {}, {}, InsertMode(), CurrentColourSet(),
                 Stepped().Beeps() - beeps_before};
          for (const auto& t : texts) e.values.push_back(t->Value + (t->Invalid ? " (invalid)" : ""));
          for (const auto& m : marked) e.states += m->State ? '1' : '0';
          real_edits.push_back(e);
        };
        form.push_back(position);
        model.form.push_back(model_position);
      }

      for (auto& t : texts) t->Show();
      for (auto& m : marked) m->Show();
      for (auto& t : model.texts) model.Show(t);
      for (auto& m : model.marked) model.Show(m);
      try {
        for (;;) real_ends.push_back(EditForm(form));
      } catch (const KeysUsedUp&) {
      }
      try {
        for (;;)
          model_ends.push_back(model.EditForm([&](int number) {
            const int text = model.form[number - 1].text;
            if (show_after_edit && text >= 0) model.Show(model.texts[text]);
            Edit e{model.shots.size(), number, {}, {}, model.insert_mode, model.Set(), model.beeps};
            for (const auto& t : model.texts) e.values.push_back(t.value + (t.invalid ? " (invalid)" : ""));
            for (const auto& m : model.marked) e.states += m.state ? '1' : '0';
            model_edits.push_back(e);
          }));
      } catch (const KeysUsedUp&) {
      }

      const std::string where = "seed " + std::to_string(seed) + ", round " + std::to_string(round);
      const std::string diff = FirstScreenDifference(model.shots, Stepped().shots, keys);
      EXPECT_TRUE(diff.empty()) << where << "\n" << diff;
      for (size_t n = 0; n < model_edits.size() && n < real_edits.size(); ++n) {
        const Edit& m = model_edits[n];
        const Edit& r = real_edits[n];
        if (m == r) continue;
        std::ostringstream out;
        out << where << ": edit " << n << " differs; model after key " << m.after_key << " at position " << m.position
            << ", program after key " << r.after_key << " at position " << r.position << "; states " << m.states
            << " / "
            << r.states << ", insert " << m.insert << " / " << r.insert << ", colour set " << m.colour_set << " / "
            << r.colour_set << ", beeps " << m.beeps << " / " << r.beeps << "\n";
        for (size_t v = 0; v < m.values.size(); ++v)
          if (m.values[v] != r.values[v])
            out << "  field " << kTextLayouts[v].label << " #" << v << ": model [" << Printable(m.values[v])
                << "], program [" << Printable(r.values[v]) << "]\n";
        out << "the keys before: " << KeyList(keys, m.after_key > 24 ? m.after_key - 24 : 0, m.after_key);
        ADD_FAILURE() << out.str();
        break;
      }
      EXPECT_EQ(model_edits.size(), real_edits.size()) << where;
      EXPECT_EQ(model_ends, real_ends) << where;
    }
}

// ---- validation alone ----------------------------------------------------------------------

// Values built from the pieces numbers and dates are made of, near the ends of each range
// and of each date form, and plain random strings of those characters.
std::string RandomEntry(std::mt19937& rng, ValueKind kind) {
  auto pick = [&rng](const std::vector<std::string>& pool) { return pool[rng() % pool.size()]; };
  if (rng() % 4 == 0) {
    static const std::string kChars = "0123456789/-+$ .eEaFx";
    std::string s;
    for (unsigned n = rng() % 12; n > 0; --n) s += kChars[rng() % kChars.size()];
    return s;
  }
  if (kind == KindDate) {
    static const std::vector<std::string> kMonths = {"01", "02", "04", "12", "13", "00",
                                                     " 1", "+1", "-1", "$C", "1/", "09"};
    static const std::vector<std::string> kDays = {"01", "28", "29", "30", "31", "32", "00", "-5", " 9", "$1F", "3"};
    static const std::vector<std::string> kYears = {"90",   "92",   "00",   "1992", "2000",
                                                    "1900", "-004", "$7C8", "19 2", "7"};
    static const std::vector<std::string> kSeparators = {"/", "-", "x", ""};
    const std::string sep = pick(kSeparators);
    return pick(kMonths) + sep + pick(kDays) + sep + pick(kYears);
  }
  static const std::vector<std::string> kSigns = {"", "", "-", "+", " ", "  -", "- "};
  static const std::vector<std::string> kMagnitudes = {
      "0",     "7",     "127",   "128",   "129",   "255",        "256",        "32767",      "32768",
      "32769", "65535", "65536", "$FF",   "$100",  "$7FFF",      "$8000",      "$ffff",      "$",
      "",      "1.5",   "1e5",   "1E-3",  "1.",    ".5",         "1e999",      "2147483647", "2147483648",
      "$7FFFFFFF", "$80000000", "$FFFFFFFF", "4294967296", "12 ", "1x", "0.25e+2"};
  return pick(kSigns) + pick(kMagnitudes);
}

TEST_F(EditorModelTest, ValidationMatchesTheModel) {
  struct KindCase {
    ValueKind kind;
    int width, decimals;
    bool zero_fill;
  };
  const KindCase kinds[] = {{KindText, 6, 0, true},   {KindByte, 3, 0, true},     {KindShortInt, 4, 0, false},
                            {KindInteger, 6, 0, true}, {KindWord, 5, 0, false},   {KindLongInt, 11, 0, false},
                            {KindReal, 8, 2, false},   {KindReal, 8, 0, true},    {KindDate, 10, 0, false}};
  std::mt19937 rng(7);
  for (const KindCase& k : kinds)
    for (int n = 0; n < 4000; ++n) {
      const std::string value = RandomEntry(rng, k.kind);
      TextField real(20, 12, k.width, k.decimals, k.kind, k.zero_fill, "Value:", value);
      ModelTextField modelled{20, 12, k.width, k.decimals, k.kind, k.zero_fill, "Value:", value};
      Model model(Screen(), {});
      ValidateField(real);
      if (real.ZeroFill) PadWithZeros(real);
      model.Validate(modelled);
      if (modelled.zero_fill) model.PadWithZeros(modelled);
      const std::string where = "kind " + std::to_string(k.kind) + ", value [" + value + "]";
      ASSERT_EQ(real.Value, modelled.value) << where;
      ASSERT_EQ(real.Invalid, modelled.invalid) << where;
      for (int c = 1; c <= platform::kScreenCols; ++c) {
        const platform::Cell& got = Screen().cells[11][c - 1];
        const platform::Cell& want = model.Screen().cells[11][c - 1];
        ASSERT_TRUE(got.ch == want.ch && got.attr == want.attr) << where << ", column " << c;
      }
    }
}

// ---- the screen objects ------------------------------------------------------------------

// Random Show, Hide, MoveTo, IsAt, Toggle, TurnOn, TurnOff, ClearField and pop-up windows
// over fields of every kind, labels that reach past column 1 among them.
TEST_F(EditorModelTest, ScreenObjectsMatchTheModel) {
  for (unsigned seed : kSeeds) {
    InitConsole();
    LoadColourScheme(2);
    UseColourSet(1);
    FillScreenWithPattern();
    std::mt19937 rng(seed);
    auto pick = [&rng](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };

    const TextLayout text_layouts[] = {
        {16, 4, 4, 0, KindText, false, "Tape Number:"}, {3, 8, 2, 0, KindByte, true, "Month:"},
        {30, 5, 30, 0, KindText, false, "Title:"},      {9, 20, 70, 0, KindText, false, ""},
        {60, 11, 10, 0, KindDate, false, "Recorded:"},  {40, 16, 1, 0, KindText, true, "Flag:"}};
    std::vector<std::unique_ptr<TextField>> texts;
    std::vector<ModelTextField> model_texts;
    for (const TextLayout& layout : text_layouts) {
      const std::string value = RandomText(rng, layout.width, layout.x);
      texts.push_back(RealField(layout, value));
      model_texts.push_back(ModelField(layout, value));
    }
    std::vector<std::unique_ptr<MarkedField>> marked;
    std::vector<ModelMarked> model_marked;
    const struct {
      int x, y;
      const char* label;
      bool right, choice;
    } marked_layouts[] = {{72, 9, "PM", true, false}, {4, 17, "Keep", false, false}, {12, 9, "SP", true, true},
                        {2, 13, "PG-13", false, true}, {66, 15, "None", true, true}};
    for (const auto& layout : marked_layouts) {
      const bool on = pick(2) == 0;
      if (layout.choice)
        marked.push_back(std::make_unique<ChoiceField>(layout.x, layout.y, layout.label, layout.right, on));
      else
        marked.push_back(std::make_unique<SwitchField>(layout.x, layout.y, layout.label, layout.right, on));
      model_marked.push_back({layout.x, layout.y, layout.label, layout.right, on, layout.choice});
    }
    PopupWindow popup(10, 10, 60, 10);
    ModelPopup model_popup{10, 10, 60, 10, false, {}};

    Model model(Screen(), {});
    model.texts = model_texts;
    model.marked = model_marked;
    std::string done;  // the operations so far, for the message
    for (int step = 0; step < 2000; ++step) {
      const int what = pick(100);
      std::ostringstream op;
      if (what < 45) {
        const int n = pick(static_cast<int>(texts.size()));
        TextField& real = *texts[n];
        ModelTextField& m = model.texts[n];
        const int action = pick(8);
        op << "text " << n << " action " << action;
        if (action == 0 || action == 1) {
          real.Show();
          model.Show(m);
        } else if (action == 2) {
          real.Hide();
          model.Hide(m);
        } else if (action == 3) {
          // Columns where the value still fits inside the window, the label may reach past
          // column 1.
          const int last = 79 - std::max<int>(m.width, static_cast<int>(m.value.size()));
          const int x = 1 + pick(last), y = 3 + pick(20);
          op << " to " << x << "," << y;
          real.MoveTo(x, y);
          model.MoveTo(m, x, y);
        } else if (action == 4) {
          ClearField(real);
          model.ClearField(m);
        } else if (action == 5) {
          real.Invalid = m.invalid = !m.invalid;
        } else if (action == 6) {
          real.Value = m.value = RandomText(rng, m.width, m.x);
        } else {
          ValidateField(real);
          model.Validate(m);
        }
        const int x = m.x - 1 + pick(m.width + 2), y = m.y + pick(3) - 1;
        ASSERT_EQ(real.IsAt(x, y), Model::IsAt(m, x, y)) << op.str() << " at " << x << "," << y;
        ASSERT_EQ(real.Value, m.value) << op.str();
        ASSERT_EQ(real.Visible, m.visible) << op.str();
      } else if (what < 85) {
        const int n = pick(static_cast<int>(marked.size()));
        MarkedField& real = *marked[n];
        ModelMarked& m = model.marked[n];
        const int action = pick(6);
        op << "marked " << n << " action " << action;
        if (action == 0) {
          real.Show();
          model.Show(m);
        } else if (action == 1) {
          real.Hide();
          model.Hide(m);
        } else if (action == 2) {
          real.Toggle();
          model.Toggle(m);
        } else if (action == 3 && m.choice) {
          TurnOn(static_cast<ChoiceField&>(real));
          model.TurnOn(m);
        } else if (action == 4 && m.choice) {
          TurnOff(static_cast<ChoiceField&>(real));
          model.TurnOff(m);
        } else {
          const int x = 1 + pick(m.label_right ? 70 : 78), y = 3 + pick(20);
          op << " to " << x << "," << y;
          real.MoveTo(x, y);
          model.MoveTo(m, x, y);
        }
        const int x = m.x + pick(3) - 1, y = m.y + pick(3) - 1;
        ASSERT_EQ(real.IsAt(x, y), Model::IsAt(m, x, y)) << op.str() << " at " << x << "," << y;
        ASSERT_EQ(real.State, m.state) << op.str();
        ASSERT_EQ(real.Visible, m.visible) << op.str();
      } else if (what < 95) {
        op << "pop-up " << (what < 90 ? "show" : "hide");
        if (what < 90) {
          popup.Show();
          model.Show(model_popup);
        } else {
          popup.Hide();
          model.Hide(model_popup);
        }
        ASSERT_EQ(popup.Visible, model_popup.visible) << op.str();
      } else {
        const int sets[] = {1, 2, 3, 5, 6, 7, 8, 9, 10};
        const int n = sets[pick(9)];
        op << "colour set " << n;
        UseColourSet(n);
        model.UseSet(n);
      }
      done += op.str() + "; ";
      if (done.size() > 600) done.erase(0, done.size() - 600);
      const std::string diff = FirstScreenDifference({model.Screen()}, {Screen()}, {});
      ASSERT_TRUE(diff.empty()) << "seed " << seed << ", step " << step << ", after: " << done << "\n" << diff;
      ASSERT_EQ(CurrentColourSet(), model.Set()) << "seed " << seed << ", step " << step << ", " << op.str();
    }
  }
}

}  // namespace
