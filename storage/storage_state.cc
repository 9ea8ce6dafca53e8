// The storage engine's process-wide state: the result variables every operation sets, the
// one work record, the names of the operations in progress for the error report, and
// InitStorage, which resets all of it (and the page cache) so that a program, or a test,
// starts from a clean engine.
#include <cstring>
#include <string>

#include "storage/storage.h"
#include "storage/storage_internal.h"

bool StorageOk = true;
int StorageError = 0;

namespace {

// The work record lives in static storage: it exists for the whole run and costs no
// allocation at start-up or per operation.
uint8_t g_scratch_record[ScratchRecordSize];

// Names of the operations in progress, outermost first. Calls nest at most three deep
// (CloseIndex, CloseFile, PutRec); deeper entries are counted but not named.
constexpr int kNameStackSize = 8;
const char* g_name_stack[kNameStackSize];
uint8_t g_nesting_depth = 0;
const char* g_outer_operation = "";
const char* g_inner_operation = "";

struct ErrorText {
  int code;
  const char* text;
};
constexpr ErrorText kErrorTexts[] = {
    {1, "Invalid DOS function code"},
    {2, "File not found"},
    {3, "Path not found"},
    {4, "Too many open files"},
    {5, "File access denied"},
    {6, "Invalid file handle"},
    {8, "Not enough memory"},
    {12, "Invalid file access code"},
    {15, "Invalid drive number"},
    {16, "Cannot remove current directory"},
    {17, "Cannot rename across drives"},
    {100, "Disk read error"},
    {101, "Disk write error"},
    {102, "File not assigned"},
    {103, "File not open"},
    {104, "File not open for input"},
    {105, "File not open for output"},
    {106, "Invalid numeric format"},
    {200, "Division by zero"},
    {201, "Range check error"},
    {202, "Stack overflow error"},
    {203, "Heap overflow error"},
    {204, "Invalid pointer operation"},
    {RecordSizeTooLarge, "Record size is greater than MaxDataRecSize"},
    {RecordSizeTooSmall, "Record size is too small"},
    {KeyLengthTooLarge, "Key length is greater than MaxKeyLen"},
    {RecordSizeMismatch, "Data File created with different record size"},
    {PageSizeMismatch, "Index File created with different key or page size"},
    {PageStackMemory, "Not enough memory for page stack"},
    {IndexFileDamaged, "Index file is damaged - rebuild the indexes"},
    {DataFileDamaged, "Data file is damaged"},
};

}  // namespace

uint8_t* ScratchRecord() { return g_scratch_record; }

OperationScope::OperationScope(const char* name) {
  if (g_nesting_depth < kNameStackSize) g_name_stack[g_nesting_depth] = name;
  if (g_nesting_depth < UINT8_MAX) ++g_nesting_depth;
  if (g_nesting_depth == 1) {
    g_outer_operation = name;
  } else {
    g_inner_operation = name;
  }
}

OperationScope::~OperationScope() {
  if (g_nesting_depth > 0) --g_nesting_depth;
}

OperationNames CurrentOperationNames() {
  const char* innermost = "";
  if (g_nesting_depth > 0) {
    int top = g_nesting_depth <= kNameStackSize ? g_nesting_depth - 1 : kNameStackSize - 1;
    innermost = g_name_stack[top];
  }
  return OperationNames{g_outer_operation, g_inner_operation, innermost, g_nesting_depth};
}

void InitStorage() {
  StorageOk = true;
  StorageError = 0;
  g_outer_operation = "";
  g_inner_operation = "";
  g_nesting_depth = 0;
  // The engine needs 66,508 bytes (page cache, use order, work record); the host always
  // has them, so the start-up memory check never fails here.
  ResetPageCache();
  ResetFatalReport();
  std::memset(g_scratch_record, 0, sizeof g_scratch_record);
}

void CheckStorageResult(const RecordFile& file, int32_t record_number) {
  if (StorageError == 0) return;
  StorageFatal(file.Name, record_number);
}

void IndexEntryDamaged(const KeyIndex& index, int32_t record_number) {
  StorageError = IndexFileDamaged;
  StorageFatal(index.DataF.Name, record_number);
}

std::string StorageErrorText(int code) {
  for (const ErrorText& entry : kErrorTexts)
    if (entry.code == code) return entry.text;
  return {};
}
