// Reports > By Tape Number: every tape of the open group in tape number order, each followed
// by the blocks of its programs in program number order. Pages of up to 55 lines (header
// included) are tested after each tape line and each whole program block, so a page can
// run to 64 lines. Esc is noticed between tapes. The report reads through buffers of its
// own and leaves the catalogue's current records and selections alone.
#include <string>

#include "catalogue/catalogue.h"
#include "console/console.h"
#include "forms/forms.h"
#include "printing/print_fields.h"
#include "printing/print_job.h"
#include "printing/printing.h"
#include "storage/storage.h"

namespace {

constexpr int kLinesPerPage = 55;
const std::string kBlanks16(16, ' ');
const std::string kBlanks40(40, ' ');

// The stored letters P, M and N are written out; any other prints as itself, so 'R' gives "R". The
// longest result, "PG-13", sets the width of 5 used in PrintProgramBlock.
std::string RatingText(char rating) {
  switch (rating) {
    case 'P': return "PG";
    case 'M': return "PG-13";
    case 'N': return "None";
    default: return std::string(1, rating);
  }
}

class TapeReport {
 public:
  explicit TapeReport(Catalogue& cat) : cat_(cat) {}

  void Run() {
    ShowJobStatus("Printing by tape number", "Press ESC to stop printing");
    page_ = 0;
    // Sent before StartPage so that the first header already prints at this pitch and line
    // spacing.
    SendPrinterSettings(Codes().CPI12 + Codes().LPI6);
    StartPage();
    tape_key_.clear();
    SearchKey(cat_.TapeIndex, tape_rec_no_, tape_key_);
    // StorageOk is tested after SearchKey on the first pass and after NextKey on later ones. A
    // group without tapes still gets a page with its header.
    while (StorageOk) {
      GetTapeOfKey(cat_, tape_rec_no_, tape_key_, tape_);
      Print(TapeLine());
      // The test follows the line, so a tape line can be the last on its page, with its programs
      // on the next.
      if (lines_ > kLinesPerPage) StartPage();
      const std::string number = tape_.TapeNumber();
      // program_key_ and program_rec_no_ hold the place in the walk between the two calls, so
      // nothing in the loop body may change them.
      for (bool more = FirstProgramOfTape(cat_, number, program_key_, program_rec_no_, program_); more;
           more = NextProgramOfTape(cat_, number, program_key_, program_rec_no_, program_)) {
        PrintProgramBlock();
        if (lines_ > kLinesPerPage) StartPage();
      }
      Print(" ");
      NextKey(cat_.TapeIndex, tape_rec_no_, tape_key_);
      if (EscPressed()) break;
    }
    // Reached after Esc as well, so a stopped report still ejects its last page and closes its
    // job.
    SendCodes("\f");
    EndPrintJob();
    HideStatus();
  }

 private:
  // One call must stay one printed line, since lines_ counts calls and the page test relies on it.
  void Print(const std::string& line) {
    SendLine(line);
    ++lines_;
  }

  // Leaves lines_ at 6, the header's own lines. The form feed is left out for page 1, which would
  // otherwise come after an empty sheet.
  void StartPage() {
    ++page_;
    if (page_ > 1) SendLine("\f");
    lines_ = 0;
    const PrinterCodes& codes = Codes();
    Print("              Date: " + RightJustify(TodayText(), 10) + "                Marlova" + "            Page " +
          RightJustify(page_, 2));
    Print("              Group: " + cat_.GroupName);
    Print(" ");
    Print("                 Prog Start End" + std::string(14, ' ') + "Date     Time");
    // Underlining starts after the indent, so the margin stays clear of it.
    Print("                 " + codes.ULON + "Nbr  Posn Posn SP Length  Recorded  " + "Recorded Rating" +
          "   Category" + codes.ULOFF);
    Print(" ");
  }

  // Bold covers the tape number only; brand, purchase date and title follow in normal weight.
  std::string TapeLine() const {
    const PrinterCodes& codes = Codes();
    return codes.BOLDON + "              ---- Tape Number: " + RightJustify(tape_.TapeNumber(), 4) + " " +
           codes.BOLDOFF + RightJustify(tape_.Brand(), 12) + " " + TwoDigit(tape_.PurchaseMonth()) + "/" +
           TwoDigit(tape_.PurchaseDay()) + "/" + std::to_string(tape_.PurchaseYear()) + " " + tape_.Title();
  }

  void PrintProgramBlock() {
    const PrinterCodes& codes = Codes();
    const ProgRec& p = program_;
    Print(" ");
    // Only a stored byte of exactly 1 prints PM; every other value prints AM.
    Print("               " + codes.BOLDON + RightJustify(p.ProgramNumber(), 4) + " " +
          RightJustify(p.StartPosition(), 4) + " " + RightJustify(p.EndPosition(), 4) + " " + codes.BOLDOFF +
          std::string(1, p.Format()) + "P  " + RightJustify(p.Length(), 4) + "   " + TwoDigit(p.RecordedMonth()) +
          "/" + TwoDigit(p.RecordedDay()) + "/" + FourDigit(p.RecordedYear()) + "  " + TwoDigit(p.RecordedHour()) +
          ":" + TwoDigit(p.RecordedMinute()) + " " + (p.Bytes[ProgRec::kRecordedPMOffset] == 1 ? "PM" : "AM") + "  " +
          PadTo(RatingText(p.Rating()), 5) + "   " + p.Category());
    Print("                     Title: " + PadTo(p.Title(), 30) + "    Star: " + p.Star());
    Print("                  SubTitle: " + PadTo(p.SubTitle(), 30) + "  CoStar: " + p.CoStar());
    // 56 blanks and the 12-character label put the guests below the star and co-star, which also
    // start after 68 characters.
    Print(kBlanks16 + kBlanks40 + "     Guest: " + p.Guests1());
    Print(kBlanks16 + kBlanks40 + "            " + p.Guests2());
    for (const std::string& note : {p.Notes1(), p.Notes2(), p.Notes3()})
      if (!note.empty()) Print(kBlanks16 + note);
  }

  Catalogue& cat_;
  TapeRec tape_;
  ProgRec program_;
  std::string tape_key_;
  std::string program_key_;
  int32_t tape_rec_no_ = 0;
  int32_t program_rec_no_ = 0;
  // Both change together in StartPage: page_ goes up by one for the heading and lines_ starts
  // again from 0.
  int page_ = 0;
  int lines_ = 0;
};

}  // namespace

void PrintByTapeNumber() {
  Catalogue& cat = TheCatalogue();
  // Checked before the report object exists, so a refusal sends nothing to the printer.
  if (!FilesOpenForPrinting(cat, FilesNeeded::kTapesAndPrograms)) return;
  TapeReport(cat).Run();
}
