// The fixture of the report and label tests: a scripted session in colour scheme 2 (so a
// message's colour set tells its kind), the printer captured, the sort and the catalogue
// started afresh with the main screen drawn, and today 4 July 1990. Helpers build a group
// on disk, open it into the catalogue, and write the expected printer bytes.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <initializer_list>
#include <string>
#include <vector>

#include "catalogue/catalogue.h"
#include "catalogue/main_forms.h"
#include "console/console.h"
#include "printing/printing.h"
#include "sort/sort.h"
#include "storage/storage.h"
#include "tests/support/catalogue_fixture.h"
#include "tests/support/catalogue_session.h"
#include "tests/support/report_start.h"
#include "tests/support/scripted_session.h"

namespace cf = catalogue_fixture;

// The default control codes, written out byte by byte.
inline const std::string kCPI12("\x12\x1bW\0\x1bM", 6);
inline const std::string kLPI6("\x1b\x32", 2);
inline const std::string kCPI17("\x1bW\0\x1bP\x1b\x0f", 7);
inline const std::string kLPI8("\x1b\x30", 2);
inline const std::string kBoldOn("\x1b" "E");
inline const std::string kBoldOff("\x1b" "F");
inline const std::string kUlOn("\x1b-\x01", 3);
inline const std::string kUlOff("\x1b-\0", 3);

inline std::string Blanks(int n) { return std::string(n, ' '); }

// Each line followed by CR LF, as SendLine sends it.
inline std::string Lines(std::initializer_list<std::string> lines) {
  std::string bytes;
  for (const std::string& line : lines) bytes += line + "\r\n";
  return bytes;
}

// The printed lines of a byte stream, split at CR LF (a trailing part without one is kept).
inline std::vector<std::string> SplitLines(const std::string& bytes) {
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t at; (at = bytes.find("\r\n", start)) != std::string::npos; start = at + 2)
    lines.push_back(bytes.substr(start, at - start));
  if (start < bytes.size()) lines.push_back(bytes.substr(start));
  return lines;
}

class PrintTest : public ScriptedSession {
 protected:
  void SetUp() override {
    ScriptedSession::SetUp();
    StartCatalogueForReports();
    Term().SetNow({1990, 7, 4, 10, 0, 0, 0});
  }
  void TearDown() override {
    CloseGroupFiles();
    InitPrinting();
    InitSort();
    ScriptedSession::TearDown();
  }

  std::string& Printed() { return PrinterBytesForTest(); }

  // Builds the group MASTER in the current directory and opens its four files into the
  // catalogue, as File > Open leaves them.
  cf::GroupRecords MakeAndOpen(const std::vector<TapeRec>& tapes, const std::vector<ProgRec>& programs = {}) {
    cf::GroupRecords numbers = cf::CreateGroup("MASTER", tapes, programs);
    cf::OpenGroupFiles("MASTER");
    return numbers;
  }

  // CloseAfterJob on through PRINTER.CFG, so that PrinterReopensForTest counts the jobs.
  void SpoolerOn() {
    FILE* f = std::fopen("PRINTER.CFG", "wb");
    ASSERT_NE(f, nullptr);
    std::fputs("CSPOOL  1\r\nEND     \r\n", f);
    std::fclose(f);
    LoadPrinterConfig();
    ASSERT_TRUE(CloseAfterJob());
  }

  // The colour set whose attribute the cell has in the newest shot showing `text` (0 when
  // none): a message's kind shows as set 3, 6 or 7.
  int SetOfText(const std::string& text) {
    const platform::ScreenShot& shot = ShotWith(text);
    for (int r = 1; r <= 25; ++r) {
      const size_t at = shot.RowText(r).find(text);
      if (at == std::string::npos) continue;
      for (int n = 1; n <= 10; ++n)
        if (n != 4 && ColourSetAttribute(n) == shot.AttrAt(static_cast<int>(at) + 1, r)) return n;
    }
    return 0;
  }
};

// A program with the fields the reports and labels print.
struct ProgramFields {
  std::string Tape{}, Number{}, Title{}, SubTitle{};
  int16_t Year = 1990, Month = 1, Day = 1;
  std::string Start{}, End{};
  int16_t Length = 0;
};

inline ProgRec MakeProgram(const ProgramFields& f) {
  ProgRec p = cf::MakeProgram(f.Tape, f.Number, f.Title);
  p.SetSubTitle(f.SubTitle);
  p.SetRecordedYear(f.Year);
  p.SetRecordedMonth(f.Month);
  p.SetRecordedDay(f.Day);
  p.SetStartPosition(f.Start);
  p.SetEndPosition(f.End);
  p.SetLength(f.Length);
  return p;
}
