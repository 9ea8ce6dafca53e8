// Fuzzes the data files of fixed-size records. The first byte chooses the mode.
//
// Model mode (even first byte): a fresh file takes a stream of AddRec, DeleteRec, PutRec,
// GetRec, FlushFile and close-and-reopen operations, checked against a model of the slots:
// freed slots come back newest first, every record in use reads back as it was written, a
// scan skips exactly the free ones, and after a reopen the file holds what was flushed.
//
// Hostile mode (odd first byte): the rest of the input is first the file's bytes (its
// header included) and then operations on it. Opening may end the program through the
// fatal report; once open, AddRec must never hand out a slot that holds a record in use,
// nor a number outside the file, whatever the stored free chain says.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "tests/fuzz/fuzz_support.h"

namespace {

constexpr char kPath[] = "FUZZ.DT";

int32_t StatusOf(const std::vector<uint8_t>& record) {
  return static_cast<int32_t>(record[0] | record[1] << 8 | record[2] << 16 | static_cast<uint32_t>(record[3]) << 24);
}

std::vector<uint8_t> RecordFrom(fuzz::Bytes& in, uint16_t size) {
  std::vector<uint8_t> record(size, in.Byte());
  record[0] = record[1] = record[2] = record[3] = 0;  // in use
  if (size > 4) record[4] = in.Byte();
  return record;
}

void RunModel(fuzz::Bytes& in) {
  const uint16_t size = static_cast<uint16_t>(MinRecordSize + in.Byte() % 40);
  RecordFile file;
  MakeFile(file, kPath, size);
  FUZZ_CHECK(StorageOk, "a new file is made");
  std::map<int32_t, std::vector<uint8_t>> in_use;
  std::vector<int32_t> free_slots;  // newest freed last
  int32_t slots = 1;
  while (!in.Empty()) {
    const uint8_t op = in.Byte() % 8;
    std::vector<uint8_t> buffer(size);
    switch (op) {
      case 0:
      case 1: {
        std::vector<uint8_t> record = RecordFrom(in, size);
        int32_t n = 0;
        AddRec(file, n, record.data());
        int32_t want = slots;
        if (!free_slots.empty()) {
          want = free_slots.back();
          free_slots.pop_back();
        } else {
          ++slots;
        }
        FUZZ_CHECK(n == want, "AddRec takes the newest freed slot, else a new one");
        in_use[n] = record;
        break;
      }
      case 2:
        if (!in_use.empty()) {
          auto it = in_use.begin();
          std::advance(it, in.Byte() % in_use.size());
          DeleteRec(file, it->first);
          free_slots.push_back(it->first);
          in_use.erase(it);
        }
        break;
      case 3:
        if (!in_use.empty()) {
          auto it = in_use.begin();
          std::advance(it, in.Byte() % in_use.size());
          it->second = RecordFrom(in, size);
          PutRec(file, it->first, it->second.data());
        }
        break;
      case 4:
        if (!in_use.empty()) {
          auto it = in_use.begin();
          std::advance(it, in.Byte() % in_use.size());
          GetRec(file, it->first, buffer.data());
          FUZZ_CHECK(buffer == it->second, "a record reads back as written");
        }
        break;
      case 5:
        FlushFile(file);
        break;
      case 6:
      case 7:
        CloseFile(file);
        OpenFile(file, kPath, size);
        FUZZ_CHECK(StorageOk, "the file opens again");
        break;
    }
    FUZZ_CHECK(SlotCount(file) == slots, "the slot count follows the additions");
  }
  // A scan sees exactly the records in use.
  std::set<int32_t> seen;
  for (int32_t n = 1; n < SlotCount(file); ++n) {
    std::vector<uint8_t> buffer(size);
    GetRec(file, n, buffer.data());
    if (StatusOf(buffer) != 0) continue;
    seen.insert(n);
    FUZZ_CHECK(in_use.count(n) == 1 && in_use[n] == buffer, "a scan finds each record in use as written");
  }
  FUZZ_CHECK(seen.size() == in_use.size(), "a scan finds every record in use");
  CloseFile(file);
}

void RunHostile(fuzz::Bytes& in) {
  const uint16_t size = static_cast<uint16_t>(MinRecordSize + in.Byte() % 40);
  const size_t file_size = in.Word() % (in.Left() + 1);
  fuzz::WriteWholeFile(kPath, in.Take(file_size));
  RecordFile file;
  OpenFile(file, kPath, size);
  if (!StorageOk) return;
  const int32_t slots = SlotCount(file);
  FUZZ_CHECK(slots >= 1, "an open file has its header slot");
  std::set<int32_t> in_use;
  for (int32_t n = 1; n < slots; ++n) {
    std::vector<uint8_t> buffer(size);
    GetRec(file, n, buffer.data());
    if (StatusOf(buffer) == 0) in_use.insert(n);
  }
  int steps = 0;
  while (!in.Empty() && ++steps < 300) {
    std::vector<uint8_t> record = RecordFrom(in, size);
    if (in.Byte() % 3 == 0 && !in_use.empty()) {
      auto it = in_use.begin();
      std::advance(it, in.Byte() % in_use.size());
      DeleteRec(file, *it);
      in_use.erase(it);
      continue;
    }
    int32_t n = 0;
    AddRec(file, n, record.data());
    FUZZ_CHECK(n >= 1 && n < SlotCount(file), "AddRec gives a number inside the file");
    FUZZ_CHECK(in_use.count(n) == 0, "AddRec never overwrites a record in use");
    in_use.insert(n);
  }
  CloseFile(file);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::StartInput();
  fuzz::Bytes in(data, size);
  if (in.Byte() % 2 == 1) {
    fuzz::Survives([&] { RunHostile(in); });
  } else {
    FUZZ_CHECK(fuzz::Survives([&] { RunModel(in); }), "a file used as it should be never ends the program");
  }
  return 0;
}
