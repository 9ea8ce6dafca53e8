// Groups: the Select Group window where the directory and the name of a group are typed,
// and the File menu's New, Open and Delete, each of which first closes the open group.
// A group is four files with a common directory and name stem: .TDT and .PDT (data files)
// and .TIX and .PIX (their indexes).
#include <string>
#include <vector>

#include "catalogue/catalogue.h"
#include "console/console.h"
#include "forms/forms.h"
#include "platform/host_file.h"

namespace {

constexpr int kPathCapacity = 30;
constexpr int kNameCapacity = 8;
constexpr const char* kNoFileTitle = "Marlova - (No file in use)";

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

// "./DIR", "../DIR" (either separator), "." and "..": below or beside the current
// directory, as a Linux user means them.
bool FromCurrentDirectory(const std::string& path) {
  size_t dots = 0;
  while (dots < path.size() && dots < 2 && path[dots] == '.') ++dots;
  return dots > 0 && (dots == path.size() || IsSeparator(path[dots]));
}

std::string Cut(std::string text, size_t capacity) {
  if (text.size() > capacity) text.resize(capacity);
  return text;
}

// Closes one file or index of the group if it is open: a file of the group that was missing
// when the group was opened has nothing to close.
void CloseIfOpen(RecordFile& file) {
  if (file.File.IsOpen()) CloseFile(file);
}
void CloseIfOpen(KeyIndex& index) {
  if (index.DataF.File.IsOpen()) CloseIndex(index);
}

void SetGroupTitle(const Catalogue& cat) {
  SetCatalogueTitle("Marlova - " + cat.GroupName + (cat.ReadOnly ? " (read-only)" : ""));
}

void CloseGroupFiles(Catalogue& cat) {
  CloseIfOpen(cat.TapeFile);
  CloseIfOpen(cat.TapeIndex);
  CloseIfOpen(cat.ProgramFile);
  CloseIfOpen(cat.ProgramIndex);
}

void DropGroupFiles(Catalogue& cat) {
  cat.TapeFile = RecordFile();
  cat.TapeIndex = KeyIndex();
  cat.ProgramFile = RecordFile();
  cat.ProgramIndex = KeyIndex();
}

// The I/O codes the three companions of the tape data file gave at their open (0: open).
struct CompanionCodes {
  int TapeIndex = 0;
  int ProgramFile = 0;
  int ProgramIndex = 0;
  bool AnyDenied() const {
    const int denied = platform::kIoAccessDenied;
    return TapeIndex == denied || ProgramFile == denied || ProgramIndex == denied;
  }
};

CompanionCodes OpenCompanions(Catalogue& cat, bool read_only) {
  CompanionCodes codes;
  OpenIndex(cat.TapeIndex, GroupFileName(cat, ".TIX"), kTapeKeyLength, false, read_only);
  codes.TapeIndex = StorageOk ? 0 : StorageError;
  OpenFile(cat.ProgramFile, GroupFileName(cat, ".PDT"), ProgRec::kSize, read_only);
  codes.ProgramFile = StorageOk ? 0 : StorageError;
  OpenIndex(cat.ProgramIndex, GroupFileName(cat, ".PIX"), kProgramKeyLength, false, read_only);
  codes.ProgramIndex = StorageOk ? 0 : StorageError;
  return codes;
}

std::string WhyNotOpen(int code) {
  return code == platform::kIoFileNotFound || code == platform::kIoPathNotFound ? "is missing" : "cannot be opened";
}

// Says once, as a warning, which companions of the tape data file did not open: the indexes
// with the way to make them again, the program data file as missing data. Every later use
// of a file that is not open ends in the storage error report, so the user is told first.
// A read-only group cannot have its indexes rebuilt (its commands that would read a file
// not open refuse instead): the advice says what has to change first, the files made
// writable or, for a group another program holds, that program gone.
void ReportMissingCompanions(const Catalogue& cat, const CompanionCodes& codes) {
  std::vector<std::string> indexes;
  if (codes.TapeIndex != 0) indexes.push_back(cat.GroupName + ".TIX " + WhyNotOpen(codes.TapeIndex));
  if (codes.ProgramIndex != 0) indexes.push_back(cat.GroupName + ".PIX " + WhyNotOpen(codes.ProgramIndex));
  std::string index_line;
  for (const std::string& part : indexes) index_line += (index_line.empty() ? "Index " : ", index ") + part;
  const std::string rebuild =
      cat.HeldElsewhere ? "File > Rebuild Indexes, once the other program has closed the group"
      : cat.ReadOnly ? "Make the group's files and directory writable, then Rebuild Indexes"
                     : "File > Rebuild Indexes makes missing indexes again";
  if (codes.ProgramFile != 0) {
    const std::string data =
        "Program data " + cat.GroupName + ".PDT " + WhyNotOpen(codes.ProgramFile) + " - no programs can be read";
    ShowMessageLines(data, index_line, 1);
  } else if (!index_line.empty()) {
    ShowMessageLines(index_line, rebuild, 1);
  }
}

// The group command's own message, with the line under it that tells a group that has
// lost its tape data file but still has its programs.
void ShowGroupMessage(const Catalogue& cat, const char* text) {
  if (TapeFileLost(cat)) {
    ShowMessageLines(text, TapeFileLostText(cat.GroupName), 1);
  } else {
    ShowMessage(text, 1);
  }
}

}  // namespace

bool TapeFileLost(const Catalogue& cat) {
  return !platform::HostFileExists(GroupFileName(cat, ".TDT")) &&
         platform::HostFileExists(GroupFileName(cat, ".PDT"));
}

std::string TapeFileLostText(const std::string& group_name) {
  return "Tape data " + group_name + ".TDT is missing - restore it; " + group_name + ".PDT is kept";
}

std::string NormaliseGroupPath(const std::string& typed) { return NormaliseGroupPath(typed, kPathCapacity); }

std::string NormaliseGroupPath(const std::string& typed, size_t capacity) {
  std::string path = Cut(typed, capacity);
  if (path.empty()) return path;  // the current directory
  const char separator = path.find('/') != std::string::npos ? '/' : '\\';
  if (!IsSeparator(path.back())) path = Cut(path + separator, capacity);
  const bool rooted = IsSeparator(path[0]) || path[0] == '~' || (path.size() > 1 && path[1] == ':') ||
                      FromCurrentDirectory(path);
  if (!rooted) path = Cut(separator + path, capacity);
  return path;
}

void SelectGroupForm(Catalogue& cat) {
  if (cat.FilesOpen) CloseGroup(cat);
  SaveRows(11, 17);
  const int colours = CurrentColourSet();
  UseColourSet(1);
  SetWindow(11, 11, 51, 17);
  ClearWindow();
  SetWindow(1, 1, 79, 25);
  UseColourSet(9);
  DrawFrame(11, 11, 51, 17, DoubleFrame, "Select Group");
  UseColourSet(1);

  TextField path(19, 13, kPathCapacity, 0, KindText, false, "Path:", cat.GroupPath);
  TextField name(26, 15, kNameCapacity, 0, KindText, false, "Group Name:", cat.GroupName);
  path.Show();
  name.Show();
  TextField* fields[2] = {&path, &name};
  int current = 1;
  for (;;) {
    int key = 0;
    EditField(key, *fields[current - 1]);
    const int next = NextFieldIndex(key, 2, current);
    if (key == KeyExit || (key == KeyEnter && current == 2)) break;
    current = next;
  }

  // There is no cancel: whichever key ended the window, its texts are taken.
  cat.GroupPath = NormaliseGroupPath(path.Value);
  cat.GroupName = Cut(name.Value, kNameCapacity);

  RestoreRows(11, 17);
  UseColourSet(colours);
}

void NewGroup(Catalogue& cat) {
  if (cat.FilesOpen) CloseGroup(cat);
  SelectGroupForm(cat);
  OpenFile(cat.TapeFile, GroupFileName(cat, ".TDT"), TapeRec::kSize, true);
  if (StorageOk) {
    CloseFile(cat.TapeFile);
    platform::GroupLock probe;
    if (LockGroupForChange(cat, probe)) ShowMessage("File already exists - cannot overwrite", 1);
    return;
  }
  // A group that has lost its tape file still has its programs: a new program file made
  // over them would lose every one.
  if (platform::HostFileExists(GroupFileName(cat, ".PDT"))) {
    ShowGroupMessage(cat, "File already exists - cannot overwrite");
    return;
  }
  MakeFile(cat.TapeFile, GroupFileName(cat, ".TDT"), TapeRec::kSize);
  if (!StorageOk) {
    ShowMessage("Unable to open files - Disk full or locked", 2);
    return;
  }
  // A new group is this program's to change until it is closed.
  LockGroupForChange(cat, cat.Lock);
  MakeIndex(cat.TapeIndex, GroupFileName(cat, ".TIX"), kTapeKeyLength, false);
  MakeFile(cat.ProgramFile, GroupFileName(cat, ".PDT"), ProgRec::kSize);
  if (!StorageOk) {
    // The program file cannot be made (a link or a directory in its place): the two files
    // just made go again, and no half group is left open or on disk.
    CloseFile(cat.TapeFile);
    CloseIndex(cat.TapeIndex);
    platform::DeleteHostFile(GroupFileName(cat, ".TDT"));
    platform::DeleteHostFile(GroupFileName(cat, ".TIX"));
    ShowMessage("Unable to open files - Disk full or locked", 2);
    return;
  }
  MakeIndex(cat.ProgramIndex, GroupFileName(cat, ".PIX"), kProgramKeyLength, false);
  cat.FilesOpen = true;
  SetGroupTitle(cat);
}

void OpenGroup(Catalogue& cat) {
  if (cat.FilesOpen) CloseGroup(cat);
  SelectGroupForm(cat);
  const std::string tape_file = GroupFileName(cat, ".TDT");
  bool read_only = false;
  OpenFile(cat.TapeFile, tape_file, TapeRec::kSize);
  if (!StorageOk && StorageError == platform::kIoAccessDenied) {
    // A group the user may read but not write (a copy from a CD, another user's catalogue)
    // is opened for browsing and printing.
    OpenFile(cat.TapeFile, tape_file, TapeRec::kSize, true);
    read_only = StorageOk;
  }
  if (!StorageOk) {
    ShowGroupMessage(cat, "I cannot find that group!");
    return;
  }
  // A group another program has open to change is opened for reading only, so that the
  // two never overwrite each other's records; it stays so until it is opened again. The
  // handle opened for writing is let go without writing anything.
  bool held_elsewhere = false;
  if (!read_only && cat.Lock.Take(platform::HostPath(tape_file), platform::LockKind::kExclusive) ==
                        platform::LockResult::kHeldElsewhere) {
    held_elsewhere = true;
    read_only = true;
    OpenFile(cat.TapeFile, tape_file, TapeRec::kSize, true);
    if (!StorageOk) {
      ShowMessage("I cannot find that group!", 1);
      return;
    }
  }
  // Only the tape data file decides whether the group exists.
  CompanionCodes codes = OpenCompanions(cat, read_only);
  if (!read_only && codes.AnyDenied()) {
    // One file of the group may not be written: the whole group is opened for reading. The
    // handles opened so far are let go without writing anything.
    DropGroupFiles(cat);
    cat.Lock.Release();
    read_only = true;
    OpenFile(cat.TapeFile, tape_file, TapeRec::kSize, true);
    if (!StorageOk) {
      ShowMessage("I cannot find that group!", 1);
      return;
    }
    codes = OpenCompanions(cat, true);
  }
  cat.FilesOpen = true;
  cat.ReadOnly = read_only;
  cat.HeldElsewhere = held_elsewhere;
  SetGroupTitle(cat);
  if (held_elsewhere) ShowMessage("The group is open in another program - opened read-only", 1);
  ReportMissingCompanions(cat, codes);
}

void DeleteGroup(Catalogue& cat) {
  if (cat.FilesOpen) CloseGroup(cat);
  SetCatalogueTitle("Marlova - Delete Group");
  SelectGroupForm(cat);
  char answer = 0;
  AskChoice(Cut("Do you want to delete " + cat.GroupName + ".*?", 80), YesNoSet(), answer);
  if (answer == 'Y') {
    // A group another program has open is left alone: that program would go on writing
    // to files no longer in the directory, and lose every change. The lock is held until
    // the four files are gone.
    platform::GroupLock lock;
    if (!platform::HostFileExists(GroupFileName(cat, ".TDT"))) {
      // Without its tape data file the group is not deleted, whatever else of it is there.
      ShowGroupMessage(cat, "Selected files not found");
    } else if (LockGroupForChange(cat, lock)) {
      // A file that is already missing is no failure; any other refusal is reported once,
      // after the rest have been tried.
      int failure = 0;
      for (const char* extension : {".TDT", ".TIX", ".PDT", ".PIX"}) {
        const int code = platform::DeleteHostFile(GroupFileName(cat, extension));
        if (code != platform::kIoOk && code != platform::kIoFileNotFound && failure == 0) failure = code;
      }
      if (failure != 0) ShowIoError(failure);
    }
  }
  SetCatalogueTitle(kNoFileTitle);
}

bool LockGroupForChange(const Catalogue& cat, platform::GroupLock& lock) {
  const std::string tape_file = platform::HostPath(GroupFileName(cat, ".TDT"));
  if (lock.Take(tape_file, platform::LockKind::kExclusive) != platform::LockResult::kHeldElsewhere) return true;
  ShowMessage(kGroupHeldText, 1);
  return false;
}

void CatchUpWithHolder(Catalogue& cat) {
  if (!cat.FilesOpen || !cat.HeldElsewhere) return;
  CloseGroupFiles(cat);  // opened for reading only: closing writes nothing
  OpenFile(cat.TapeFile, GroupFileName(cat, ".TDT"), TapeRec::kSize, true);
  if (!StorageOk) {
    CloseGroup(cat);
    ShowMessage("I cannot find that group!", 1);
    return;
  }
  // A companion missing at Open was reported then; the commands name it again themselves.
  OpenCompanions(cat, true);
}

bool GroupWritable(const Catalogue& cat) {
  if (!cat.ReadOnly) return true;
  ShowMessage("The group is read-only", 1);
  return false;
}

void CloseGroup(Catalogue& cat) {
  ClearProgramForm();
  ClearTapeForm();
  CloseGroupFiles(cat);
  cat.Lock.Release();
  cat.FilesOpen = false;
  cat.ReadOnly = false;
  cat.HeldElsewhere = false;
  TapeSelected = false;
  ProgramSelected = false;
  SetCatalogueTitle(kNoFileTitle);
}
