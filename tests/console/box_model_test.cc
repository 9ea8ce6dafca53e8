// A second, plain model of the screen toolkit and its boxes, driven beside the real code
// with the same seeded random operations: colour sets in monochrome, black and white and
// both colour schemes (and marlconv's variant), output windows of every size from one cell
// to the whole screen with clearing and writing, frames of both styles and every size,
// nested saved-row pairs, pop-up windows, the status panel, the title line, the Ins
// indicator, message boxes, Ask questions and the error boxes, answered with random keys.
// After every operation the two screens are compared cell for cell (character and
// attribute) with the cursor, the colour set, the depth of the saved-row stack, the tones
// and the time passed; every screen the program showed at a key read is compared with the
// model's screen at the same read. The model is written from the rules of the toolkit
// alone, not from its code, so that a reviewer can check it rule by rule.
//
// Choices of this toolkit that the model follows (each is tested on its own elsewhere):
// - Writing is lazy at the output window's bottom-right cell: the scroll that filling it
//   needs waits for the next character; carriage return, line feed and backspace move the
//   cursor, a bell is skipped. GotoXY outside the window is ignored.
// - Frames, their titles and the Ins indicator place cells by screen position; a frame
//   puts the cursor after its last piece when that cell lies in the output window.
// - A pop-up window or status panel shown a second time keeps the rows it saved first;
//   Hide of a hidden one does nothing. Status lines stop at the frame's inside (58 cells).
// - SetTitle cuts its text to 79 characters and starts it no further left than column 1;
//   AskChoice cuts its question to 78 so the echo stays on row 24.
// - ErrorBeep rings the alert on the first of its four tones only.
// - Colour set 4 is selected by nothing and is left out.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <deque>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "console/console.h"
#include "console/display_choice.h"
#include "forms/forms.h"
#include "tests/support/scripted_session.h"

namespace {

constexpr int kCols = 80;
constexpr int kRows = 25;

struct MCell {
  uint8_t ch = ' ';
  uint8_t attr = 0x07;
};
using MRow = std::array<MCell, kCols>;

struct MTone {
  int hz;
  int ms;
  bool alert;
};

struct MShot {
  MRow rows[kRows];
  int col;
  int row;
};

// One key as the keyboard gives it: code != 0 plain, else extended with its scan code.
struct MKey {
  int code;
  int scan;
};

enum class Mode { kMonochrome, kBlackWhite, kScheme1, kScheme2 };

// The attribute of each colour set (index 1..10; 4 unused) in each display mode.
std::array<uint8_t, 11> ColourTable(Mode mode, bool marlconv) {
  switch (mode) {
    case Mode::kMonochrome:
    case Mode::kBlackWhite:
      return {0, 0x0F, 0x07, 0xF0, 0, 0x70, 0x70, 0x1F, 0x07, 0x70, 0x0F};
    case Mode::kScheme1:
      return {0, 0x02, 0x01, 0x1F, 0, 0xE0, 0xE0, 0x4F, 0x1F, static_cast<uint8_t>(marlconv ? 0xE0 : 0xF0), 0x1F};
    case Mode::kScheme2:
      return {0, 0x70, 0x71, 0x1F, 0, 0x30, 0x20, 0x4E, 0x0F, 0x31, 0x4F};
  }
  return {};
}

// The message box's colour set for a kind; the status panel's for a style.
int ModelMessageSet(int kind, bool marlconv) {
  if (marlconv) return kind == 2 ? 7 : 6;
  switch (kind) {
    case 0: return 3;
    case 1: return 6;
    case 2: return 7;
    default: return 1;
  }
}
int ModelStatusSet(int style, bool marlconv) {
  switch (style) {
    case 0: return marlconv ? 1 : 3;
    case 1: return 6;
    case 2: return 7;
    default: return 1;
  }
}

// The error texts and kinds, code by code.
std::string ModelIoText(int code, int* kind) {
  struct Entry {
    int code;
    const char* text;
    int kind;
  };
  static const Entry table[] = {
      {1, "Invalid DOS Function", 2},
      {2, "File not found", 1},
      {3, "Path not found", 1},
      {4, "Too many open files", 2},
      {5, "File access denied", 1},
      {6, "Invalid file handle", 2},
      {12, "Invalid file access code", 2},
      {15, "Invalid driver number", 1},
      {16, "Cannot remove current directory", 1},
      {17, "Cannot remname across drives", 1},
      {100, "Disk read error - read past end", 1},
      {101, "Disk write error - disk is full", 1},
      {102, "File has not been assigned", 2},
      {103, "File is not open", 1},
      {104, "You can't read an output file", 1},
      {105, "You can't write to an input file", 1},
      {106, "Invalid numeric format", 1},
      {150, "Disk is write protected", 1},
      {151, "Device is not recognized", 1},
      {152, "Drive is not ready", 1},
      {153, "Unrecognized DOS command", 1},
      {154, "CRC error in data", 2},
      {155, "Bad drive request structure length", 2},
      {156, "Disk seek error", 2},
      {157, "Unknown media type", 2},
      {158, "Sector not found", 2},
      {159, "Printer is out of paper", 1},
      {160, "Error writing to device", 1},
      {161, "Error reading from device", 1},
      {162, "Hardware failure", 2},
      {1000, "Access: Record size is too large", 2},
      {1001, "Access: Record size is too small", 2},
      {1002, "Access: Incorrect key length", 2},
      {1003, "Access: Record size does not match", 2},
      {1004, "Access: Index file has wrong key or page size", 2},
      {1005, "Access: Insufficient memory for page stack", 2},
  };
  for (const Entry& e : table)
    if (e.code == code) {
      *kind = e.kind;
      return e.text;
    }
  *kind = 2;
  return "Undefined error number: " + std::to_string(code).substr(0, 5);
}

// A pop-up window's kept rows, as the model holds them.
struct MPopup {
  int x, y, w, h;
  bool visible = false;
  MRow kept[kRows];
};

MPopup MakePopup(int x, int y, int w, int h) {
  MPopup p;
  p.x = x, p.y = y, p.w = w, p.h = h;
  return p;
}

struct Model {
  MRow cells[kRows];
  int cx = 1, cy = 1;  // cursor, screen coordinates
  int wl = 1, wt = 1, wr = 79, wb = 25;
  bool pending = false;  // the bottom-right cell was filled; the scroll waits
  uint8_t attr = 0x07;
  int set = 1;
  std::array<uint8_t, 11> table{};
  bool marlconv = false;
  std::vector<MRow> stack;
  int saved_x = 1, saved_y = 1;  // SaveCursor, relative to the window
  bool insert_toggle = false;  // the keyboard's, flipped by each Ins key read
  bool insert_mode = false;    // its mirror, refreshed by UpdateInsIndicator
  std::deque<MKey> keys;
  int waiting_scan = -1;
  std::vector<MShot> shots;
  std::vector<MTone> tones;
  long long elapsed = 0;
  MPopup panel = MakePopup(10, 10, 60, 10);
  std::string panel_lines[5];
  int panel_style = 0;

  void Use(int n) {
    set = n;
    attr = table[n];
  }

  // ---- the output window -------------------------------------------------------------
  void SetWindow(int l, int t, int r, int b) {
    if (l < 1 || t < 1 || r > kCols || b > kRows || l > r || t > b) return;
    wl = l, wt = t, wr = r, wb = b;
    cx = l, cy = t;
    pending = false;
  }
  void ClearWindow() {
    for (int r = wt; r <= wb; ++r)
      for (int c = wl; c <= wr; ++c) cells[r - 1][c - 1] = {' ', attr};
    cx = wl, cy = wt;
    pending = false;
  }
  void GotoXY(int x, int y) {
    if (x < 1 || y < 1 || x > wr - wl + 1 || y > wb - wt + 1) return;
    cx = wl + x - 1, cy = wt + y - 1;
    pending = false;
  }
  int WhereX() const { return cx - wl + 1; }
  int WhereY() const { return cy - wt + 1; }
  void Scroll() {
    for (int r = wt; r < wb; ++r)
      for (int c = wl; c <= wr; ++c) cells[r - 1][c - 1] = cells[r][c - 1];
    for (int c = wl; c <= wr; ++c) cells[wb - 1][c - 1] = {' ', attr};
  }
  void Put(uint8_t ch) {
    if (ch == 7) return;
    if (ch == 13) {
      cx = wl;
      pending = false;
      return;
    }
    if (ch == 10) {
      pending = false;
      if (cy < wb)
        ++cy;
      else
        Scroll();
      return;
    }
    if (ch == 8) {
      pending = false;
      if (cx > wl) --cx;
      return;
    }
    if (pending) {
      Scroll();
      cx = wl;
      pending = false;
    }
    cells[cy - 1][cx - 1] = {ch, attr};
    if (cx < wr) {
      ++cx;
    } else if (cy < wb) {
      cx = wl;
      ++cy;
    } else {
      pending = true;
    }
  }
  void Write(const std::string& text) {
    for (char c : text) Put(static_cast<uint8_t>(c));
  }
  void WriteAt(int x, int y, const std::string& text) {
    GotoXY(x, y);
    Write(text);
  }
  // A cell by screen position, in the current attribute.
  void Cell(int col, int row, uint8_t ch) {
    if (col >= 1 && col <= kCols && row >= 1 && row <= kRows) cells[row - 1][col - 1] = {ch, attr};
  }

  // ---- frames, rows, cursor, title, Ins ------------------------------------------------
  void DrawFrame(int l, int t, int r, int b, int style, const std::string& title) {
    const bool single = style == SingleFrame;
    const uint8_t tl = single ? 218 : 201, tr = single ? 191 : 187, bl = single ? 192 : 200,
                  br = single ? 217 : 188, hz = single ? 196 : 205, vt = single ? 179 : 186;
    Cell(l, t, tl);
    for (int c = l + 1; c <= r - 1; ++c) Cell(c, t, hz), Cell(c, b, hz);
    Cell(r, t, tr);
    for (int row = t + 1; row <= b - 1; ++row) Cell(l, row, vt), Cell(r, row, vt);
    Cell(l, b, bl);
    Cell(r, b, br);
    for (size_t i = 0; i < title.size(); ++i) Cell(l + 1 + static_cast<int>(i), t, static_cast<uint8_t>(title[i]));
    // The cursor goes to the cell after the last piece drawn (the title's last character or
    // the bottom-right corner) when that cell lies in the output window.
    const int col = title.empty() ? r + 1 : l + 1 + static_cast<int>(title.size());
    const int row = title.empty() ? b : t;
    if (col >= wl && col <= wr && row >= wt && row <= wb) GotoXY(col - wl + 1, row - wt + 1);
  }
  void SaveRows(int first, int last) {
    for (int r = first; r <= last; ++r) stack.push_back(cells[r - 1]);
  }
  void RestoreRows(int first, int last) {
    for (int r = last; r >= first; --r) {
      if (stack.empty()) return;
      cells[r - 1] = stack.back();
      stack.pop_back();
    }
  }
  void SaveCursor() { saved_x = WhereX(), saved_y = WhereY(); }
  void RestoreCursor() { GotoXY(saved_x, saved_y); }
  void UpdateIns() {
    const int was = set;
    SaveCursor();
    Use(5);
    insert_mode = insert_toggle;
    const char* text = insert_mode ? "Ins" : "   ";
    for (int i = 0; i < 3; ++i) Cell(72 + i, 25, static_cast<uint8_t>(text[i]));
    RestoreCursor();
    Use(was);
  }
  void SetTitle(std::string text) {
    Use(8);
    WriteAt(1, 1, std::string(79, ' '));
    if (text.size() > 79) text.resize(79);
    if (text.empty())
      WriteAt(35, 1, "(Untitled)");
    else
      WriteAt(std::max(1, static_cast<int>(80 - text.size()) / 2), 1, text);
    Use(1);
  }
  void PaintBaseScreen() {
    SetWindow(1, 1, 79, 2);
    ClearWindow();
    Use(8);
    WriteAt(1, 1, std::string(79, ' '));
    Use(5);
    WriteAt(1, 2, std::string(79, ' '));
    SetWindow(1, 24, 79, 25);
    ClearWindow();
    SetWindow(1, 3, 79, 23);
    Use(1);
    ClearWindow();
    SetWindow(1, 1, 79, 25);
    UpdateIns();
  }

  // ---- keyboard and speaker -------------------------------------------------------------
  MShot Snapshot() const {
    MShot s;
    for (int r = 0; r < kRows; ++r) s.rows[r] = cells[r];
    s.col = cx, s.row = cy;
    return s;
  }
  int WaitKey() {
    if (waiting_scan >= 0) {
      const int scan = waiting_scan;
      waiting_scan = -1;
      return scan;
    }
    shots.push_back(Snapshot());  // the screen shown while the program waits
    const MKey k = keys.front();
    keys.pop_front();
    if (k.code != 0) return k.code;
    if (k.scan == KeyIns) insert_toggle = !insert_toggle;
    waiting_scan = k.scan;
    return 0;
  }
  int PollKey() {
    if (waiting_scan < 0 && keys.empty()) return NoKeyWaiting;
    if (waiting_scan >= 0) {
      const int scan = waiting_scan;
      waiting_scan = -1;
      return scan;
    }
    const MKey k = keys.front();
    keys.pop_front();
    if (k.code != 0) return k.code;
    if (k.scan == KeyIns) insert_toggle = !insert_toggle;
    waiting_scan = k.scan;
    return 0;
  }
  void Tone(int steps, int ms, bool alert) {
    static const int hz[] = {522, 0, 586, 0, 0, 0, 0, 782};
    tones.push_back({hz[steps], ms, alert});
    elapsed += ms;
  }
  void ErrorBeep() {
    Tone(7, 50, true);
    Tone(2, 50, false);
    Tone(7, 50, false);
    Tone(2, 50, false);
  }

  // ---- boxes -----------------------------------------------------------------------------
  void DrawMessageBox(int top) {
    const auto line = [&](int row, uint8_t left, uint8_t fill, uint8_t right) {
      Cell(5, row, left);
      for (int c = 6; c <= 73; ++c) Cell(c, row, fill);
      Cell(74, row, right);
    };
    line(top, 218, 196, 191);
    for (int r = top + 1; r <= top + 3; ++r) line(r, 179, ' ', 179);
    line(top + 4, 195, 196, 180);
    line(top + 5, 179, ' ', 179);
    const std::string press = "Press a key to continue...";
    for (size_t i = 0; i < press.size(); ++i) Cell(27 + static_cast<int>(i), top + 5, static_cast<uint8_t>(press[i]));
    line(top + 6, 192, 196, 217);
  }
  void ShowMessage(const std::string& text, int kind) {
    ShowMessageLines(text, nullptr, kind);
  }
  // With second == nullptr, the one-line box of ShowMessage (the text unpadded and uncut);
  // else the two-line box, each line cut to the box's 68 inner cells (the cursor goes to
  // the second line's row even when that line is empty).
  void ShowMessageLines(const std::string& first, const std::string* second, int kind) {
    SaveCursor();
    const int was = set;
    Use(ModelMessageSet(kind, marlconv));
    const int top = WhereY() >= 15 ? 5 : 15;
    SaveRows(top, top + 8);
    DrawMessageBox(top);
    if (second == nullptr) {
      WriteAt(6, top + 2, first);
    } else {
      WriteAt(6, top + 2, first.substr(0, 68));
      WriteAt(6, top + 3, second->substr(0, 68));
    }
    ErrorBeep();
    WaitKey();
    RestoreRows(top, top + 8);
    Use(was);
    RestoreCursor();
  }
  void AskChoice(std::string question, const std::bitset<256>& allowed, char& answer) {
    if (question.size() > 78) question.resize(78);
    for (;;) {
      Use(5);
      std::string shown = question;
      if (shown.size() < 70) shown.resize(70, ' ');
      WriteAt(1, 24, shown);
      GotoXY(static_cast<int>(question.size()) + 1, 24);
      Tone(7, 20, false);
      int code = WaitKey();
      if (code >= 'a' && code <= 'z') code -= 32;
      answer = static_cast<char>(code);
      Put(static_cast<uint8_t>(code));
      if (allowed[static_cast<uint8_t>(code)]) break;
      ErrorBeep();
    }
    elapsed += 200;
    WriteAt(1, 24, std::string(70, ' '));
    Use(1);
  }

  // ---- pop-up windows and the status panel ----------------------------------------------
  void ShowPopup(MPopup& p) {
    if (!p.visible)
      for (int r = p.y; r <= p.y + p.h - 1; ++r) p.kept[r - 1] = cells[r - 1];
    p.visible = true;
    SetWindow(p.x, p.y, p.x + p.w - 1, p.y + p.h - 1);
    ClearWindow();
    SetWindow(1, 1, 80, 25);
  }
  void HidePopup(MPopup& p) {
    if (!p.visible) return;
    for (int r = p.y; r <= p.y + p.h - 1; ++r) cells[r - 1] = p.kept[r - 1];
    p.visible = false;
  }
  void ShowStatus(const std::array<std::string, 5>& lines, int style) {
    for (int i = 0; i < 5; ++i) panel_lines[i] = lines[i].substr(0, 80);
    panel_style = style;
    const int was = set;
    Use(ModelStatusSet(style, marlconv));
    ShowPopup(panel);
    if (set == 1 || marlconv) Use(9);
    DrawFrame(10, 10, 69, 19, SingleFrame, "");
    Use(ModelStatusSet(style, marlconv));
    for (int i = 1; i <= 5; ++i) WriteAt(11, 10 + i, panel_lines[i - 1].substr(0, 58));
    Use(was);
  }
  void HideStatus() { HidePopup(panel); }
};

std::string KeyToken(const MKey& k) {
  static const struct {
    int scan;
    const char* name;
  } names[] = {{15, "S-Tab"}, {71, "Home"}, {72, "Up"},     {73, "PgUp"},    {75, "Left"},
               {77, "Right"}, {79, "End"},  {80, "Down"},   {81, "PgDn"},    {82, "Ins"},
               {83, "Del"},   {59, "F1"},   {63, "F5"},     {68, "F10"},     {133, "F11"},
               {84, "S-F1"},  {89, "S-F6"}, {93, "S-F10"},  {115, "C-Left"}, {116, "C-Right"},
               {117, "C-End"}};
  if (k.code != 0) return "{#" + std::to_string(k.code) + "}";
  for (const auto& n : names)
    if (n.scan == k.scan) return std::string("{") + n.name + "}";
  ADD_FAILURE() << "no name for scan code " << k.scan;
  return "";
}

const int kExtendedScans[] = {15, 71, 72, 73, 75, 77, 79, 80, 81, 82, 83, 59, 63, 68, 133, 84, 89, 93, 115, 116, 117};

class BoxModelTest : public ScriptedSession {
 protected:
  std::mt19937 rng;
  Model m;
  size_t shots_seen = 0;
  size_t tones_base = 0;  // tones and time of the runs before this one
  long long elapsed_base = 0;
  int step = 0;
  unsigned seed = 0;
  std::vector<std::unique_ptr<PopupWindow>> popups;
  std::vector<MPopup> mpopups;
  // The saved-row pairs open now, innermost last.
  std::vector<std::pair<int, int>> open_pairs;

  int Rand(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); }
  bool Chance(int percent) { return Rand(1, 100) <= percent; }

  // A length at either end of its range more often than in the middle.
  int Length(int max) {
    switch (Rand(0, 5)) {
      case 0: return 0;
      case 1: return max;
      case 2: return std::max(0, max - 1);
      case 3: return std::min(1, max);
      default: return Rand(0, max);
    }
  }
  // Characters of the PC set that draw as themselves (no control codes).
  std::string Text(int len) {
    std::string s;
    for (int i = 0; i < len; ++i) {
      int c = Chance(85) ? Rand(32, 126) : Rand(128, 255);
      s.push_back(static_cast<char>(c));
    }
    return s;
  }
  MKey RandomKey() {
    if (Chance(30)) return {0, kExtendedScans[Rand(0, static_cast<int>(std::size(kExtendedScans)) - 1)]};
    if (Chance(40)) return {"yYnNxq "[Rand(0, 6)], 0};
    return {Rand(1, 255), 0};
  }
  void Press(const MKey& k) {
    m.keys.push_back(k);
    Type(KeyToken(k));
  }

  void Start(unsigned s, Mode mode, bool marlconv) {
    seed = s;
    rng.seed(s);
    platform::ResetKeyboard();
    InitConsole(marlconv ? ProgramVariant::kMarlconv : ProgramVariant::kMarlova);
    InitForms();
    m = Model();
    m.marlconv = marlconv;
    switch (mode) {
      case Mode::kMonochrome: SetDisplayMode(platform::DisplayMode::kMonochrome); break;
      case Mode::kBlackWhite: ChooseDisplay({"B", "1"}); break;
      case Mode::kScheme1: ChooseDisplay({"x"}); break;
      case Mode::kScheme2: ChooseDisplay({"1"}); break;
    }
    m.table = ColourTable(mode, marlconv);
    UseColourSet(1);
    m.Use(1);
    shots_seen = Term().Shots().size();
    tones_base = Term().Tones().size();
    elapsed_base = Term().ElapsedMs();
  }

  ::testing::AssertionResult SameCells(const platform::ScreenImage& got, const MRow* want, int col, int row,
                                       const char* when) {
    for (int r = 1; r <= kRows; ++r)
      for (int c = 1; c <= kCols; ++c) {
        const platform::Cell& g = got.cells[r - 1][c - 1];
        const MCell& w = want[r - 1][c - 1];
        if (g.ch != w.ch || g.attr != w.attr)
          return ::testing::AssertionFailure()
                 << when << ": cell (" << c << "," << r << ") is " << int(g.ch) << "/" << std::hex << int(g.attr)
                 << ", model " << std::dec << int(w.ch) << "/" << std::hex << int(w.attr) << std::dec;
      }
    if (got.cursor_col != col || got.cursor_row != row)
      return ::testing::AssertionFailure() << when << ": cursor (" << got.cursor_col << "," << got.cursor_row
                                           << "), model (" << col << "," << row << ")";
    return ::testing::AssertionSuccess();
  }

  // Compares everything after one operation; false stops the run at the first difference.
  bool Compare(const std::string& op) {
    std::ostringstream where;
    where << "seed " << seed << " step " << step << " " << op;
    const auto& shots = Term().Shots();
    if (shots.size() - shots_seen != m.shots.size()) {
      ADD_FAILURE() << where.str() << ": " << shots.size() - shots_seen << " key reads, model " << m.shots.size();
      return false;
    }
    for (size_t i = 0; i < m.shots.size(); ++i) {
      auto r = SameCells(shots[shots_seen + i].image, m.shots[i].rows, m.shots[i].col, m.shots[i].row, "at a key read");
      if (!r) {
        ADD_FAILURE() << where.str() << " " << r.message();
        return false;
      }
    }
    shots_seen = shots.size();
    m.shots.clear();
    auto r = SameCells(Screen(), m.cells, m.cx, m.cy, "after");
    if (!r) {
      ADD_FAILURE() << where.str() << " " << r.message();
      return false;
    }
    const auto& tones = Term().Tones();
    bool same_tones = tones.size() - tones_base == m.tones.size();
    for (size_t i = 0; same_tones && i < m.tones.size(); ++i) {
      const auto& t = tones[tones_base + i];
      same_tones = t.hz == m.tones[i].hz && t.ms == m.tones[i].ms && t.alert == m.tones[i].alert;
    }
    if (!same_tones) {
      ADD_FAILURE() << where.str() << ": " << tones.size() - tones_base << " tones, model " << m.tones.size();
      return false;
    }
    if (Term().ElapsedMs() - elapsed_base != m.elapsed || CurrentColourSet() != m.set || SavedRowDepth() != m.stack.size() ||
        WhereX() != m.WhereX() || WhereY() != m.WhereY() || InsertMode() != m.insert_mode) {
      ADD_FAILURE() << where.str() << ": elapsed " << Term().ElapsedMs() - elapsed_base << "/" << m.elapsed << ", set "
                    << CurrentColourSet() << "/" << m.set << ", depth " << SavedRowDepth() << "/" << m.stack.size()
                    << ", where " << WhereX() << "," << WhereY() << "/" << m.WhereX() << "," << m.WhereY()
                    << ", insert " << InsertMode() << "/" << m.insert_mode;
      return false;
    }
    return true;
  }

  bool NormalWindow() const {
    return m.wl == 1 && m.wt == 1 && m.wb == 25 && (m.wr == 79 || m.wr == 80);
  }

  // One random operation on both sides; returns its name.
  std::string Step() {
    const int pick = Rand(0, 99);
    std::ostringstream op;
    if (pick < 6) {
      const int n = std::array<int, 9>{1, 2, 3, 5, 6, 7, 8, 9, 10}[Rand(0, 8)];
      op << "UseColourSet(" << n << ")";
      UseColourSet(n);
      m.Use(n);
    } else if (pick < 14) {
      // A window of any size, from one cell to the whole screen; sometimes cleared.
      int l = Rand(1, 80), t = Rand(1, 25), r = Rand(l, 80), b = Rand(t, 25);
      if (Chance(15)) l = 1, t = 1, r = Chance(50) ? 80 : 79, b = 25;
      if (Chance(10)) r = l, b = t;
      op << "SetWindow(" << l << "," << t << "," << r << "," << b << ")";
      SetWindow(l, t, r, b);
      m.SetWindow(l, t, r, b);
      if (Chance(50)) {
        op << " ClearWindow";
        ClearWindow();
        m.ClearWindow();
      }
    } else if (pick < 26) {
      // Text at a place in the window; it may wrap and scroll.
      const int x = Rand(0, m.wr - m.wl + 2), y = Rand(0, m.wb - m.wt + 2);
      std::string text = Text(Length(Chance(20) ? 200 : 40));
      if (Chance(15) && !text.empty()) text[Rand(0, static_cast<int>(text.size()) - 1)] = "\r\n\b\a"[Rand(0, 3)];
      op << "GotoXY(" << x << "," << y << ") Write(" << text.size() << ")";
      GotoXY(x, y);
      m.GotoXY(x, y);
      Write(text);
      m.Write(text);
    } else if (pick < 36) {
      int l = Rand(1, 80), t = Rand(1, 25), r = Rand(l, 80), b = Rand(t, 25);
      if (Chance(10)) l = 1, t = 1, r = 80, b = 25;
      if (Chance(10)) r = l;
      if (Chance(10)) b = t;
      if (Chance(10)) r = std::min(80, l + 1);
      const int style = Chance(50) ? SingleFrame : DoubleFrame;
      const std::string title = Text(Length(80 - l));
      op << "DrawFrame(" << l << "," << t << "," << r << "," << b << "," << style << ", title " << title.size() << ")";
      DrawFrame(l, t, r, b, style, title);
      m.DrawFrame(l, t, r, b, style, title);
    } else if (pick < 44) {
      if (!open_pairs.empty() && (Chance(50) || open_pairs.size() > 6)) {
        const auto p = open_pairs.back();
        open_pairs.pop_back();
        op << "RestoreRows(" << p.first << "," << p.second << ")";
        RestoreRows(p.first, p.second);
        m.RestoreRows(p.first, p.second);
      } else {
        const int first = Rand(1, 25), last = Chance(10) ? first : Rand(first, 25);
        open_pairs.push_back({first, last});
        op << "SaveRows(" << first << "," << last << ")";
        SaveRows(first, last);
        m.SaveRows(first, last);
      }
    } else if (pick < 48) {
      if (Chance(50)) {
        op << "SaveCursor";
        SaveCursor();
        m.SaveCursor();
      } else {
        op << "RestoreCursor";
        RestoreCursor();
        m.RestoreCursor();
      }
    } else if (pick < 49) {
      // A poll: the waiting scan code, or the next key's code (the 0 of an extended one), or
      // 255 when nothing waits; it never waits itself.
      if (Chance(50)) Press(RandomKey());
      op << "PollKey";
      const int got = PollKey(), want = m.PollKey();
      if (got != want) ADD_FAILURE() << "seed " << seed << " step " << step << ": PollKey " << got << ", model " << want;
    } else if (pick < 51) {
      if (Chance(40)) {
        op << "Ins key read, ";
        Press({0, KeyIns});
        const int a = WaitKey(), b = WaitKey();
        const int ma = m.WaitKey(), mb = m.WaitKey();
        if (a != ma || b != mb) ADD_FAILURE() << "seed " << seed << " step " << step << ": Ins read as " << a << "," << b;
      }
      op << "UpdateInsIndicator";
      UpdateInsIndicator();
      m.UpdateIns();
    } else if (pick < 53) {
      if (NormalWindow() && m.wr == 79) {
        const std::string title = Text(Length(80));
        op << "SetTitle(" << title.size() << ")";
        SetTitle(title);
        m.SetTitle(title);
      } else {
        op << "PaintBaseScreen";
        PaintBaseScreen();
        m.PaintBaseScreen();
      }
    } else if (pick < 58) {
      const int i = Rand(0, static_cast<int>(popups.size()) - 1);
      if (m.wr == 79 || Chance(30)) {
        op << "popup " << i << " Show";
        popups[i]->Show();
        m.ShowPopup(mpopups[i]);
      } else {
        op << "popup " << i << " Hide";
        popups[i]->Hide();
        m.HidePopup(mpopups[i]);
      }
    } else if (pick < 64) {
      if (Chance(60)) {
        std::array<std::string, 5> lines;
        for (auto& l : lines) l = Chance(30) ? "" : Text(Length(80));
        const int style = Chance(70) ? Rand(0, 4) : Rand(5, 255);
        op << "ShowStatus(style " << style << ")";
        ShowStatus(lines, static_cast<uint8_t>(style));
        m.ShowStatus(lines, style);
      } else {
        op << "HideStatus";
        HideStatus();
        m.HideStatus();
      }
    } else if (!NormalWindow()) {
      op << "SetWindow(1,1,79,25)";
      SetWindow(1, 1, 79, 25);
      m.SetWindow(1, 1, 79, 25);
    } else if (pick < 82) {
      // A box at every cursor row, answered with any key.
      const int x = Rand(1, m.wr), y = Rand(1, 25);
      GotoXY(x, y);
      m.GotoXY(x, y);
      if ((m.waiting_scan < 0 && m.keys.empty()) || Chance(50)) Press(RandomKey());
      const int which = Rand(0, 9);
      if (which < 5) {
        const std::string text = Text(Length(80));
        const int kind = Chance(80) ? Rand(-1, 6) : (Chance(50) ? 32767 : -32768);
        op << "at (" << x << "," << y << ") ShowMessage(" << text.size() << ", kind " << kind << ")";
        ShowMessage(text, kind);
        m.ShowMessage(text, kind);
      } else if (which < 7) {
        const std::string first = Text(Length(80)), second = Chance(30) ? "" : Text(Length(80));
        const int kind = Rand(0, 3);
        op << "at (" << x << "," << y << ") ShowMessageLines(" << first.size() << "," << second.size() << ", kind "
           << kind << ")";
        ShowMessageLines(first, second, kind);
        m.ShowMessageLines(first, &second, kind);
      } else if (which < 8) {
        op << "at (" << x << "," << y << ") ShowInvalidKey";
        ShowInvalidKey();
        m.ShowMessage("Invalid function key was pressed", 1);
      } else {
        int code;
        switch (Rand(0, 3)) {
          case 0: code = Rand(-32768, 32767); break;
          case 1: code = Rand(0, 1010); break;
          case 2: code = Chance(50) ? -32768 : 32767; break;
          default: code = std::array<int, 8>{1, 17, 100, 106, 150, 162, 1000, 1005}[Rand(0, 7)];
        }
        op << "at (" << x << "," << y << ") ShowIoError(" << code << ")";
        int kind = 0;
        const std::string text = ModelIoText(code, &kind);
        ShowIoError(code);
        m.ShowMessage(text, kind);
      }
      if (Chance(50) && m.waiting_scan >= 0) {
        op << " then the waiting scan code read";
        const int got = WaitKey(), want = m.WaitKey();
        if (got != want) ADD_FAILURE() << "seed " << seed << " step " << step << ": scan " << got << ", model " << want;
      }
    } else {
      // A question, answered with keys until one is allowed.
      std::bitset<256> allowed;
      const int which = Rand(0, 2);
      if (which == 0) allowed = YesNoSet();
      if (which == 1) allowed = AnyKeySet();
      if (which == 2)
        for (int i = 0; i < 4; ++i) allowed.set(static_cast<size_t>(Rand(0, 255)));
      if (which == 0 && (YesNoSet().count() != 2 || !YesNoSet()['Y'] || !YesNoSet()['N']))
        ADD_FAILURE() << "YesNoSet holds " << YesNoSet().count() << " codes";
      if (which == 1 && AnyKeySet().count() != 256) ADD_FAILURE() << "AnyKeySet holds " << AnyKeySet().count();
      // Refused keys, then one surely taken (a key or scan code still waiting comes first).
      std::vector<MKey> answer_keys;
      {
        const int refused = Chance(50) ? 0 : Rand(1, 4);
        for (int i = 0; i < refused; ++i) answer_keys.push_back(RandomKey());
        // An allowed code that a key gives as itself (answers are upper-cased, so a-z never are).
        std::vector<int> takes;
        for (int c = 1; c < 256; ++c)
          if (allowed[c] && !(c >= 'a' && c <= 'z')) takes.push_back(c);
        int last = takes.empty() ? 0 : takes[Rand(0, static_cast<int>(takes.size()) - 1)];
        if (last >= 'A' && last <= 'Z' && Chance(50)) last += 32;
        if (last == 0) {
          allowed.set('N');
          last = 'n';
        }
        answer_keys.push_back({last, 0});
      }
      for (const MKey& k : answer_keys) Press(k);
      const std::string question = Text(Length(80));
      op << "AskChoice(" << question.size() << ", set " << which << ", keys " << answer_keys.size() << ")";
      char got = 1, want = 2;
      AskChoice(question, allowed, got);
      m.AskChoice(question, allowed, want);
      if (got != want) ADD_FAILURE() << "seed " << seed << " step " << step << ": answer " << int(got) << ", model " << int(want);
      // Keys left over: the model's queue and the script must agree, then both are emptied.
      while (!m.keys.empty() || m.waiting_scan >= 0) {
        const int a = WaitKey(), b = m.WaitKey();
        if (a != b) ADD_FAILURE() << "seed " << seed << " step " << step << ": left key " << a << ", model " << b;
      }
    }
    return op.str();
  }

  void Run(unsigned s, Mode mode, bool marlconv, int steps) {
    Start(s, mode, marlconv);
    popups.clear();
    mpopups.clear();
    open_pairs.clear();
    // Pop-up windows from one cell to the whole screen.
    const int shapes[][4] = {{1, 1, 80, 25}, {40, 12, 1, 1}, {10, 5, 41, 17}, {80, 25, 1, 1}, {1, 24, 80, 2}, {5, 3, 2, 21}};
    for (const auto& sh : shapes) {
      popups.push_back(std::make_unique<PopupWindow>(sh[0], sh[1], sh[2], sh[3]));
      mpopups.push_back(MakePopup(sh[0], sh[1], sh[2], sh[3]));
    }
    for (step = 0; step < steps; ++step) {
      const std::string op = Step();
      if (::testing::Test::HasFailure() || !Compare(op)) {
        ADD_FAILURE() << "stopped at seed " << seed << " step " << step << " after " << op;
        return;
      }
    }
    // Everything still open is closed in order, and comes back as the model has it.
    while (!open_pairs.empty()) {
      RestoreRows(open_pairs.back().first, open_pairs.back().second);
      m.RestoreRows(open_pairs.back().first, open_pairs.back().second);
      open_pairs.pop_back();
    }
    // Keys still waiting are read on both sides.
    while (!m.keys.empty() || m.waiting_scan >= 0) {
      const int a = WaitKey(), b = m.WaitKey();
      EXPECT_EQ(a, b) << "seed " << seed << ": a key left over";
    }
    EXPECT_TRUE(Compare("closing the saved-row pairs and reading the keys left"));
    EXPECT_EQ(SavedRowDepth(), 0u);
    EXPECT_EQ(Term().KeysLeft(), 0u);
  }
};

TEST_F(BoxModelTest, EveryErrorCodeHasTheModelsTextAndKind) {
  for (int code = -32768; code <= 32767; ++code) {
    int want_kind = -1, got_kind = -1;
    const std::string want = ModelIoText(code, &want_kind);
    ASSERT_EQ(IoErrorText(code, &got_kind), want) << code;
    ASSERT_EQ(got_kind, want_kind) << code;
  }
}

TEST_F(BoxModelTest, MonochromeAndBlackAndWhiteFollowTheModel) {
  for (unsigned s : {1u, 2u}) {
    Run(s, s == 1 ? Mode::kMonochrome : Mode::kBlackWhite, false, 3000);
    if (HasFailure()) return;
  }
}

TEST_F(BoxModelTest, BothColourSchemesFollowTheModel) {
  for (unsigned s : {3u, 4u, 5u}) {
    Run(s, s == 4 ? Mode::kScheme2 : Mode::kScheme1, false, 3000);
    if (HasFailure()) return;
  }
}

TEST_F(BoxModelTest, MarlconvsColoursFollowTheModel) {
  for (unsigned s : {6u, 7u}) {
    Run(s, s == 6 ? Mode::kScheme1 : Mode::kScheme2, true, 3000);
    if (HasFailure()) return;
  }
}

}  // namespace
