// Reports > Tape Labels 2: labels of every tape of the group in two columns side by side.
// Two labels are built in memory as a LabelPair and printed together; every label, a
// tape's continuation labels included, starts with the tape number and title and holds up
// to six programs. Column 2 is column 1's layout 69 print columns to the right.
#include <array>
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

constexpr int kProgramsPerLabel = 6;

struct LabelProgramLine {
  std::string Number;  // capacity 4
  std::string Start;   // capacity 4
  std::string Length;  // capacity 4: IntToText of Length, cut
  std::string Date;    // capacity 10: mm/dd/ and the year without zeros added, cut
  std::string Text;    // capacity 30
};

struct PairLabel {
  std::string TapeNumber;  // capacity 4
  std::string Title;       // capacity 30
  std::array<LabelProgramLine, kProgramsPerLabel> Lines;
};

struct LabelPair {
  std::array<PairLabel, 2> Columns;
};

void PrintLabelPair(LabelPair& pair) {
  const PairLabel& left = pair.Columns[0];
  const PairLabel& right = pair.Columns[1];
  SendLine(PadTo(left.TapeNumber, 5) + PadTo(left.Title, 64) + PadTo(right.TapeNumber, 5) + right.Title);
  for (int k = 0; k < kProgramsPerLabel; ++k) {
    const LabelProgramLine& a = left.Lines[k];
    const LabelProgramLine& b = right.Lines[k];
    SendLine("  " + PadTo(a.Number, 5) + PadTo(a.Start, 5) + PadTo(a.Length, 5) + PadTo(a.Date, 11) +
             PadTo(a.Text, 43) + PadTo(b.Number, 5) + PadTo(b.Start, 5) + PadTo(b.Length, 5) + b.Date + " " + b.Text);
  }
  pair = LabelPair();
  SendLine(" ");
}

LabelProgramLine LineOf(const ProgRec& p, bool combine) {
  LabelProgramLine line;
  line.Number = p.ProgramNumber();
  line.Start = p.StartPosition();
  line.Length = IntToText(p.Length()).substr(0, 4);
  line.Date = (TwoDigit(p.RecordedMonth()) + "/" + TwoDigit(p.RecordedDay()) + "/" + IntToText(p.RecordedYear()))
                  .substr(0, 10);
  line.Text = LabelText(p, combine);
  return line;
}

class DoubleLabelJob {
 public:
  DoubleLabelJob(Catalogue& cat, bool combine) : cat_(cat), combine_(combine) {}

  void Run() {
    tape_key_.clear();
    SearchKey(cat_.TapeIndex, tape_rec_no_, tape_key_);
    column_ = 0;
    if (StorageOk) GetTapeOfKey(cat_, tape_rec_no_, tape_key_, tape_);
    while (StorageOk) {
      TakeTape();
      const std::string number = tape_.TapeNumber();
      int k = 0;
      for (bool more = FirstProgramOfTape(cat_, number, program_key_, program_rec_no_, program_); more;) {
        pair_.Columns[column_].Lines[k] = LineOf(program_, combine_);
        more = NextProgramOfTape(cat_, number, program_key_, program_rec_no_, program_);
        if (more && ++k == kProgramsPerLabel) {
          k = 0;
          NextLabel();
          TakeTape();
        }
      }
      NextKey(cat_.TapeIndex, tape_rec_no_, tape_key_);
      if (StorageOk) {
        GetTapeOfKey(cat_, tape_rec_no_, tape_key_, tape_);
        NextLabel();
      }
      if (EscPressed()) break;
    }
    PrintLabelPair(pair_);
  }

 private:
  // The label of the current column takes the tape's number and title.
  void TakeTape() {
    pair_.Columns[column_].TapeNumber = tape_.TapeNumber();
    pair_.Columns[column_].Title = tape_.Title();
  }

  // Moves to a new label: column 2, or a new pair once both columns are filled.
  void NextLabel() {
    if (column_ == 0) {
      column_ = 1;
    } else {
      PrintLabelPair(pair_);
      column_ = 0;
    }
  }

  Catalogue& cat_;
  const bool combine_;
  LabelPair pair_;
  int column_ = 0;
  TapeRec tape_;
  ProgRec program_;
  std::string tape_key_;
  std::string program_key_;
  int32_t tape_rec_no_ = 0;
  int32_t program_rec_no_ = 0;
};

}  // namespace

void PrintLabelsDouble() {
  Catalogue& cat = TheCatalogue();
  if (!FilesOpenForPrinting(cat, FilesNeeded::kTapesAndPrograms)) return;
  ShowMessage("Mount double column labels in printer", 0);
  const bool combine = AskCombineTitles();
  ShowJobStatus("Printing tape labels...", "Press ESC to stop printing");
  SendLabelCodes();
  const std::string half(59, 'X');
  TestLabelAlignment(half + std::string(8, ' ') + half);
  DoubleLabelJob(cat, combine).Run();
  EndPrintJob();
  HideStatus();
}
