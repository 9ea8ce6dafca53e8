// Tape labels in one column: Tape > Print a label for the selected tape, and Reports > Tape
// Labels 1 for every tape of the group. A label is 8 lines: the tape line, up to six
// program lines and blank lines to 8; a tape with more programs goes on over further
// labels of up to seven program lines each, without a tape line.
#include <string>

#include "catalogue/catalogue.h"
#include "console/console.h"
#include "forms/forms.h"
#include "printing/print_fields.h"
#include "printing/print_job.h"
#include "printing/printing.h"
#include "printing/tape_labels.h"
#include "storage/storage.h"

namespace {

constexpr int kLabelLines = 8;
constexpr int kProgramLinesOnFirstLabel = 6;
constexpr int kTestLabelWidth = 59;

bool AskYes(const char* question) {
  char answer = 0;
  AskChoice(question, YesNoSet(), answer);
  return answer == 'Y';
}

std::string ProgramLine(const ProgRec& p, bool combine) {
  return "  " + RightJustify(p.ProgramNumber(), 4) + " " + RightJustify(p.StartPosition(), 4) + " " +
         RightJustify(p.Length(), 4) + " " + TwoDigit(p.RecordedMonth()) + "/" + TwoDigit(p.RecordedDay()) + "/" +
         FourDigit(p.RecordedYear()) + " " + LabelText(p, combine);
}

// The single-column label(s) of one tape, walking its programs with the buffers given.
void PrintSingleLabel(Catalogue& cat, const TapeRec& tape, bool combine, std::string& key, int32_t& record_no,
                      ProgRec& program) {
  SendLine("Tape Number: " + RightJustify(tape.TapeNumber(), 4) + " Title: " + tape.Title());
  int lines = 1;
  const std::string number = tape.TapeNumber();
  for (bool more = FirstProgramOfTape(cat, number, key, record_no, program); more;
       more = NextProgramOfTape(cat, number, key, record_no, program)) {
    SendLine(ProgramLine(program, combine));
    if (++lines > kProgramLinesOnFirstLabel) {
      SendLine(" ");
      lines = 0;
    }
  }
  if (lines >= 1 && lines < kLabelLines)
    for (int n = lines; n < kLabelLines; ++n) SendLine(" ");
}

}  // namespace

std::string LabelText(const ProgRec& program, bool combine) {
  const std::string title = program.Title();
  if (!combine) return title;
  const std::string subtitle = program.SubTitle();
  const std::string text = !title.empty() && !subtitle.empty() ? title + "/" + subtitle : title + subtitle;
  return text.substr(0, 30);
}

bool AskCombineTitles() { return AskYes("Do you want to combine title and subtitle?"); }

void SendLabelCodes() { SendPrinterSettings(Codes().CPI17 + Codes().LPI8); }

void TestLabelAlignment(const std::string& test_line) {
  if (!AskYes("Do you want to test alignment?")) return;
  do {
    for (int n = 1; n < kLabelLines; ++n) SendLine(test_line);
    SendLine(" ");
    EndPrintJob();
  } while (!AskYes("Is alignment OK (Y/N)"));
}

void PrintTapeLabel(Catalogue& cat) {
  if (!TapeSelected) {
    ShowMessage("Tape must be selected prior to printing a label", 1);
    return;
  }
  if (!FilesOpenForPrinting(cat, FilesNeeded::kPrograms)) return;
  ShowMessage("Mount labels in printer", 0);
  const bool combine = AskCombineTitles();
  ClearProgramForm();
  ProgramSelected = false;
  SendLabelCodes();
  PrintSingleLabel(cat, cat.CurrentTape, combine, cat.ProgramKey, cat.ProgramRecNo, cat.CurrentProgram);
  EndPrintJob();
}

void PrintLabelsSingle() {
  Catalogue& cat = TheCatalogue();
  if (!FilesOpenForPrinting(cat, FilesNeeded::kTapesAndPrograms)) return;
  ShowMessage("Mount single column labels in printer", 0);
  const bool combine = AskCombineTitles();
  ShowJobStatus("Printing tape labels...", "Press ESC to stop printing");
  SendLabelCodes();
  TestLabelAlignment(std::string(kTestLabelWidth, 'X'));

  TapeRec tape;
  ProgRec program;
  std::string tape_key, program_key;
  int32_t tape_rec_no = 0, program_rec_no = 0;
  SearchKey(cat.TapeIndex, tape_rec_no, tape_key);
  while (StorageOk) {
    GetTapeOfKey(cat, tape_rec_no, tape_key, tape);
    PrintSingleLabel(cat, tape, combine, program_key, program_rec_no, program);
    NextKey(cat.TapeIndex, tape_rec_no, tape_key);
    if (EscPressed()) break;
  }
  EndPrintJob();
  HideStatus();
}
