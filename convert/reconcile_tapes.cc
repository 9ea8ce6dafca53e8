// Reconciling the program file with the tape file (marlconv): every tape number that a
// program in use refers to must have a tape record. For each one that has none, a
// placeholder tape "GENERATED" is added to the tape file and its index at once, so further
// programs on the same tape find it and no second placeholder is made. Each tape generated
// gets one line in a small output window over the lower part of the status panel; the
// window scrolls when more than its eight rows are written.
#include <string>

#include "catalogue/catalogue.h"
#include "console/console.h"
#include "convert/convert.h"
#include "forms/forms.h"
#include "storage/storage.h"

namespace {

// The output window for the generated lines: columns 11-49, rows 12-19 (the lower inside of
// the status panel and its bottom border row).
constexpr int kLinesLeft = 11, kLinesTop = 12, kLinesRight = 49, kLinesBottom = 19;

void CloseIfOpen(RecordFile& file) {
  if (file.File.IsOpen()) CloseFile(file);
}
void CloseIfOpen(KeyIndex& index) {
  if (index.DataF.File.IsOpen()) CloseIndex(index);
}

// Opens the four files in the order program file, program index, tape file, tape index.
// The rebuild has just processed them, so they normally open; should one not, nothing is
// generated: with the tape index missing every program would look tapeless and the tape
// file would fill with placeholders of tapes it already holds. Returns the first failure's
// I/O code, or 0.
int OpenGroupFiles(Catalogue& cat) {
  int failure = 0;
  auto note = [&failure] {
    if (!StorageOk && failure == 0) failure = StorageError != 0 ? StorageError : 2;
  };
  OpenFile(cat.ProgramFile, GroupFileName(cat, ".PDT"), ProgRec::kSize);
  note();
  OpenIndex(cat.ProgramIndex, GroupFileName(cat, ".PIX"), kProgramKeyLength, false);
  note();
  OpenFile(cat.TapeFile, GroupFileName(cat, ".TDT"), TapeRec::kSize);
  note();
  OpenIndex(cat.TapeIndex, GroupFileName(cat, ".TIX"), kTapeKeyLength, false);
  note();
  return failure;
}

void CloseGroupFiles(Catalogue& cat) {
  CloseIfOpen(cat.TapeFile);
  CloseIfOpen(cat.TapeIndex);
  CloseIfOpen(cat.ProgramFile);
  CloseIfOpen(cat.ProgramIndex);
}

}  // namespace

TapeRec PlaceholderTape(const std::string& tape_number, const platform::DateTime& today) {
  TapeRec tape;  // zero-filled: status 0 (in use), length 0, empty title
  tape.SetTapeNumber(tape_number);
  tape.SetBrand("GENERATED");
  tape.SetPurchaseYear(static_cast<int16_t>(today.year));
  tape.SetPurchaseMonth(static_cast<int16_t>(today.month));
  tape.SetPurchaseDay(static_cast<int16_t>(today.day));
  return tape;
}

std::string GeneratedTapeLine(const std::string& key) {
  std::string line = "Tape number ";
  if (key.size() < 4) line.append(4 - key.size(), ' ');
  line.append(key);
  line.append(" has been generated");
  return line;
}

void ReconcileTapes(Catalogue& cat) {
  ShowStatus({"Reconciling Program and Tape files", "", "", "", ""}, 0);
  SetWindow(kLinesLeft, kLinesTop, kLinesRight, kLinesBottom);

  const int failure = OpenGroupFiles(cat);
  if (failure != 0) {
    CloseGroupFiles(cat);
    SetWindow(1, 1, 79, 25);
    HideStatus();
    ShowIoError(failure);
    return;
  }

  const int32_t slots = SlotCount(cat.ProgramFile);
  for (int32_t n = 1; n < slots; ++n) {
    cat.ProgramRecNo = n;
    GetRec(cat.ProgramFile, n, cat.CurrentProgram.Bytes);
    if (cat.CurrentProgram.StatusWord() != 0) continue;
    std::string key = cat.CurrentProgram.TapeNumber().substr(0, kTapeKeyLength);
    FindKey(cat.TapeIndex, cat.TapeRecNo, key);
    if (StorageOk) continue;
    cat.CurrentTape = PlaceholderTape(key, platform::Term().Now());
    AddRec(cat.TapeFile, cat.TapeRecNo, cat.CurrentTape.Bytes);
    AddKey(cat.TapeIndex, cat.TapeRecNo, key);
    WriteLn(GeneratedTapeLine(key));
    ShowScreenNow();
  }
  CloseGroupFiles(cat);

  SetWindow(1, 1, 79, 25);
  char answer = 0;
  AskChoice("Press any Key to Continue", AnyKeySet(), answer);
  HideStatus();
}
