// What the printing commands share: the check that a group is open, the status panel a job
// shows, the Esc test between tapes or lines, and the walk through the programs of one tape
// in the program index.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "catalogue/catalogue.h"

// True when the group's files are open, and in a read-only group also the files of `needed`
// (FilesOpenBefore); otherwise shows the warning "Files must be open before printing" and
// returns false.
bool FilesOpenForPrinting(const Catalogue& cat, FilesNeeded needed);

// Shows the status panel in style 0 with `line2` and `line4` (lines 1, 3 and 5 empty).
void ShowJobStatus(std::string_view line2, std::string_view line4);

// Takes a waiting key, if any, without waiting: true when it was Esc. Any other key is
// taken and ignored.
bool EscPressed();

// The programs of one tape, walked through the program index with the caller's key,
// record number and program buffer. FirstProgramOfTape reaches the first entry at or after
// the tape number, NextProgramOfTape the entry after the one reached last; each reads the
// program and is true while it belongs to the tape. The walk steps over entries of other
// tapes as SeekProgramOfTape does and ends at the first key that does not begin with the
// tape number, or where the index has no further entry (then the program's TapeNumber is
// made empty). Ending on the index itself, not on the emptied number, matters for a tape whose
// number is empty: its number equals the emptied one, and a walk past the last entry would
// start again from the first.
bool FirstProgramOfTape(Catalogue& cat, const std::string& tape_number, std::string& key, int32_t& record_no,
                        ProgRec& program);
bool NextProgramOfTape(Catalogue& cat, const std::string& tape_number, std::string& key, int32_t& record_no,
                       ProgRec& program);
