// Checking a group's files as they lie on disk, for marltool check: every problem is
// reported (never through the fatal path, never stopping at the first) with the file, the
// slot or page, what is wrong and what repairs it. The reads are raw reads of this file's
// own: a damaged header, a cut-short file or a looping chain must be described, not trusted.
// Memory stays small: a bit per data slot, a byte per index page.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/host_file.h"

// What repairs a problem: the index rebuild; the conversion (numbers not four wide, programs
// without their tape); nothing but care, since the data file itself is damaged; putting a
// free slot that no free chain names back on its file's chain, as a delete would have (a
// stop between a delete's writes leaves such slots: the records deleted from them are
// meant to be gone, but their space is never reused).
enum class Remedy { kRebuildIndexes, kConvert, kDataDamaged, kReclaimSlots };

struct FileProblem {
  std::string File;  // the DOS name
  std::string Kind;  // a short name for the kind of problem, e.g. "free-chain-loop"
  int32_t Slot = 0;  // the slot or page the problem is at; 0 for the header or the whole file
  std::string What;  // what is wrong, in words
  Remedy Fix = Remedy::kDataDamaged;
};
using ProblemFn = std::function<void(const FileProblem&)>;

// A file of fixed-size slots opened for checking: its header as stored, its length, and
// raw reads of whole slots.
struct SlotFileOnDisk {
  platform::HostFile File;
  std::string Name;
  int64_t Length = 0;
  int32_t FreeHead = -1;
  int32_t FreeCount = 0;
  int32_t RootPage = 0;
  uint16_t RecordSize = 0;
  int32_t Slots = 0;      // whole slots in the file, header included
  bool Readable = false;  // the header is there and gives the expected slot size

  // Reads `size` bytes from the start of slot n; false if the file does not hold them.
  bool Read(int32_t n, uint8_t* buffer, size_t size);
};

// Opens `name` and checks its header against the slot size `slot_size`: a file shorter than
// its header, another record size, a part slot at the end. Returns the I/O code of the
// open; problems are reported with `fix`.
int OpenSlotFileOnDisk(SlotFileOnDisk& file, const std::string& name, uint16_t slot_size, Remedy fix,
                       const ProblemFn& report);

// Walks the free chain from the header's FreeHead: every link inside the file, no loop, as
// many slots as FreeCount says, none in use (status word 0). `claim(slot)` marks a slot as
// free and returns 0, or 1 when it is already free (a loop), 2 when it is taken otherwise.
// Problems are reported with `fix`; true when there were none.
bool WalkFreeChainOnDisk(SlotFileOnDisk& file, Remedy fix, const ProblemFn& report,
                         const std::function<int(int32_t slot)>& claim);

// A data file checked for its header and free chain, then read record by record.
class DataFileCheck {
 public:
  // Returns the I/O code of the open (0 when it opened; problems are reported).
  int Open(const std::string& name, uint16_t record_size, const ProblemFn& report);

  const std::string& Name() const { return file_.Name; }
  bool Readable() const { return file_.Readable; }
  int32_t Slots() const { return file_.Readable ? file_.Slots : 0; }
  uint16_t RecordSize() const { return file_.RecordSize; }
  // True when slot n is on the free chain.
  bool Free(int32_t n) const { return n >= 0 && static_cast<size_t>(n) < free_.size() && free_[n]; }
  // True when the free chain was walked whole, with no problem: only then does a slot off
  // it whose status word is a link tell of a delete cut short, not of a broken chain.
  bool ChainSound() const { return chain_sound_; }
  // Reads record n (1..Slots()-1) whole; false when it cannot be read.
  bool Read(int32_t n, uint8_t* buffer) { return file_.Read(n, buffer, file_.RecordSize); }

 private:
  SlotFileOnDisk file_;
  std::vector<bool> free_;
  bool chain_sound_ = false;
};
