// The header, length and free chain of a data or index file as they lie on disk, read
// with raw reads, and the data file check built on them.
#include "storage/file_check.h"

#include "storage/btree_page.h"
#include "storage/storage_internal.h"

namespace {

// Low byte first whatever the host's byte order: the bytes 2C 01 give 0x012C, 300.
uint16_t LoadU16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

}  // namespace

bool SlotFileOnDisk::Read(int32_t n, uint8_t* buffer, size_t size) {
  // Slots stays 0 in a fresh struct until the header has been accepted, so no slot can be read
  // before that. Slot 0, the header, is allowed; a size above RecordSize would run into the next
  // slot.
  if (n < 0 || n >= Slots || size > RecordSize) return false;
  size_t done = 0;
  // Widened before multiplying, since a slot number times the record size can pass 32 bits.
  const int code = File.ReadAt(static_cast<int64_t>(n) * RecordSize, buffer, size, &done);
  return code == platform::kIoOk && done == size;
}

int OpenSlotFileOnDisk(SlotFileOnDisk& file, const std::string& name, uint16_t slot_size, Remedy fix,
                       const ProblemFn& report) {
  file.Name = name;
  // Set only at the very end, so each early return below leaves it false. Those returns still give
  // kIoOk, so a caller must test Readable as well as the code.
  file.Readable = false;
  const int code = file.File.Open(name, true);  // a check never writes
  if (code != platform::kIoOk) return code;
  auto problem = [&](const char* kind, int32_t slot, const std::string& what) {
    report(FileProblem{name, kind, slot, what, fix});
  };
  // An unknown length counts as 0 and so comes out as header-short.
  if (file.File.Length(&file.Length) != platform::kIoOk) file.Length = 0;
  uint8_t header[kFileHeaderSize];
  size_t done = 0;
  if (file.Length < kFileHeaderSize || file.File.ReadAt(0, header, sizeof header, &done) != platform::kIoOk ||
      done != sizeof header) {
    problem("header-short", 0, "the file is " + std::to_string(file.Length) + " bytes long, too short for its header");
    return platform::kIoOk;
  }
  file.FreeHead = LoadI32(header + kFreeHeadOffset);
  file.FreeCount = LoadI32(header + kFreeCountOffset);
  file.RootPage = LoadI32(header + kRootPageOffset);
  file.RecordSize = LoadU16(header + kRecordSizeOffset);
  // The slot count is a division by this size, so with another size no slot position would mean
  // anything.
  if (file.RecordSize != slot_size) {
    problem("header-record-size", 0,
            "the header gives record size " + std::to_string(file.RecordSize) + ", not " + std::to_string(slot_size));
    return platform::kIoOk;
  }
  const int64_t slots = file.Length / slot_size;
  if (slots > INT32_MAX) {
    problem("header-length", 0, "the file is longer than any slot number reaches");
    return platform::kIoOk;
  }
  file.Slots = static_cast<int32_t>(slots);
  // With slots of 100 bytes, a length of 1050 gives Slots 10 (0 to 9) and 50 bytes over, reported
  // at slot 10. The whole slots remain usable, so the check goes on.
  if (file.Length % slot_size != 0)
    problem("part-slot", file.Slots,
            "the file ends in " + std::to_string(file.Length % slot_size) + " bytes of a slot " +
                std::to_string(file.Slots) + " never completed");
  file.Readable = true;
  return platform::kIoOk;
}

bool WalkFreeChainOnDisk(SlotFileOnDisk& file, Remedy fix, const ProblemFn& report,
                         const std::function<int(int32_t slot)>& claim) {
  auto problem = [&](const char* kind, int32_t slot, const std::string& what) {
    report(FileProblem{file.Name, kind, slot, what, fix});
  };
  int32_t count = 0;
  int32_t from = 0;  // the slot whose link is followed; 0 for the header's FreeHead
  bool whole = true;
  // The walk ends even on a looping chain because claim remembers the slots it has seen. With
  // links 5, 8, 5 the third claim returns 1, and the problem is reported at slot 8, which holds
  // the bad link.
  for (int32_t at = file.FreeHead; at != -1;) {
    const std::string link = from == 0 ? "the header's FreeHead " + std::to_string(at)
                                       : "free slot " + std::to_string(from) + " links to " + std::to_string(at);
    if (at < 1 || at >= file.Slots) {
      problem("free-chain-range", from, link + ", outside the file (slots 1 to " + std::to_string(file.Slots - 1) + ")");
      whole = false;
      break;
    }
    uint8_t status[4];
    if (!file.Read(at, status, sizeof status)) {
      problem("free-chain-read", from, link + ", a slot that cannot be read");
      whole = false;
      break;
    }
    // The status word doubles as the link: 0 marks a slot in use, -1 ends the chain, another value
    // is the next free slot.
    const int32_t next = LoadI32(status + kStatusWordOffset);
    if (next == 0) {
      problem("free-chain-in-use", from, link + ", a slot in use (status word 0)");
      whole = false;
      break;
    }
    // Claimed only after the status test, so a slot in use is never marked free.
    const int claimed = claim(at);
    if (claimed == 1) {
      problem("free-chain-loop", from, link + ": the free chain loops back to slot " + std::to_string(at));
      whole = false;
      break;
    }
    if (claimed == 2) {
      problem("free-chain-page", from, link + ", which is a page of the tree");
      whole = false;
      break;
    }
    ++count;
    from = at;
    at = next;
  }
  // A walk that broke off has only a partial count, and comparing it would report the same damage
  // twice.
  if (whole && count != file.FreeCount) {
    problem("free-count", 0,
            "the free chain holds " + std::to_string(count) + " slots, the header's FreeCount says " +
                std::to_string(file.FreeCount));
    return false;
  }
  return whole;
}

int DataFileCheck::Open(const std::string& name, uint16_t record_size, const ProblemFn& report) {
  const int code = OpenSlotFileOnDisk(file_, name, record_size, Remedy::kDataDamaged, report);
  if (code != platform::kIoOk || !file_.Readable) return code;
  if (file_.RootPage != 0)
    report(FileProblem{name, "header-root", 0,
                       "the header's RootPage is " + std::to_string(file_.RootPage) + ", not 0 as in a data file",
                       Remedy::kDataDamaged});
  // Sized before the walk, as the claim indexes it unchecked and relies on the walk's range test.
  // Slots claimed before a break stay marked.
  free_.assign(static_cast<size_t>(file_.Slots), false);
  chain_sound_ = WalkFreeChainOnDisk(file_, Remedy::kDataDamaged, report, [this](int32_t slot) {
    if (free_[slot]) return 1;
    free_[slot] = true;
    return 0;
  });
  return platform::kIoOk;
}
