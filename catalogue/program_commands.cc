// The Program menu's commands: Select Program, Add, Change and Delete, on the programs of the
// selected tape. A program's key is the selected tape's number (as the tape form shows it)
// followed by the program number. As with the tape commands, each change is flushed to disk
// as soon as it is made, and again when the command ends.
#include <array>
#include <string>

#include "catalogue/catalogue.h"
#include "catalogue/main_forms.h"
#include "console/console.h"
#include "forms/forms.h"

namespace {

// The entry checks all four commands make, in this order; `doing` names the command
// ("selecting", "adding", ...). A command that `writes` is refused in a read-only group.
bool MayRun(const Catalogue& cat, const std::string& doing, bool writes = true) {
  const std::string what = doing + " a program";
  if (!FilesOpenBefore(cat, what)) return false;
  if (writes && !GroupWritable(cat)) return false;
  if (!FilesOpenBefore(cat, what, FilesNeeded::kPrograms)) return false;
  if (!TapeSelected) {
    std::string text = "Tape must be selected before ";
    ShowMessage(text.append(what), 1);
    return false;
  }
  return true;
}

std::string SelectedTapeNumber() { return TheForms().TapeNumber.Value; }

void ShowBusy(const char* text) { ShowStatus({"", text, "", "", ""}, 0); }

// The flush after a program was stored: index first when a key or record went on the way
// (a replace, a renumbering), else the data file first.
void SaveProgramChanges(Catalogue& cat, bool removed) {
  if (removed) {
    SaveAfterRemoval(cat, false, true);
  } else {
    SaveProgramFiles(cat);
  }
}

}  // namespace

void SelectProgram(bool& program_selected, Catalogue& cat) {
  if (!MayRun(cat, "selecting", false)) return;
  NumberAnswer answer;
  do {
    ClearProgramForm();
    answer = AnswerNumberField(TheForms().ProgramNumber, cat, ProgramList, cat.ProgramIndex,
                               [](const std::string& number) { return MakeProgramKey(SelectedTapeNumber(), number); });
    if (answer.Number.empty()) break;
    if (answer.Found) {
      cat.ProgramRecNo = answer.RecordNo;
      if (answer.Key.empty()) {
        GetRec(cat.ProgramFile, cat.ProgramRecNo, cat.CurrentProgram.Bytes);  // the list has checked it
      } else {
        GetProgramOfKey(cat, cat.ProgramRecNo, answer.Key, cat.CurrentProgram);
      }
      cat.ProgramKey = MakeProgramKey(cat.CurrentProgram.TapeNumber(), cat.CurrentProgram.ProgramNumber());
      ShowProgram(cat);
    } else {
      ShowMessage("No program found with selected number", 1);
    }
  } while (!answer.Found);

  program_selected = answer.Found;
  if (answer.Found) AskAnyKey("Program found - Press any key to continue");
}

void AddProgram(bool& program_selected, Catalogue& cat) {
  if (!MayRun(cat, "adding")) return;
  do {
    program_selected = false;
    ClearProgramForm();
    EditProgramForm();
    bool store = AskYesNo("OK to save program?");
    bool replaced = false;
    std::string key;
    if (store) {
      key = MakeProgramKey(SelectedTapeNumber(), TheForms().ProgramNumber.Value);
      FindKey(cat.ProgramIndex, cat.ProgramRecNo, key);
      if (StorageOk) {
        store = AskYesNo("That program number already exists - replace?");
        if (store) {
          DeleteKey(cat.ProgramIndex, cat.ProgramRecNo, key);
          DeleteRec(cat.ProgramFile, cat.ProgramRecNo);
          replaced = true;
        }
      }
    }
    if (store) {
      ProgramFromFormForAdd(cat);
      ShowBusy("Program is being added to the file");
      AddRec(cat.ProgramFile, cat.ProgramRecNo, cat.CurrentProgram.Bytes);
      AddKey(cat.ProgramIndex, cat.ProgramRecNo, key);
      cat.ProgramKey = key;
      program_selected = true;
      SaveProgramChanges(cat, replaced);
      HideStatus();
    } else {
      ShowMessage("Add request was cancelled", 0);
    }
  } while (AskYesNo("Do you want to add another program?"));
  SaveProgramFiles(cat);
}

void ChangeProgram(bool& program_selected, Catalogue& cat) {
  if (!MayRun(cat, "changing")) return;
  for (;;) {
    bool renumbered = false;
    if (!program_selected) {
      ClearProgramForm();
      SelectProgram(program_selected, cat);
    }
    if (!program_selected) break;

    EditProgramForm();
    bool save = AskYesNo("OK to save program?");
    const std::string tape_number = SelectedTapeNumber();
    const std::string old_number = cat.CurrentProgram.ProgramNumber();
    const std::string new_number = TheForms().ProgramNumber.Value;
    if (save && new_number != old_number) {
      // Looked up with a record number of its own: ProgramRecNo keeps the program being changed.
      int32_t other_record = 0;
      std::string other_key = MakeProgramKey(tape_number, new_number);
      FindKey(cat.ProgramIndex, other_record, other_key);
      if (StorageOk) {
        save = AskYesNo("That program number already exists - replace?");
        if (save) {
          DeleteKey(cat.ProgramIndex, other_record, other_key);
          DeleteRec(cat.ProgramFile, other_record);
        }
      }
    }
    if (save) {
      ShowBusy("Program is being updated");
      if (new_number != old_number) {
        renumbered = true;
        cat.ProgramKey = MakeProgramKey(tape_number, old_number);
        DeleteKey(cat.ProgramIndex, cat.ProgramRecNo, cat.ProgramKey);
        DeleteRec(cat.ProgramFile, cat.ProgramRecNo);
        cat.ProgramKey = MakeProgramKey(tape_number, new_number);
        cat.CurrentProgram.SetProgramNumber(new_number);
      }
      ProgramFromFormForChange(cat);
      if (renumbered) {
        AddRec(cat.ProgramFile, cat.ProgramRecNo, cat.CurrentProgram.Bytes);
        AddKey(cat.ProgramIndex, cat.ProgramRecNo, cat.ProgramKey);
      } else {
        PutRec(cat.ProgramFile, cat.ProgramRecNo, cat.CurrentProgram.Bytes);
      }
      program_selected = true;
      SaveProgramChanges(cat, renumbered);
      HideStatus();
    } else {
      ShowMessage("Update request was cancelled", 0);
      // The form shows the selected program as it is stored, without the edit's invalid marks.
      for (TextField* field : TheForms().ProgramTextFields) field->Invalid = false;
      ShowProgram(cat);
    }

    if (!AskYesNo("Do you want to update another program?")) break;
    program_selected = false;
  }
  SaveProgramFiles(cat);
}

void DeleteProgram(bool& program_selected, Catalogue& cat) {
  if (!MayRun(cat, "deleting")) return;
  for (;;) {
    if (!program_selected) {
      ClearProgramForm();
      SelectProgram(program_selected, cat);
    }
    if (!program_selected) break;

    if (AskYesNo("Do you want to delete this program?")) {
      ShowBusy("Program being deleted");
      DeleteKey(cat.ProgramIndex, cat.ProgramRecNo, cat.ProgramKey);
      DeleteRec(cat.ProgramFile, cat.ProgramRecNo);
      SaveAfterRemoval(cat, false, true);
      HideStatus();
    } else {
      ShowMessage("Delete request was cancelled", 0);
    }
    program_selected = false;
    if (!AskYesNo("Do you want to delete another program?")) break;
  }
  program_selected = false;
  SaveProgramFiles(cat);
}
