// Reconciling the program file with the tape file (marlconv, marltool convert): every tape number that a
// program in use refers to must have a tape record. For each one that has none, a
// placeholder tape "GENERATED" is added to the tape file and its index at once, so further
// programs on the same tape find it and no second placeholder is made. Each tape generated
// gets one line in the view (on the screen, a small window over the lower part of the
// status panel).
#include <string>

#include "catalogue/catalogue.h"
#include "convert/convert.h"
#include "storage/storage.h"

namespace {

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
// I/O code, or 0, with the name of that file in `failed_file`.
int OpenGroupFiles(Catalogue& cat, std::string& failed_file) {
  int failure = 0;
  auto note = [&](const char* extension) {
    if (!StorageOk && failure == 0) {
      failure = StorageError != 0 ? StorageError : 2;
      failed_file = GroupFileName(cat, extension);
    }
  };
  OpenFile(cat.ProgramFile, GroupFileName(cat, ".PDT"), ProgRec::kSize);
  note(".PDT");
  OpenIndex(cat.ProgramIndex, GroupFileName(cat, ".PIX"), kProgramKeyLength, false);
  note(".PIX");
  OpenFile(cat.TapeFile, GroupFileName(cat, ".TDT"), TapeRec::kSize);
  note(".TDT");
  OpenIndex(cat.TapeIndex, GroupFileName(cat, ".TIX"), kTapeKeyLength, false);
  note(".TIX");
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

void ReconcileTapes(Catalogue& cat) { ReconcileTapes(cat, ScreenRebuildView()); }

void ReconcileTapes(Catalogue& cat, RebuildView& view) {
  view.BeginReconcile();

  std::string failed_file;
  const int failure = OpenGroupFiles(cat, failed_file);
  if (failure != 0) {
    CloseGroupFiles(cat);
    view.Stopped(RebuildStop::kFilesUnreadable, failed_file, failure);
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
    cat.CurrentTape = PlaceholderTape(key, view.Today());
    AddRec(cat.TapeFile, cat.TapeRecNo, cat.CurrentTape.Bytes);
    AddKey(cat.TapeIndex, cat.TapeRecNo, key);
    view.TapeGenerated(GeneratedTapeLine(key));
  }
  CloseGroupFiles(cat);
  view.EndReconcile();
}
