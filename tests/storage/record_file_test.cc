// Data files: the slot-0 header and the free chain as they land on disk, the failures that
// return to the caller, the ones that end the program, and files left behind by a stop in
// the middle of a command or damaged on the way.
#include <sys/resource.h>
#include <sys/stat.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <mutex>
#include <thread>
#include <tuple>
#include <utility>

#include "storage/storage.h"
#include "storage/storage_internal.h"
#include "tests/storage/storage_fixture.h"

namespace {

using RecordFileTest = StorageTest;

constexpr int kSize = 100;

// Program-sized records whose every byte depends on the record's number and on its place,
// so that a byte from another record or place shows.
constexpr int kBig = 496;
std::vector<uint8_t> PatternedRecord(int32_t n) {
  std::vector<uint8_t> bytes(kBig);
  for (int i = 0; i < kBig; ++i) bytes[i] = static_cast<uint8_t>(n * 7 + i * 3 + (n >> 8));
  return bytes;
}

// PROGS.PDT holding records 1 to `count`, each its PatternedRecord; left closed.
void MakePatternedFile(RecordFile& file, int32_t count) {
  MakeFile(file, "PROGS.PDT", kBig);
  int32_t n;
  for (int32_t r = 1; r <= count; ++r) AddRec(file, n, PatternedRecord(r).data());
  CloseFile(file);
}

TEST_F(RecordFileTest, NewFileHoldsOnlyTheHeader) {
  RecordFile file;
  MakeFile(file, "TAPES.TDT", kSize);
  ASSERT_TRUE(StorageOk);
  EXPECT_EQ(StorageError, 0);
  EXPECT_EQ(SlotCount(file), 1);
  EXPECT_EQ(file.FreeHead, -1);

  std::vector<uint8_t> expected(kSize, 0);
  PutInt32At(expected, 0, -1);   // FreeHead
  expected[12] = kSize;          // RecordSize, little-endian
  EXPECT_EQ(ReadBytes("TAPES.TDT"), expected);

  int32_t n = 0;
  AddRec(file, n, Record(kSize, 'a').data());
  EXPECT_EQ(n, 1);
  EXPECT_EQ(SlotCount(file), 2);
}

TEST_F(RecordFileTest, FreedSlotsAreReusedNewestFirst) {
  RecordFile file;
  MakeFile(file, "TAPES.TDT", kSize);
  int32_t n;
  for (uint8_t fill : {'a', 'b', 'c'}) AddRec(file, n, Record(kSize, fill).data());
  DeleteRec(file, 2);
  DeleteRec(file, 3);
  EXPECT_EQ(file.FreeHead, 3);
  EXPECT_EQ(file.FreeCount, 2);
  EXPECT_EQ(StatusOnDisk("TAPES.TDT", kSize, 3), 2);
  EXPECT_EQ(StatusOnDisk("TAPES.TDT", kSize, 2), -1);

  // The header on disk follows only when the file is flushed.
  EXPECT_EQ(Int32At(ReadBytes("TAPES.TDT"), 0), -1);
  FlushFile(file);
  std::vector<uint8_t> bytes = ReadBytes("TAPES.TDT");
  EXPECT_EQ(Int32At(bytes, 0), 3);
  EXPECT_EQ(Int32At(bytes, 4), 2);
  EXPECT_EQ(bytes.size(), 4u * kSize);

  for (int32_t expected : {3, 2, 4}) {
    AddRec(file, n, Record(kSize, 'x').data());
    EXPECT_EQ(n, expected);
  }
  EXPECT_EQ(file.FreeHead, -1);
  EXPECT_EQ(file.FreeCount, 0);
  CloseFile(file);
  bytes = ReadBytes("TAPES.TDT");
  ASSERT_EQ(bytes.size(), 5u * kSize);
  EXPECT_EQ(Int32At(bytes, 0), -1);
  EXPECT_EQ(Int32At(bytes, 4), 0);
  EXPECT_EQ(bytes[1 * kSize + 4], 'a');
  for (int slot : {2, 3, 4}) EXPECT_EQ(bytes[slot * kSize + 4], 'x') << slot;
}

// A freed slot may hold anything after its link (a file written elsewhere leaves the
// work buffer's bytes there). Reusing it brings those bytes into the work record, and the
// header written afterwards must still be its 14 bytes and zeros.
TEST_F(RecordFileTest, HeaderIsZeroAfterItsFieldsWhateverTheWorkRecordHeld) {
  RecordFile file;
  MakeFile(file, "TAPES.TDT", kSize);
  int32_t n;
  AddRec(file, n, Record(kSize, 'a').data());
  AddRec(file, n, Record(kSize, 'b').data());
  DeleteRec(file, 1);
  CloseFile(file);
  std::vector<uint8_t> bytes = ReadBytes("TAPES.TDT");
  std::fill(bytes.begin() + kSize + 4, bytes.begin() + 2 * kSize, 0xA5);
  WriteBytes("TAPES.TDT", bytes);

  OpenFile(file, "TAPES.TDT", kSize);
  AddRec(file, n, Record(kSize, 'c').data());
  ASSERT_EQ(n, 1);
  FlushFile(file);
  std::vector<uint8_t> expected(kSize, 0);
  PutInt32At(expected, 0, -1);
  expected[12] = kSize;
  bytes = ReadBytes("TAPES.TDT");
  EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.begin() + kSize), expected);
  CloseFile(file);
}

TEST_F(RecordFileTest, ScanSkipsDeletedRecords) {
  RecordFile file;
  MakeFile(file, "PROGS.PDT", 496);
  int32_t n;
  for (uint8_t fill : {'a', 'b', 'c', 'd'}) AddRec(file, n, Record(496, fill).data());
  DeleteRec(file, 1);
  DeleteRec(file, 3);
  CloseFile(file);

  RecordFile again;
  OpenFile(again, "PROGS.PDT", 496);
  ASSERT_TRUE(StorageOk);
  std::string seen;
  std::vector<uint8_t> buffer(496);
  for (int32_t i = 1; i < SlotCount(again); ++i) {
    GetRec(again, i, buffer.data());
    if (buffer[0] == 0 && buffer[1] == 0 && buffer[2] == 0 && buffer[3] == 0) seen += static_cast<char>(buffer[4]);
  }
  EXPECT_EQ(seen, "bd");
}

TEST_F(RecordFileTest, FailuresToOpenOrCreateReturnToTheCaller) {
  RecordFile file;
  OpenFile(file, "MISSING.TDT", kSize);
  EXPECT_FALSE(StorageOk);
  EXPECT_EQ(StorageError, 2);
  EXPECT_FALSE(file.File.IsOpen());
  EXPECT_EQ(file.Name, "MISSING.TDT") << "kept for the report of a later use";

  OpenFile(file, "NODIR\\MISSING.TDT", kSize);
  EXPECT_FALSE(StorageOk);
  EXPECT_EQ(StorageError, 3);

  // A data file that cannot be created: StorageOk false, and no code.
  MakeFile(file, "NODIR\\NEW.TDT", kSize);
  EXPECT_FALSE(StorageOk);
  EXPECT_EQ(StorageError, 0);
  platform::InjectFileFault(platform::FileOp::kCreate, 1, 5);
  MakeFile(file, "NEW.TDT", kSize);
  EXPECT_FALSE(StorageOk);
  EXPECT_EQ(StorageError, 0);
  EXPECT_FALSE(std::filesystem::exists("NEW.TDT"));

  platform::InjectFileFault(platform::FileOp::kOpen, 1, 4);
  MakeFile(file, "NEW.TDT", kSize);
  CloseFile(file);
  OpenFile(file, "NEW.TDT", kSize);
  EXPECT_FALSE(StorageOk);
  EXPECT_EQ(StorageError, 4);
  EXPECT_EQ(Term().Tones().size(), 0u);  // none of these reached the fatal box
}

TEST_F(RecordFileTest, RecordSizeLimits) {
  struct Case {
    uint16_t size;
    int code;  // 0: accepted
  };
  for (Case c : {Case{497, 1000}, Case{13, 1001}, Case{14, 0}, Case{496, 0}}) {
    SCOPED_TRACE(c.size);
    InitStorage();
    std::string name = "S";
    name += std::to_string(c.size);
    name += ".DAT";
    RecordFile file;
    int exit_code = RunFatal([&] { MakeFile(file, name, c.size); });
    if (c.code == 0) {
      EXPECT_EQ(exit_code, -1);
      EXPECT_TRUE(StorageOk);
      EXPECT_EQ(std::filesystem::file_size(name), c.size);
      CloseFile(file);
      OpenFile(file, name, c.size);
      EXPECT_TRUE(StorageOk);
      CloseFile(file);
    } else {
      EXPECT_EQ(exit_code, 0);
      EXPECT_EQ(StorageError, c.code);
      // The file was created, and nothing written to it.
      EXPECT_TRUE(std::filesystem::exists(name));
      EXPECT_EQ(std::filesystem::file_size(name), 0u);
      EXPECT_NE(ReportText().find("Error " + std::to_string(c.code) + ": "), std::string::npos);
    }
  }
  // OpenFile applies the same limits before reading anything.
  InitStorage();
  RecordFile file;
  EXPECT_EQ(RunFatal([&] { OpenFile(file, "S14.DAT", 600); }), 0);
  EXPECT_EQ(StorageError, 1000);
}

TEST_F(RecordFileTest, OpenWithAnotherRecordSizeEnds) {
  RecordFile file;
  MakeFile(file, "PROGS.PDT", 496);
  CloseFile(file);
  EXPECT_EQ(RunFatal([&] { OpenFile(file, "PROGS.PDT", kSize); }), 0);
  EXPECT_EQ(StorageError, 1003);
}

TEST_F(RecordFileTest, ReadingPastTheEndEnds) {
  RecordFile file;
  MakeFile(file, "TAPES.TDT", kSize);
  std::vector<uint8_t> buffer(kSize);
  EXPECT_EQ(RunFatal([&] { GetRec(file, SlotCount(file), buffer.data()); }), 0);
  EXPECT_EQ(StorageError, 100);
  // A negative record number cannot be reached either, and is not a crash.
  InitStorage();
  EXPECT_EQ(RunFatal([&] { GetRec(file, -1, buffer.data()); }), 0);
  EXPECT_EQ(StorageError, 100);
  InitStorage();
  EXPECT_EQ(RunFatal([&] { PutRec(file, -1, buffer.data()); }), 0);
  EXPECT_EQ(StorageError, 101);
}

// A part of a record is the bytes GetRec gives at those places: from the disk (small and
// large files alike), from a held image, and past the end of the record or the file it ends.
TEST_F(RecordFileTest, APartOfARecordIsThoseBytesOfTheWholeRecord) {
  constexpr int32_t kRecords = 12000;  // a file of several MiB
  const auto image = PatternedRecord;
  RecordFile file;
  MakePatternedFile(file, kRecords);
  OpenFile(file, "PROGS.PDT", kBig, true);
  std::vector<uint8_t> part(kBig), whole(kBig);
  for (int32_t r : {1, 2, 3, 5000, 5001, kRecords}) {
    for (auto [offset, size] : {std::pair{0, kBig}, {27, 31}, {kBig - 1, 1}, {100, 0}}) {
      GetRecPart(file, r, offset, size, part.data());
      ASSERT_TRUE(std::equal(part.begin(), part.begin() + size, image(r).begin() + offset)) << r << " " << offset;
    }
    GetRec(file, r, whole.data());  // a whole record read between parts is still right
    EXPECT_EQ(whole, image(r));
  }
  CloseFile(file);

  OpenFile(file, "PROGS.PDT", kBig);
  HoldWrites(file);
  PutRec(file, 2, image(99).data());
  GetRecPart(file, 2, 10, 20, part.data());
  EXPECT_TRUE(std::equal(part.begin(), part.begin() + 20, image(99).begin() + 10));
  for (auto [record, offset, size] : {std::tuple{1, kBig - 10, 11}, {1, -1, 5}, {kRecords + 1, 0, 4}}) {
    InitStorage();
    EXPECT_EQ(RunFatal([&] { GetRecPart(file, record, offset, size, part.data()); }), 0) << record << " " << offset;
    EXPECT_EQ(StorageError, 100);
  }
}

// A batch of records is the records GetRec gives one by one: across the whole file, with
// held images laid over the file's, and a batch reaching past the end of the file ends.
TEST_F(RecordFileTest, ABatchOfRecordsIsThoseRecordsOneByOne) {
  constexpr int32_t kRecords = 300;
  const auto image = PatternedRecord;
  RecordFile file;
  MakePatternedFile(file, kRecords);
  OpenFile(file, "PROGS.PDT", kBig);
  HoldWrites(file);
  PutRec(file, 130, image(1000).data());
  for (auto [first, count] : {std::pair{1, 128}, {129, 128}, {257, 44}, {0, 1}, {5, 0}}) {
    std::vector<uint8_t> batch(static_cast<size_t>(count) * kBig), one(kBig);
    GetRecs(file, first, count, batch.data());
    for (int32_t i = 0; i < count; ++i) {
      GetRec(file, first + i, one.data());
      ASSERT_TRUE(std::equal(one.begin(), one.end(), batch.begin() + static_cast<std::ptrdiff_t>(i) * kBig))
          << first + i;
    }
    if (first == 129) {
      EXPECT_TRUE(std::equal(batch.begin() + kBig, batch.begin() + 2 * kBig, image(1000).begin()));
    }
  }
  std::vector<uint8_t> batch(4 * kBig);
  for (auto [first, count] : {std::pair{kRecords - 1, 4}, {-1, 2}}) {
    InitStorage();
    EXPECT_EQ(RunFatal([&] { GetRecs(file, first, count, batch.data()); }), 0) << first;
    EXPECT_EQ(StorageError, 100);
  }
}

// A pass visits every batch of records once with the records GetRec gives: a file large
// enough to be read on several threads, the same file holding writes (read here, with the
// held images), and a pass reaching past the end ends.
TEST_F(RecordFileTest, APassVisitsEveryBatchOnce) {
  constexpr int32_t kRecords = static_cast<int32_t>(ParallelScanBytes / kBig) + 300;
  const auto image = PatternedRecord;
  RecordFile file;
  MakePatternedFile(file, kRecords);
  OpenFile(file, "PROGS.PDT", kBig);
  for (bool holding : {false, true}) {
    SCOPED_TRACE(holding ? "holding writes" : "not holding");
    if (holding) {
      HoldWrites(file);
      PutRec(file, 200, image(-1).data());
    }
    std::mutex lock;
    std::vector<int> visits(kRecords + 1);
    bool right = true;
    const long parallel = platform::TransferCounts().ParallelReads;
    ScanRecs(file, 1, kRecords, 128, [&](int32_t first, int32_t count, const uint8_t* records) {
      const std::lock_guard<std::mutex> hold(lock);
      for (int32_t i = 0; i < count; ++i) {
        ++visits[static_cast<size_t>(first + i)];
        const std::vector<uint8_t> want = image(holding && first + i == 200 ? -1 : first + i);
        right = right && std::equal(want.begin(), want.end(), records + static_cast<size_t>(i) * kBig);
      }
    });
    EXPECT_TRUE(right);
    EXPECT_EQ(std::count(visits.begin() + 1, visits.end(), 1), kRecords);
    if (std::thread::hardware_concurrency() > 1) {
      EXPECT_EQ(platform::TransferCounts().ParallelReads - parallel, holding ? 0 : 1);
    }
  }
  CloseFile(file);
  OpenFile(file, "PROGS.PDT", kBig, true);
  for (auto [first, count] : {std::pair{kRecords - 10, 20}, {1, kRecords + 5}}) {  // small, then large
    InitStorage();
    EXPECT_EQ(RunFatal([&] { ScanRecs(file, first, count, 128, [](int32_t, int32_t, const uint8_t*) {}); }), 0);
    EXPECT_EQ(StorageError, 100);
  }
}

// Every kind of disk step that fails ends the program with the code of the failure and
// names the operation that failed.
TEST_F(RecordFileTest, InjectedFaultsReachTheFatalReport) {
  struct Case {
    const char* what;
    platform::FileOp op;
    int nth;
    int code;
    void (*step)(RecordFile&);
    const char* operation;
  };
  static std::vector<uint8_t> record = Record(kSize, 'r');
  const Case cases[] = {
      {"read in GetRec", platform::FileOp::kRead, 1, 6,
       [](RecordFile& f) { GetRec(f, 1, ScratchRecord()); }, "GetRec"},
      {"read of a freed slot in AddRec", platform::FileOp::kRead, 1, 100,
       [](RecordFile& f) {
         DeleteRec(f, 1);
         int32_t n;
         AddRec(f, n, record.data());
       },
       "GetRec"},
      {"write in AddRec", platform::FileOp::kWrite, 1, 101,
       [](RecordFile& f) {
         int32_t n;
         AddRec(f, n, record.data());
       },
       "PutRec"},
      {"write in DeleteRec", platform::FileOp::kWrite, 1, 5, [](RecordFile& f) { DeleteRec(f, 1); }, "PutRec"},
      {"header write in FlushFile", platform::FileOp::kWrite, 1, 101, [](RecordFile& f) { FlushFile(f); },
       "PutRec"},
      {"commit in FlushFile", platform::FileOp::kSync, 1, 101, [](RecordFile& f) { FlushFile(f); }, "FlushFile"},
      {"close in CloseFile", platform::FileOp::kClose, 1, 6, [](RecordFile& f) { CloseFile(f); }, "CloseFile"},
      {"read of the header in OpenFile", platform::FileOp::kRead, 1, 100,
       [](RecordFile& f) {
         CloseFile(f);
         OpenFile(f, "TAPES.TDT", kSize);
       },
       "GetRec"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    InitStorage();
    RecordFile file;
    MakeFile(file, "TAPES.TDT", kSize);
    int32_t n;
    AddRec(file, n, record.data());
    platform::InjectFileFault(c.op, c.nth, c.code);
    EXPECT_EQ(RunFatal([&] { c.step(file); }), 0);
    EXPECT_EQ(StorageError, c.code);
    std::string report = ReportText();
    EXPECT_NE(report.find("\r\nError " + std::to_string(c.code)), std::string::npos) << report;
    EXPECT_NE(report.find("File: TAPES.TDT\r\n"), std::string::npos) << report;
    EXPECT_NE(report.find(std::string("Error occured in procedure/function ") + c.operation + "\r\n"),
              std::string::npos)
        << report;
    platform::ClearFileFaults();
  }
}

// A data file or index whose open failed (a group opened with a companion missing) is never
// used as if it were open: every operation ends in the fatal report with 103 and the file's
// name, before anything is read or written, and no file is made.
TEST_F(RecordFileTest, EveryOperationOnAFileThatDidNotOpenEndsWith103AndItsName) {
  struct Case {
    const char* operation;
    void (*step)(RecordFile&, KeyIndex&);
    const char* file;
  };
  static std::vector<uint8_t> record = Record(kSize, 'r');
  const Case cases[] = {
      {"GetRec", [](RecordFile& f, KeyIndex&) { GetRec(f, 1, ScratchRecord()); }, "MISSING.TDT"},
      {"PutRec", [](RecordFile& f, KeyIndex&) { PutRec(f, 1, record.data()); }, "MISSING.TDT"},
      {"AddRec",
       [](RecordFile& f, KeyIndex&) {
         int32_t n = 0;
         AddRec(f, n, record.data());
       },
       "MISSING.TDT"},
      {"DeleteRec", [](RecordFile& f, KeyIndex&) { DeleteRec(f, 1); }, "MISSING.TDT"},
      {"FlushFile", [](RecordFile& f, KeyIndex&) { FlushFile(f); }, "MISSING.TDT"},
      {"CloseFile", [](RecordFile& f, KeyIndex&) { CloseFile(f); }, "MISSING.TDT"},
      {"FindKey",
       [](RecordFile&, KeyIndex& i) {
         int32_t n = 0;
         std::string key = "   1";
         FindKey(i, n, key);
       },
       "MISSING.TIX"},
      {"SearchKey",
       [](RecordFile&, KeyIndex& i) {
         int32_t n = 0;
         std::string key;
         SearchKey(i, n, key);
       },
       "MISSING.TIX"},
      {"NextKey",
       [](RecordFile&, KeyIndex& i) {
         int32_t n = 0;
         std::string key;
         NextKey(i, n, key);
       },
       "MISSING.TIX"},
      {"AddKey",
       [](RecordFile&, KeyIndex& i) {
         std::string key = "   1";
         AddKey(i, 1, key);
       },
       "MISSING.TIX"},
      {"DeleteKey",
       [](RecordFile&, KeyIndex& i) {
         int32_t n = 1;
         std::string key = "   1";
         DeleteKey(i, n, key);
       },
       "MISSING.TIX"},
      {"FlushIndex", [](RecordFile&, KeyIndex& i) { FlushIndex(i); }, "MISSING.TIX"},
      {"CloseIndex", [](RecordFile&, KeyIndex& i) { CloseIndex(i); }, "MISSING.TIX"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.operation);
    InitStorage();
    std::filesystem::remove("STORAGE.ERR");
    RecordFile file;
    KeyIndex index;
    OpenFile(file, "MISSING.TDT", kSize);
    ASSERT_FALSE(StorageOk);
    OpenIndex(index, "MISSING.TIX", 4, false);
    ASSERT_FALSE(StorageOk);
    EXPECT_EQ(RunFatal([&] { c.step(file, index); }), 0);
    EXPECT_EQ(StorageError, 103);
    const std::string report = ReportText();
    EXPECT_NE(report.find("\r\nError 103"), std::string::npos) << report;
    EXPECT_NE(report.find(std::string("File: ") + c.file + "\r\n"), std::string::npos) << report;
    EXPECT_FALSE(std::filesystem::exists("MISSING.TDT"));
    EXPECT_FALSE(std::filesystem::exists("MISSING.TIX"));
  }
}

// A file opened for reading only reads as usual; closing and flushing it write nothing,
// so a file the user may not change is left exactly as it was.
TEST_F(RecordFileTest, AFileOpenedForReadingOnlyIsNeverWritten) {
  RecordFile file;
  MakeFile(file, "TAPES.TDT", kSize);
  int32_t n = 0;
  const std::vector<uint8_t> record = Record(kSize, 'r');
  AddRec(file, n, record.data());
  CloseFile(file);
  const std::vector<uint8_t> before = ReadBytes("TAPES.TDT");
  std::filesystem::permissions("TAPES.TDT", std::filesystem::perms::owner_read);

  OpenFile(file, "TAPES.TDT", kSize, true);
  ASSERT_TRUE(StorageOk);
  EXPECT_TRUE(file.ReadOnly);
  std::vector<uint8_t> got(kSize);
  GetRec(file, n, got.data());
  EXPECT_EQ(got, record);
  FlushFile(file);
  CloseFile(file);
  EXPECT_EQ(ReadBytes("TAPES.TDT"), before);
  EXPECT_EQ(Term().Tones().size(), 0u);
  std::filesystem::permissions("TAPES.TDT", std::filesystem::perms::owner_all);
}

// A disk that fills in the middle of a record's write (here the file size limit, which cuts
// the write short as a full disk does): the file is cut back to whole slots before the
// fatal report, so the next open finds exactly the slots that were whole.
TEST_F(RecordFileTest, AWriteCutShortByAFullDiskLeavesOnlyWholeSlots) {
  RecordFile file;
  MakeFile(file, "TAPES.TDT", kSize);
  const std::vector<uint8_t> record = Record(kSize, 'r');
  int32_t n = 0;
  for (int i = 0; i < 20; ++i) AddRec(file, n, record.data());
  FlushFile(file);
  const int64_t whole = 21 * kSize;
  ASSERT_EQ(static_cast<int64_t>(std::filesystem::file_size("TAPES.TDT")), whole);

  rlimit old{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
  void (*old_handler)(int) = std::signal(SIGXFSZ, SIG_IGN);
  rlimit limited = old;
  limited.rlim_cur = static_cast<rlim_t>(whole + kSize / 2);
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
  const int code = RunFatal([&] { AddRec(file, n, record.data()); });
  setrlimit(RLIMIT_FSIZE, &old);
  std::signal(SIGXFSZ, old_handler);

  EXPECT_EQ(code, 0);
  EXPECT_NE(StorageError, 0);
  EXPECT_EQ(static_cast<int64_t>(std::filesystem::file_size("TAPES.TDT")), whole);
}

TEST_F(RecordFileTest, ClosingAHandleNeverOpenedEnds) {
  RecordFile file;
  EXPECT_EQ(RunFatal([&] { CloseFile(file); }), 0);
  EXPECT_NE(StorageError, 0);
  EXPECT_EQ(ReportText().find("File:"), std::string::npos);
}

// A stop without CloseFile or FlushFile leaves the header of the last flush: Slots comes
// from the file length, the free chain is the old one, and the old chain may name a slot
// that was reused since. That slot must not be handed out again.
TEST_F(RecordFileTest, ReopenAfterAStopKeepsRecordsAndDropsAStaleChain) {
  {
    RecordFile file;
    MakeFile(file, "TAPES.TDT", kSize);
    int32_t n;
    for (uint8_t fill : {'a', 'b', 'c'}) AddRec(file, n, Record(kSize, fill).data());
    DeleteRec(file, 2);
    FlushFile(file);                             // header: FreeHead 2, FreeCount 1
    AddRec(file, n, Record(kSize, 'B').data());  // reuses 2
    ASSERT_EQ(n, 2);
    AddRec(file, n, Record(kSize, 'd').data());  // 4
    ASSERT_EQ(n, 4);
    // the program stops here: the handle goes away without a header write
  }
  RecordFile file;
  OpenFile(file, "TAPES.TDT", kSize);
  ASSERT_TRUE(StorageOk);
  EXPECT_EQ(SlotCount(file), 5);
  EXPECT_EQ(file.FreeHead, 2);
  EXPECT_EQ(file.FreeCount, 1);

  int32_t n;
  AddRec(file, n, Record(kSize, 'e').data());
  EXPECT_EQ(n, 5);
  EXPECT_EQ(file.FreeHead, -1);
  EXPECT_EQ(file.FreeCount, 0);
  std::vector<uint8_t> buffer(kSize);
  GetRec(file, 2, buffer.data());
  EXPECT_EQ(buffer[4], 'B');
}

// Hand-made headers and chains that cannot be right: none of them may lead AddRec to
// overwrite a record or the header.
TEST_F(RecordFileTest, DamagedChainsAreDropped) {
  struct Case {
    const char* what;
    int32_t free_head;
    int32_t link_of_slot_2;  // status word written into slot 2
  };
  const Case cases[] = {
      {"head beyond the end", 9, -1},   {"head is the header", 0, -1},
      {"negative head", -7, -1},        {"head is a record in use", 2, 0},
      {"link beyond the end", 2, 40},   {"link to itself", 2, 2},
      {"negative link", 2, -3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    InitStorage();
    RecordFile file;
    MakeFile(file, "TAPES.TDT", kSize);
    int32_t n;
    for (uint8_t fill : {'a', 'b', 'c'}) AddRec(file, n, Record(kSize, fill).data());
    CloseFile(file);
    std::vector<uint8_t> bytes = ReadBytes("TAPES.TDT");
    PutInt32At(bytes, 0, c.free_head);
    PutInt32At(bytes, 4, 1);
    PutInt32At(bytes, 2 * kSize, c.link_of_slot_2);
    WriteBytes("TAPES.TDT", bytes);

    OpenFile(file, "TAPES.TDT", kSize);
    ASSERT_TRUE(StorageOk);
    AddRec(file, n, Record(kSize, 'z').data());
    EXPECT_EQ(n, 4);
    EXPECT_EQ(file.FreeHead, -1);
    EXPECT_EQ(file.FreeCount, 0);
    AddRec(file, n, Record(kSize, 'y').data());
    EXPECT_EQ(n, 5);
    CloseFile(file);

    bytes = ReadBytes("TAPES.TDT");
    ASSERT_EQ(bytes.size(), 6u * kSize);
    EXPECT_EQ(bytes[12], kSize);  // slot 0 is a header, not a record
    EXPECT_EQ(bytes[1 * kSize + 4], 'a');
    EXPECT_EQ(bytes[2 * kSize + 4], 'b');
    EXPECT_EQ(bytes[3 * kSize + 4], 'c');
  }
}

// A chain that is good as far as it goes is followed; only the bad step drops it.
TEST_F(RecordFileTest, ChainEndingInAReusedSlotIsFollowedThenDropped) {
  RecordFile file;
  MakeFile(file, "TAPES.TDT", kSize);
  int32_t n;
  for (uint8_t fill : {'a', 'b', 'c', 'd'}) AddRec(file, n, Record(kSize, fill).data());
  DeleteRec(file, 3);
  DeleteRec(file, 1);  // chain 1 -> 3 -> -1
  FlushFile(file);
  // Slot 3 taken again behind the header's back: status 0, so 1 now links to a record.
  PutRec(file, 3, Record(kSize, 'C').data());
  AddRec(file, n, Record(kSize, 'A').data());
  EXPECT_EQ(n, 1);
  EXPECT_EQ(file.FreeHead, 3);
  AddRec(file, n, Record(kSize, 'E').data());
  EXPECT_EQ(n, 5);
  std::vector<uint8_t> buffer(kSize);
  GetRec(file, 3, buffer.data());
  EXPECT_EQ(buffer[4], 'C');
}

TEST_F(RecordFileTest, PartialSlotAtTheEndIsNotCounted) {
  RecordFile file;
  MakeFile(file, "TAPES.TDT", kSize);
  int32_t n;
  AddRec(file, n, Record(kSize, 'a').data());
  CloseFile(file);
  std::vector<uint8_t> bytes = ReadBytes("TAPES.TDT");
  bytes.resize(bytes.size() + 37, 0xEE);
  WriteBytes("TAPES.TDT", bytes);
  OpenFile(file, "TAPES.TDT", kSize);
  EXPECT_EQ(SlotCount(file), 2);
  AddRec(file, n, Record(kSize, 'b').data());
  EXPECT_EQ(n, 2);
  CloseFile(file);
  EXPECT_EQ(std::filesystem::file_size("TAPES.TDT"), 3u * kSize);
}

// A file longer than 32-bit record numbers reach (a sparse one here: only its header is
// written) is refused at open with 1007 and left as it was; one just inside the limit opens,
// and its last free number is handed out once, after which AddRec ends the program rather
// than count past the largest record number.
TEST_F(RecordFileTest, SlotCountsBeyondRecordNumbersAreRefused) {
  const int64_t max_slots = INT32_MAX;
  struct Case {
    int64_t slots;
    bool opens;
  };
  for (const Case& c : {Case{max_slots + 1, false}, Case{int64_t{1} << 32, false}, Case{(int64_t{1} << 32) + 5, false},
                        Case{max_slots - 1, true}}) {
    SCOPED_TRACE(c.slots);
    InitStorage();
    RecordFile file;
    MakeFile(file, "HUGE.TDT", kSize);
    CloseFile(file);
    std::filesystem::resize_file("HUGE.TDT", static_cast<uintmax_t>(c.slots) * kSize);
    const std::vector<uint8_t> header = SlotBytes("HUGE.TDT", kSize, 0);
    if (!c.opens) {
      EXPECT_EQ(RunFatal([&] { OpenFile(file, "HUGE.TDT", kSize); }), 0);
      EXPECT_EQ(StorageError, 1007);
      EXPECT_NE(ReportText().find("Error 1007: Data file is damaged"), std::string::npos);
      EXPECT_EQ(std::filesystem::file_size("HUGE.TDT"), static_cast<uintmax_t>(c.slots) * kSize);
      EXPECT_EQ(SlotBytes("HUGE.TDT", kSize, 0), header);
      continue;
    }
    OpenFile(file, "HUGE.TDT", kSize);
    ASSERT_TRUE(StorageOk);
    EXPECT_EQ(SlotCount(file), max_slots - 1);
    int32_t n = 0;
    AddRec(file, n, Record(kSize, 'z').data());
    EXPECT_EQ(n, max_slots - 1);
    EXPECT_EQ(SlotCount(file), max_slots);
    EXPECT_EQ(RunFatal([&] { AddRec(file, n, Record(kSize, 'y').data()); }), 0);
    EXPECT_EQ(StorageError, 1007);
    EXPECT_EQ(SlotCount(file), max_slots);
    file = RecordFile();
  }
  std::filesystem::remove("HUGE.TDT");
}

TEST_F(RecordFileTest, ShortOrForeignFilesEndTheProgramCleanly) {
  WriteBytes("SHORT.TDT", {1, 2, 3});
  RecordFile file;
  EXPECT_EQ(RunFatal([&] { OpenFile(file, "SHORT.TDT", kSize); }), 0);
  EXPECT_EQ(StorageError, 100);

  InitStorage();
  WriteBytes("EMPTY.TDT", {});
  EXPECT_EQ(RunFatal([&] { OpenFile(file, "EMPTY.TDT", kSize); }), 0);
  EXPECT_EQ(StorageError, 100);

  InitStorage();
  WriteBytes("TEXT.TDT", std::vector<uint8_t>(300, 'x'));
  EXPECT_EQ(RunFatal([&] { OpenFile(file, "TEXT.TDT", kSize); }), 0);
  EXPECT_EQ(StorageError, 1003);
}

TEST_F(RecordFileTest, NameIsCutTo66Characters) {
  std::string dir(60, 'd');
  std::filesystem::create_directory(dir);
  std::string path = dir + "\\TAPES.TDT";  // 70 characters
  RecordFile file;
  MakeFile(file, path, kSize);
  ASSERT_TRUE(StorageOk);
  EXPECT_EQ(file.Name, path.substr(0, 66));
  EXPECT_TRUE(std::filesystem::exists(dir + "/TAPES"));
}

TEST_F(RecordFileTest, OperationNamesFollowTheNesting) {
  {
    OperationScope outer("CloseIndex");
    EXPECT_STREQ(CurrentOperationNames().Outer, "CloseIndex");
    {
      OperationScope middle("CloseFile");
      { OperationScope inner("PutRec"); EXPECT_EQ(CurrentOperationNames().Depth, 3); }
      OperationNames names = CurrentOperationNames();
      EXPECT_EQ(names.Depth, 2);
      EXPECT_STREQ(names.Inner, "PutRec");  // kept after PutRec returned
      EXPECT_STREQ(names.Innermost, "CloseFile");
    }
  }
  OperationNames names = CurrentOperationNames();
  EXPECT_EQ(names.Depth, 0);
  EXPECT_STREQ(names.Innermost, "");
  InitStorage();
  EXPECT_STREQ(CurrentOperationNames().Outer, "");
  EXPECT_STREQ(CurrentOperationNames().Inner, "");
}

}  // namespace
