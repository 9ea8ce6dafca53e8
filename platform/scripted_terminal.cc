// The scripted terminal of the tests.
#include "platform/scripted_terminal.h"

#include <chrono>

namespace platform {

std::string ScreenShot::RowText(int row) const {
  std::string text;
  text.reserve(kScreenCols);
  for (int c = 0; c < kScreenCols; ++c) text.push_back(static_cast<char>(image.cells[row - 1][c].ch));
  return text;
}

std::string ScreenShot::Text() const {
  std::string text;
  for (int r = 1; r <= kScreenRows; ++r) text += RowText(r) + "\n";
  return text;
}

void ScriptedTerminal::Type(std::string_view script) {
  for (const KeyEvent& k : ParseKeyScript(script)) keys_.push_back(k);
}

ScreenShot ScriptedTerminal::Current() const {
  // A copy, so later drawing cannot change a recorded shot; with no image attached the shot keeps
  // its default contents.
  ScreenShot shot;
  if (image_) shot.image = *image_;
  return shot;
}

int ScriptedTerminal::ReadEvent(int* scan) {
  // Recorded before the script is checked, so a wait that throws also leaves its screen in
  // Shots(), and the exception text is taken from it.
  shots_.push_back(Current());
  if (keys_.empty()) {
    throw ScriptExhausted("the program waits for a key the script does not have; screen:\n" +
                          shots_.back().Text());
  }
  KeyEvent k = keys_.front();
  keys_.pop_front();
  *scan = k.scan;
  return k.code;
}

int ScriptedTerminal::PollEvent(int* scan) {
  // A poll sees only keys the script has; an empty script means no key is waiting.
  if (keys_.empty()) return -1;
  KeyEvent k = keys_.front();
  keys_.pop_front();
  *scan = k.scan;
  return k.code;
}

void ScriptedTerminal::Tone(int hz, int ms, bool alert) {
  tones_.push_back({hz, ms, alert});
  Advance(ms);
}

void ScriptedTerminal::Sleep(int ms) { Advance(ms); }

void ScriptedTerminal::Flush() {
  // Real time, unlike Now(): the virtual clock moves only through Advance, so it cannot tell how
  // far apart two flushes came.
  const auto now = std::chrono::steady_clock::now().time_since_epoch();
  flushes_.push_back({Current(), std::chrono::duration_cast<std::chrono::milliseconds>(now).count()});
}

namespace {

int DaysInMonth(int year, int month) {
  static constexpr int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  return month == 2 && leap ? 29 : kDays[(month - 1) % 12];
}

}  // namespace

// Moves the virtual clock in hundredths and carries the rest in pending_ms_, so short waits are
// not lost: two calls of 15 ms add 1 and then 2 hundredths, 30 ms in all.
void ScriptedTerminal::Advance(int ms) {
  if (ms <= 0) return;
  elapsed_ms_ += ms;
  long long total_ms = pending_ms_ + static_cast<long long>(ms);
  pending_ms_ = static_cast<int>(total_ms % 10);
  long long total_cs = ((now_.hour * 60LL + now_.minute) * 60 + now_.second) * 100 + now_.hundredths;
  total_cs += total_ms / 10;
  constexpr long long kDayCs = 24LL * 60 * 60 * 100;
  // Each pass takes off one day and carries the date: 10 ms after 1990-12-31 23:59:59.99 total_cs
  // equals kDayCs, day 32 and month 13 wrap, and the clock reads 1991-01-01 00:00:00.00.
  for (; total_cs >= kDayCs; total_cs -= kDayCs) {
    if (++now_.day > DaysInMonth(now_.year, now_.month)) {
      now_.day = 1;
      if (++now_.month > 12) {
        now_.month = 1;
        ++now_.year;
      }
    }
  }
  now_.hundredths = static_cast<int>(total_cs % 100);
  now_.second = static_cast<int>(total_cs / 100 % 60);
  now_.minute = static_cast<int>(total_cs / 6000 % 60);
  // Needs no % 24, since the loop left total_cs below one day: at most 8,639,999 / 360,000 = 23.
  now_.hour = static_cast<int>(total_cs / 360000);
}

DateTime ScriptedTerminal::Now() { return now_; }

}  // namespace platform
