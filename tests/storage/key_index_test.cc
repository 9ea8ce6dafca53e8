// Index files: pages and page numbers as they land on disk after splits, borrows, merges
// and root changes; the position rules of FindKey, SearchKey and NextKey; key cutting and
// ordering; the page cache's write-back; and the failures that end the program.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <set>

#include "storage/index_check.h"
#include "storage/page_cache.h"
#include "storage/storage.h"
#include "storage/storage_internal.h"
#include "tests/storage/index_fixture.h"

namespace {

using KeyIndexTest = IndexTest;

TEST_F(KeyIndexTest, EmptyIndexHasNoPage) {
  KeyIndex index;
  MakeIndex(index, "TAPES.TIX", 4, false);
  ASSERT_TRUE(StorageOk);
  EXPECT_EQ(ReadBytes("TAPES.TIX").size(), 1123u);
  EXPECT_EQ(index.DataF.RecordSize, 1123);
  EXPECT_EQ(index.Root, 0);

  std::string key = "   1";
  int32_t record = 77;
  FindKey(index, record, key);
  EXPECT_FALSE(StorageOk);
  SearchKey(index, record, key);
  EXPECT_FALSE(StorageOk);
  NextKey(index, record, key);
  EXPECT_FALSE(StorageOk);
  EXPECT_EQ(record, 77);
  EXPECT_EQ(key, "   1");

  // The first key makes a root page of one item and no children; its slot at the end of
  // the file is written when the page is first written back.
  AddKey(index, 5, key);
  ASSERT_TRUE(StorageOk);
  EXPECT_EQ(index.Root, 1);
  EXPECT_EQ(ReadBytes("TAPES.TIX").size(), 1123u);
  FlushIndex(index);
  EXPECT_EQ(ReadBytes("TAPES.TIX").size(), 2u * 1123);
  EXPECT_EQ(RootPageOnDisk("TAPES.TIX"), 1);
  DiskPage root = PageOnDisk("TAPES.TIX", 4, 1);
  EXPECT_EQ(root.Count, 1);
  EXPECT_EQ(root.LeftChild, 0);
  EXPECT_EQ(root.Items[0].Record, 5);
  EXPECT_EQ(root.Items[0].Child, 0);
  EXPECT_EQ(root.Items[0].Key, "   1");

  int32_t found = 0;
  FindKey(index, found, key);
  EXPECT_TRUE(StorageOk);
  EXPECT_EQ(found, 5);
  CloseIndex(index);

  MakeIndex(index, "PROGS.PIX", 8, false);
  EXPECT_EQ(ReadBytes("PROGS.PIX").size(), 1467u);
  CloseIndex(index);
}

TEST_F(KeyIndexTest, EightySeventhKeySplitsTheRoot) {
  KeyIndex index;
  MakeIndex(index, "TAPES.TIX", 4, false);
  AddNums(index, 1, 86);
  FlushIndex(index);
  DiskPage full = PageOnDisk("TAPES.TIX", 4, 1);
  EXPECT_EQ(full.Count, 86);
  EXPECT_EQ(full.Keys(), Nums(1, 86));

  AddNums(index, 87, 87);
  FlushIndex(index);
  EXPECT_EQ(ReadBytes("TAPES.TIX").size(), 4u * 1123);
  EXPECT_EQ(RootPageOnDisk("TAPES.TIX"), 3);
  DiskPage root = PageOnDisk("TAPES.TIX", 4, 3);
  ASSERT_EQ(root.Count, 1);
  EXPECT_EQ(root.LeftChild, 1);
  EXPECT_EQ(root.Items[0].Key, Num(44));
  EXPECT_EQ(root.Items[0].Record, 440);
  EXPECT_EQ(root.Items[0].Child, 2);
  EXPECT_EQ(PageOnDisk("TAPES.TIX", 4, 1).Keys(), Nums(1, 43));
  DiskPage right = PageOnDisk("TAPES.TIX", 4, 2);
  EXPECT_EQ(right.Keys(), Nums(45, 87));
  EXPECT_EQ(right.LeftChild, 0);
  EXPECT_EQ(right.Items[0].Record, 450);
  ExpectSound(index);
  CloseIndex(index);
}

// A full page split with the new entry left of, at, and right of the middle: the middle
// entry of the 87 goes up, the 43 below it stay, the 43 above move to the new page.
TEST_F(KeyIndexTest, SplitPutsTheNewEntryInItsHalf) {
  for (int added : {2, 86, 88, 90, 174}) {  // the one of the keys 2, 4, ..., 174 added last
    SCOPED_TRACE(added);
    InitStorage();
    KeyIndex index;
    MakeIndex(index, "T.TIX", 4, false);
    std::vector<std::string> all;
    for (int n = 2; n <= 174; n += 2) {
      all.push_back(Num(n));
      if (n != added) AddNums(index, n, n);
    }
    AddNums(index, added, added);
    FlushIndex(index);
    DiskPage root = PageOnDisk("T.TIX", 4, 3);
    ASSERT_EQ(root.Count, 1);
    EXPECT_EQ(root.Items[0].Key, all[43]);
    EXPECT_EQ(PageOnDisk("T.TIX", 4, 1).Keys(), std::vector<std::string>(all.begin(), all.begin() + 43));
    EXPECT_EQ(PageOnDisk("T.TIX", 4, 2).Keys(), std::vector<std::string>(all.begin() + 44, all.end()));
    ExpectSound(index);
    CloseIndex(index);
  }
}

// Two leaves under a root of one item: keys 101..143 left, 144 in the root, 145..187
// right. Deleting from one leaf makes it borrow from, or merge with, its neighbour; the
// right neighbour is used unless the leaf is the last child.
TEST_F(KeyIndexTest, UnderfullLeafBorrowsOrMerges) {
  struct Case {
    bool from_right;
    int neighbour;  // items in the neighbour before the deletion
  };
  for (const Case& c : {Case{true, 43}, Case{true, 44}, Case{true, 45}, Case{true, 50}, Case{true, 86},
                        Case{false, 43}, Case{false, 44}, Case{false, 50}, Case{false, 86}}) {
    SCOPED_TRACE(testing::Message() << (c.from_right ? "right " : "left ") << c.neighbour);
    InitStorage();
    KeyIndex index;
    MakeIndex(index, "T.TIX", 4, false);
    AddNums(index, 101, 187);
    int low = 101, high = 187;
    const int extra = c.neighbour - 43;
    if (c.from_right) {
      AddNums(index, 188, 187 + extra);
      high += extra;
      DeleteNum(index, 101);
      ++low;
    } else {
      AddNums(index, 101 - extra, 100);
      low -= extra;
      DeleteNum(index, 187);
      --high;
    }
    FlushIndex(index);
    ExpectSound(index);
    const int k = (c.neighbour - 42) / 2;
    if (k == 0) {
      // Merged into the left page of the two; the root emptied and gave way to it. The
      // freed pages are chained newest first: the old root, then the merged-away leaf.
      EXPECT_EQ(index.Root, 1);
      EXPECT_EQ(RootPageOnDisk("T.TIX"), 1);
      EXPECT_EQ(PageOnDisk("T.TIX", 4, 1).Keys(), Nums(low, high));
      EXPECT_EQ(FreeHeadOnDisk("T.TIX"), 3);
      EXPECT_EQ(FreeCountOnDisk("T.TIX"), 2);
      EXPECT_EQ(StatusOnDisk("T.TIX", 1123, 3), 2);
      EXPECT_EQ(StatusOnDisk("T.TIX", 1123, 2), -1);
    } else {
      DiskPage root = PageOnDisk("T.TIX", 4, 3);
      const int separator = c.from_right ? 144 + k : 144 - k;
      ASSERT_EQ(root.Count, 1);
      EXPECT_EQ(root.Items[0].Key, Num(separator));
      EXPECT_EQ(root.Items[0].Child, 2);
      EXPECT_EQ(PageOnDisk("T.TIX", 4, 1).Keys(), Nums(low, separator - 1));
      EXPECT_EQ(PageOnDisk("T.TIX", 4, 2).Keys(), Nums(separator + 1, high));
      EXPECT_EQ(PageOnDisk("T.TIX", 4, c.from_right ? 1 : 2).Count, 42 + k);
    }
    CloseIndex(index);
  }
}

TEST_F(KeyIndexTest, FreedPagesAreReusedAndTheLastDeletionEmptiesTheIndex) {
  KeyIndex index;
  MakeIndex(index, "T.TIX", 4, false);
  AddNums(index, 1, 87);
  DeleteNum(index, 1);  // merge: slots 2 and 3 go onto the free chain, 3 on top
  EXPECT_EQ(index.DataF.FreeHead, 3);
  AddNums(index, 88, 130);  // the next split takes slot 3 for the new leaf, 2 for the root
  EXPECT_EQ(index.Root, 2);
  EXPECT_EQ(index.DataF.FreeCount, 0);
  EXPECT_EQ(index.DataF.Slots, 4);
  ExpectSound(index);

  for (int n = 2; n <= 130; ++n) DeleteNum(index, n);
  EXPECT_EQ(index.Root, 0);
  ExpectSound(index);
  FlushIndex(index);
  EXPECT_EQ(RootPageOnDisk("T.TIX"), 0);
  EXPECT_EQ(FreeCountOnDisk("T.TIX"), 3);
  int32_t record = 0;
  std::string key = Num(5);
  NextKey(index, record, key);
  EXPECT_FALSE(StorageOk);
  DeleteKey(index, record, key);
  EXPECT_FALSE(StorageOk);
  CloseIndex(index);

  OpenIndex(index, "T.TIX", 4, false);
  ASSERT_TRUE(StorageOk);
  EXPECT_EQ(index.Root, 0);
  AddNums(index, 7, 7);
  EXPECT_EQ(index.Root, 1);  // the newest freed slot
  ExpectSound(index);
  CloseIndex(index);
}

TEST_F(KeyIndexTest, AddingAnExistingOrDeletingAMissingEntryChangesNothing) {
  KeyIndex index;
  MakeIndex(index, "T.TIX", 4, false);
  AddNums(index, 1, 100);
  std::string key = Num(50);
  AddKey(index, 999, key);
  EXPECT_FALSE(StorageOk);
  int32_t record = 0;
  FindKey(index, record, key);
  EXPECT_EQ(record, 500);
  key = Num(101);
  record = 4;
  DeleteKey(index, record, key);
  EXPECT_FALSE(StorageOk);
  EXPECT_EQ(record, 4);
  EXPECT_EQ(Scan(index).size(), 100u);
  ExpectSound(index);
  CloseIndex(index);
}

// Keys 10, 20, ..., 870: leaves 10..430 and 450..870 under a root holding 440.
class PositionTest : public IndexTest {
 protected:
  void SetUp() override {
    IndexTest::SetUp();
    MakeIndex(index_, "T.TIX", 4, false);
    for (int n = 10; n <= 870; n += 10) {
      std::string key = Num(n);
      AddKey(index_, n, key);
    }
  }
  void TearDown() override {
    CloseIndex(index_);
    IndexTest::TearDown();
  }
  // NextKey's key, or "-" when it fails.
  std::string Next() {
    std::string key;
    int32_t record = -1;
    NextKey(index_, record, key);
    if (!StorageOk) return "-";
    EXPECT_EQ(record, std::stoi(key));
    return key;
  }
  KeyIndex index_;
};

TEST_F(PositionTest, FindKeyLeavesThePositionForNextKey) {
  struct Case {
    int probe;
    bool found;
    std::string next;  // what NextKey returns afterwards
  };
  for (const Case& c : {Case{20, true, Num(30)}, Case{15, false, Num(20)}, Case{5, false, Num(10)},
                        Case{435, false, Num(440)}, Case{440, true, Num(450)}, Case{445, false, Num(450)},
                        Case{430, true, Num(440)}, Case{870, true, "-"}, Case{900, false, "-"}}) {
    SCOPED_TRACE(c.probe);
    std::string key = Num(c.probe);
    int32_t record = -1;
    FindKey(index_, record, key);
    EXPECT_EQ(StorageOk, c.found);
    EXPECT_EQ(record, c.found ? c.probe : -1);  // written only when found
    EXPECT_EQ(key, Num(c.probe));
    EXPECT_EQ(Next(), c.next);
  }
}

TEST_F(PositionTest, SearchKeyFindsTheFirstEntryAtOrAbove) {
  struct Case {
    std::string probe;
    bool found;
    std::string key;  // the key variable afterwards
    std::string next;
  };
  for (const Case& c : {Case{Num(20), true, Num(20), Num(30)}, Case{Num(15), true, Num(20), Num(30)},
                        Case{"", true, Num(10), Num(20)}, Case{Num(435), true, Num(440), Num(450)},
                        Case{Num(871), false, Num(871), Num(10)}, Case{"zzzzz", false, "zzzz", Num(10)}}) {
    SCOPED_TRACE(c.probe);
    std::string key = c.probe;
    int32_t record = -1;
    SearchKey(index_, record, key);
    EXPECT_EQ(StorageOk, c.found);
    EXPECT_EQ(key, c.key);
    EXPECT_EQ(record, c.found ? std::stoi(key) : -1);
    EXPECT_EQ(Next(), c.next);
  }
}

TEST_F(PositionTest, NextKeyWrapsAfterTheLastEntry) {
  RewindIndex(index_);
  for (int n = 10; n <= 870; n += 10) ASSERT_EQ(Next(), Num(n));
  EXPECT_EQ(Next(), "-");
  EXPECT_EQ(Next(), Num(10));
  EXPECT_EQ(Next(), Num(20));
  RewindIndex(index_);
  EXPECT_EQ(Next(), Num(10));
}

TEST_F(PositionTest, ChangesRewindThePosition) {
  std::string key = Num(500);
  int32_t record = 0;
  FindKey(index_, record, key);
  key = Num(505);
  AddKey(index_, 505, key);
  EXPECT_EQ(Next(), Num(10));

  FindKey(index_, record, key);
  EXPECT_EQ(Next(), Num(510));
  key = Num(505);
  DeleteKey(index_, record, key);
  EXPECT_EQ(Next(), Num(10));

  // A failed change rewinds as well.
  FindKey(index_, record, key = Num(600));
  AddKey(index_, 1, key = Num(600));
  EXPECT_FALSE(StorageOk);
  EXPECT_EQ(Next(), Num(10));

  // FlushIndex keeps the position.
  FindKey(index_, record, key = Num(700));
  FlushIndex(index_);
  EXPECT_EQ(Next(), Num(710));
}

TEST_F(KeyIndexTest, KeysAreCutInTheCallersVariable) {
  KeyIndex index;
  MakeIndex(index, "P.PIX", 8, false);
  std::string key = "ABCDEFGHI";
  AddKey(index, 3, key);
  ASSERT_TRUE(StorageOk);
  EXPECT_EQ(key, "ABCDEFGH");
  key = "ABCDEFGHZZ";
  int32_t record = 0;
  FindKey(index, record, key);
  EXPECT_TRUE(StorageOk);
  EXPECT_EQ(key, "ABCDEFGH");
  EXPECT_EQ(record, 3);
  key = "ABCDEFGHQ";
  SearchKey(index, record, key);
  EXPECT_EQ(key, "ABCDEFGH");
  key = "ABCDEFGHX";
  DeleteKey(index, record, key);
  EXPECT_TRUE(StorageOk);
  EXPECT_EQ(key, "ABCDEFGH");
  AddKey(index, 4, key = "ABCDEFGHI");
  FlushIndex(index);
  EXPECT_EQ(PageOnDisk("P.PIX", 8, 1).Items.at(0).Key, "ABCDEFGH");
  CloseIndex(index);
}

TEST_F(KeyIndexTest, KeysCompareAsUnsignedBytesPrefixFirst) {
  KeyIndex index;
  MakeIndex(index, "P.PIX", 8, false);
  const std::vector<std::string> sorted = {"", "A", "AB", "ABC", "AC", "B", "b", "\x7f", "\x80", "\xe9", "\xff\xff"};
  int32_t record = 1;
  for (auto it = sorted.rbegin(); it != sorted.rend(); ++it) {
    std::string key = *it;
    AddKey(index, record++, key);
    ASSERT_TRUE(StorageOk);
  }
  std::vector<std::string> scanned;
  for (const auto& entry : Scan(index)) scanned.push_back(entry.first);
  EXPECT_EQ(scanned, sorted);
  CloseIndex(index);
}

TEST_F(KeyIndexTest, DuplicatesAreOrderedByRecordNumber) {
  KeyIndex index;
  MakeIndex(index, "D.PIX", 8, true);
  std::string key;
  for (int32_t record : {7, 3, -1, 5}) AddKey(index, record, key = "SAME");
  AddKey(index, 2, key = "OTHER");
  AddKey(index, 5, key = "SAME");
  EXPECT_FALSE(StorageOk);  // the same key and record number

  int32_t record = 0;
  FindKey(index, record, key = "SAME");
  EXPECT_TRUE(StorageOk);
  EXPECT_EQ(record, 3);
  std::vector<std::pair<std::string, int32_t>> expected = {
      {"OTHER", 2}, {"SAME", 3}, {"SAME", 5}, {"SAME", 7}, {"SAME", -1}};  // -1 is the largest unsigned
  EXPECT_EQ(Scan(index), expected);

  record = 5;
  DeleteKey(index, record, key = "SAME");
  EXPECT_TRUE(StorageOk);
  FindKey(index, record, key = "SAMX");
  EXPECT_FALSE(StorageOk);
  expected.erase(expected.begin() + 2);
  EXPECT_EQ(Scan(index), expected);
  CloseIndex(index);
}

TEST_F(KeyIndexTest, ReopenedIndexReadsTheSameTree) {
  KeyIndex index;
  MakeIndex(index, "T.TIX", 4, false);
  AddNums(index, 1, 5000);
  const auto before = Scan(index);
  CloseIndex(index);
  OpenIndex(index, "T.TIX", 4, false);
  ASSERT_TRUE(StorageOk);
  EXPECT_EQ(TreeDepth(index), 3);
  EXPECT_EQ(Scan(index), before);
  ExpectSound(index);
  CloseIndex(index);
}

// Page numbers past 16 bits. The file is extended to 70,001 slots without writing them
// (only the header and a root leaf in slot 70,000, made by hand, hold bytes), so every
// page the splits of 6,000 keys make lies above slot 70,000 and the inner pages link only
// to such pages. Had a page number, a child link or the root lost its upper bits anywhere,
// it would now point into the never-written slots below 65,536 (zeros, no sound page) or
// at a slot the file does not have. The walker checks the tree and the free chain before
// it accounts for every slot, so its only complaint is the first unused slot; the walk of
// the pages on disk shows that the tree holds exactly the slots from 70,000 on.
TEST_F(KeyIndexTest, PageNumbersAboveSixteenBitsSurviveSplitsAndReopening) {
  constexpr char kPath[] = "HIGH.TIX";
  constexpr int kPage = 1123;
  constexpr int32_t kFirstRoot = 70000;
  constexpr int kKeys = 6000, kHandEvery = 150;  // keys 1..6000; 150, 300, ... in the root
  {
    std::vector<uint8_t> header(kPage, 0), root(kPage, 0);
    PutInt32At(header, 0, -1);  // FreeHead
    PutInt32At(header, 4, 0);   // FreeCount
    PutInt32At(header, 8, kFirstRoot);
    header[12] = kPage & 0xFF;
    header[13] = kPage >> 8;
    root[0] = kKeys / kHandEvery;
    for (int i = 1; i <= root[0]; ++i) {
      const size_t item = 5 + static_cast<size_t>(i - 1) * 13;
      const std::string key = Num(i * kHandEvery);
      PutInt32At(root, item, 10 * i * kHandEvery);
      root[item + 8] = 4;
      std::copy(key.begin(), key.end(), root.begin() + static_cast<std::ptrdiff_t>(item) + 9);
    }
    std::ofstream out(kPath, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(header.data()), kPage);
    out.seekp(static_cast<std::streamoff>(kFirstRoot) * kPage);
    out.write(reinterpret_cast<const char*>(root.data()), kPage);
  }

  KeyIndex index;
  OpenIndex(index, kPath, 4, false);
  ASSERT_TRUE(StorageOk);
  ASSERT_EQ(SlotCount(index.DataF), kFirstRoot + 1);
  for (int i = 0; i < kKeys; ++i) {  // every key once, in a scattered order
    const int n = i * 2477 % kKeys + 1;
    std::string key = Num(n);
    AddKey(index, 10 * n, key);
    ASSERT_EQ(StorageOk, n % kHandEvery != 0) << key;  // the hand-made keys are there already
  }
  ASSERT_GT(index.Root, 65535);
  CloseIndex(index);

  OpenIndex(index, kPath, 4, false);
  ASSERT_TRUE(StorageOk);
  const int32_t slots = SlotCount(index.DataF);
  EXPECT_EQ(std::filesystem::file_size(kPath), static_cast<uintmax_t>(slots) * kPage);
  std::vector<std::pair<std::string, int32_t>> expected;
  for (int n = 1; n <= kKeys; ++n) {
    std::string key = Num(n);
    int32_t record = 0;
    FindKey(index, record, key);
    EXPECT_TRUE(StorageOk) << key;
    EXPECT_EQ(record, 10 * n) << key;
    expected.emplace_back(key, 10 * n);
  }
  EXPECT_EQ(Scan(index), expected);
  std::string why;
  EXPECT_FALSE(CheckIndex(index, &why));
  EXPECT_EQ(why, "slot 1 is neither a page nor free");

  // The tree on disk: three levels, every page from slot 70,000 to the end reached once.
  const std::vector<uint8_t> header = SlotBytes(kPath, kPage, 0);
  const int32_t root = Int32At(header, 8);
  EXPECT_EQ(root, index.Root);
  EXPECT_EQ(Int32At(header, 0), -1);
  EXPECT_EQ(Int32At(header, 4), 0);
  std::set<int32_t> pages;
  std::set<int> leaf_depths;
  std::function<void(int32_t, int)> walk = [&](int32_t page_no, int depth) {
    ASSERT_GE(page_no, kFirstRoot);
    ASSERT_LT(page_no, slots);
    ASSERT_TRUE(pages.insert(page_no).second) << "page " << page_no << " reached twice";
    const DiskPage page = PageInSlot(kPath, 4, page_no);
    if (page.LeftChild == 0) {
      leaf_depths.insert(depth);
      return;
    }
    walk(page.LeftChild, depth + 1);
    for (const DiskItem& item : page.Items) walk(item.Child, depth + 1);
  };
  walk(root, 1);
  EXPECT_GT(PageInSlot(kPath, 4, root).LeftChild, 65535);
  EXPECT_EQ(leaf_depths, std::set<int>{3});
  EXPECT_EQ(pages.size(), static_cast<size_t>(slots - kFirstRoot));
  CloseIndex(index);
}

TEST_F(KeyIndexTest, CacheWritesADirtyPageBackWhenItsBufferIsReused) {
  for (int n = 1; n <= PageCacheSize; ++n) EXPECT_EQ(LruEntry(n), n);
  KeyIndex small, big;
  MakeIndex(big, "B.TIX", 4, false);
  AddNums(big, 1, 50 * 44);
  FlushIndex(big);
  for (int n = 1; n <= PageCacheSize; ++n) EXPECT_EQ(CacheBuffer(n).Owner, nullptr);

  MakeIndex(small, "S.TIX", 4, false);
  const int first = LruEntry(1);
  AddNums(small, 1, 1);
  EXPECT_EQ(LruEntry(PageCacheSize), first);
  EXPECT_TRUE(CacheBuffer(first).Dirty);
  EXPECT_EQ(ReadBytes("S.TIX").size(), 1123u);

  // A scan that reads more than 44 other pages takes every buffer, the small index's too.
  EXPECT_EQ(Scan(big).size(), 50u * 44);
  EXPECT_EQ(ReadBytes("S.TIX").size(), 2u * 1123);
  EXPECT_EQ(PageOnDisk("S.TIX", 4, 1).Keys(), Nums(1, 1));
  EXPECT_EQ(RootPageOnDisk("S.TIX"), 0);  // the header waits for FlushIndex or CloseIndex

  int32_t record = 0;
  std::string key = Num(1);
  FindKey(small, record, key);
  EXPECT_TRUE(StorageOk);
  EXPECT_EQ(record, 10);
  std::string why;
  EXPECT_TRUE(CheckPageCache(&why)) << why;
  CloseIndex(small);
  CloseIndex(big);
  for (int n = 1; n <= PageCacheSize; ++n) EXPECT_EQ(CacheBuffer(n).Owner, nullptr);
}

// A page read from the file is checked before it is used, once per open handle; a page the
// handle wrote itself, or checked since, is trusted when the cache reads it back.
TEST_F(KeyIndexTest, PagesAreCheckedWhenFirstReadFromTheFileOnly) {
  constexpr int kKeys = 100 * 44;
  KeyIndex index;
  MakeIndex(index, "C.TIX", 4, false);
  AddNums(index, 1, kKeys);
  ASSERT_GT(SlotCount(index.DataF), 2 * PageCacheSize);  // every scan reads evicted pages back
  const long made = PageChecksMade();
  for (int round = 0; round < 2; ++round) EXPECT_EQ(Scan(index).size(), size_t{kKeys});
  EXPECT_EQ(PageChecksMade(), made) << "pages this handle wrote were checked";
  CloseIndex(index);

  int keys = kKeys;
  for (int open = 0; open < 2; ++open) {
    SCOPED_TRACE(open);
    OpenIndex(index, "C.TIX", 4, false);
    const long pages = SlotCount(index.DataF) - 1;  // no page is free
    const long opened = PageChecksMade();
    EXPECT_EQ(Scan(index).size(), size_t(keys));
    EXPECT_EQ(PageChecksMade() - opened, pages);
    EXPECT_EQ(Scan(index).size(), size_t(keys));
    int32_t record = 0;
    std::string key;
    for (int n = 1; n <= keys; n += 5) FindKey(index, record, key = Num(n));
    AddNums(index, keys + 1, keys + 200);  // pages changed, written back and read again
    keys += 200;
    EXPECT_EQ(Scan(index).size(), size_t(keys));
    EXPECT_EQ(PageChecksMade() - opened, pages) << "pages checked or written since the open were checked again";
    CloseIndex(index);
  }
}

TEST_F(KeyIndexTest, OpenIndexFailuresReturnToTheCaller) {
  KeyIndex index;
  OpenIndex(index, "MISSING.TIX", 4, false);
  EXPECT_FALSE(StorageOk);
  EXPECT_EQ(StorageError, 2);
  OpenIndex(index, "NODIR/MISSING.TIX", 4, false);
  EXPECT_FALSE(StorageOk);
  EXPECT_EQ(StorageError, 3);
}

TEST_F(KeyIndexTest, KeyLengthAboveEightEnds) {
  KeyIndex index;
  EXPECT_EQ(RunFatal([&] { MakeIndex(index, "K9.PIX", 9, false); }), 0);
  EXPECT_EQ(StorageError, 1002);
  EXPECT_TRUE(std::filesystem::exists("K9.PIX"));  // created before the check
  EXPECT_NE(ReportText().find("Error 1002: Key length is greater than MaxKeyLen\r\n"), std::string::npos);
  EXPECT_NE(ReportText().find("File: K9.PIX\r\n"), std::string::npos);

  InitStorage();
  MakeIndex(index, "K8.PIX", 8, false);
  CloseIndex(index);
  EXPECT_EQ(RunFatal([&] { OpenIndex(index, "K8.PIX", 9, false); }), 0);
  EXPECT_EQ(StorageError, 1002);
}

TEST_F(KeyIndexTest, OpeningWithAnotherKeyLengthEnds) {
  KeyIndex index;
  MakeIndex(index, "P.PIX", 8, false);
  CloseIndex(index);
  EXPECT_EQ(RunFatal([&] { OpenIndex(index, "P.PIX", 4, false); }), 0);
  EXPECT_EQ(StorageError, 1004);
  EXPECT_NE(ReportText().find("Error 1004: Index File created with different key or page size\r\n"),
            std::string::npos);
  EXPECT_NE(ReportText().find("Error occured in procedure/function OpenIndex"), std::string::npos);

  // A file of the shorter page size holds less than one page of the longer one.
  InitStorage();
  MakeIndex(index, "T.TIX", 4, false);
  CloseIndex(index);
  EXPECT_EQ(RunFatal([&] { OpenIndex(index, "T.TIX", 8, false); }), 0);
  EXPECT_EQ(StorageError, 1004);
}

// The cache knows a handle by its address: a moved handle takes its pages along, and one
// that goes away without CloseIndex leaves nothing behind for the cache to write through.
TEST_F(KeyIndexTest, MovedAndDroppedHandlesKeepTheCacheSound) {
  auto moved = std::make_unique<KeyIndex>();
  {
    KeyIndex first;
    MakeIndex(first, "M.TIX", 4, false);
    AddNums(first, 1, 200);
    *moved = std::move(first);
  }
  int32_t record = 0;
  std::string key = Num(150);
  FindKey(*moved, record, key);
  EXPECT_TRUE(StorageOk);
  EXPECT_EQ(record, 1500);
  ExpectSound(*moved);
  CloseIndex(*moved);
  EXPECT_EQ(RootPageOnDisk("M.TIX"), 3);

  {
    KeyIndex lost;
    OpenIndex(lost, "M.TIX", 4, false);
    AddNums(lost, 201, 300);  // dirty pages, never written
  }
  for (int n = 1; n <= PageCacheSize; ++n) EXPECT_EQ(CacheBuffer(n).Owner, nullptr);
  KeyIndex other;
  MakeIndex(other, "O.TIX", 4, false);
  AddNums(other, 1, 3000);
  CloseIndex(other);
  KeyIndex again;
  OpenIndex(again, "M.TIX", 4, false);
  EXPECT_EQ(Scan(again).size(), 200u);
  CloseIndex(again);
}

TEST_F(KeyIndexTest, MakeIndexThatCannotCreateEnds) {
  KeyIndex index;
  EXPECT_EQ(RunFatal([&] { MakeIndex(index, "NODIR/T.TIX", 4, false); }), 0);
  EXPECT_EQ(StorageError, 3);
  EXPECT_NE(ReportText().find("File: NODIR/T.TIX\r\n"), std::string::npos);
}

TEST_F(KeyIndexTest, DiskFailuresInsideIndexOperationsEnd) {
  KeyIndex index;
  MakeIndex(index, "T.TIX", 4, false);
  AddNums(index, 1, 87);
  FlushIndex(index);

  // The first page read of a lookup, two operations deep: no "As a result" line.
  platform::InjectFileFault(platform::FileOp::kRead, 1, 100);
  std::string key = Num(50);
  int32_t record = 0;
  EXPECT_EQ(RunFatal([&] { FindKey(index, record, key); }), 0);
  std::string report = ReportText();
  EXPECT_NE(report.find("Error 100: Disk read error\r\n"), std::string::npos);
  EXPECT_NE(report.find("File: T.TIX\r\nRecord: 3\r\n"), std::string::npos);
  EXPECT_NE(report.find("Error occured in procedure/function GetRec\r\n"), std::string::npos);
  EXPECT_EQ(report.find("As a result from a call to"), std::string::npos);

  // The header write of FlushIndex comes after the page write-backs, three deep.
  InitStorage();
  platform::ClearFileFaults();
  OpenIndex(index, "T.TIX", 4, false);
  AddNums(index, 88, 88);
  platform::InjectFileFault(platform::FileOp::kWrite, 2, 101);
  EXPECT_EQ(RunFatal([&] { FlushIndex(index); }), 0);
  report = ReportText();
  EXPECT_NE(report.find("Error 101: Disk write error\r\n"), std::string::npos);
  EXPECT_NE(report.find("Record: 0\r\n"), std::string::npos);
  EXPECT_NE(report.find("Error occured in procedure/function PutRec\r\n"), std::string::npos);
  EXPECT_NE(report.find("As a result from a call to FlushIndex\r\n"), std::string::npos);
  EXPECT_EQ(PageOnDisk("T.TIX", 4, 2).Count, 44);  // the page write-back came first
}

}  // namespace
