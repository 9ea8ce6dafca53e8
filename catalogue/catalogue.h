// The catalogue: the one process-wide Catalogue state (the open group's four files, the
// current tape and program with their record numbers, the selection flags and the title
// text), and the commands that work on it: the group commands of the File menu, the tape
// and program commands, the main screen's two forms and the pick lists.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "catalogue/records.h"
#include "platform/group_lock.h"
#include "storage/storage.h"

class TextField;

struct Catalogue {
  bool FilesOpen = false;
  // The open group may be read but not changed (files the user may not write): every
  // command that would write says "The group is read-only" and changes nothing.
  bool ReadOnly = false;
  // Held on the open group's tape data file while this program may change it, so that a
  // second program opening the group gets it read-only; dropped when the group is closed
  // or the program ends.
  platform::GroupLock Lock;
  // The group is read-only because another program has it open to change (ReadOnly is
  // set too): that program may save changes at any time, so each command reads the files
  // afresh (CatchUpWithHolder).
  bool HeldElsewhere = false;
  std::string GroupPath;  // capacity 30; empty or ending with a separator after Select Group
  std::string GroupName;  // capacity 8
  RecordFile TapeFile;       // <path><name>.TDT, record size 100
  RecordFile ProgramFile;    // <path><name>.PDT, record size 496
  KeyIndex TapeIndex;        // <path><name>.TIX, key length 4
  KeyIndex ProgramIndex;     // <path><name>.PIX, key length 8
  TapeRec CurrentTape;
  ProgRec CurrentProgram;
  std::string ProgramKey;    // capacity 8
  int32_t TapeRecNo = 0;
  int32_t ProgramRecNo = 0;
};

// The single instance; lives for the whole run.
Catalogue& TheCatalogue();
extern bool TapeSelected;
extern bool ProgramSelected;
extern std::string TitleText;  // capacity 40

// Sets FilesOpen false, GroupPath (cut to 30) and GroupName (cut to 8); clears buffers,
// key and record numbers.
void InitCatalogue(const std::string& path, const std::string& group);
// Resets the whole module for a fresh start: the Catalogue (files not closed: a handle still
// open is let go without writing its header), the flags, TitleText "Marlova - (No file in
// use)", fresh main-screen fields (nothing drawn), and constructs the pick-list window.
void InitCatalogueModule();

// ---- groups -------------------------------------------------------------------------------
void SelectGroupForm(Catalogue& cat);
void NewGroup(Catalogue& cat);
void OpenGroup(Catalogue& cat);
void DeleteGroup(Catalogue& cat);
void CloseGroup(Catalogue& cat);
// For a group opened read-only because another program has it open to change: opens its
// files again, for reading only and writing nothing, so that the next command reads what
// that program has saved since, not the index pages and headers read before (a tape
// deleted there and its slot reused would read as a damaged index). When the tape data
// file is gone meanwhile, the group is closed with "I cannot find that group!". Does
// nothing for any other group. Run before each command of the menus.
void CatchUpWithHolder(Catalogue& cat);
// True when the open group may be changed; otherwise shows "The group is read-only"
// (kind 1) and returns false. The writing commands ask this before they change anything.
bool GroupWritable(const Catalogue& cat);
// Takes the lock that lets this program change the group the catalogue names (an exclusive
// lock of its tape data file) into `lock`. When another program holds the group, shows
// "The group is open in another program" (kind 1) and returns false; a group without a
// tape data file, or a file system that cannot lock, is no reason to refuse.
bool LockGroupForChange(const Catalogue& cat, platform::GroupLock& lock);
constexpr const char* kGroupHeldText = "The group is open in another program";
// True when the group the catalogue names has lost its tape data file but still has its
// program data file. Its programs are there, so it is no group that is not there: New,
// Open, Delete and Rebuild Indexes each give their own message with TapeFileLostText under
// it, and none of them makes, overwrites or deletes a data file of it.
bool TapeFileLost(const Catalogue& cat);
// "Tape data NAME.TDT is missing - restore it; NAME.PDT is kept" (68 characters at most).
std::string TapeFileLostText(const std::string& group_name);
// <GroupPath><GroupName><extension>, e.g. GroupFileName(cat, ".TDT").
std::string GroupFileName(const Catalogue& cat, const char* extension);
// The path as Select Group keeps it: cut to 30; a separator added at the end unless it has
// one ("/" when the path holds a "/", else "\"); the same separator put in front unless it
// starts with a separator, with "~" (the home directory), with a drive ("C:") or with
// "./" or "../" (either separator; also "." and ".." alone: from the current directory). Both
// additions are cut to 30 again. An empty path stays empty (the current directory).
std::string NormaliseGroupPath(const std::string& typed);
// The same with another capacity than Select Group's 30 (marltool takes longer paths).
std::string NormaliseGroupPath(const std::string& typed, size_t capacity);
// TitleText := text (cut to 40), written to the title line.
void SetCatalogueTitle(const std::string& text);

// ---- the main screen ------------------------------------------------------------------------
// Creates the tape and program fields, sets TitleText and runs InitCatalogue.
void BuildForms(const std::string& path, const std::string& group);
void DrawMainScreen();
void ClearTapeForm();
void ClearProgramForm();
void DrawProgramForm();
void EditTapeForm(bool keep_number);
void EditProgramForm();
void ShowTape(Catalogue& cat);
void TapeFromForm(Catalogue& cat);
void ShowProgram(Catalogue& cat);
void ProgramFromFormForAdd(Catalogue& cat);
void ProgramFromFormForChange(Catalogue& cat);

// ---- tape and program maintenance ---------------------------------------------------------
void SelectTape(bool& tape_selected, Catalogue& cat);
void AddTape(bool& tape_selected, Catalogue& cat);
void ChangeTape(bool& tape_selected, Catalogue& cat);
void DeleteTape(bool& tape_selected, Catalogue& cat);
void DeleteTapePrograms(Catalogue& cat, const std::string& tape_number);
// DeleteTapePrograms, telling how many programs it deleted.
int DeleteProgramsOfTape(Catalogue& cat, const std::string& tape_number);
void SelectProgram(bool& program_selected, Catalogue& cat);
void AddProgram(bool& program_selected, Catalogue& cat);
void ChangeProgram(bool& program_selected, Catalogue& cat);
void DeleteProgram(bool& program_selected, Catalogue& cat);

// The names as a message lists them: "A", "A and B", "A, B and C".
std::string NameList(const std::vector<std::string>& names);
// True when the group's files are open; otherwise shows the warning "Files must be open
// before <doing>" ("adding a tape", "printing", ...) and returns false.
bool FilesOpenBefore(const Catalogue& cat, std::string_view doing);
// The files besides the tape data file (which an open group always has open) that a
// command reads: the tape index, the program data file and index, or all three.
enum class FilesNeeded { kTapes, kPrograms, kTapesAndPrograms };
// FilesOpenBefore, and in a read-only group also every file of `needed` open. A file that
// did not open there (a missing index, which a read-only group cannot have rebuilt) refuses
// the command with the same warning and a second line naming the file, so that no use of
// it ends the program. In a group that may be changed a file that did not open is left to
// the storage engine's report at its first use: File > Open has said to rebuild the indexes.
bool FilesOpenBefore(const Catalogue& cat, std::string_view doing, FilesNeeded needed);
// Flush a group's tape files or program files to disk after records were added or changed:
// the data file first, then the index, so that no index entry reaches the disk before its
// record.
void SaveTapeFiles(Catalogue& cat);
void SaveProgramFiles(Catalogue& cat);
// Flushes each of the open group's four files that is open, in the order tape data, tape
// index, program data, program index: a file that did not open at File > Open (a missing
// index) has nothing to flush, as it has nothing to close.
void SaveOpenGroupFiles(Catalogue& cat);
// The flush after a command removed records (a replace included): the indexes that lost
// entries first, then the data files whose freed slots the header lists. A stop between the
// two leaves slots that are free but not yet on the chain (space, not data); the other way
// round an old key would name a slot the next Add hands out again.
void SaveAfterRemoval(Catalogue& cat, bool tapes, bool programs);
// Read the record an index entry (key, record number) names. A record that is free or
// carries another key means the index is damaged: the program ends with 1006 before
// anything is changed. Every lookup by key reads its record through these.
void GetTapeOfKey(Catalogue& cat, int32_t record_no, const std::string& key, TapeRec& tape);
void GetProgramOfKey(Catalogue& cat, int32_t record_no, const std::string& key, ProgRec& program);
// The walk through one tape's programs in the program index. Starts at the entry the last
// index operation reached (StorageOk false: none) with its key in `key`, reads it into
// `program` and steps on with NextKey until it reaches a program of `tape_number` (true)
// or an entry whose key does not begin with the tape number, or the end of the index
// (false). Where every number is four characters wide a tape's keys are exactly those
// beginning with its number, so the walk stops at the first entry of another tape; in a
// group not yet converted, a tape whose number is shorter (or empty) has keys that sort
// among another tape's, and those are stepped over.
bool SeekProgramOfTape(Catalogue& cat, const std::string& tape_number, std::string& key, int32_t& record_no,
                       ProgRec& program);
// A number typed as one to four blanks, which Select Tape and Select Program never find.
bool IsBlankNumber(const std::string& number);
// One answer in the number field of Select Tape or Select Program. `Number` is empty when
// the field was left empty or the pick list left without a choice (the field is cleared
// then); otherwise `Found` tells whether it names a record, and `RecordNo` which.
struct NumberAnswer {
  std::string Number;
  std::string Key;  // the key it was found under; empty when picked from the list
  bool Found = false;
  int32_t RecordNo = 0;
};
// Edits `field` once and looks its number up: a number of blanks is never found; "?" picks
// a record from `list`; any other number, normalised (and shown so) when shorter than four,
// is looked up in `index` under key_of(number).
NumberAnswer AnswerNumberField(TextField& field, Catalogue& cat, int32_t (*list)(Catalogue&), KeyIndex& index,
                               std::string (*key_of)(const std::string& number));
// AskChoice with Y and N, true for Y; AskChoice with any key.
bool AskYesNo(std::string_view question);
void AskAnyKey(std::string_view text);

// ---- pick lists -------------------------------------------------------------------------------
// Return the chosen record number, or 0 when the user leaves without a choice.
int32_t TapeList(Catalogue& cat);
int32_t ProgramList(Catalogue& cat);
