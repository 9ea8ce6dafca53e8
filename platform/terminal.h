// The host terminal: stands in for video memory, the BIOS keyboard, the speaker and the
// clock of a PC. The console owns an 80x25 array of (character, attribute) cells and
// attaches it here once; a backend turns those cells into terminal output when the program
// waits for a key, sleeps or sounds a tone, when it asks (Flush: a status panel shown, a
// line of progress written), and at a key poll once 50 ms have passed since the last
// drawing, so a burst of writes costs one redraw and a long job still shows its progress.
//
// Keys arrive as PC codes: printable ASCII as itself, control characters as themselves,
// extended keys as 0 followed by the scan code on the next read. The Insert toggle of the
// keyboard is kept here: off at start, flipped each time an Ins key is taken from the
// backend.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace platform {

constexpr int kScreenCols = 80;
constexpr int kScreenRows = 25;

// One character cell as video memory holds it: a code page 437 character and an
// attribute byte (background * 16 + foreground).
struct Cell {
  uint8_t ch = ' ';
  uint8_t attr = 0x07;
};

// The screen the console owns, with the hardware cursor. Cursor positions are absolute,
// 1-based screen columns and rows.
struct ScreenImage {
  Cell cells[kScreenRows][kScreenCols];
  int cursor_col = 1;
  int cursor_row = 1;
};

// Display mode the console has chosen: colour operation shows hues, black-and-white
// operation shows only greys, bold and reverse.
enum class DisplayMode { kColour, kBlackWhite, kMonochrome };

// Calendar date and time of day as the PC clock gives them.
struct DateTime {
  int year = 1990, month = 1, day = 1;
  int hour = 0, minute = 0, second = 0, hundredths = 0;
};

class Terminal {
 public:
  virtual ~Terminal() = default;

  // Takes the screen to be shown at every wait point. The image must outlive the terminal.
  virtual void Attach(const ScreenImage* image) = 0;
  virtual void SetDisplayMode(DisplayMode mode) = 0;

  // Blocks until a key is available and returns the next raw event from the backend:
  // either a single code (0..255 but not 0) or 0 with *scan set to the scan code.
  // The key buffer logic (splitting extended keys, the Insert toggle) is in KeyBuffer.
  virtual int ReadEvent(int* scan) = 0;
  // As ReadEvent but never waits; returns -1 when no key is waiting.
  virtual int PollEvent(int* scan) = 0;

  // Sounds a tone of hz for ms milliseconds; always waits out the duration.
  // `alert` is true for the tones of ErrorBeep and of a fatal error: where the host has no
  // speaker, those (and only those) ring the terminal bell once per call site that asks.
  virtual void Tone(int hz, int ms, bool alert) = 0;
  // Shows the screen and waits ms milliseconds.
  virtual void Sleep(int ms) = 0;
  // Shows the screen now, without waiting.
  virtual void Flush() {}
  // Today's date and the time of day.
  virtual DateTime Now() = 0;

  // Puts the terminal back as it was found (modes, colours, cursor). Idempotent.
  virtual void Restore() = 0;
  // As Restore, from the handler of a crash signal: only async-signal-safe steps, and the
  // final screen is not handed over.
  virtual void RestoreAfterCrash() { Restore(); }
};

// The terminal in use. Programs install the ncurses backend; tests install a scripted one.
Terminal& Term();
void SetTerminal(std::unique_ptr<Terminal> terminal);
bool HasTerminal();
// The host's clock, for a program that runs without a terminal; the ncurses backend's Now.
DateTime HostNow();

// Reads one PC key code, as the BIOS keyboard service does: an extended key gives 0 and
// leaves its scan code waiting for the next read.
int WaitKey();
// Returns the code of a waiting key and takes it (for an extended key the 0; the scan code
// stays waiting), or 255 when no key is waiting. Never waits.
int PollKey();
// True when a key is waiting (typed ahead or pasted); takes nothing. Never waits.
bool KeyWaiting();
// The keyboard's Insert toggle.
bool InsertToggle();
// Empties the key buffer and turns the Insert toggle off (start of a program or a test).
void ResetKeyboard();

}  // namespace platform
