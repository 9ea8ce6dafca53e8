// Checking a group's four files as they lie on disk, for marltool check: the headers and
// free chains of both data files, both index trees with every entry against its record,
// then every record in use: in its index exactly once, its number not another record's,
// its numbers four wide, its tape on file, and no length byte above its field's capacity.
// Every problem goes to `report`; nothing is written. Memory stays small whatever the size
// of the group: a few bits per record, a byte per index page and the set of tape numbers.
#pragma once

#include <cstdint>
#include <string>

#include "storage/file_check.h"

struct GroupFileNames {
  std::string Tdt, Tix, Pdt, Pix;
};

struct GroupCheckSummary {
  // A data file that cannot be opened (the check did not run): its name and I/O code.
  std::string UnreadableFile;
  int IoCode = 0;
  int32_t Tapes = 0;     // tape records in use
  int32_t Programs = 0;  // program records in use
};

GroupCheckSummary CheckGroupFiles(const GroupFileNames& files, const ProblemFn& report);
