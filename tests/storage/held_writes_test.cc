// Held writes: between flushes a data file and an index file stay on disk exactly as the
// last flush left them while records are added, replaced and deleted and the page cache
// writes pages back; each flush and the close give the same bytes as the same work done
// without holding; the memory held is bounded; and a failed write of the held slots ends
// the program through the fatal report.
#include <cstdio>
#include <string>
#include <vector>

#include "storage/storage.h"
#include "tests/storage/index_fixture.h"

namespace {

constexpr int kSize = 60;

class HeldWritesTest : public IndexTest {
 protected:
  struct Files {
    std::vector<uint8_t> Data, Index;
    bool operator==(const Files&) const = default;
  };

  static Files Snapshot(const std::string& stem) { return {ReadBytes(stem + ".DAT"), ReadBytes(stem + ".IX")}; }

// Adds 3,000 records with keys in a scrambled order, deletes and replaces some (so freed
// slots and pages are reused), flushing every 700 steps; enough pages for the 44-page cache
// to write dirty pages back between flushes. Returns the files after each flush and after
// the close; `between` runs at step 0, once the files are made, and after every step.
  template <typename Between>
  static std::vector<Files> Work(const std::string& stem, bool hold, Between between) {
  RecordFile data;
  KeyIndex index;
  MakeFile(data, stem + ".DAT", kSize);
  MakeIndex(index, stem + ".IX", 6, false);
  if (hold) {
    HoldWrites(data);
    HoldWrites(index.DataF);
  }
  between(0);
  std::vector<Files> flushed;
  std::vector<int32_t> records;
  for (int step = 1; step <= 3000; ++step) {
    const int n = (step * 7919) % 3001;
    char text[8];
    std::snprintf(text, sizeof text, "K%05d", n);
    std::string key = text;
    int32_t record = 0;
    AddRec(data, record, Record(kSize, static_cast<uint8_t>(n)).data());
    AddKey(index, record, key);
    records.push_back(record);
    if (step % 5 == 0) {  // drop this one again
      DeleteKey(index, record, key);
      DeleteRec(data, record);
    } else if (step % 7 == 0) {  // rewrite an earlier one in place
      PutRec(data, records[step / 2], Record(kSize, 'r').data());
    }
    if (step % 700 == 0) {
      FlushFile(data);
      FlushIndex(index);
      flushed.push_back(Snapshot(stem));
    }
    between(step);
  }
  CloseFile(data);
  CloseIndex(index);
  flushed.push_back(Snapshot(stem));
  return flushed;
}
};

TEST_F(HeldWritesTest, BetweenFlushesTheDiskStaysAsTheLastFlushLeftItAndFlushesWriteTheSameBytes) {
  // Counts the looks, every tenth step, at which a file differs from the last flush (or
  // from the files as made, at step 0).
  auto watch = [](const std::string& stem, Files& last, int& data_changed, int& index_changed) {
    return [&, stem](int step) {
      if (step % 700 != 0 && step % 10 != 0) return;
      const Files now = Snapshot(stem);
      if (step % 700 == 0) {
        last = now;
        return;
      }
      data_changed += now.Data != last.Data;
      index_changed += now.Index != last.Index;
    };
  };
  Files plain_last, held_last;
  int plain_data = 0, plain_index = 0, held_data = 0, held_index = 0;
  const std::vector<Files> plain = Work("PLAIN", false, watch("PLAIN", plain_last, plain_data, plain_index));
  const std::vector<Files> held = Work("HELD", true, watch("HELD", held_last, held_data, held_index));
  EXPECT_GT(plain_data, 0);  // without holding, records and pages reach the disk at once
  EXPECT_GT(plain_index, 0);
  EXPECT_EQ(held_data, 0);
  EXPECT_EQ(held_index, 0);
  ASSERT_EQ(plain.size(), 5u);
  ASSERT_EQ(held.size(), plain.size());
  for (size_t i = 0; i < held.size(); ++i) EXPECT_TRUE(held[i] == plain[i]) << "flush " << i;

  KeyIndex index;
  OpenIndex(index, "HELD.IX", 6, false);
  std::string why;
  EXPECT_TRUE(CheckIndex(index, &why)) << why;
  CloseIndex(index);
}

TEST_F(HeldWritesTest, MemoryIsBoundedAndReleasingWritesTheSlotsOut) {
  RecordFile file;
  MakeFile(file, "BIG.DAT", MaxDataRecSize);
  HoldWrites(file);
  const auto bound_records = static_cast<int32_t>(HeldWritesBound / MaxDataRecSize);
  int32_t n = 0;
  for (int32_t i = 0; i < bound_records; ++i) AddRec(file, n, Record(MaxDataRecSize, 'a').data());
  EXPECT_FALSE(HeldWritesFull(file));
  AddRec(file, n, Record(MaxDataRecSize, 'a').data());
  EXPECT_TRUE(HeldWritesFull(file));
  EXPECT_EQ(ReadBytes("BIG.DAT").size(), static_cast<size_t>(MaxDataRecSize));  // the header alone

  // Twice the bound held: further new slots go straight to the file, the held ones wait.
  for (int32_t i = 0; i <= bound_records + 10; ++i) AddRec(file, n, Record(MaxDataRecSize, 'b').data());
  EXPECT_GE(file.Held.Images.size(), 2 * HeldWritesBound);
  EXPECT_LT(file.Held.Images.size(), 2 * HeldWritesBound + MaxDataRecSize);
  EXPECT_EQ(SlotBytes("BIG.DAT", MaxDataRecSize, n), Record(MaxDataRecSize, 'b'));
  EXPECT_NE(SlotBytes("BIG.DAT", MaxDataRecSize, 1), Record(MaxDataRecSize, 'a'));
  std::vector<uint8_t> back(MaxDataRecSize);
  GetRec(file, 1, back.data());
  EXPECT_EQ(back, Record(MaxDataRecSize, 'a'));

  ReleaseWrites(file);  // the slots reach the file, the header does not
  EXPECT_TRUE(file.Held.Images.empty());
  EXPECT_EQ(SlotBytes("BIG.DAT", MaxDataRecSize, 1), Record(MaxDataRecSize, 'a'));
  EXPECT_EQ(ReadBytes("BIG.DAT").size(), static_cast<size_t>(n + 1) * MaxDataRecSize);
  EXPECT_EQ(Int32At(SlotBytes("BIG.DAT", MaxDataRecSize, 0), 0), -1);
  AddRec(file, n, Record(MaxDataRecSize, 'c').data());  // no longer held
  EXPECT_EQ(SlotBytes("BIG.DAT", MaxDataRecSize, n), Record(MaxDataRecSize, 'c'));
  CloseFile(file);

  RecordFile reader;  // a file opened for reading holds nothing
  OpenFile(reader, "BIG.DAT", MaxDataRecSize, true);
  HoldWrites(reader);
  EXPECT_FALSE(reader.Held.On);
  CloseFile(reader);
}

TEST_F(HeldWritesTest, AFailedWriteOfHeldSlotsReachesTheFatalReport) {
  RecordFile file;
  MakeFile(file, "TAPES.TDT", kSize);
  HoldWrites(file);
  int32_t n = 0;
  for (int i = 0; i < 3; ++i) AddRec(file, n, Record(kSize, 'a').data());
  platform::InjectFileFault(platform::FileOp::kWrite, 1, 101);
  EXPECT_EQ(RunFatal([&] { FlushFile(file); }), 0);
  const std::string report = ReportText();
  EXPECT_TRUE(report.ends_with("File: TAPES.TDT\r\n"
                               "Record: 1\r\n"
                               "\r\n"
                               "Error occured in procedure/function PutRec\r\n"))
      << report;
}

}  // namespace
