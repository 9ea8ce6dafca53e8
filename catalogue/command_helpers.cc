// Small steps the tape, program and printing commands share: the check that a group is
// open, flushing a group's tape or program files, the walk through a tape's programs,
// telling a number made only of blanks, the number field of Select Tape and Select Program, and the two kinds of question.
#include <string>
#include <string_view>

#include "catalogue/catalogue.h"
#include "console/console.h"
#include "forms/forms.h"

bool FilesOpenBefore(const Catalogue& cat, std::string_view doing) {
  if (cat.FilesOpen) return true;
  std::string text = "Files must be open before ";
  text.append(doing);
  ShowMessage(text, 1);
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
