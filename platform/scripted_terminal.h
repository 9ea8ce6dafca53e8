// A terminal for tests: keys come from a script, time is virtual (tones and pauses cost
// nothing but advance the clock), and everything the program shows or sounds is recorded.
// When the program waits for a key the script does not have, ReadEvent throws
// ScriptExhausted with the screen at that moment, so a test fails clearly instead of
// hanging.
#pragma once

#include <deque>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "platform/key_names.h"
#include "platform/terminal.h"

namespace platform {

struct ScriptExhausted : std::runtime_error {
  explicit ScriptExhausted(const std::string& what) : std::runtime_error(what) {}
};

// A copy of the screen at the moment the program asked for a key.
struct ScreenShot {
  ScreenImage image;
  // Text of row r (1-based), 80 characters, code page 437 bytes as stored.
  std::string RowText(int row) const;
  uint8_t AttrAt(int col, int row) const { return image.cells[row - 1][col - 1].attr; }
  std::string Text() const;  // all 25 rows, each followed by '\n'
};

struct ToneRecord {
  int hz;
  int ms;
  bool alert;
};

class ScriptedTerminal : public Terminal {
 public:
  ScriptedTerminal() = default;

  // Adds keys to the end of the script (see key_names.h for the notation).
  void Type(std::string_view script);
  size_t KeysLeft() const { return keys_.size(); }

  // The virtual clock: starts at 1990-01-01 00:00:00 unless set.
  void SetNow(const DateTime& now) {
    now_ = now;
    pending_ms_ = 0;
  }
  long long ElapsedMs() const { return elapsed_ms_; }

  // Screens captured at each key read, in order; the last one is the newest.
  const std::vector<ScreenShot>& Shots() const { return shots_; }
  const std::vector<ToneRecord>& Tones() const { return tones_; }
  // Screens handed over by Flush, each with the real time (steady clock, in ms) it came.
  struct FlushedShot {
    ScreenShot shot;
    long long real_ms;
  };
  const std::vector<FlushedShot>& Flushes() const { return flushes_; }
  // The screen as it stands now (the attached image).
  ScreenShot Current() const;
  DisplayMode Mode() const { return mode_; }
  bool Restored() const { return restored_; }

  // Terminal
  void Attach(const ScreenImage* image) override { image_ = image; }
  void SetDisplayMode(DisplayMode mode) override { mode_ = mode; }
  int ReadEvent(int* scan) override;
  int PollEvent(int* scan) override;
  void Tone(int hz, int ms, bool alert) override;
  void Sleep(int ms) override;
  void Flush() override;
  DateTime Now() override;
  void Restore() override { restored_ = true; }

 private:
  void Advance(int ms);

  const ScreenImage* image_ = nullptr;
  std::deque<KeyEvent> keys_;
  std::vector<ScreenShot> shots_;
  std::vector<ToneRecord> tones_;
  std::vector<FlushedShot> flushes_;
  DateTime now_;
  long long elapsed_ms_ = 0;
  int pending_ms_ = 0;  // time not yet a whole hundredth of a second
  DisplayMode mode_ = DisplayMode::kColour;
  bool restored_ = false;
};

}  // namespace platform
