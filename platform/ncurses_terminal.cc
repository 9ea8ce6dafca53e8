// The ncursesw backend. The one file of the project that talks to ncurses.
#include "platform/ncurses_terminal.h"

#define NCURSES_WIDECHAR 1
#include <curses.h>

#include <langinfo.h>
#include <linux/kd.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <map>
#include <string>
#include <vector>

#include "platform/cell_style.h"
#include "platform/cp437.h"
#include "platform/process.h"
#include "platform/utf8.h"

namespace platform {
namespace {

// ncurses keys and the PC keys they stand for. Shifted cursor keys give the plain key, as
// on a PC; F13-F24 are Shift-F1..F12 and F25-F36 Ctrl-F1..F12 in xterm-style entries.
struct CursesKey {
  int key;
  const char* name;
  KeyEvent pc;
};

#define CK(k, code, scan) {k, #k, {code, scan}}
const CursesKey kCursesKeys[] = {
    CK(KEY_BACKSPACE, 8, 0),  CK(KEY_ENTER, 13, 0),    CK(KEY_BTAB, 0, 15),
    CK(KEY_HOME, 0, 71),      CK(KEY_UP, 0, 72),       CK(KEY_PPAGE, 0, 73),
    CK(KEY_LEFT, 0, 75),      CK(KEY_RIGHT, 0, 77),    CK(KEY_END, 0, 79),
    CK(KEY_DOWN, 0, 80),      CK(KEY_NPAGE, 0, 81),    CK(KEY_IC, 0, 82),
    CK(KEY_DC, 0, 83),        CK(KEY_FIND, 0, 71),     CK(KEY_SELECT, 0, 79),
    CK(KEY_A1, 0, 71),        CK(KEY_A3, 0, 73),       CK(KEY_C1, 0, 79),
    CK(KEY_C3, 0, 81),        CK(KEY_SHOME, 0, 71),    CK(KEY_SR, 0, 72),
    CK(KEY_SPREVIOUS, 0, 73), CK(KEY_SLEFT, 0, 75),    CK(KEY_SRIGHT, 0, 77),
    CK(KEY_SEND, 0, 79),      CK(KEY_SF, 0, 80),       CK(KEY_SNEXT, 0, 81),
    CK(KEY_SIC, 0, 82),       CK(KEY_SDC, 0, 83),
    CK(KEY_F(1), 0, 59),      CK(KEY_F(2), 0, 60),     CK(KEY_F(3), 0, 61),
    CK(KEY_F(4), 0, 62),      CK(KEY_F(5), 0, 63),     CK(KEY_F(6), 0, 64),
    CK(KEY_F(7), 0, 65),      CK(KEY_F(8), 0, 66),     CK(KEY_F(9), 0, 67),
    CK(KEY_F(10), 0, 68),     CK(KEY_F(11), 0, 133),   CK(KEY_F(12), 0, 134),
    CK(KEY_F(13), 0, 84),     CK(KEY_F(14), 0, 85),    CK(KEY_F(15), 0, 86),
    CK(KEY_F(16), 0, 87),     CK(KEY_F(17), 0, 88),    CK(KEY_F(18), 0, 89),
    CK(KEY_F(19), 0, 90),     CK(KEY_F(20), 0, 91),    CK(KEY_F(21), 0, 92),
    CK(KEY_F(22), 0, 93),     CK(KEY_F(23), 0, 135),   CK(KEY_F(24), 0, 136),
    CK(KEY_F(25), 0, 94),     CK(KEY_F(26), 0, 95),    CK(KEY_F(27), 0, 96),
    CK(KEY_F(28), 0, 97),     CK(KEY_F(29), 0, 98),    CK(KEY_F(30), 0, 99),
    CK(KEY_F(31), 0, 100),    CK(KEY_F(32), 0, 101),   CK(KEY_F(33), 0, 102),
    CK(KEY_F(34), 0, 103),    CK(KEY_F(35), 0, 137),   CK(KEY_F(36), 0, 138),
};
#undef CK

// Control-cursor keys have no fixed ncurses code: it is assigned when the terminal
// description is loaded, so they are looked up by capability name at start. Terminals
// whose description lacks them send these common sequences instead.
struct CtrlKey {
  const char* capability;
  int scan;
  const char* sequences[3];
};
const CtrlKey kCtrlKeys[] = {
    {"kLFT5", 115, {"\033[1;5D", "\033[5D", "\033Od"}},   // Ctrl-Left
    {"kRIT5", 116, {"\033[1;5C", "\033[5C", "\033Oc"}},   // Ctrl-Right
    {"kEND5", 117, {"\033[1;5F", "\033[8^", nullptr}},    // Ctrl-End
    {"kNXT5", 118, {"\033[6;5~", "\033[6^", nullptr}},    // Ctrl-PgDn
    {"kHOM5", 119, {"\033[1;5H", "\033[7^", nullptr}},    // Ctrl-Home
    {"kPRV5", 132, {"\033[5;5~", "\033[5^", nullptr}},    // Ctrl-PgUp
    {"kUP5", 141, {"\033[1;5A", "\033Oa", nullptr}},      // Ctrl-Up
    {"kDN5", 145, {"\033[1;5B", "\033Ob", nullptr}},      // Ctrl-Down
    {"kIC5", 146, {"\033[2;5~", "\033[2^", nullptr}},     // Ctrl-Ins
    {"kDC5", 147, {"\033[3;5~", "\033[3^", nullptr}},     // Ctrl-Del
    {"kHOM3", 151, {"\033[1;3H", nullptr, nullptr}},       // Alt-Home
    {"kUP3", 152, {"\033[1;3A", nullptr, nullptr}},        // Alt-Up
    {"kPRV3", 153, {"\033[5;3~", nullptr, nullptr}},       // Alt-PgUp
    {"kLFT3", 155, {"\033[1;3D", nullptr, nullptr}},       // Alt-Left
    {"kRIT3", 157, {"\033[1;3C", nullptr, nullptr}},       // Alt-Right
    {"kEND3", 159, {"\033[1;3F", nullptr, nullptr}},       // Alt-End
    {"kDN3", 160, {"\033[1;3B", nullptr, nullptr}},        // Alt-Down
    {"kNXT3", 161, {"\033[6;3~", nullptr, nullptr}},       // Alt-PgDn
    {"kIC3", 162, {"\033[2;3~", nullptr, nullptr}},        // Alt-Ins
    {"kDC3", 163, {"\033[3;3~", nullptr, nullptr}},        // Alt-Del
};

// Home and End as terminals send them whose description names other sequences (tmux
// under TERM=xterm, rxvt): taken as KEY_HOME and KEY_END where nothing else claims them.
struct SpareSequence {
  const char* sequence;
  int key;
};
const SpareSequence kSpareSequences[] = {
    {"\033[1~", KEY_HOME}, {"\033[7~", KEY_HOME}, {"\033[H", KEY_HOME}, {"\033OH", KEY_HOME},
    {"\033[4~", KEY_END},  {"\033[8~", KEY_END},  {"\033[F", KEY_END},  {"\033OF", KEY_END},
};

constexpr int kReadTimeoutMs = 100;  // a key wait looks at pending signals this often
constexpr int kEscDelayMs = 25;
constexpr long kPitClockHz = 1193182;  // the PC speaker's timer clock

void SleepMs(int ms) {
  if (ms <= 0) return;
  timespec left{ms / 1000, (ms % 1000) * 1000000L};
  while (nanosleep(&left, &left) != 0 && errno == EINTR) {
  }
}

// The terminal string of a capability, or empty when the terminal has none.
std::string Capability(const char* name) {
  const char* s = tigetstr(name);
  if (s == nullptr || s == reinterpret_cast<const char*>(-1)) return {};
  return s;
}

class NcursesTerminal : public Terminal {
 public:
  NcursesTerminal();
  ~NcursesTerminal() override { Restore(); }

  void Attach(const ScreenImage* image) override;
  void SetDisplayMode(DisplayMode mode) override;
  int ReadEvent(int* scan) override;
  int PollEvent(int* scan) override;
  void Tone(int hz, int ms, bool alert) override;
  void Sleep(int ms) override;
  void Flush() override { Present(); }
  DateTime Now() override;
  void Restore() override;
  void RestoreAfterCrash() override;

 private:
  struct DrawStyle {
    attr_t attrs;
    short pair;
  };

  void LookUpCtrlKeys();
  std::optional<KeyEvent> JoinAltKey();
  void BuildStyles();
  short PairFor(int fg, int bg);
  void CheckSize();
  void Present();
  void DrawCell(int row, int col);
  int ReadKey(int timeout_ms, int* scan);
  bool InputHungUp() const;
  void HandOverScreen();

  SCREEN* screen_ = nullptr;
  bool active_ = false;
  const ScreenImage* image_ = nullptr;
  DisplayMode mode_ = DisplayMode::kColour;
  int colours_ = 0;
  bool default_colours_ = false;
  std::map<int, short> pairs_;
  short next_pair_ = 1;
  DrawStyle styles_[256] = {};

  ScreenImage drawn_;  // what the terminal shows now
  bool drawn_valid_ = false;
  int cursor_col_ = 0, cursor_row_ = 0;
  bool too_small_ = false;
  int timeout_ms_ = -2;
  long long presented_ms_ = 0;  // when Present last ran (monotonic clock)

  std::vector<ExtraKey> extra_keys_;
  int tone_fd_ = -1;

  // For a crash: the terminal modes found at start and the bytes that undo ncurses'
  // screen modes, both prepared beforehand so the signal handler only copies them out.
  termios saved_modes_{};
  bool have_saved_modes_ = false;
  std::string crash_reset_;
};

NcursesTerminal::NcursesTerminal() {
  // Keys come from the keyboard and the screen goes to it: input at the end of a file
  // would answer every key wait at once, and the program would spin without ever ending.
  if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) {
    std::fprintf(stderr, "Marlova needs a terminal: standard input and output must both be one.\n");
    std::exit(1);
  }
  have_saved_modes_ = tcgetattr(STDIN_FILENO, &saved_modes_) == 0;
  setlocale(LC_ALL, "");
  // Numbers are read and written with a decimal point whatever the user's locale says.
  setlocale(LC_NUMERIC, "C");
  if (std::strcmp(nl_langinfo(CODESET), "UTF-8") != 0) {
    // The screen is drawn in UTF-8 whatever the user's locale says about text.
    setlocale(LC_CTYPE, "C.UTF-8");
  }
  screen_ = newterm(nullptr, stdout, stdin);
  if (screen_ != nullptr) set_term(screen_);
  // A terminal type that cannot place the cursor (dumb, as an editor's shell buffer sets
  // it) would show nothing of the screen while the program ran on unseen.
  if (screen_ == nullptr || Capability("cup").empty()) {
    if (screen_ != nullptr) {
      endwin();
      delscreen(screen_);
    }
    const char* term = std::getenv("TERM");
    std::fprintf(stderr, "Marlova cannot use this terminal (TERM=%s).\n", term ? term : "");
    std::exit(1);
  }
  active_ = true;
  raw();
  noecho();
  nonl();
  keypad(stdscr, TRUE);
  meta(stdscr, TRUE);
  intrflush(stdscr, FALSE);
  set_escdelay(kEscDelayMs);
  if (has_colors()) {
    start_color();
    default_colours_ = use_default_colors() == OK;
    colours_ = COLORS;
  }
  LookUpCtrlKeys();
  BuildStyles();

  crash_reset_ = Capability("rmkx") + Capability("sgr0") + Capability("cnorm") + Capability("rmcup");

  if (isatty(STDOUT_FILENO) && ioctl(STDOUT_FILENO, KDMKTONE, 0) == 0) tone_fd_ = STDOUT_FILENO;

  CheckSize();
}

void NcursesTerminal::LookUpCtrlKeys() {
  int next_free = KEY_MAX + 1;
  for (const CtrlKey& k : kCtrlKeys) {
    int code = 0;
    std::string seq = Capability(k.capability);
    if (!seq.empty()) code = key_defined(seq.c_str());
    if (code <= 0) code = next_free++;
    for (const char* fallback : k.sequences) {
      if (fallback != nullptr && key_defined(fallback) == 0) define_key(fallback, code);
    }
    extra_keys_.push_back({code, k.scan});
  }
  for (const SpareSequence& spare : kSpareSequences)
    if (key_defined(spare.sequence) == 0) define_key(spare.sequence, spare.key);
}

short NcursesTerminal::PairFor(int fg, int bg) {
  if (!default_colours_) {
    if (fg < 0) fg = 7;
    if (bg < 0) bg = 0;
  }
  if (fg < 0 && bg < 0) return 0;
  int key = (fg + 1) * 1000 + (bg + 1);
  auto it = pairs_.find(key);
  if (it != pairs_.end()) return it->second;
  if (next_pair_ >= COLOR_PAIRS || init_pair(next_pair_, static_cast<short>(fg), static_cast<short>(bg)) != OK)
    return 0;
  pairs_[key] = next_pair_;
  return next_pair_++;
}

void NcursesTerminal::BuildStyles() {
  for (int a = 0; a < 256; ++a) {
    CellStyle s = StyleForAttribute(static_cast<uint8_t>(a), mode_, colours_);
    DrawStyle& d = styles_[a];
    d.attrs = A_NORMAL;
    if (s.bold) d.attrs |= A_BOLD;
    if (s.reverse) d.attrs |= A_REVERSE;
    if (s.underline) d.attrs |= A_UNDERLINE;
    d.pair = colours_ > 0 ? PairFor(s.fg, s.bg) : 0;
  }
  drawn_valid_ = false;
}

void NcursesTerminal::Attach(const ScreenImage* image) {
  image_ = image;
  drawn_valid_ = false;
}

void NcursesTerminal::SetDisplayMode(DisplayMode mode) {
  mode_ = mode;
  if (active_) BuildStyles();
}

void NcursesTerminal::CheckSize() {
  bool small = LINES < kScreenRows || COLS < kScreenCols;
  if (small) {
    erase();
    curs_set(0);
    mvaddstr(0, 0, std::string(kTerminalTooSmall).c_str());
    refresh();
  } else {
    clear();  // the next drawing sends every cell
  }
  too_small_ = small;
  drawn_valid_ = false;
}

void NcursesTerminal::DrawCell(int row, int col) {
  const Cell& cell = image_->cells[row][col];
  wchar_t text[2] = {static_cast<wchar_t>(Cp437ToUnicode(cell.ch)), L'\0'};
  const DrawStyle& style = styles_[cell.attr];
  cchar_t cc;
  setcchar(&cc, text, style.attrs, style.pair, nullptr);
  // Adding the bottom-right cell reports an error because the cursor cannot move past it,
  // but the cell is written.
  mvwadd_wch(stdscr, row, col, &cc);
}

long long MonotonicMs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<long long>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

void NcursesTerminal::Present() {
  presented_ms_ = MonotonicMs();
  if (!active_ || image_ == nullptr || too_small_) return;
  bool changed = !drawn_valid_;
  for (int r = 0; r < kScreenRows; ++r) {
    for (int c = 0; c < kScreenCols; ++c) {
      const Cell& now = image_->cells[r][c];
      Cell& was = drawn_.cells[r][c];
      if (drawn_valid_ && now.ch == was.ch && now.attr == was.attr) continue;
      DrawCell(r, c);
      was = now;
      changed = true;
    }
  }
  drawn_valid_ = true;
  int col = image_->cursor_col, row = image_->cursor_row;
  if (changed || col != cursor_col_ || row != cursor_row_) {
    cursor_col_ = col;
    cursor_row_ = row;
    bool visible = col >= 1 && col <= kScreenCols && row >= 1 && row <= kScreenRows;
    curs_set(visible ? 1 : 0);
    if (visible) move(row - 1, col - 1);
    refresh();
  }
}

bool NcursesTerminal::InputHungUp() const {
  pollfd p{STDIN_FILENO, POLLIN, 0};
  return poll(&p, 1, 0) > 0 && (p.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0;
}

int NcursesTerminal::ReadKey(int timeout_ms, int* scan) {
  if (!active_) return -1;
  if (timeout_ms != timeout_ms_) {
    wtimeout(stdscr, timeout_ms);
    timeout_ms_ = timeout_ms;
  }
  wint_t wch = 0;
  int rc = wget_wch(stdscr, &wch);
  if (rc == ERR) {
    // Nothing arrived; a terminal that has gone away would answer every read at once,
    // so treat it as the hangup it is and let the key wait end the program.
    if (InputHungUp()) RaisePendingSignal(SIGHUP);
    return -1;
  }
  bool function_key = rc == KEY_CODE_YES;
  if (function_key && wch == KEY_RESIZE) {
    CheckSize();
    Present();
    return -1;
  }
  if (too_small_) return -1;  // keys typed while the screen cannot be seen are dropped
  std::optional<KeyEvent> key = TranslateCursesKey(function_key, static_cast<int>(wch), extra_keys_);
  if (key && key->code == 27 && key->scan == 0) key = JoinAltKey();
  if (!key) return -1;
  *scan = key->scan;
  return key->code;
}

// A terminal sends Alt with a key as Esc followed at once by the key. When a character
// arrived with the Esc, the two are the one extended key they stand for, so that Alt-Y
// neither ends a form as Esc nor answers the question after it as Y. An Esc with "[" or
// "O" and more behind it is the sequence of a key that the terminal description does not
// name: the whole sequence is one key no command takes, instead of an Esc and characters
// typed into a field. Anything else that came with the Esc is left for the next read.
std::optional<KeyEvent> NcursesTerminal::JoinAltKey() {
  const KeyEvent esc{27, 0};
  wtimeout(stdscr, 0);
  timeout_ms_ = 0;
  wint_t next = 0;
  int rc = wget_wch(stdscr, &next);
  if (rc == ERR) return esc;
  if (rc != OK) {
    ungetch(static_cast<int>(next));
    return esc;
  }
  if (next == '[' || next == 'O') {
    const bool csi = next == '[';
    wint_t more = 0;
    rc = wget_wch(stdscr, &more);
    if (rc == ERR) return TranslateAltKey(static_cast<int>(next));  // Alt-[ or Alt-O alone
    // Parameters and intermediates up to the final character (CSI), or the one character
    // after "O" (SS3); what stops it otherwise is given back.
    while (csi && rc == OK && more >= 0x20 && more <= 0x3F) rc = wget_wch(stdscr, &more);
    if (rc == OK && !(more >= 0x40 && more <= 0x7E)) unget_wch(static_cast<wchar_t>(more));
    if (rc == KEY_CODE_YES) ungetch(static_cast<int>(more));
    return KeyEvent{0, kUnknownKeyScan};
  }
  if (std::optional<KeyEvent> alt = TranslateAltKey(static_cast<int>(next))) return alt;
  unget_wch(static_cast<wchar_t>(next));
  return esc;
}

int NcursesTerminal::ReadEvent(int* scan) {
  Present();
  return ReadKey(kReadTimeoutMs, scan);
}

int NcursesTerminal::PollEvent(int* scan) {
  // A job that polls between lines shows its progress without a redraw at every poll.
  constexpr int kPollPresentMs = 50;
  if (MonotonicMs() - presented_ms_ >= kPollPresentMs) Present();
  // Characters without a PC code are skipped so that a key behind them is still seen.
  for (int tries = 0; tries < 16; ++tries) {
    int code = ReadKey(0, scan);
    if (code >= 0) return code;
    pollfd p{STDIN_FILENO, POLLIN, 0};
    if (poll(&p, 1, 0) <= 0 || (p.revents & POLLIN) == 0) break;
  }
  return -1;
}

void NcursesTerminal::Tone(int hz, int ms, bool alert) {
  Present();
  bool sounded = false;
  if (tone_fd_ >= 0 && hz > 0 && ms > 0) {
    long count = kPitClockHz / hz;
    if (count > 0xFFFF) count = 0xFFFF;
    long arg = (static_cast<long>(ms < 0xFFFF ? ms : 0xFFFF) << 16) | count;
    sounded = ioctl(tone_fd_, KDMKTONE, arg) == 0;
  }
  if (!sounded && alert && active_) beep();
  SleepMs(ms);
}

void NcursesTerminal::Sleep(int ms) {
  Present();
  SleepMs(ms);
}

DateTime NcursesTerminal::Now() { return HostNow(); }

void NcursesTerminal::HandOverScreen() {
  // The alternate screen that ncurses drew on is gone after endwin: write the last screen
  // onto the normal one, in the terminal's own colours, and leave the cursor below it.
  std::string out = Capability("clear");
  if (image_ != nullptr) {
    int last = -1;
    std::string rows[kScreenRows];
    for (int r = 0; r < kScreenRows; ++r) {
      int end = kScreenCols;
      auto blank = [](uint8_t ch) { return ch == ' ' || ch == 0 || ch == 255; };
      while (end > 0 && blank(image_->cells[r][end - 1].ch)) --end;
      for (int c = 0; c < end; ++c) AppendUtf8(rows[r], Cp437ToUnicode(image_->cells[r][c].ch));
      if (end > 0) last = r;
    }
    // Row 25 takes no line end: it would scroll the first row away.
    for (int r = 0; r <= last; ++r) out += rows[r] + (r < kScreenRows - 1 ? "\r\n" : "");
  }
  std::fwrite(out.data(), 1, out.size(), stdout);
  std::fflush(stdout);
}

void NcursesTerminal::Restore() {
  if (!active_) return;
  active_ = false;
  if (tone_fd_ >= 0) ioctl(tone_fd_, KDMKTONE, 0);
  endwin();
  HandOverScreen();
}

void NcursesTerminal::RestoreAfterCrash() {
  // Runs in a signal handler: only async-signal-safe calls, on data prepared at start.
  if (!active_) return;
  active_ = false;
  if (tone_fd_ >= 0) ioctl(tone_fd_, KDMKTONE, 0);
  ssize_t ignored = write(STDOUT_FILENO, crash_reset_.data(), crash_reset_.size());
  (void)ignored;
  if (have_saved_modes_) tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved_modes_);
}

}  // namespace

std::unique_ptr<Terminal> MakeNcursesTerminal() { return std::make_unique<NcursesTerminal>(); }

std::optional<KeyEvent> TranslateCursesKey(bool function_key, int value, std::span<const ExtraKey> extra) {
  if (function_key) {
    for (const CursesKey& k : kCursesKeys)
      if (k.key == value) return k.pc;
    for (const ExtraKey& k : extra)
      if (k.curses_key == value) return KeyEvent{0, k.scan};
    // A key the tables do not know still reaches the program, as an extended key that no
    // command takes, so that the user is told it was not understood.
    return KeyEvent{0, kUnknownKeyScan};
  }
  if (value == 127 || value == 8) return KeyEvent{8, 0};  // Backspace in both its forms
  if (value == 0) return KeyEvent{0, 3};                   // Ctrl-@, an extended key on a PC
  if (value > 0 && value < 127) return KeyEvent{value, 0};
  int code = UnicodeToCp437(static_cast<char32_t>(value));
  // The glyphs of codes 1-31 are dropped too: typed, they would act as control keys.
  if (code < 127) return std::nullopt;
  return KeyEvent{code, 0};
}

std::optional<KeyEvent> TranslateAltKey(int value) {
  // The PC's scan codes of the letter rows, and of the keys of the digit row and the
  // punctuation keys, shifted or not.
  static constexpr char kLetters[] = "qwertyuiop\0\0\0\0asdfghjkl\0\0\0\0\0zxcvbnm";
  constexpr int kFirstLetterScan = 16;
  if (value >= 'A' && value <= 'Z') value += 'a' - 'A';
  if (value >= 'a' && value <= 'z') {
    for (int k = 0; k < static_cast<int>(sizeof kLetters) - 1; ++k)
      if (kLetters[k] == value) return KeyEvent{0, kFirstLetterScan + k};
  }
  struct AltScan {
    const char* keys;
    int scan;
  };
  static constexpr AltScan kOthers[] = {
      {"1!", 120}, {"2@", 121}, {"3#", 122}, {"4$", 123}, {"5%", 124}, {"6^", 125}, {"7&", 126},
      {"8*", 127}, {"9(", 128}, {"0)", 129}, {"-_", 130}, {"=+", 131}, {"[{", 26},  {"]}", 27},
      {";:", 39},  {"'\"", 40}, {"`~", 41},  {"\\|", 43}, {",<", 51},  {".>", 52},  {"/?", 53},
  };
  for (const AltScan& k : kOthers)
    if (value == k.keys[0] || value == k.keys[1]) return KeyEvent{0, k.scan};
  switch (value) {
    case ' ':
      return KeyEvent{' ', 0};  // Alt-Space types a blank
    case 13:
      return KeyEvent{0, 28};  // Alt-Enter
    case 9:
      return KeyEvent{0, 165};  // Alt-Tab
    case 8:
    case 127:
      return KeyEvent{0, 14};  // Alt-Backspace
    default:
      return std::nullopt;
  }
}

int CursesKeyCode(std::string_view name) {
  for (const CursesKey& k : kCursesKeys)
    if (name == k.name) return k.key;
  return -1;
}

}  // namespace platform
