// What the index tests share: the page layout read back from the file bytes on their own
// (so the tests do not trust the engine's layout code), numbered keys, and an index filled
// with ascending keys.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "storage/index_check.h"
#include "storage/storage.h"
#include "tests/storage/storage_fixture.h"

class IndexTest : public StorageTest {
 protected:
  struct DiskItem {
    int32_t Record;
    int32_t Child;
    std::string Key;
  };
  struct DiskPage {
    int Count = 0;
    int32_t LeftChild = 0;
    std::vector<DiskItem> Items;
    std::vector<std::string> Keys() const {
      std::vector<std::string> keys;
      for (const DiskItem& item : Items) keys.push_back(item.Key);
      return keys;
    }
  };

  static int PageSize(int k) { return 86 * k + 779; }

  // Page `n` of an index file of key length k, decoded from the bytes on disk.
  static DiskPage PageOnDisk(const std::string& path, int k, int n) {
    return DecodePage(ReadBytes(path), static_cast<size_t>(n) * PageSize(k), k);
  }
  // The same, reading that page's slot alone: for files too large, or too sparse, to read whole.
  static DiskPage PageInSlot(const std::string& path, int k, int32_t n) {
    return DecodePage(SlotBytes(path, PageSize(k), n), 0, k);
  }
  // The page whose image starts at byte `base`.
  static DiskPage DecodePage(const std::vector<uint8_t>& bytes, size_t base, int k) {
    DiskPage page;
    page.Count = bytes.at(base);
    page.LeftChild = Int32At(bytes, base + 1);
    for (int i = 1; i <= page.Count && i <= 86; ++i) {
      const size_t item = base + 5 + static_cast<size_t>(i - 1) * (k + 9);
      const int len = bytes.at(item + 8);
      page.Items.push_back({Int32At(bytes, item), Int32At(bytes, item + 4),
                            std::string(reinterpret_cast<const char*>(&bytes.at(item + 9)), len)});
    }
    return page;
  }

  // Header fields of a file as on disk.
  static int32_t FreeHeadOnDisk(const std::string& path) { return Int32At(ReadBytes(path), 0); }
  static int32_t FreeCountOnDisk(const std::string& path) { return Int32At(ReadBytes(path), 4); }
  static int32_t RootPageOnDisk(const std::string& path) { return Int32At(ReadBytes(path), 8); }

  // Key n as the tape index writes numbers: right-justified in `width` characters.
  static std::string Num(int n, int width = 4) {
    char text[16];
    std::snprintf(text, sizeof text, "%*d", width, n);
    return text;
  }

  static std::vector<std::string> Nums(int first, int last, int width = 4) {
    std::vector<std::string> keys;
    for (int n = first; n <= last; ++n) keys.push_back(Num(n, width));
    return keys;
  }

  // Adds keys first..last with record number 10 * n.
  static void AddNums(KeyIndex& index, int first, int last, int width = 4) {
    for (int n = first; n <= last; ++n) {
      std::string key = Num(n, width);
      AddKey(index, 10 * n, key);
      ASSERT_TRUE(StorageOk) << key;
    }
  }

  static void DeleteNum(KeyIndex& index, int n, int width = 4) {
    std::string key = Num(n, width);
    int32_t record = 0;
    DeleteKey(index, record, key);
    ASSERT_TRUE(StorageOk) << key;
    EXPECT_EQ(record, 10 * n);
  }

  // Every entry in order, read with RewindIndex and NextKey.
  static std::vector<std::pair<std::string, int32_t>> Scan(KeyIndex& index) {
    std::vector<std::pair<std::string, int32_t>> entries;
    RewindIndex(index);
    std::string key;
    int32_t record = 0;
    for (NextKey(index, record, key); StorageOk; NextKey(index, record, key)) entries.emplace_back(key, record);
    return entries;
  }

  static void ExpectSound(KeyIndex& index) {
    std::string why;
    EXPECT_TRUE(CheckIndex(index, &why)) << why;
  }
};
