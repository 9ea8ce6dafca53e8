// A RecordFile holds fixed-size slots; slot 0 is the header, freed slots are chained and
// reused newest first. The header lives in the handle while the file is open and reaches
// slot 0 only on CloseFile and FlushFile, so every other operation is one slot transfer
// (plus one read when a freed slot is reused).
//
// While a file's writes are held, slot images wait in memory and reach the disk on the next
// flush or close, in slot order, before the header.
//
// Every disk step is followed by CheckStorageResult: a failure ends the program through
// StorageFatal. Only a file that cannot be created or opened is reported to the caller.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "storage/storage.h"
#include "storage/storage_internal.h"

void CutToWholeSlots(RecordFile& file);

namespace {

constexpr size_t kMaxPathLength = 66;

// The most slots a file may have, numbered 0 to INT32_MAX - 1: every record number, and the
// slot count itself, fit a positive 32-bit number.
constexpr int64_t kMaxSlots = INT32_MAX;

int32_t GetInt32(const uint8_t* p) {
  return static_cast<int32_t>(static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
                              static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24);
}

uint16_t GetUint16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

void PutInt32(uint8_t* p, int32_t value) {
  auto v = static_cast<uint32_t>(value);
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
  p[2] = static_cast<uint8_t>(v >> 16);
  p[3] = static_cast<uint8_t>(v >> 24);
}

void PutUint16(uint8_t* p, uint16_t value) {
  p[0] = static_cast<uint8_t>(value);
  p[1] = static_cast<uint8_t>(value >> 8);
}

void ClearHandle(RecordFile& file) {
  file.File = platform::HostFile();
  file.Name.clear();
  file.FreeHead = 0;
  file.FreeCount = 0;
  file.RootPage = 0;
  file.RecordSize = 0;
  file.Slots = 0;
  file.ReadOnly = false;
  file.Held = HeldSlots();
}

// Data files take records of 14 to 496 bytes; anything else ends the program.
void CheckDataRecordSize(const RecordFile& file, uint16_t record_size) {
  if (record_size > MaxDataRecSize) {
    StorageError = RecordSizeTooLarge;
  } else if (record_size < MinRecordSize) {
    StorageError = RecordSizeTooSmall;
  }
  CheckStorageResult(file, 0);
}

// Writes `count` slots from `first` on, straight to the file; the caller names the operation
// (PutRec) for the error report.
void WriteSlots(RecordFile& file, int32_t first, const void* buffer, size_t count) {
  const size_t length = count * file.RecordSize;
  size_t done = 0;
  StorageError = file.File.WriteAt(static_cast<int64_t>(first) * file.RecordSize, buffer, length, &done);
  if (StorageError == 0 && done != length) StorageError = platform::kIoWriteShort;
  if (StorageError != 0) CutToWholeSlots(file);
  CheckStorageResult(file, first);
}

// Keeps the image of a slot while writes are held; false when the file holds so much that
// a new slot is written through instead.
bool HoldSlot(RecordFile& file, int32_t record_number, const void* buffer) {
  HeldSlots& held = file.Held;
  auto found = held.At.find(record_number);
  if (found != held.At.end()) {
    std::memcpy(held.Images.data() + found->second, buffer, file.RecordSize);
    return true;
  }
  if (held.Images.size() >= 2 * HeldWritesBound) return false;
  const size_t at = held.Images.size();
  held.Images.resize(at + file.RecordSize);
  std::memcpy(held.Images.data() + at, buffer, file.RecordSize);
  held.At.emplace(record_number, at);
  return true;
}

// Writes the held slots out in slot order, runs of neighbours in one write each, and lets
// go of them; holding goes on.
void WriteHeldSlots(RecordFile& file) {
  HeldSlots& held = file.Held;
  if (held.At.empty()) return;
  OperationScope scope("PutRec");
  std::vector<std::pair<int32_t, size_t>> slots(held.At.begin(), held.At.end());
  std::sort(slots.begin(), slots.end());
  constexpr size_t kRunBytes = 1u << 20;
  std::vector<uint8_t> run;
  int32_t first = 0;
  size_t count = 0;
  for (const auto& [slot, at] : slots) {
    if (count > 0 && (slot != first + static_cast<int32_t>(count) || run.size() >= kRunBytes)) {
      WriteSlots(file, first, run.data(), count);
      run.clear();
      count = 0;
    }
    if (count == 0) first = slot;
    run.insert(run.end(), held.Images.begin() + static_cast<std::ptrdiff_t>(at),
               held.Images.begin() + static_cast<std::ptrdiff_t>(at + file.RecordSize));
    ++count;
  }
  WriteSlots(file, first, run.data(), count);
  held.At.clear();
  held.Images.clear();
}

}  // namespace

int CreateSlotFile(RecordFile& file, const std::string& path) {
  ClearHandle(file);
  file.Name.assign(path, 0, kMaxPathLength);
  return file.File.CreateFresh(file.Name);
}

int OpenSlotFile(RecordFile& file, const std::string& path, bool read_only) {
  ClearHandle(file);
  file.Name.assign(path, 0, kMaxPathLength);
  file.ReadOnly = read_only;
  return file.File.Open(file.Name, read_only);
}

// A write that a full disk cut short can leave part of a slot at the end of the file: the
// file is cut back to whole slots (as far as the host lets it), so that it is sound at once.
void CutToWholeSlots(RecordFile& file) {
  int64_t length = 0;
  if (file.RecordSize == 0 || file.File.Length(&length) != platform::kIoOk) return;
  const int64_t whole = length - length % file.RecordSize;
  if (whole != length) file.File.Truncate(whole);
}

void RequireOpen(const RecordFile& file) {
  if (file.File.IsOpen()) return;
  StorageError = platform::kIoNotOpen;
  StorageOk = false;
  StorageFatal(file.Name, 0);
}

void ReadHeader(RecordFile& file, uint16_t slot_size) {
  uint8_t* header = ScratchRecord();
  file.RecordSize = slot_size;
  GetRec(file, 0, header);
  file.FreeHead = GetInt32(header + kFreeHeadOffset);
  file.FreeCount = GetInt32(header + kFreeCountOffset);
  file.RootPage = GetInt32(header + kRootPageOffset);
  file.RecordSize = GetUint16(header + kRecordSizeOffset);
  int64_t length = 0;
  StorageError = file.File.Length(&length);
  CheckStorageResult(file, 0);
  // Record numbers are 32-bit: a file with more slots than that (a damaged or planted one)
  // would hand out negative numbers, so it is refused before anything is written to it.
  const int64_t slots = slot_size == 0 ? 0 : length / slot_size;
  if (slots > kMaxSlots) {
    StorageError = DataFileDamaged;
    CheckStorageResult(file, 0);
  }
  file.Slots = static_cast<int32_t>(slots);
}

void WriteHeader(RecordFile& file) {
  OperationScope scope("PutRec");
  uint8_t* header = ScratchRecord();
  std::memset(header, 0, ScratchRecordSize);
  PutInt32(header + kFreeHeadOffset, file.FreeHead);
  PutInt32(header + kFreeCountOffset, file.FreeCount);
  PutInt32(header + kRootPageOffset, file.RootPage);
  PutUint16(header + kRecordSizeOffset, file.RecordSize);
  WriteSlots(file, 0, header, 1);  // never held: it follows the slots it describes
}

// The header is written only on CloseFile and FlushFile, so after a stop in the middle of a
// command the stored chain can be stale: it may name a slot reused since, or end in one.
// Such a chain is dropped and a new slot taken at the end; the freed slots lost that way
// are only space, never data.
int32_t AllocateSlot(RecordFile& file) {
  if (file.FreeHead != -1) {
    int32_t slot = file.FreeHead;
    if (slot >= 1 && slot < file.Slots) {
      GetRec(file, slot, ScratchRecord());
      int32_t link = GetInt32(ScratchRecord() + kStatusWordOffset);
      bool link_ok = link == -1 || (link >= 1 && link < file.Slots && link != slot);
      if (link_ok) {
        file.FreeHead = link;
        --file.FreeCount;
        return slot;
      }
    }
    file.FreeHead = -1;
    file.FreeCount = 0;
  }
  if (file.Slots >= kMaxSlots) {  // no record number left for a new slot
    StorageError = DataFileDamaged;
    CheckStorageResult(file, 0);
  }
  return file.Slots++;
}

bool FreeChainSound(RecordFile& file) {
  if (file.FreeCount < 0 || file.FreeCount >= file.Slots) return false;
  int32_t at = file.FreeHead;
  for (int32_t n = 0; n < file.FreeCount; ++n) {
    if (at < 1 || at >= file.Slots) return false;
    GetRec(file, at, ScratchRecord());
    at = GetInt32(ScratchRecord() + kStatusWordOffset);
  }
  return at == -1;
}

void MakeFile(RecordFile& file, const std::string& path, uint16_t record_size) {
  OperationScope scope("MakeFile");
  StorageError = 0;
  int result = CreateSlotFile(file, path);
  StorageOk = result == platform::kIoOk;
  if (!StorageOk) {
    file.Name.clear();
    return;
  }
  CheckDataRecordSize(file, record_size);
  // A data file grows a record at a time: its write-back starts as it grows, so that a
  // commit after many additions waits for little. (Index pages are changed in place again
  // and again, and are left to the commit.)
  file.File.WriteBehind();
  file.FreeHead = -1;
  file.FreeCount = 0;
  file.RootPage = 0;
  file.RecordSize = record_size;
  WriteHeader(file);
  CheckStorageResult(file, 0);
  file.Slots = 1;
  StorageOk = true;
}

void OpenFile(RecordFile& file, const std::string& path, uint16_t record_size, bool read_only) {
  OperationScope scope("OpenFile");
  StorageError = OpenSlotFile(file, path, read_only);
  StorageOk = StorageError == platform::kIoOk;
  if (!StorageOk) return;  // the name stays, for the report of a later use
  CheckDataRecordSize(file, record_size);
  if (!read_only) file.File.WriteBehind();
  ReadHeader(file, record_size);
  if (file.RecordSize != record_size) {
    StorageError = RecordSizeMismatch;
    CheckStorageResult(file, 0);
  }
}

void CloseFile(RecordFile& file) {
  OperationScope scope("CloseFile");
  RequireOpen(file);
  if (!file.ReadOnly) {
    WriteHeldSlots(file);
    WriteHeader(file);
    if (file.Held.On) {
      StorageError = file.File.Sync();
      CheckStorageResult(file, 0);
    }
  }
  file.Held = HeldSlots();
  StorageError = file.File.Close();
  CheckStorageResult(file, 0);
}

// The commit forces the file's data and length to disk while it stays open.
void FlushFile(RecordFile& file) {
  OperationScope scope("FlushFile");
  RequireOpen(file);
  if (file.ReadOnly) return;
  WriteHeldSlots(file);
  WriteHeader(file);
  StorageError = file.File.Sync();
  CheckStorageResult(file, 0);
}

namespace {

// The image held for a slot, or nullptr when the file's bytes are the slot's.
const uint8_t* HeldImage(const RecordFile& file, int32_t record_number) {
  if (!file.Held.On) return nullptr;
  const auto found = file.Held.At.find(record_number);
  return found == file.Held.At.end() ? nullptr : file.Held.Images.data() + found->second;
}

// Bytes `offset` to `offset + size` of a slot: the held image when there is one, else read
// from the file; a short read ends the program.
void ReadSlotPart(RecordFile& file, int32_t record_number, int offset, int size, void* buffer) {
  if (const uint8_t* held = HeldImage(file, record_number)) {
    std::memcpy(buffer, held + offset, static_cast<size_t>(size));
    return;
  }
  size_t done = 0;
  StorageError = file.File.ReadAt(static_cast<int64_t>(record_number) * file.RecordSize + offset, buffer,
                                  static_cast<size_t>(size), &done);
  CheckStorageResult(file, record_number);
  if (done != static_cast<size_t>(size)) StorageError = platform::kIoReadShort;
  CheckStorageResult(file, record_number);
}

}  // namespace

void GetRec(RecordFile& file, int32_t record_number, void* buffer) {
  OperationScope scope("GetRec");
  RequireOpen(file);
  ReadSlotPart(file, record_number, 0, file.RecordSize, buffer);
}

void GetRecPart(RecordFile& file, int32_t record_number, int offset, int size, void* buffer) {
  OperationScope scope("GetRec");
  RequireOpen(file);
  if (offset < 0 || size < 0 || offset > file.RecordSize - size) {
    StorageError = platform::kIoReadShort;
    CheckStorageResult(file, record_number);
  }
  ReadSlotPart(file, record_number, offset, size, buffer);
}

void GetRecs(RecordFile& file, int32_t first, int32_t count, void* buffer) {
  OperationScope scope("GetRec");
  RequireOpen(file);
  if (first < 0 || count < 0) {
    StorageError = platform::kIoReadShort;
    CheckStorageResult(file, first);
  }
  const size_t slot = file.RecordSize;
  const size_t size = static_cast<size_t>(count) * slot;
  auto* records = static_cast<uint8_t*>(buffer);
  size_t done = 0;
  StorageError = file.File.ReadAt(static_cast<int64_t>(first) * file.RecordSize, records, size, &done);
  CheckStorageResult(file, first);
  // Slots added while the writes are held lie past the file's end until the flush: the
  // read stops short of them, and only a slot past it without a held image is missing.
  for (int32_t i = static_cast<int32_t>(done / slot); i < count; ++i) {
    if (HeldImage(file, first + i)) continue;
    StorageError = platform::kIoReadShort;
    CheckStorageResult(file, first + i);
  }
  if (!file.Held.On || file.Held.At.empty()) return;
  for (int32_t i = 0; i < count; ++i)
    if (const uint8_t* held = HeldImage(file, first + i)) std::memcpy(records + static_cast<size_t>(i) * slot, held, slot);
}

void ScanRecs(RecordFile& file, int32_t first, int32_t count, int32_t batch,
              const std::function<void(int32_t, int32_t, const uint8_t*)>& visit) {
  OperationScope scope("GetRec");
  RequireOpen(file);
  if (first < 0 || count < 0 || batch < 1) {
    StorageError = platform::kIoReadShort;
    CheckStorageResult(file, first);
  }
  const int64_t slot = file.RecordSize;
  const int64_t bytes = static_cast<int64_t>(count) * slot;
  const int threads = static_cast<int>(std::min<unsigned>(ParallelScanThreads, std::thread::hardware_concurrency()));
  const bool holding = file.Held.On && !file.Held.At.empty();
  if (bytes >= ParallelScanBytes && threads > 1 && !holding) {
    const auto piece = [&](int64_t at, const char* records, size_t length) {
      visit(static_cast<int32_t>(at / slot), static_cast<int32_t>(static_cast<int64_t>(length) / slot),
            reinterpret_cast<const uint8_t*>(records));
    };
    StorageError = file.File.ReadInParallel(first * slot, static_cast<size_t>(bytes),
                                            static_cast<size_t>(batch) * static_cast<size_t>(slot), threads, piece);
    CheckStorageResult(file, first);
    return;
  }
  std::vector<uint8_t> records(static_cast<size_t>(std::min(batch, std::max(count, 1))) * static_cast<size_t>(slot));
  for (int32_t at = first; at - first < count; at += batch) {
    const int32_t n = std::min(batch, count - (at - first));
    GetRecs(file, at, n, records.data());
    visit(at, n, records.data());
  }
}

void PutRec(RecordFile& file, int32_t record_number, const void* buffer) {
  OperationScope scope("PutRec");
  RequireOpen(file);
  if (file.Held.On && HoldSlot(file, record_number, buffer)) return;
  WriteSlots(file, record_number, buffer, 1);
}

void AddRec(RecordFile& file, int32_t& record_number, const void* buffer) {
  OperationScope scope("AddRec");
  RequireOpen(file);
  record_number = AllocateSlot(file);
  PutRec(file, record_number, buffer);
}

// Freed slots are reused newest first; the file never shrinks.
void DeleteRec(RecordFile& file, int32_t record_number) {
  OperationScope scope("DeleteRec");
  RequireOpen(file);
  uint8_t* slot = ScratchRecord();
  PutInt32(slot + kStatusWordOffset, file.FreeHead);
  PutRec(file, record_number, slot);
  file.FreeHead = record_number;
  ++file.FreeCount;
}

int32_t SlotCount(const RecordFile& file) { return file.Slots; }

void HoldWrites(RecordFile& file) {
  OperationScope scope("HoldWrites");
  RequireOpen(file);
  if (!file.ReadOnly) file.Held.On = true;
}

void ReleaseWrites(RecordFile& file) {
  if (!file.Held.On) return;
  OperationScope scope("ReleaseWrites");
  if (file.File.IsOpen()) WriteHeldSlots(file);
  file.Held = HeldSlots();
}

bool HeldWritesFull(const RecordFile& file) { return file.Held.Images.size() >= HeldWritesBound; }
