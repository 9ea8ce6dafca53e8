// Keyed file storage: data files of fixed-size records with a free chain (RecordFile), and
// B-tree indexes of short fixed-length keys (KeyIndex) read through a 44-page cache shared
// by all open indexes. Every operation sets StorageOk / StorageError; any failed disk step
// other than opening a missing file or creating a data file ends the program through
// StorageFatal, which shows the "Data Storage Error" box and writes STORAGE.ERR.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/host_file.h"

// ---- results -----------------------------------------------------------------------------
extern bool StorageOk;
extern int StorageError;  // 0, an I/O code, or the engine's own 1000..1007

constexpr int MaxDataRecSize = 496;
constexpr int MinRecordSize = 14;
constexpr int ScratchRecordSize = 1476;
constexpr int MaxKeyLen = 8;
constexpr int ItemsPerPage = 86;
constexpr int HalfPage = 43;
constexpr int PageCacheSize = 44;
constexpr int64_t BulkPageCacheBytes = int64_t{64} << 20;

// ---- data files --------------------------------------------------------------------------
// The slot images a file holds back from the disk while its writes are held (see HoldWrites).
struct HeldSlots {
  bool On = false;
  std::unordered_map<int32_t, size_t> At;  // slot -> offset of its image in Images
  std::vector<uint8_t> Images;
};

struct RecordFile {
  platform::HostFile File;
  std::string Name;  // the path it was made or opened with, cut to 66 characters
  int32_t FreeHead = -1;
  int32_t FreeCount = 0;
  int32_t RootPage = 0;
  uint16_t RecordSize = 0;
  int32_t Slots = 0;
  bool ReadOnly = false;  // opened for reading only: closing and flushing write nothing
  HeldSlots Held;
};

void MakeFile(RecordFile& file, const std::string& path, uint16_t record_size);
// With `read_only`, the file is opened for reading only; records are read as usual, and
// CloseFile and FlushFile write nothing.
void OpenFile(RecordFile& file, const std::string& path, uint16_t record_size, bool read_only = false);
void CloseFile(RecordFile& file);
void FlushFile(RecordFile& file);
void GetRec(RecordFile& file, int32_t record_number, void* buffer);
// The `size` bytes of a record from byte `offset` on, as GetRec would give them, for a
// reader that needs one field to decide whether it wants the whole record. A part that
// does not lie inside the record is a short read (100).
void GetRecPart(RecordFile& file, int32_t record_number, int offset, int size, void* buffer);
// The `count` records from `first` on, end to end in `buffer` (`count` slot sizes), as that
// many GetRec calls would give them, in one transfer: for a pass over a file in slot order,
// a batch of records at a time.
void GetRecs(RecordFile& file, int32_t first, int32_t count, void* buffer);
// A pass over the records `first` .. `first + count - 1`: `visit(batch_first, batch_count,
// bytes)` gets them `batch` at a time (the last batch shorter), as GetRecs would read them.
// A large file is read on several threads at once and each batch visited on the thread
// that read it, in no particular order, so `visit` must be safe to run on several threads
// at once and must not call the storage engine; a smaller one, or one holding writes, is
// read here batch by batch, in order.
void ScanRecs(RecordFile& file, int32_t first, int32_t count, int32_t batch,
              const std::function<void(int32_t, int32_t, const uint8_t*)>& visit);
// The bytes from which a pass is read on several threads, and how many at most.
constexpr int64_t ParallelScanBytes = int64_t{4} << 20;
constexpr int ParallelScanThreads = 4;
void PutRec(RecordFile& file, int32_t record_number, const void* buffer);
void AddRec(RecordFile& file, int32_t& record_number, const void* buffer);
void DeleteRec(RecordFile& file, int32_t record_number);
int32_t SlotCount(const RecordFile& file);

// Held writes: while a file's writes are held, PutRec keeps the slot images in memory
// instead of writing them (GetRec reads them first), so the file on disk stays exactly as
// the last FlushFile or CloseFile left it however the program stops. FlushFile and
// CloseFile (and so FlushIndex and CloseIndex) write the held slots out in slot order,
// then the header, then commit; the bytes on disk are then the same as without holding.
// Holding starts on a file just opened or made and ends with CloseFile or ReleaseWrites,
// which writes the held slots out (without header or commit). A read-only file holds
// nothing. Memory is bounded: once HeldWritesFull says so the job should flush, and a
// file holding twice that much writes further new slots straight through.
void HoldWrites(RecordFile& file);
void ReleaseWrites(RecordFile& file);
bool HeldWritesFull(const RecordFile& file);
constexpr size_t HeldWritesBound = 16u << 20;  // bytes of held images per file

// Holds a file's writes while it lives.
class HeldWrites {
 public:
  explicit HeldWrites(RecordFile& file) : file_(file) { HoldWrites(file_); }
  ~HeldWrites() { ReleaseWrites(file_); }
  HeldWrites(const HeldWrites&) = delete;
  HeldWrites& operator=(const HeldWrites&) = delete;

 private:
  RecordFile& file_;
};

// ---- index files ---------------------------------------------------------------------------
struct PathStep {
  int32_t PageNo = 0;
  int32_t ItemNo = 0;
};

struct KeyIndex {
  // The page cache knows a handle by its address: a handle that goes away lets go of its
  // cached pages (changes not yet written are lost, as when the program stops), and one
  // that is moved takes its cached pages along.
  KeyIndex() = default;
  ~KeyIndex();
  KeyIndex(KeyIndex&& other) noexcept;
  KeyIndex& operator=(KeyIndex&& other) noexcept;

  RecordFile DataF;
  bool DuplicatesAllowed = false;
  uint8_t KeyLength = 0;
  int32_t Root = 0;
  int32_t PathDepth = 0;
  // From the root down; grows with the tree, so any depth the file can hold is supported.
  PathStep PositionPath[32];
};

// Every operation on a data file or index that is not open (one whose open failed, or
// that was never opened) ends the program through StorageFatal with 103 and the file's
// name, before anything is read or written; a failed open keeps the name for that report.
// Keys are short strings of the caller; FindKey, SearchKey, AddKey and DeleteKey first cut
// them in place to the index's key length.
void MakeIndex(KeyIndex& index, const std::string& path, uint8_t key_length, bool duplicates);
void OpenIndex(KeyIndex& index, const std::string& path, uint8_t key_length, bool duplicates,
               bool read_only = false);
void CloseIndex(KeyIndex& index);
void FlushIndex(KeyIndex& index);
void FindKey(KeyIndex& index, int32_t& record_number, std::string& key);
void SearchKey(KeyIndex& index, int32_t& record_number, std::string& key);
void NextKey(KeyIndex& index, int32_t& record_number, std::string& key);
void AddKey(KeyIndex& index, int32_t record_number, std::string& key);
void DeleteKey(KeyIndex& index, int32_t& record_number, std::string& key);
void RewindIndex(KeyIndex& index);

// A bulk job (the rebuild of a group's indexes, a conversion) holds one of these while it
// runs: the page cache then has room for BulkPageCacheBytes of pages instead of 44, so an
// index being built stays in memory until it is closed. The files written are the same
// byte for byte; only the moments at which pages reach the disk differ. Changed pages of
// indexes still open are written when the job starts and when it ends. Scopes may nest;
// the outermost decides.
class BulkPageCache {
 public:
  BulkPageCache();
  ~BulkPageCache();
  BulkPageCache(const BulkPageCache&) = delete;
  BulkPageCache& operator=(const BulkPageCache&) = delete;
};

// ---- errors and start-up -------------------------------------------------------------------
// Resets every piece of engine state (results, operation names, the page cache, the work
// record). Runs once when a program starts, and at the start of each test.
void InitStorage();
void CheckStorageResult(const RecordFile& file, int32_t record_number);
[[noreturn]] void StorageFatal(const std::string& file_name, int32_t record_number);
// Ends the program with 1006 ("Index file is damaged - rebuild the indexes") when an entry
// of `index` led to record `record_number` of its data file and that record is free or
// carries another key. Nothing has been changed at that point, so the rebuild can mend it.
[[noreturn]] void IndexEntryDamaged(const KeyIndex& index, int32_t record_number);
std::string StorageErrorText(int code);

// A program without a screen (marltool) has StorageFatal report on standard error instead
// of the box: the same STORAGE.ERR is written, then one line "<program>: data storage
// error <code>: <text> in <operation>, file <name>, record <n>; see STORAGE.ERR", then the
// advice last set (what the user should do now), and the program ends with `exit_code`,
// without a tone and without waiting for a key. InitStorage returns to the box.
void ReportStorageFatalOnStandardError(const std::string& program, int exit_code);
// The advice line of that report (empty: none); a command sets it before it writes.
void SetStorageFatalAdvice(const std::string& advice);
