// What the printing commands share: the open-group check, the job's status panel, the Esc
// test and the walk through one tape's programs.
#include "printing/print_job.h"

#include <array>

#include "console/console.h"
#include "forms/forms.h"
#include "storage/storage.h"

namespace {

// Goes on from the entry the last index operation reached to the next program of the
// tape; where the index has no further entry, the program's tape number is made empty.
bool ReachProgram(Catalogue& cat, const std::string& tape_number, std::string& key, int32_t& record_no,
                  ProgRec& program) {
  if (SeekProgramOfTape(cat, tape_number, key, record_no, program)) return true;
  if (!StorageOk) program.SetTapeNumber("");
  return false;
}

}  // namespace

bool FilesOpenForPrinting(const Catalogue& cat, FilesNeeded needed) {
  return FilesOpenBefore(cat, "printing", needed);
}

void ShowJobStatus(std::string_view line2, std::string_view line4) {
  ShowStatus({"", std::string(line2), "", std::string(line4), ""}, 0);
}

bool EscPressed() { return PollKey() == KeyEsc; }

bool FirstProgramOfTape(Catalogue& cat, const std::string& tape_number, std::string& key, int32_t& record_no,
                        ProgRec& program) {
  key = tape_number;
  SearchKey(cat.ProgramIndex, record_no, key);
  return ReachProgram(cat, tape_number, key, record_no, program);
}

bool NextProgramOfTape(Catalogue& cat, const std::string& tape_number, std::string& key, int32_t& record_no,
                       ProgRec& program) {
  NextKey(cat.ProgramIndex, record_no, key);
  return ReachProgram(cat, tape_number, key, record_no, program);
}
