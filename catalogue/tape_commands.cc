// The Tape menu's commands: Select Tape, Add, Change and Delete. They keep the tape data file
// and the tape index in step through the tape form, and delete the programs of a tape that
// is deleted or replaced. Every change is flushed to disk as soon as it is made, before the
// user is told about it, and the files each command changed are flushed again as it ends.
#include <string>

#include "catalogue/catalogue.h"
#include "catalogue/main_forms.h"
#include "console/console.h"
#include "forms/forms.h"

namespace {

// The start of Add, Change and Delete: the group's files must be open (`doing` names the
// command in the warning), and no program stays selected or shown.
bool StartTapeCommand(const Catalogue& cat, const char* doing) {
  if (!FilesOpenBefore(cat, doing)) return false;
  if (!GroupWritable(cat)) return false;
  ClearProgramForm();
  ProgramSelected = false;
  return true;
}

// The flush of the tape files after Add or Delete stored or removed tapes, and of the
// program files as well when the command deleted programs of a replaced or deleted tape.
// `removed` tells that tapes were deleted or replaced (programs are deleted only then).
void SaveChangedFiles(Catalogue& cat, bool removed, bool programs_deleted) {
  if (removed) {
    SaveAfterRemoval(cat, true, programs_deleted);
  } else {
    SaveTapeFiles(cat);
  }
}

}  // namespace

void SelectTape(bool& tape_selected, Catalogue& cat) {
  if (!FilesOpenBefore(cat, "selecting a tape", FilesNeeded::kTapes)) return;
  ClearTapeForm();
  ClearProgramForm();
  ProgramSelected = false;
  NumberAnswer answer;
  do {
    answer = AnswerNumberField(TheForms().TapeNumber, cat, TapeList, cat.TapeIndex,
                               [](const std::string& number) { return number; });
    if (answer.Number.empty()) break;
    if (answer.Found) {
      cat.TapeRecNo = answer.RecordNo;
      if (answer.Key.empty()) {
        GetRec(cat.TapeFile, cat.TapeRecNo, cat.CurrentTape.Bytes);  // the list has checked it
      } else {
        GetTapeOfKey(cat, cat.TapeRecNo, answer.Key, cat.CurrentTape);
      }
      ShowTape(cat);
    } else {
      ShowMessage("No tape found with selected number", 1);
    }
  } while (!answer.Found);

  tape_selected = answer.Found;
  if (answer.Found) AskAnyKey("Tape found - Press any key to continue");
}

namespace {

// The key the walk through a tape's programs starts at: the tape number alone. Every program
// key of the tape is at or after it, the key of a program whose number is empty (from a group
// before numbers were right-justified) included, which sorts before the number followed by
// four blanks. Keys of other tapes that begin with the number are stepped over.
std::string FirstProgramKeyOf(const std::string& tape_number) { return MakeProgramKey(tape_number, ""); }

// Reads every program of the tape through the index before any of them is deleted, so that
// an entry naming a free or foreign record ends the program while nothing is changed yet.
void CheckProgramsOfTape(Catalogue& cat, const std::string& tape_number) {
  std::string key = FirstProgramKeyOf(tape_number);
  int32_t record_no = 0;
  ProgRec program;
  SearchKey(cat.ProgramIndex, record_no, key);
  while (SeekProgramOfTape(cat, tape_number, key, record_no, program)) NextKey(cat.ProgramIndex, record_no, key);
}

}  // namespace

int DeleteProgramsOfTape(Catalogue& cat, const std::string& tape_number) {
  const std::string start = FirstProgramKeyOf(tape_number);
  int deleted = 0;
  for (;;) {
    cat.ProgramKey = start;
    SearchKey(cat.ProgramIndex, cat.ProgramRecNo, cat.ProgramKey);
    if (!SeekProgramOfTape(cat, tape_number, cat.ProgramKey, cat.ProgramRecNo, cat.CurrentProgram)) break;
    DeleteRec(cat.ProgramFile, cat.ProgramRecNo);
    DeleteKey(cat.ProgramIndex, cat.ProgramRecNo, cat.ProgramKey);
    ++deleted;
    // Each pass searches again from the start and removes one entry; an entry that cannot be
    // removed would be found again, so the walk stops there.
    if (!StorageOk) break;
  }
  return deleted;
}

void DeleteTapePrograms(Catalogue& cat, const std::string& tape_number) { DeleteProgramsOfTape(cat, tape_number); }

void AddTape(bool& tape_selected, Catalogue& cat) {
  if (!StartTapeCommand(cat, "adding a tape")) return;
  bool programs_deleted = false;
  bool replaced = false;
  do {
    tape_selected = false;
    ClearTapeForm();
    EditTapeForm(false);
    if (!AskYesNo("OK To save tape?")) continue;

    std::string number = TheForms().TapeNumber.Value;
    bool store = true;
    FindKey(cat.TapeIndex, cat.TapeRecNo, number);
    if (StorageOk) {
      if (AskYesNo("That tape number already exists - Replace?")) {
        // Both questions are answered before the old tape is removed: a stop at the second
        // one (a closed terminal, a killed program) must not leave the number without a tape.
        // From here to the new tape's flush no key is read.
        const bool delete_programs = AskYesNo("Delete programs associated with old record?");
        if (delete_programs) CheckProgramsOfTape(cat, number);
        DeleteKey(cat.TapeIndex, cat.TapeRecNo, number);
        DeleteRec(cat.TapeFile, cat.TapeRecNo);
        replaced = true;
        if (delete_programs && DeleteProgramsOfTape(cat, number) > 0) {
          programs_deleted = true;
          SaveAfterRemoval(cat, false, true);
        }
      } else {
        ShowMessage("Add request has been cancelled", 0);
        store = false;
      }
    }
    if (store) {
      TapeFromForm(cat);
      AddRec(cat.TapeFile, cat.TapeRecNo, cat.CurrentTape.Bytes);
      std::string key = cat.CurrentTape.TapeNumber();
      AddKey(cat.TapeIndex, cat.TapeRecNo, key);
      SaveChangedFiles(cat, replaced, false);
      ShowMessage("Tape added to file", 0);
      tape_selected = true;
    }
  } while (AskYesNo("Do you want to add another tape?"));

  SaveChangedFiles(cat, replaced, programs_deleted);
}

void ChangeTape(bool& tape_selected, Catalogue& cat) {
  if (!StartTapeCommand(cat, "updating a tape")) return;
  for (;;) {
    if (!tape_selected) {
      ClearTapeForm();
      SelectTape(tape_selected, cat);
    }
    if (tape_selected) {
      EditTapeForm(true);
      if (AskYesNo("Do you want to save the updated tape?")) {
        TapeFromForm(cat);
        PutRec(cat.TapeFile, cat.TapeRecNo, cat.CurrentTape.Bytes);
        SaveTapeFiles(cat);
        ShowMessage("Update successful", 0);
      } else {
        // The form shows the tape as it is stored, not the abandoned edit nor its invalid marks.
        for (TextField* field : TheForms().TapeFields) field->Invalid = false;
        ShowTape(cat);
      }
    }
    if (!AskYesNo("Do you want to update another tape?")) break;
    tape_selected = false;
  }
  SaveTapeFiles(cat);
}

void DeleteTape(bool& tape_selected, Catalogue& cat) {
  if (!StartTapeCommand(cat, "deleting a tape")) return;
  bool programs_deleted = false;
  do {
    tape_selected = false;
    ClearTapeForm();
    SelectTape(tape_selected, cat);
    if (tape_selected && AskYesNo("Do you want to delete this tape?")) {
      const std::string number = cat.CurrentTape.TapeNumber();
      std::string key = number;
      CheckProgramsOfTape(cat, number);
      DeleteKey(cat.TapeIndex, cat.TapeRecNo, key);
      DeleteRec(cat.TapeFile, cat.TapeRecNo);
      const bool had_programs = DeleteProgramsOfTape(cat, number) > 0;
      if (had_programs) programs_deleted = true;
      SaveAfterRemoval(cat, true, had_programs);
      tape_selected = false;
    }
  } while (AskYesNo("Do you want to delete another tape?"));

  ClearTapeForm();
  SaveChangedFiles(cat, true, programs_deleted);
  tape_selected = false;
}
