// Fixtures of the rebuild and marlconv tests. RebuildTest starts the catalogue as marlova
// does (colour scheme 2, where every colour set has its own attribute) with the main screen
// drawn; MarlconvTest runs the whole of marlconv with drive C standing for the test
// directory and records the screen at every pause, so the two-second final panel can be
// looked at. Both read group files back through catalogue_fixture.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "catalogue/catalogue.h"
#include "console/console.h"
#include "convert/convert.h"
#include "forms/forms.h"
#include "platform/host_file.h"
#include "platform/scripted_terminal.h"
#include "printing/printing.h"
#include "tests/support/catalogue_fixture.h"
#include "tests/support/catalogue_session.h"
#include "tests/support/scripted_session.h"
#include "tests/support/shot_checks.h"

namespace cf = catalogue_fixture;

namespace convert_test {

// ---- records with numbers as an older version stored them ---------------------------------
inline TapeRec RawTape(const std::string& number, const std::string& brand = "", const std::string& title = "") {
  TapeRec tape;
  tape.SetTapeNumber(number);
  tape.SetBrand(brand);
  tape.SetTitle(title);
  return tape;
}

inline ProgRec RawProgram(const std::string& tape_number, const std::string& program_number,
                          const std::string& title = "") {
  ProgRec program;
  program.SetTapeNumber(tape_number);
  program.SetProgramNumber(program_number);
  program.SetTitle(title);
  program.SetFormat('S');
  program.SetRating('G');
  return program;
}

// ---- data files written byte by byte --------------------------------------------------------
// A data file of `count` records, all in use, with an empty free chain; `fill` writes
// record n (1-based) into a zeroed buffer of `record_size` bytes. No index is made.
inline void WriteDataFile(const std::string& path, int record_size, int32_t count,
                          const std::function<void(int32_t, uint8_t*)>& fill) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  std::vector<uint8_t> slot(static_cast<size_t>(record_size), 0);
  slot[0] = slot[1] = slot[2] = slot[3] = 0xFF;  // FreeHead -1; FreeCount and RootPage 0
  slot[12] = static_cast<uint8_t>(record_size);
  slot[13] = static_cast<uint8_t>(record_size >> 8);
  out.write(reinterpret_cast<const char*>(slot.data()), record_size);
  for (int32_t n = 1; n <= count; ++n) {
    std::fill(slot.begin(), slot.end(), 0);
    fill(n, slot.data());
    out.write(reinterpret_cast<const char*>(slot.data()), record_size);
  }
}

template <typename Rec>
void WriteRecords(const std::string& path, const std::vector<Rec>& records) {
  WriteDataFile(path, Rec::kSize, static_cast<int32_t>(records.size()),
                [&](int32_t n, uint8_t* bytes) { std::copy_n(records[n - 1].Bytes, Rec::kSize, bytes); });
}

// Frees records of a data file through the storage engine, as Delete Tape and Delete
// Program do.
inline void DeleteRecords(const std::string& path, int record_size, const std::vector<int32_t>& numbers) {
  RecordFile file;
  OpenFile(file, path, static_cast<uint16_t>(record_size));
  for (int32_t n : numbers) DeleteRec(file, n);
  CloseFile(file);
}

// The group's four files as they stand, to tell what a run changed.
struct GroupBytes {
  std::vector<uint8_t> Tdt, Tix, Pdt, Pix;
  explicit GroupBytes(const std::string& stem)
      : Tdt(cf::FileBytes(stem + ".TDT")),
        Tix(cf::FileBytes(stem + ".TIX")),
        Pdt(cf::FileBytes(stem + ".PDT")),
        Pix(cf::FileBytes(stem + ".PIX")) {}
};

// The attribute of the first character of `text` where the shot shows it (-1 if nowhere).
inline int AttrOfText(const platform::ScreenShot& shot, std::string_view text) {
  for (int r = 1; r <= platform::kScreenRows; ++r) {
    const size_t at = shot.RowText(r).find(text);
    if (at != std::string::npos) return shot.AttrAt(static_cast<int>(at) + 1, r);
  }
  return -1;
}

// ---- marlova's rebuild ---------------------------------------------------------------------
class RebuildTest : public CatalogueSession {
 protected:
  // File > Rebuild Indexes on the group MASTER of the current directory, the Select Group
  // window accepted as it stands, then `more` keys for what follows; returns the exit code
  // or -1 when the command returned.
  int Rebuild(std::string_view more = "") {
    Cat().GroupPath.clear();
    Cat().GroupName = "MASTER";
    Type("{Enter}{Enter}");
    Type(more);
    return Run([] { RebuildIndexes(); });
  }

  bool AnyFileOpen() {
    return Cat().TapeFile.File.IsOpen() || Cat().ProgramFile.File.IsOpen() || Cat().TapeIndex.DataF.File.IsOpen() ||
           Cat().ProgramIndex.DataF.File.IsOpen();
  }

  // True when some screen the user saw showed a message box.
  bool AnyMessageShown() { return AnyShotShows("Press a key to continue..."); }
};

// ---- marlconv ------------------------------------------------------------------------------
// A scripted terminal that also keeps the screen at every pause (Delay), with its length.
class PauseRecordingTerminal : public platform::ScriptedTerminal {
 public:
  struct Pause {
    int ms;
    platform::ScreenShot screen;
  };
  void Sleep(int ms) override {
    pauses_.push_back({ms, Current()});
    ScriptedTerminal::Sleep(ms);
  }
  const std::vector<Pause>& Pauses() const { return pauses_; }

 private:
  std::vector<Pause> pauses_;
};

class MarlconvTest : public ScriptedSession {
 protected:
  std::unique_ptr<platform::ScriptedTerminal> MakeTerminal() override {
    return std::make_unique<PauseRecordingTerminal>();
  }
  void SetUp() override {
    ScriptedSession::SetUp();
    InitPrinting();
    ::setenv("MARLOVA_DRIVE_C", Dir().c_str(), 1);
  }
  void TearDown() override {
    ::unsetenv("MARLOVA_DRIVE_C");
    ScriptedSession::TearDown();
  }

  PauseRecordingTerminal& Term() { return static_cast<PauseRecordingTerminal&>(ScriptedSession::Term()); }

  // Runs marlconv with `params` (program name not included); returns the exit code, or -1
  // if RunMarlconv returned.
  int RunMarlconvWith(std::vector<std::string> params = {}) {
    return RunMain(RunMarlconv, "marlconv", std::move(params));
  }

  // marlconv on the group MASTER of drive C with the defaults accepted and any key at
  // "Press any Key to Continue".
  int Convert(std::vector<std::string> params = {}) {
    Type("{Enter}{Enter}x");
    return RunMarlconvWith(std::move(params));
  }

  // The group's files in the test directory, which is both the current directory and the
  // one drive C stands for. (Names through the storage engine are cut to 66 characters, so
  // the test reads them by their short relative name.)
  static std::string Stem() { return "MASTER"; }

  // The screen of the final panel: the last two-second pause.
  const platform::ScreenShot* FinalPanel() {
    const auto& pauses = Term().Pauses();
    if (pauses.empty() || pauses.back().ms != 2000) return nullptr;
    return &pauses.back().screen;
  }
};

}  // namespace convert_test
