// Groups: the Select Group window where the directory and the name of a group are typed,
// and the File menu's New, Open and Delete, each of which first closes the open group.
// A group is four files with a common directory and name stem: .TDT and .PDT (data files)
// and .TIX and .PIX (their indexes).
#include <string>

#include "catalogue/catalogue.h"
#include "console/console.h"
#include "forms/forms.h"
#include "platform/host_file.h"

namespace {

constexpr int kPathCapacity = 30;
constexpr int kNameCapacity = 8;
constexpr const char* kNoFileTitle = "Marlova - (No file in use)";

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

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

void SetGroupTitle(const Catalogue& cat) { SetCatalogueTitle("Marlova - " + cat.GroupName); }

}  // namespace

std::string NormaliseGroupPath(const std::string& typed) { return NormaliseGroupPath(typed, kPathCapacity); }

std::string NormaliseGroupPath(const std::string& typed, size_t capacity) {
  std::string path = Cut(typed, capacity);
  if (path.empty()) return path;  // the current directory
  const char separator = path.find('/') != std::string::npos ? '/' : '\\';
  if (!IsSeparator(path.back())) path = Cut(path + separator, capacity);
  const bool rooted = IsSeparator(path[0]) || path[0] == '~' || (path.size() > 1 && path[1] == ':');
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
  OpenFile(cat.TapeFile, GroupFileName(cat, ".TDT"), TapeRec::kSize);
  if (StorageOk) {
    CloseFile(cat.TapeFile);
    ShowMessage("File already exists - cannot overwrite", 1);
    return;
  }
  MakeFile(cat.TapeFile, GroupFileName(cat, ".TDT"), TapeRec::kSize);
  if (!StorageOk) {
    ShowMessage("Unable to open files - Disk full or locked", 2);
    return;
  }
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
  OpenFile(cat.TapeFile, GroupFileName(cat, ".TDT"), TapeRec::kSize);
  if (!StorageOk) {
    ShowMessage("I cannot find that group!", 1);
    return;
  }
  // Only the tape data file decides whether the group exists.
  OpenIndex(cat.TapeIndex, GroupFileName(cat, ".TIX"), kTapeKeyLength, false);
  OpenFile(cat.ProgramFile, GroupFileName(cat, ".PDT"), ProgRec::kSize);
  OpenIndex(cat.ProgramIndex, GroupFileName(cat, ".PIX"), kProgramKeyLength, false);
  cat.FilesOpen = true;
  SetGroupTitle(cat);
}

void DeleteGroup(Catalogue& cat) {
  if (cat.FilesOpen) CloseGroup(cat);
  SetCatalogueTitle("Marlova - Delete Group");
  SelectGroupForm(cat);
  char answer = 0;
  AskChoice(Cut("Do you want to delete " + cat.GroupName + ".*?", 80), YesNoSet(), answer);
  if (answer == 'Y') {
    if (!platform::HostFileExists(GroupFileName(cat, ".TDT"))) {
      ShowMessage("Selected files not found", 1);
    } else {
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

void CloseGroup(Catalogue& cat) {
  ClearProgramForm();
  ClearTapeForm();
  CloseIfOpen(cat.TapeFile);
  CloseIfOpen(cat.TapeIndex);
  CloseIfOpen(cat.ProgramFile);
  CloseIfOpen(cat.ProgramIndex);
  cat.FilesOpen = false;
  TapeSelected = false;
  ProgramSelected = false;
  SetCatalogueTitle(kNoFileTitle);
}
