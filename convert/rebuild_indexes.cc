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
#include "convert/convert.h"
#include "platform/host_file.h"
#include "storage/storage.h"

namespace {

constexpr size_t kNumberWidth = 4;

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

// True when each of the group's four files that exists may be written. A group the user
// may only read (a copy from a CD, another user's catalogue) is refused with "The group is
// read-only" before anything is deleted or made.
bool GroupFilesWritable(const Catalogue& cat, RebuildView& view) {
  for (const char* extension : {".TDT", ".TIX", ".PDT", ".PIX"}) {
    platform::HostFile file;
    const std::string name = GroupFileName(cat, extension);
    if (file.Open(name) == platform::kIoAccessDenied) {
      view.Stopped(RebuildStop::kReadOnly, name, platform::kIoAccessDenied);
      return false;
    }
  }
  return true;
}

}  // namespace

bool RemoveOldIndex(const std::string& file_name) { return RemoveOldIndex(file_name, ScreenRebuildView()); }

bool RemoveOldIndex(const std::string& file_name, RebuildView& view) {
  platform::HostFile file;
  int code = file.Open(file_name);
  if (code == platform::kIoFileNotFound) return true;  // nothing to delete
  if (code != platform::kIoOk) {
    view.Stopped(RebuildStop::kOldIndexUnreadable, file_name, code);
    return false;
  }
  code = file.Close();
  if (code != platform::kIoOk) view.EndForOldIndex("close", file_name, code);
  code = platform::DeleteHostFile(file_name);
  if (code != platform::kIoOk) view.EndForOldIndex("delete", file_name, code);
  return true;
}

bool RebuildGroupIndexes(Catalogue& cat, NumberRule numbers) {
  return RebuildGroupIndexes(cat, numbers, ScreenRebuildView());
}

bool RebuildGroupIndexes(Catalogue& cat, NumberRule numbers, RebuildView& view) {
  // Room for the whole of each new index: its pages are written once, at CloseIndex.
  BulkPageCache bulk;
  view.BeginRebuild(cat.GroupName);

  if (!GroupFilesWritable(cat, view)) return false;
  if (!RemoveOldIndex(GroupFileName(cat, ".TIX"), view)) return false;
  OpenFile(cat.TapeFile, GroupFileName(cat, ".TDT"), TapeRec::kSize);
  if (!StorageOk) {
    view.Stopped(TapeFileLost(cat) ? RebuildStop::kTapeFileLost : RebuildStop::kNoTapeFile,
                 GroupFileName(cat, ".TDT"), StorageError);
    return false;
  }
  MakeIndex(cat.TapeIndex, GroupFileName(cat, ".TIX"), kTapeKeyLength, false);
  RebuildTapeIndex(cat, numbers);
  CloseFile(cat.TapeFile);
  CloseIndex(cat.TapeIndex);

  if (!RemoveOldIndex(GroupFileName(cat, ".PIX"), view)) return false;
  OpenFile(cat.ProgramFile, GroupFileName(cat, ".PDT"), ProgRec::kSize);
  if (!StorageOk) {
    view.Stopped(RebuildStop::kNoProgramFile, GroupFileName(cat, ".PDT"), StorageError);
    return false;
  }
  MakeIndex(cat.ProgramIndex, GroupFileName(cat, ".PIX"), kProgramKeyLength, false);
  RebuildProgramIndex(cat, numbers);
  CloseFile(cat.ProgramFile);
  CloseIndex(cat.ProgramIndex);
  view.EndRebuild();
  return true;
}

void RebuildIndexes() {
  Catalogue& cat = TheCatalogue();
  if (cat.FilesOpen) CloseGroup(cat);
  TapeSelected = false;
  ProgramSelected = false;
  SelectGroupForm(cat);  // no cancel: the path and name in the window are used
  // A group another program has open is left alone; the lock is held to the end.
  platform::GroupLock lock;
  if (!LockGroupForChange(cat, lock)) return;
  RebuildGroupIndexes(cat, NumberRule::kAsStored);
}
