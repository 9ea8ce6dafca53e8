// Data files against a plain model of their bytes: long seeded runs of AddRec, DeleteRec,
// PutRec and GetRec, on the smallest and largest slot sizes and on a file grown to the
// largest record numbers, and after every flush the file on disk must be the model's,
// byte for byte where bytes have a meaning:
//   - slot 0: FreeHead, FreeCount, RootPage (as an index sets it) and RecordSize, little-endian at
//     offsets 0, 4, 8 and 12, then zeros up to the slot size;
//   - a record in use: exactly the bytes last given to AddRec or PutRec;
//   - a free slot: its status word is the next slot of the free chain (-1 at its end); the
//     bytes after the link carry no meaning and are not compared;
//   - the file is Slots slots long, nothing before slot 0, nothing after the last slot.
// Allocation takes the head of the free chain (last freed first) and appends only when the
// chain is empty; the file never shrinks. The last number a file can hand out is
// INT32_MAX - 1: an append that would count Slots past INT32_MAX ends the program with 1007.
// Reads between flushes (GetRec, GetRecs, ScanRecs, GetRecPart) give the model's bytes too,
// writes held or not. Now and then the program "stops" (the handle dropped, no header
// written) and the file is opened again: slot 0 is the last flush's, the records written
// since are on disk unless the writes were held, and a free chain made stale that way is
// dropped when its head turns out to be a record in use, a link out of the file or to itself.
#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <random>
#include <string>
#include <vector>

#include "storage/storage.h"
#include "tests/storage/storage_fixture.h"

namespace {

class RecordFileModelTest : public StorageTest {
 public:
  using StorageTest::Int32At;
  using StorageTest::SlotBytes;
};

// The model: the header fields, and every slot whose bytes have been set (a slot never set
// is what the file held before the run: zeros, for the sparse file below).
struct DataFileModel {
  int32_t FreeHead = -1;
  int32_t FreeCount = 0;
  int32_t RootPage = 0;
  uint16_t RecordSize = 0;
  int32_t Slots = 1;
  std::map<int32_t, std::vector<uint8_t>> Bytes;  // slot -> its image (records in use)
  std::map<int32_t, int32_t> Link;                // free slot -> its status word
  std::vector<int32_t> InUse;                     // records in use, in no order

  // The status word of slot n: 0 for a record in use, the link for a free slot.
  int32_t Status(int32_t n) const {
    auto it = Link.find(n);
    return it == Link.end() ? 0 : it->second;
  }
  bool IsSlot(int32_t n) const { return n >= 1 && n < Slots; }
  int32_t Add(const std::vector<uint8_t>& rec) {
    // A chain left stale by a stop (its head outside the file, or a head whose status word
    // is 0, a link to no slot or to itself) is dropped and the record appended: a record in
    // use is never taken for a free slot, nor a slot handed out twice.
    if (FreeHead != -1 && (!IsSlot(FreeHead) || Status(FreeHead) == 0 || Status(FreeHead) == FreeHead ||
                           (Status(FreeHead) != -1 && !IsSlot(Status(FreeHead))))) {
      FreeHead = -1;
      FreeCount = 0;
    }
    int32_t n;
    if (FreeHead == -1) {
      n = Slots++;
    } else {
      n = FreeHead;
      FreeHead = Link.at(n);
      Link.erase(n);
      --FreeCount;
    }
    Bytes[n] = rec;
    InUse.push_back(n);
    return n;
  }
  void Delete(size_t in_use_index) {
    const int32_t n = InUse[in_use_index];
    InUse[in_use_index] = InUse.back();
    InUse.pop_back();
    Bytes.erase(n);
    Link[n] = FreeHead;
    FreeHead = n;
    ++FreeCount;
  }
  void Put(int32_t n, const std::vector<uint8_t>& rec) { Bytes[n] = rec; }
  std::vector<uint8_t> Record(int32_t n) const {
    auto it = Bytes.find(n);
    return it == Bytes.end() ? std::vector<uint8_t>(RecordSize, 0) : it->second;
  }
  std::vector<uint8_t> Header() const {
    std::vector<uint8_t> h(RecordSize, 0);
    auto put32 = [&](int at, int32_t v) {
      for (int i = 0; i < 4; ++i) h[at + i] = static_cast<uint8_t>(static_cast<uint32_t>(v) >> (8 * i));
    };
    put32(0, FreeHead);
    put32(4, FreeCount);
    put32(8, RootPage);
    h[12] = static_cast<uint8_t>(RecordSize & 0xFF);
    h[13] = static_cast<uint8_t>(RecordSize >> 8);
    return h;
  }
};

// A record in use of `size` bytes: status word 0, random bytes after it.
std::vector<uint8_t> RandomRecord(std::mt19937& rng, int size) {
  std::vector<uint8_t> rec(size);
  uint64_t x = (uint64_t{rng()} << 32 | rng()) | 1;  // one seed per record, then xorshift
  for (int i = 4; i < size; ++i) {
    x ^= x << 13, x ^= x >> 7, x ^= x << 17;
    rec[i] = static_cast<uint8_t>(x >> 24);
  }
  return rec;
}

// A whole file in one read (the fixture's reader goes a byte at a time, slow on a large file
// in a build without optimisation).
std::vector<uint8_t> WholeFile(const std::string& path) {
  std::vector<uint8_t> bytes(std::filesystem::file_size(path));
  std::ifstream in(path, std::ios::binary);
  in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return bytes;
}

class ModelRun {
 public:
  ModelRun(RecordFile& file, DataFileModel& model, std::mt19937& rng, std::string path)
      : file_(file), model_(model), rng_(rng), path_(std::move(path)) {}

  // The handle's header fields against the model's; the file on disk against the model's
  // bytes (`whole`: every slot is read; otherwise only the slots the run has set).
  ::testing::AssertionResult Matches(bool whole, int step) const {
    auto fail = [&] { return ::testing::AssertionFailure() << "step " << step << ": "; };
    if (file_.FreeHead != model_.FreeHead || file_.FreeCount != model_.FreeCount || SlotCount(file_) != model_.Slots)
      return fail() << "handle FreeHead " << file_.FreeHead << " FreeCount " << file_.FreeCount << " Slots "
                    << SlotCount(file_) << ", model " << model_.FreeHead << " " << model_.FreeCount << " "
                    << model_.Slots;
    const int size = model_.RecordSize;
    if (std::filesystem::file_size(path_) != static_cast<uintmax_t>(model_.Slots) * size)
      return fail() << "file of " << std::filesystem::file_size(path_) << " bytes for " << model_.Slots << " slots";
    std::vector<uint8_t> bytes;
    if (whole) bytes = WholeFile(path_);
    auto slot = [&](int32_t n) {
      if (whole) return std::vector<uint8_t>(bytes.begin() + static_cast<std::ptrdiff_t>(n) * size,
                                             bytes.begin() + static_cast<std::ptrdiff_t>(n + 1) * size);
      return RecordFileModelTest::SlotBytes(path_, size, n);
    };
    if (slot(0) != model_.Header()) return fail() << "header differs";
    for (int32_t n : model_.InUse)
      if (slot(n) != model_.Record(n)) return fail() << "record " << n << " differs";
    for (const auto& [n, link] : model_.Link)
      if (RecordFileModelTest::Int32At(slot(n), 0) != link)
        return fail() << "free slot " << n << " links to " << RecordFileModelTest::Int32At(slot(n), 0) << ", model "
                      << link;
    return ::testing::AssertionSuccess();
  }

  // One random step; `flush_one_in` sets how often the file is flushed and compared.
  void Step(int step, int flush_one_in, bool whole) {
    const int size = model_.RecordSize;
    const unsigned pick = rng_() % 100;
    // Runs of adds and of deletes come in turns, so the file both fills and empties.
    const bool growing = (step / 400) % 2 == 0;
    if (model_.InUse.empty() || pick < (growing ? 45u : 15u)) {
      const std::vector<uint8_t> rec = RandomRecord(rng_, size);
      int32_t n = 0;
      AddRec(file_, n, rec.data());
      ASSERT_EQ(n, model_.Add(rec)) << "step " << step;
    } else if (pick < 70) {
      const size_t i = rng_() % model_.InUse.size();
      DeleteRec(file_, model_.InUse[i]);
      model_.Delete(i);
    } else if (pick < 85) {
      const int32_t n = model_.InUse[rng_() % model_.InUse.size()];
      const std::vector<uint8_t> rec = RandomRecord(rng_, size);
      PutRec(file_, n, rec.data());
      model_.Put(n, rec);
    } else if (pick < 90) {
      ReadRange(step);
    } else if (pick < 91) {
      // The root page of an index lives in the same header; any value goes to slot 0.
      file_.RootPage = static_cast<int32_t>(rng_());
      model_.RootPage = file_.RootPage;
    } else {
      // GetRec of a record in use gives its bytes; of a free slot, its link first.
      std::vector<uint8_t> got(size);
      if (!model_.Link.empty() && rng_() % 2) {
        auto it = model_.Link.begin();
        std::advance(it, static_cast<std::ptrdiff_t>(rng_() % model_.Link.size()));
        GetRec(file_, it->first, got.data());
        ASSERT_EQ(RecordFileModelTest::Int32At(got, 0), it->second) << "step " << step << ", free slot " << it->first;
      } else {
        const int32_t n = model_.InUse[rng_() % model_.InUse.size()];
        GetRec(file_, n, got.data());
        ASSERT_EQ(got, model_.Record(n)) << "step " << step << ", record " << n;
      }
    }
    if (rng_() % static_cast<unsigned>(flush_one_in) == 0) Flush(whole, step);
  }

  // A slot as read against the model: a record in use whole, a free slot by its link.
  ::testing::AssertionResult SlotAsModel(int32_t n, const uint8_t* got) const {
    const int size = model_.RecordSize;
    auto link = model_.Link.find(n);
    if (link != model_.Link.end()) {
      const int32_t status = static_cast<int32_t>(got[0] | got[1] << 8 | got[2] << 16 | static_cast<uint32_t>(got[3]) << 24);
      if (status != link->second) return ::testing::AssertionFailure() << "free slot " << n << " links to " << status;
      return ::testing::AssertionSuccess();
    }
    if (std::vector<uint8_t>(got, got + size) != model_.Record(n))
      return ::testing::AssertionFailure() << "record " << n << " differs";
    return ::testing::AssertionSuccess();
  }

  // Ranges of slots read in one go (GetRecs), in a pass of batches (ScanRecs) and a part of
  // one record (GetRecPart): each slot as GetRec would give it.
  void ReadRange(int step) {
    const int size = model_.RecordSize;
    if (model_.Slots < 2) return;
    const int32_t first = 1 + static_cast<int32_t>(rng_() % static_cast<uint32_t>(model_.Slots - 1));
    const int32_t count = 1 + static_cast<int32_t>(rng_() % static_cast<uint32_t>(std::min(300, model_.Slots - first)));
    std::vector<uint8_t> got(static_cast<size_t>(count) * size);
    GetRecs(file_, first, count, got.data());
    for (int32_t i = 0; i < count; ++i)
      ASSERT_TRUE(SlotAsModel(first + i, got.data() + static_cast<size_t>(i) * size)) << "step " << step << ", GetRecs";
    ScanAndCompare(first, count, 1 + static_cast<int32_t>(rng_() % 128), step);
    const int32_t n = first + static_cast<int32_t>(rng_() % static_cast<uint32_t>(count));
    if (model_.Link.count(n)) return;
    const int offset = static_cast<int>(rng_() % size);
    const int part = 1 + static_cast<int>(rng_() % (size - offset));
    std::vector<uint8_t> bytes(part);
    GetRecPart(file_, n, offset, part, bytes.data());
    const std::vector<uint8_t> rec = model_.Record(n);
    ASSERT_EQ(bytes, std::vector<uint8_t>(rec.begin() + offset, rec.begin() + offset + part))
        << "step " << step << ", GetRecPart of record " << n << " at " << offset;
  }

  // A pass over the slots first .. first + count - 1: every slot visited once, as the model.
  void ScanAndCompare(int32_t first, int32_t count, int32_t batch, int step) {
    const int size = model_.RecordSize;
    std::vector<uint8_t> seen(static_cast<size_t>(count), 0);
    std::vector<uint8_t> all(static_cast<size_t>(count) * size);
    std::mutex lock;
    ScanRecs(file_, first, count, batch, [&](int32_t at, int32_t n, const uint8_t* bytes) {
      std::lock_guard<std::mutex> hold(lock);
      for (int32_t i = 0; i < n; ++i) {
        ++seen[static_cast<size_t>(at - first + i)];
        std::copy(bytes + static_cast<size_t>(i) * size, bytes + static_cast<size_t>(i + 1) * size,
                  all.begin() + static_cast<std::ptrdiff_t>(at - first + i) * size);
      }
    });
    for (int32_t i = 0; i < count; ++i) {
      ASSERT_EQ(seen[static_cast<size_t>(i)], 1) << "step " << step << ", ScanRecs, slot " << first + i;
      ASSERT_TRUE(SlotAsModel(first + i, all.data() + static_cast<size_t>(i) * size)) << "step " << step << ", ScanRecs";
    }
  }

  void Flush(bool whole, int step) {
    FlushFile(file_);
    flushed_ = model_;
    ASSERT_TRUE(Matches(whole, step));
  }
  void Close(int step) {
    CloseFile(file_);
    flushed_ = model_;
    ASSERT_TRUE(Matches(true, step));
  }

  // The program stops without writing the header: slot 0 keeps the last flush's header;
  // records written since stay on disk, unless the writes were held, in which case the
  // whole file is as the last flush left it.
  void StopAndReopen(bool held, int step) {
    file_ = RecordFile();
    if (held) {
      model_ = flushed_;
    } else {
      model_.FreeHead = flushed_.FreeHead;
      model_.FreeCount = flushed_.FreeCount;
      model_.RootPage = flushed_.RootPage;
    }
    OpenFile(file_, path_, model_.RecordSize);
    ASSERT_TRUE(StorageOk);
    if (held) HoldWrites(file_);
    ASSERT_TRUE(Matches(true, step));
  }

 private:
  RecordFile& file_;
  DataFileModel& model_;
  std::mt19937& rng_;
  std::string path_;
  DataFileModel flushed_;  // the model as the last flush wrote it
};

// Files made empty and run from there: the smallest slot, one byte more, the tape and the
// program record, and the largest slot; with the writes held between flushes and not.
TEST_F(RecordFileModelTest, RandomRunsGiveTheModelsBytesAfterEveryFlush) {
  for (const uint16_t size : {uint16_t{14}, uint16_t{15}, uint16_t{100}, uint16_t{496}}) {
    for (const uint32_t seed : {1u, 2u, 3u, 4u}) {
      const bool held = seed % 2 == 0;
      SCOPED_TRACE("slot size " + std::to_string(size) + ", seed " + std::to_string(seed) +
                   (held ? ", writes held" : ""));
      InitStorage();
      std::mt19937 rng(seed * 7919u + size);
      RecordFile file;
      MakeFile(file, "MODEL.DAT", size);
      ASSERT_TRUE(StorageOk);
      if (held) HoldWrites(file);
      DataFileModel model;
      model.RecordSize = size;
      ModelRun run(file, model, rng, "MODEL.DAT");
      run.Flush(true, 0);
      for (int step = 1; step <= 3000; ++step) {
        run.Step(step, 60, true);
        if (HasFatalFailure()) return;
        if (step % 1000 == 500) {
          run.StopAndReopen(held, step);
          if (HasFatalFailure()) return;
        }
        // Now and then the file is closed and opened again: the header read back is the
        // model's, and the run goes on from it.
        if (step % 1000 == 0) {
          run.Close(step);
          OpenFile(file, "MODEL.DAT", size);
          ASSERT_TRUE(StorageOk);
          if (held) HoldWrites(file);
          ASSERT_TRUE(run.Matches(true, step));
        }
      }
      // Emptied: every record deleted, then as many added again, which take the freed
      // slots newest first and leave the file its length.
      while (!model.InUse.empty()) {
        const size_t i = rng() % model.InUse.size();
        DeleteRec(file, model.InUse[i]);
        model.Delete(i);
      }
      run.Flush(true, 9000);
      if (HasFatalFailure()) return;
      const int32_t freed = model.FreeCount;
      for (int32_t k = 0; k < freed; ++k) {
        const std::vector<uint8_t> rec = RandomRecord(rng, size);
        int32_t n = 0;
        AddRec(file, n, rec.data());
        ASSERT_EQ(n, model.Add(rec));
      }
      EXPECT_EQ(model.FreeHead, -1);
      run.Close(9001);
      if (HasFatalFailure()) return;
    }
  }
}

// Writes held past their bound: once a file holds twice HeldWritesBound of images, new slots
// go straight to the file; the held ones and those must still give the model's bytes, to
// GetRec at once and on disk after the flush.
TEST_F(RecordFileModelTest, HeldWritesPastTheirBoundGiveTheModelsBytes) {
  constexpr uint16_t kSize = 496;
  const int32_t past_bound = static_cast<int32_t>(2 * HeldWritesBound / kSize) + 2000;
  for (const uint32_t seed : {21u}) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    InitStorage();
    std::mt19937 rng(seed);
    RecordFile file;
    MakeFile(file, "HELD.DAT", kSize);
    HoldWrites(file);
    DataFileModel model;
    model.RecordSize = kSize;
    ModelRun run(file, model, rng, "HELD.DAT");
    // Adds mostly, with deletes, puts and reads among them, until the bound is well passed;
    // then mixed runs among the slots on both sides of it.
    int step = 0;
    while (model.Slots < past_bound) {
      ++step;
      if (step % 8 != 0) {
        const std::vector<uint8_t> rec = RandomRecord(rng, kSize);
        int32_t n = 0;
        AddRec(file, n, rec.data());
        ASSERT_EQ(n, model.Add(rec)) << "step " << step;
        continue;
      }
      run.Step(step, 1 << 30, false);
      if (HasFatalFailure()) return;
    }
    run.Flush(true, step);
    if (HasFatalFailure()) return;
    // Nothing held now and the file is large: the pass is read on several threads.
    run.ScanAndCompare(1, model.Slots - 1, 128, step);
    if (HasFatalFailure()) return;
    for (int k = 0; k < 3000; ++k) {
      run.Step(++step + 400, 1 << 30, false);
      if (HasFatalFailure()) return;
    }
    run.Close(step);
    if (HasFatalFailure()) return;
  }
}

// A file a few slots short of the largest record numbers (sparse: only its header is
// written; the slots after it read as zero records in use): the same runs among its top
// slots, and at the end appends until the last number is handed out, after which an append
// ends the program with 1007 and changes nothing.
TEST_F(RecordFileModelTest, RunsAtTheLargestRecordNumbers) {
  constexpr int32_t kTop = 40;  // slots of the top range the run starts with in use
  for (const uint16_t size : {uint16_t{14}, uint16_t{496}}) {
    for (const uint32_t seed : {11u, 12u}) {
      const bool held = seed == 12;
      SCOPED_TRACE("slot size " + std::to_string(size) + ", seed " + std::to_string(seed) +
                   (held ? ", writes held" : ""));
      InitStorage();
      std::mt19937 rng(seed);
      RecordFile file;
      MakeFile(file, "HUGE.DAT", size);
      CloseFile(file);
      const int32_t slots = INT32_MAX - kTop;
      std::filesystem::resize_file("HUGE.DAT", static_cast<uintmax_t>(slots) * size);
      OpenFile(file, "HUGE.DAT", size);
      ASSERT_TRUE(StorageOk);
      if (held) HoldWrites(file);
      DataFileModel model;
      model.RecordSize = size;
      model.Slots = slots;
      for (int32_t n = slots - kTop; n < slots; ++n) model.InUse.push_back(n);
      ModelRun run(file, model, rng, "HUGE.DAT");
      // Deletes outnumber adds at first, so the top of the range is reached only late.
      for (int step = 1; step <= 1200; ++step) {
        run.Step(step + 400, 40, false);
        if (HasFatalFailure()) return;
        if (model.Slots == INT32_MAX) break;
      }
      while (model.FreeHead != -1 || model.Slots < INT32_MAX) {
        const std::vector<uint8_t> rec = RandomRecord(rng, size);
        int32_t n = 0;
        AddRec(file, n, rec.data());
        ASSERT_EQ(n, model.Add(rec));
      }
      EXPECT_EQ(model.InUse.back(), INT32_MAX - 1);
      run.Flush(false, 9000);
      if (HasFatalFailure()) return;
      int32_t n = 0;
      EXPECT_EQ(RunFatal([&] { AddRec(file, n, RandomRecord(rng, size).data()); }), 0);
      EXPECT_EQ(StorageError, 1007);
      EXPECT_EQ(SlotCount(file), INT32_MAX);
      file = RecordFile();
      // Nothing was written by the refused append: the file is as the last flush left it.
      ASSERT_TRUE(std::filesystem::file_size("HUGE.DAT") == static_cast<uintmax_t>(INT32_MAX) * size);
      std::filesystem::remove("HUGE.DAT");
      std::filesystem::remove("STORAGE.ERR");
    }
  }
}

}  // namespace
