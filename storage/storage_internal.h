// What the parts of the storage engine share among themselves and with no one else: the
// work record, the bookkeeping of operation names for the error report, the slot
// allocation that data files and index pages both use, and the page cache's reset.
#pragma once

#include <cstdint>
#include <string>

#include "storage/storage.h"

// The engine's own error codes (the texts are in StorageErrorText).
constexpr int RecordSizeTooLarge = 1000;
constexpr int RecordSizeTooSmall = 1001;
constexpr int KeyLengthTooLarge = 1002;
constexpr int RecordSizeMismatch = 1003;
constexpr int PageSizeMismatch = 1004;
constexpr int PageStackMemory = 1005;
constexpr int IndexFileDamaged = 1006;  // an index page that cannot be right
constexpr int DataFileDamaged = 1007;   // a file longer than record numbers reach

// Slot 0 of every data and index file, the file header, little-endian:
//
//   offset  width  field
//      0      4    FreeHead    first slot of the free chain, -1 when empty
//      4      4    FreeCount   slots on the free chain
//      8      4    RootPage    root page of an index file, 0 otherwise
//     12      2    RecordSize  slot size in bytes
//     14      -    zero up to the end of the slot
constexpr int kFreeHeadOffset = 0;
constexpr int kFreeCountOffset = 4;
constexpr int kRootPageOffset = 8;
constexpr int kRecordSizeOffset = 12;
constexpr int kFileHeaderSize = 14;

// Every record begins with its 32-bit status word: 0 while in use, the free-chain link
// (next free slot, or -1) while free.
constexpr int kStatusWordOffset = 0;

// The one process-wide work buffer, large enough for a data record or an index page.
uint8_t* ScratchRecord();

// Records a named storage operation for the error report while it runs: entering at depth
// 1 sets the outer name, deeper entries the inner one.
class OperationScope {
 public:
  explicit OperationScope(const char* name);
  ~OperationScope();
  OperationScope(const OperationScope&) = delete;
  OperationScope& operator=(const OperationScope&) = delete;
};

// The names the error report uses: the operation the program called (depth 1), the one
// most recently entered deeper, the innermost one still in progress (empty when none),
// and the number in progress.
struct OperationNames {
  const char* Outer;
  const char* Inner;
  const char* Innermost;
  int Depth;
};
OperationNames CurrentOperationNames();

// True when the free chain is exactly FreeCount slots of the file, the last linked to -1.
// Reads each slot of the chain; uses ScratchRecord.
bool FreeChainSound(RecordFile& file);

// Takes a slot for a new record or page: the newest freed slot, or a new one at the end
// (not written until the caller writes it).
int32_t AllocateSlot(RecordFile& file);

// Writes the header fields into slot 0 (CloseFile, FlushFile).
void WriteHeader(RecordFile& file);
// Ends the program with 103 (file not open) unless the file is open.
void RequireOpen(const RecordFile& file);

// Clear the handle, name it (path cut to 66 characters) and create the host file anew (a
// file there is replaced, a link there refused with 5) / open the existing host file. Return the I/O code; on failure nothing is open but the name stays,
// for a caller that reports the failure. Shared by the data-file and index-file operations.
int CreateSlotFile(RecordFile& file, const std::string& path);
int OpenSlotFile(RecordFile& file, const std::string& path, bool read_only = false);
// Reads slot 0 of a file just opened with slot size `slot_size` (through GetRec, into the
// work record) into the four header fields, and takes Slots from the file length.
void ReadHeader(RecordFile& file, uint16_t slot_size);

// Empties the page cache (every buffer free, use order 1..44). Called by InitStorage.
void ResetPageCache();
// Writes back and releases every cached page of `index`, then copies Root into the
// header fields of its file. Used by CloseIndex and FlushIndex.
void ReleasePages(KeyIndex& index);

// Puts StorageFatal back to the box with no advice. Called by InitStorage.
void ResetFatalReport();
