// The size of the page cache changes when pages reach the disk, never what the files hold:
// the same work done with the 44 buffers and inside a BulkPageCache leaves the same bytes.
// And a data file cut short by another process while it is mapped ends the program through
// the fatal report, not with a crash.
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "platform/host_file.h"
#include "storage/index_check.h"
#include "storage/page_cache.h"
#include "storage/storage.h"
#include "tests/storage/index_fixture.h"

namespace {

class BulkCacheTest : public IndexTest {
 protected:
  // The files of `work` done once with the 44 buffers and once with the bulk cache, each in
  // files of its own.
  template <typename F>
  void ExpectSameBytesWithEitherCache(const char* data_name, const char* index_name, F&& work) {
    const std::string small_data = std::string("S") + data_name, small_index = std::string("S") + index_name;
    const std::string bulk_data = std::string("B") + data_name, bulk_index = std::string("B") + index_name;
    ASSERT_EQ(PageCacheBuffers(), PageCacheSize);
    work(small_data, small_index);
    {
      BulkPageCache bulk;
      ASSERT_GT(PageCacheBuffers(), 40000);
      work(bulk_data, bulk_index);
    }
    ASSERT_EQ(PageCacheBuffers(), PageCacheSize);
    EXPECT_TRUE(ReadBytes(small_data) == ReadBytes(bulk_data)) << data_name;
    const std::vector<uint8_t> small = ReadBytes(small_index), large = ReadBytes(bulk_index);
    ASSERT_EQ(small.size(), large.size());
    const auto [at, _] = std::mismatch(small.begin(), small.end(), large.begin());
    EXPECT_TRUE(at == small.end()) << index_name << " differs first at byte " << (at - small.begin());
    KeyIndex index;
    OpenIndex(index, bulk_index, 8, false);
    std::string why;
    EXPECT_TRUE(CheckIndex(index, &why)) << why;
    CloseIndex(index);
  }

  static std::string Key(uint32_t n) {
    char text[16];
    std::snprintf(text, sizeof text, "%08u", n % 100000000u);
    return text;
  }
};

// A rebuild of a program file whose records lie in shuffled order: every slot read in turn
// and its key added. With 44 buffers most pages are written and read back many times.
TEST_F(BulkCacheTest, AShuffledRebuildWritesTheSameIndex) {
  constexpr int kRecords = 20000;
  std::vector<uint32_t> order(kRecords);
  for (int n = 0; n < kRecords; ++n) order[n] = static_cast<uint32_t>(n * 7 + 3);
  std::shuffle(order.begin(), order.end(), std::mt19937(1990));
  {
    RecordFile file;
    MakeFile(file, "SHUF.PDT", 496);
    std::vector<uint8_t> rec = Record(496, 'p');
    for (int n = 0; n < kRecords; ++n) {
      const std::string key = Key(order[n]);
      std::copy(key.begin(), key.end(), rec.begin() + 4);
      int32_t at;
      AddRec(file, at, rec.data());
    }
    CloseFile(file);
  }
  ExpectSameBytesWithEitherCache("SHUF.PDT", "SHUF.PIX", [](const std::string& data, const std::string& index_name) {
    std::filesystem::copy_file("SHUF.PDT", data, std::filesystem::copy_options::overwrite_existing);
    RecordFile file;
    OpenFile(file, data, 496);
    KeyIndex index;
    MakeIndex(index, index_name, 8, false);
    std::vector<uint8_t> rec(496);
    for (int32_t n = 1; n < SlotCount(file); ++n) {
      GetRec(file, n, rec.data());
      std::string key(reinterpret_cast<const char*>(rec.data() + 4), 8);
      AddKey(index, n, key);
    }
    CloseFile(file);
    CloseIndex(index);
  });
}

// 20,000 adds of records under random keys, with deletions along the way (freed records
// and freed pages reused) and a flush now and then, as a long session would do.
TEST_F(BulkCacheTest, TwentyThousandAddsWriteTheSameFiles) {
  ExpectSameBytesWithEitherCache("ADDS.PDT", "ADDS.PIX", [](const std::string& data, const std::string& index_name) {
    std::mt19937 rng(42);
    RecordFile file;
    MakeFile(file, data, 496);
    KeyIndex index;
    MakeIndex(index, index_name, 8, false);
    std::vector<std::string> added;
    std::vector<uint8_t> rec = Record(496, 'a');
    for (int n = 0; n < 20000; ++n) {
      std::string key = Key(rng());
      rec[4] = static_cast<uint8_t>(n);
      int32_t at;
      AddRec(file, at, rec.data());
      AddKey(index, at, key);
      if (StorageOk) added.push_back(key);
      if (n % 5 == 4) {
        std::string gone = added[rng() % added.size()];
        int32_t record = 0;
        DeleteKey(index, record, gone);
        if (StorageOk) DeleteRec(file, record);
      }
      if (n % 4000 == 3999) {
        std::string why;
        EXPECT_TRUE(CheckPageCache(&why)) << why;
        FlushFile(file);
        FlushIndex(index);
      }
    }
    CloseFile(file);
    CloseIndex(index);
  });
}

// Another process cuts a mapped data file down to its header: the next read of a record
// past the cut is the transfer's read error, reported as any other.
TEST_F(BulkCacheTest, AFileCutShortFromOutsideGivesTheFatalReport) {
  RecordFile file;
  MakeFile(file, "CUT.PDT", 496);
  std::vector<uint8_t> rec = Record(496, 'c');
  for (int n = 0; n < 40; ++n) {
    int32_t at;
    AddRec(file, at, rec.data());
  }
  GetRec(file, 30, rec.data());  // mapped by now
  ASSERT_TRUE(StorageOk);
  ASSERT_EQ(::truncate(platform::HostPath("CUT.PDT").c_str(), 496), 0);
  EXPECT_EQ(RunFatal([&] { GetRec(file, 30, rec.data()); }), 0);
  const std::string report = ReportText();
  EXPECT_NE(report.find("Error 100: Disk read error\r\n"), std::string::npos) << report;
  EXPECT_NE(report.find("File: CUT.PDT\r\nRecord: 30\r\n"), std::string::npos) << report;
  EXPECT_NE(report.find("procedure/function GetRec"), std::string::npos) << report;
}

}  // namespace
