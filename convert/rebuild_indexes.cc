// Rebuilding a group's indexes from its data files. Each old index file is deleted and
// made again empty, then every record in use is entered under its key, in record-number
// order: slots are read one by one from 1, and a slot whose status word is not 0 is free.
// A record whose key is already in the new index (a duplicate) gets no entry but stays in
// its data file. The rebuild gives the page cache room for a whole index, so the pages of
// the new index are written at CloseIndex (or when even that cache recycles them).
#include <array>
#include <cstdio>
#include <string>

#include "catalogue/catalogue.h"
#include "console/console.h"
#include "convert/convert.h"
#include "forms/forms.h"
#include "platform/host_file.h"
#include "platform/process.h"
#include "storage/storage.h"

namespace {

constexpr size_t kNumberWidth = 4;

const char* ProgramName() { return CurrentVariant() == ProgramVariant::kMarlconv ? "marlconv" : "marlova"; }

// An old index that opened but cannot be closed or deleted: nothing sensible can follow, so
// the program ends with the I/O code, the terminal put back first so the line is readable.
[[noreturn]] void EndForOldIndex(const char* action, const std::string& file_name, int code) {
  if (platform::HasTerminal()) platform::Term().Restore();
  std::fprintf(stderr, "%s: cannot %s %s (I/O error %d)\n", ProgramName(), action, file_name.c_str(), code);
  std::fflush(stderr);
  platform::ExitProgram(code);
}

void ShowRebuildPanel(const Catalogue& cat) {
  std::string line = "Rebuilding indexes for group ";
  line.append(cat.GroupName);
  ShowStatus({"", line, "", "", ""}, 0);
}

// A number shorter than 4 characters is made 4 wide; true when it changed.
bool WidenNumber(std::string& number) {
  if (number.size() >= kNumberWidth) return false;
  number = NormaliseNumber(number);
  return true;
}

void RebuildTapeIndex(Catalogue& cat, NumberRule numbers) {
  const int32_t slots = SlotCount(cat.TapeFile);
  for (int32_t n = 1; n < slots; ++n) {
    cat.TapeRecNo = n;
    GetRec(cat.TapeFile, n, cat.CurrentTape.Bytes);
    if (cat.CurrentTape.StatusWord() != 0) continue;
    std::string key = cat.CurrentTape.TapeNumber();
    if (numbers == NumberRule::kNormalise && WidenNumber(key)) {
      cat.CurrentTape.SetTapeNumber(key);
      PutRec(cat.TapeFile, n, cat.CurrentTape.Bytes);
    }
    AddKey(cat.TapeIndex, n, key);  // a duplicate number gets no entry
  }
}

void RebuildProgramIndex(Catalogue& cat, NumberRule numbers) {
  const int32_t slots = SlotCount(cat.ProgramFile);
  for (int32_t n = 1; n < slots; ++n) {
    cat.ProgramRecNo = n;
    GetRec(cat.ProgramFile, n, cat.CurrentProgram.Bytes);
    if (cat.CurrentProgram.StatusWord() != 0) continue;
    std::string tape = cat.CurrentProgram.TapeNumber();
    std::string program = cat.CurrentProgram.ProgramNumber();
    if (numbers == NumberRule::kNormalise) {
      const bool tape_changed = WidenNumber(tape);
      const bool program_changed = WidenNumber(program);
      if (tape_changed || program_changed) {
        cat.CurrentProgram.SetTapeNumber(tape);
        cat.CurrentProgram.SetProgramNumber(program);
        PutRec(cat.ProgramFile, n, cat.CurrentProgram.Bytes);
      }
    }
    cat.ProgramKey = MakeProgramKey(tape, program);
    AddKey(cat.ProgramIndex, n, cat.ProgramKey);  // a duplicate key gets no entry
  }
}

}  // namespace

bool RemoveOldIndex(const std::string& file_name) {
  platform::HostFile file;
  int code = file.Open(file_name);
  if (code == platform::kIoFileNotFound) return true;  // nothing to delete
  if (code != platform::kIoOk) {
    HideStatus();
    ShowIoError(code);
    return false;
  }
  code = file.Close();
  if (code != platform::kIoOk) EndForOldIndex("close", file_name, code);
  code = platform::DeleteHostFile(file_name);
  if (code != platform::kIoOk) EndForOldIndex("delete", file_name, code);
  return true;
}

bool RebuildGroupIndexes(Catalogue& cat, NumberRule numbers) {
  // Room for the whole of each new index: its pages are written once, at CloseIndex.
  BulkPageCache bulk;
  ShowRebuildPanel(cat);

  if (!RemoveOldIndex(GroupFileName(cat, ".TIX"))) return false;
  OpenFile(cat.TapeFile, GroupFileName(cat, ".TDT"), TapeRec::kSize);
  if (!StorageOk) {
    HideStatus();
    ShowMessage("Group not found", 1);
    return false;
  }
  MakeIndex(cat.TapeIndex, GroupFileName(cat, ".TIX"), kTapeKeyLength, false);
  RebuildTapeIndex(cat, numbers);
  CloseFile(cat.TapeFile);
  CloseIndex(cat.TapeIndex);

  if (!RemoveOldIndex(GroupFileName(cat, ".PIX"))) return false;
  OpenFile(cat.ProgramFile, GroupFileName(cat, ".PDT"), ProgRec::kSize);
  if (!StorageOk) {
    HideStatus();
    ShowMessage("Program file is missing", 1);
    return false;
  }
  MakeIndex(cat.ProgramIndex, GroupFileName(cat, ".PIX"), kProgramKeyLength, false);
  RebuildProgramIndex(cat, numbers);
  CloseFile(cat.ProgramFile);
  CloseIndex(cat.ProgramIndex);
  HideStatus();
  return true;
}

void RebuildIndexes() {
  Catalogue& cat = TheCatalogue();
  if (cat.FilesOpen) CloseGroup(cat);
  TapeSelected = false;
  ProgramSelected = false;
  SelectGroupForm(cat);  // no cancel: the path and name in the window are used
  RebuildGroupIndexes(cat, NumberRule::kAsStored);
}
