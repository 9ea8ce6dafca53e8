// Small steps the tape, program and printing commands share: the check that a group is
// open (and, in a read-only group, that the files a command reads opened), flushing a
// group's tape or program files, the walk through a tape's programs, telling a number made
// only of blanks, the number field of Select Tape and Select Program, and the two kinds of
// question.
#include <string>
#include <string_view>
#include <vector>

#include "catalogue/catalogue.h"
#include "console/console.h"
#include "forms/forms.h"
#include "platform/host_file.h"

namespace {

std::string FilesOpenText(std::string_view doing) {
  std::string text = "Files must be open before ";
  return text.append(doing);
}

// "NAME.TIX is missing", "NAME.PDT and NAME.PIX are missing", ...: the files of `needed`
// that are not open, those not there said as missing, any other as one that cannot be
// opened. Empty when all are open.
std::string FilesNotOpenText(const Catalogue& cat, FilesNeeded needed) {
  const bool tapes = needed != FilesNeeded::kPrograms;
  const bool programs = needed != FilesNeeded::kTapes;
  std::vector<std::string> missing, unopenable;
  auto note = [&](bool wanted, bool open, const char* extension) {
    if (!wanted || open) return;
    const bool there = platform::HostFileExists(GroupFileName(cat, extension));
    (there ? unopenable : missing).push_back(cat.GroupName + extension);
  };
  note(tapes, cat.TapeIndex.DataF.File.IsOpen(), ".TIX");
  note(programs, cat.ProgramFile.File.IsOpen(), ".PDT");
  note(programs, cat.ProgramIndex.DataF.File.IsOpen(), ".PIX");
  std::string text;
  if (!missing.empty()) text = NameList(missing) + (missing.size() == 1 ? " is missing" : " are missing");
  if (!unopenable.empty()) text += (text.empty() ? "" : "; ") + NameList(unopenable) + " cannot be opened";
  return text;
}

}  // namespace

std::string NameList(const std::vector<std::string>& names) {
  std::string text;
  for (size_t i = 0; i < names.size(); ++i) text += (i == 0 ? "" : i + 1 == names.size() ? " and " : ", ") + names[i];
  return text;
}

bool FilesOpenBefore(const Catalogue& cat, std::string_view doing) {
  if (cat.FilesOpen) return true;
  ShowMessage(FilesOpenText(doing), 1);
  return false;
}

bool FilesOpenBefore(const Catalogue& cat, std::string_view doing, FilesNeeded needed) {
  if (!FilesOpenBefore(cat, doing)) return false;
  if (!cat.ReadOnly) return true;
  const std::string not_open = FilesNotOpenText(cat, needed);
  if (not_open.empty()) return true;
  ShowMessageLines(FilesOpenText(doing), not_open, 1);
  return false;
}

void SaveTapeFiles(Catalogue& cat) {
  FlushFile(cat.TapeFile);
  FlushIndex(cat.TapeIndex);
}

void SaveProgramFiles(Catalogue& cat) {
  FlushFile(cat.ProgramFile);
  FlushIndex(cat.ProgramIndex);
}

void SaveOpenGroupFiles(Catalogue& cat) {
  if (cat.TapeFile.File.IsOpen()) FlushFile(cat.TapeFile);
  if (cat.TapeIndex.DataF.File.IsOpen()) FlushIndex(cat.TapeIndex);
  if (cat.ProgramFile.File.IsOpen()) FlushFile(cat.ProgramFile);
  if (cat.ProgramIndex.DataF.File.IsOpen()) FlushIndex(cat.ProgramIndex);
}

void SaveAfterRemoval(Catalogue& cat, bool tapes, bool programs) {
  if (tapes) FlushIndex(cat.TapeIndex);
  if (programs) FlushIndex(cat.ProgramIndex);
  if (tapes) FlushFile(cat.TapeFile);
  if (programs) FlushFile(cat.ProgramFile);
}

void GetTapeOfKey(Catalogue& cat, int32_t record_no, const std::string& key, TapeRec& tape) {
  GetRec(cat.TapeFile, record_no, tape.Bytes);
  if (tape.StatusWord() != 0 || tape.TapeNumber() != key) IndexEntryDamaged(cat.TapeIndex, record_no);
}

void GetProgramOfKey(Catalogue& cat, int32_t record_no, const std::string& key, ProgRec& program) {
  GetRec(cat.ProgramFile, record_no, program.Bytes);
  if (program.StatusWord() != 0 || MakeProgramKey(program.TapeNumber(), program.ProgramNumber()) != key)
    IndexEntryDamaged(cat.ProgramIndex, record_no);
}

bool IsBlankNumber(const std::string& number) {
  return !number.empty() && number.find_first_not_of(' ') == std::string::npos;
}

bool SeekProgramOfTape(Catalogue& cat, const std::string& tape_number, std::string& key, int32_t& record_no,
                       ProgRec& program) {
  while (StorageOk) {
    GetProgramOfKey(cat, record_no, key, program);
    if (program.TapeNumber() == tape_number) return true;
    if (key.compare(0, tape_number.size(), tape_number) != 0) return false;
    NextKey(cat.ProgramIndex, record_no, key);
  }
  return false;
}

NumberAnswer AnswerNumberField(TextField& field, Catalogue& cat, int32_t (*list)(Catalogue&), KeyIndex& index,
                               std::string (*key_of)(const std::string& number)) {
  NumberAnswer answer;
  int key = 0;
  EditField(key, field);
  std::string& n = answer.Number;
  n = field.Value;
  if (n.empty() || IsBlankNumber(n)) return answer;
  if (n == "?") {
    answer.RecordNo = list(cat);
    answer.Found = answer.RecordNo != 0;
    if (!answer.Found) {
      n.clear();
      ClearField(field);
    }
    return answer;
  }
  if (n.size() < 4) {
    n = NormaliseNumber(n);
    field.Value = n;
    field.Show();
  }
  answer.Key = key_of(n);
  FindKey(index, answer.RecordNo, answer.Key);
  answer.Found = StorageOk;
  return answer;
}

bool AskYesNo(std::string_view question) {
  char answer = 0;
  AskChoice(question, YesNoSet(), answer);
  return answer == 'Y';
}

void AskAnyKey(std::string_view text) {
  char answer = 0;
  AskChoice(text, AnyKeySet(), answer);
}
