// Index rebuild and conversion: File > Rebuild Indexes recreates a group's two indexes
// from its data files; marlconv runs the same rebuild with number normalisation and then
// creates a placeholder tape for every tape number that programs use but no tape carries.
#pragma once

#include <string>

#include "catalogue/records.h"
#include "platform/terminal.h"

struct Catalogue;

// ---- what the rebuild shows -------------------------------------------------------------------
// Where the rebuild and the reconciliation go to show what they do: marlova and marlconv
// on the screen (the status panels, message boxes, the lines of generated tapes), marltool
// as lines of text. The steps on the files are the same whichever view runs them.
enum class RebuildStop {
  kOldIndexUnreadable,  // an old index exists but cannot be opened (the I/O code says why)
  kNoTapeFile,          // the .TDT file cannot be opened: "Group not found"
  kTapeFileLost,        // the .TDT file is missing but the .PDT is there: "Group not found"
                        // and a line that names the missing file
  kNoProgramFile,       // the .PDT file cannot be opened: "Program file is missing"
  kFilesUnreadable,     // a file of the group cannot be opened for the reconciliation
  kReadOnly,            // a file of the group may not be written: "The group is read-only"
};

class RebuildView {
 public:
  virtual ~RebuildView() = default;
  // The rebuild of `group_name` starts, and ends when both indexes are made.
  virtual void BeginRebuild(const std::string& group_name) = 0;
  virtual void EndRebuild() = 0;
  // The rebuild or the reconciliation stops early at `file_name`, with its I/O code (0 when
  // the storage engine reported none).
  virtual void Stopped(RebuildStop why, const std::string& file_name, int io_code) = 0;
  // An old index opened but cannot be closed or deleted (`action` "close" or "delete"):
  // nothing sensible can follow, and the program ends.
  [[noreturn]] virtual void EndForOldIndex(const char* action, const std::string& file_name, int io_code) = 0;
  // The reconciliation starts, generates a tape (`line` as GeneratedTapeLine gives it), ends.
  virtual void BeginReconcile() = 0;
  virtual void TapeGenerated(const std::string& line) = 0;
  virtual void EndReconcile() = 0;
  // The date a generated tape is given.
  virtual platform::DateTime Today() = 0;
};

// The view of marlova and marlconv: the status panel, message boxes and the window of
// generated lines, as File > Rebuild Indexes and marlconv show them.
RebuildView& ScreenRebuildView();

// ---- the rebuild ---------------------------------------------------------------------------
// File > Rebuild Indexes on the one Catalogue: closes an open group, asks for a group in the
// Select Group window and rebuilds both of its indexes, holding the group's lock meanwhile;
// a group another program has open is refused with "The group is open in another
// program". Leaves no group open.
void RebuildIndexes();

// How the rebuild treats the tape and program numbers it reads. marlova enters them as
// stored; marlconv first makes every number shorter than 4 characters 4 wide and writes
// the record back.
enum class NumberRule { kAsStored, kNormalise };

// The rebuild proper, on the group the catalogue names (GroupPath, GroupName), with the
// status panel "Rebuilding indexes for group ..." up while it runs. Every stop (a group
// whose files may not be written, an old index that exists but cannot be opened, a missing
// .TDT or .PDT) hides the panel and shows its message. Returns true when both indexes were rebuilt; in every case all four files are
// closed afterwards. TapeRecNo and ProgramRecNo are left at the last record number read.
bool RebuildGroupIndexes(Catalogue& cat, NumberRule numbers);
// The same, showing what it does in `view`.
bool RebuildGroupIndexes(Catalogue& cat, NumberRule numbers, RebuildView& view);

// Removes an old index file before it is made again. Returns true when the rebuild may go
// on: the file was deleted, or there was none (I/O code 2). When the file cannot be opened
// for another reason the status panel is hidden, the code is shown with ShowIoError and the
// result is false. A file that opened but cannot be closed or deleted ends the program with
// the I/O code as exit code, after one line on standard error naming file and code.
bool RemoveOldIndex(const std::string& file_name);
bool RemoveOldIndex(const std::string& file_name, RebuildView& view);

// ---- marlconv ----------------------------------------------------------------------------
// The rebuild with normalised numbers on the group chosen in the Select Group window, then
// ReconcileTapes, both under the group's lock; a group another program has open is refused
// with "The group is open in another program", and an early stop of the rebuild skips the
// reconciliation.
void ConvertGroup(Catalogue& cat);

// Gives every tape number that a program in use refers to, and that no tape record carries,
// a placeholder tape record, with one line in the panel for each tape generated, and waits
// for a key at "Press any Key to Continue". Opens and closes the four files itself.
void ReconcileTapes(Catalogue& cat);
// The same, showing what it does in `view`.
void ReconcileTapes(Catalogue& cat, RebuildView& view);

// The placeholder tape record for `tape_number`: zero-filled, in use, Brand "GENERATED",
// purchased on `today`, length 0, no title.
TapeRec PlaceholderTape(const std::string& tape_number, const platform::DateTime& today);
// "Tape number " + the key right-aligned in 4 columns + " has been generated".
std::string GeneratedTapeLine(const std::string& key);

// marlconv's whole run. "--help" or "--version" as the first parameter prints to standard
// output and returns 0 without touching the terminal; otherwise the program ends through
// platform::ExitProgram (code 0, also after "Group not found").
int RunMarlconv(int argc, char** argv);
std::string MarlconvUsageText();
constexpr const char* kMarlconvVersionLine = "marlconv Version 1.1";
