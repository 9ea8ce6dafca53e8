// What the parts of the storage engine share among themselves and with no one else: the
// work record, the bookkeeping of operation names for the error report, the slot
// allocation that data files and index pages both use, and the page cache's reset.
#pragma once

#include <cstdint>

#include "storage/storage.h"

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

// Takes a slot for a new record or page: the newest freed slot, or a new one at the end
// (not written until the caller writes it).
int32_t AllocateSlot(RecordFile& file);

// Writes the header fields into slot 0 (CloseFile, FlushFile).
void WriteHeader(RecordFile& file);

// Empties the page cache (every buffer free, use order 1..44). Called by InitStorage.
void ResetPageCache();
// Writes back and releases every cached page of `index`, then copies Root into the
// header fields of its file. Used by CloseIndex and FlushIndex.
void ReleasePages(KeyIndex& index);
