// Damaged and foreign index files: whatever the bytes, a lookup, a scan or a change ends
// the program through the fatal report with code 1006 (or carries on where the damage
// cannot be seen), and never reads or writes outside its buffers (the suite also runs
// under the address and undefined-behaviour sanitizers).
#include <algorithm>
#include <functional>
#include <random>

#include "storage/storage.h"
#include "storage/storage_internal.h"
#include "tests/storage/index_fixture.h"

namespace {

constexpr int kKeys = 5000;  // three levels
constexpr int kPage = 1123;
constexpr char kPath[] = "D.TIX";

class IndexDamageTest : public IndexTest {
 protected:
  void SetUp() override {
    IndexTest::SetUp();
    KeyIndex index;
    MakeIndex(index, kPath, 4, false);
    AddNums(index, 1, kKeys);
    CloseIndex(index);
    good_ = ReadBytes(kPath);
    root_ = RootPageOnDisk(kPath);
    inner_ = PageOnDisk(kPath, 4, root_).LeftChild;
    leaf_ = PageOnDisk(kPath, 4, inner_).LeftChild;
    ASSERT_NE(leaf_, 0);
    ASSERT_EQ(PageOnDisk(kPath, 4, leaf_).LeftChild, 0);
  }

  static size_t Base(int page) { return static_cast<size_t>(page) * kPage; }
  static size_t ItemAt(int page, int i) { return Base(page) + 5 + static_cast<size_t>(i - 1) * 13; }

  // Opens the file and works through it: lookups, a full scan, deletions and additions.
  static void Workload() {
    KeyIndex index;
    OpenIndex(index, kPath, 4, false);
    if (!StorageOk) return;
    std::string key;
    int32_t record = 0;
    for (int n = 1; n <= kKeys; n += 7) FindKey(index, record, key = Num(n));
    RewindIndex(index);
    for (int i = 0; i < 4 * kKeys; ++i) {
      NextKey(index, record, key);
      if (!StorageOk) break;
    }
    for (int n = 1; n <= kKeys; n += 3) DeleteKey(index, record, key = Num(n));
    for (int n = kKeys + 1; n <= kKeys + 3000; ++n) AddKey(index, n, key = Num(n));
    SearchKey(index, record, key = Num(2));
    CloseIndex(index);
  }

  void ExpectDamageReported() {
    std::vector<uint8_t> bytes = ReadBytes(kPath);
    EXPECT_EQ(RunFatal(Workload), 0);
    EXPECT_EQ(StorageError, 1006);
    const std::string report = ReportText();
    EXPECT_NE(report.find("Error 1006: Index file is damaged - rebuild the indexes\r\n"), std::string::npos);
    EXPECT_NE(report.find(std::string("File: ") + kPath + "\r\n"), std::string::npos);
    // The program ended before writing anything: the damaged file stays as it was.
    EXPECT_EQ(ReadBytes(kPath), bytes);
  }

  struct Case {
    const char* what;
    std::function<void(std::vector<uint8_t>&)> damage;
  };
  // Each case's damage done to `file`, written and worked through: each ends with 1006.
  void ExpectEachReported(const std::vector<uint8_t>& file, const std::vector<Case>& cases) {
    for (const Case& c : cases) {
      SCOPED_TRACE(c.what);
      InitStorage();
      std::vector<uint8_t> bytes = file;
      c.damage(bytes);
      WriteBytes(kPath, bytes);
      ExpectDamageReported();
    }
  }

  std::vector<uint8_t> good_;
  int32_t root_ = 0, inner_ = 0, leaf_ = 0;
};

TEST_F(IndexDamageTest, SoundFileRunsThrough) {
  EXPECT_EQ(Run(Workload), -1);
  KeyIndex index;
  OpenIndex(index, kPath, 4, false);
  ExpectSound(index);
  CloseIndex(index);
}

TEST_F(IndexDamageTest, DamageEndsWithCode1006) {
  const int32_t slots = static_cast<int32_t>(good_.size() / kPage);
  const std::vector<Case> cases = {
      {"truncated to half", [](auto& b) { b.resize(b.size() / 2); }},
      {"truncated inside a page", [](auto& b) { b.resize(b.size() - kPage / 2 - kPage); }},
      {"shorter than one page", [](auto& b) { b.resize(100); }},
      {"root beyond the end", [&](auto& b) { PutInt32At(b, 8, slots); }},
      {"negative root", [](auto& b) { PutInt32At(b, 8, -3); }},
      {"root with 200 items", [&](auto& b) { b[Base(root_)] = 200; }},
      {"root with no item", [&](auto& b) { b[Base(root_)] = 0; }},
      {"leaf with 200 items", [&](auto& b) { b[Base(leaf_)] = 200; }},
      {"leaf with 87 items", [&](auto& b) { b[Base(leaf_)] = 87; }},
      {"inner page with 10 items", [&](auto& b) { b[Base(inner_)] = 10; }},
      {"key length byte 50", [&](auto& b) { b[ItemAt(leaf_, 5) + 8] = 50; }},
      {"key length byte 5 in a 4-character index", [&](auto& b) { b[ItemAt(inner_, 1) + 8] = 5; }},
      {"root pointing to itself", [&](auto& b) { PutInt32At(b, Base(root_) + 1, root_); }},
      {"inner page pointing to the root", [&](auto& b) { PutInt32At(b, Base(inner_) + 1, root_); }},
      {"child beyond the end", [&](auto& b) { PutInt32At(b, ItemAt(inner_, 2) + 4, slots + 10); }},
      {"negative child", [&](auto& b) { PutInt32At(b, ItemAt(root_, 1) + 4, -7); }},
      {"child pointing at the header", [&](auto& b) { PutInt32At(b, ItemAt(inner_, 3) + 4, 0); }},
      {"leaf with a child", [&](auto& b) { PutInt32At(b, ItemAt(leaf_, 7) + 4, 2); }},
      {"child pointing at a free slot", [&](auto& b) {
         PutInt32At(b, ItemAt(inner_, 3) + 4, static_cast<int32_t>(b.size() / kPage));
         b.resize(b.size() + kPage, 0xFF);  // a freed slot: link -1, then rubbish
       }},
  };
  ExpectEachReported(good_, cases);
}

// The free chain of an index: pages freed by merges, linked newest first. A chain that
// leaves the file, loops, or is not FreeCount pages long ends the program when the index
// is opened, before any page of it could be handed out again; so does a header that a stop
// in the middle of a flush left behind, naming pages that have been used since.
TEST_F(IndexDamageTest, AFreeChainThatIsNotExactlyTheFreePagesEndsWithCode1006) {
  KeyIndex index;
  OpenIndex(index, kPath, 4, false);
  for (int n = 1; n <= kKeys; n += 2) DeleteNum(index, n);
  CloseIndex(index);
  const std::vector<uint8_t> freed = ReadBytes(kPath);
  const int32_t head = FreeHeadOnDisk(kPath), count = FreeCountOnDisk(kPath);
  const int32_t slots = static_cast<int32_t>(freed.size() / kPage);
  ASSERT_GE(count, 2);

  // The same file after more additions, which take the free pages again.
  OpenIndex(index, kPath, 4, false);
  AddNums(index, kKeys + 1, kKeys + 3000);
  CloseIndex(index);
  const std::vector<uint8_t> reused = ReadBytes(kPath);
  ASSERT_EQ(FreeCountOnDisk(kPath), 0);

  // A tree emptied of every key: its pages are all free, and it opens as an empty index.
  OpenIndex(index, kPath, 4, false);
  for (int n = 2; n <= kKeys; n += 2) DeleteNum(index, n);
  for (int n = kKeys + 1; n <= kKeys + 3000; ++n) DeleteNum(index, n);
  CloseIndex(index);
  const std::vector<uint8_t> emptied = ReadBytes(kPath);
  ASSERT_EQ(RootPageOnDisk(kPath), 0);
  ASSERT_GT(emptied.size(), static_cast<size_t>(kPage));

  // Files with a sound chain open and work as before.
  for (const auto* sound : {&freed, &reused, &emptied}) {
    InitStorage();
    WriteBytes(kPath, *sound);
    EXPECT_EQ(Run(Workload), -1);
  }

  const std::vector<Case> cases = {
      {"head beyond the end", [&](auto& b) { PutInt32At(b, 0, slots); }},
      {"head at the header", [](auto& b) { PutInt32At(b, 0, 0); }},
      {"one page more counted", [&](auto& b) { PutInt32At(b, 4, count + 1); }},
      {"one page fewer counted", [&](auto& b) { PutInt32At(b, 4, count - 1); }},
      {"negative count", [](auto& b) { PutInt32At(b, 4, -1); }},
      {"a free page linked beyond the end", [&](auto& b) { PutInt32At(b, Base(head), slots + 5); }},
      {"a free page linked to itself", [&](auto& b) { PutInt32At(b, Base(head), head); }},
      {"the header of the earlier flush", [&](auto& b) {
         b = reused;
         std::copy(freed.begin(), freed.begin() + 14, b.begin());
       }},
      // A build stopped before its last header: the pages are there, the header the one
      // the index was made with (no root, nothing free).
      {"the header of a new index over built pages", [&](auto& b) {
         b = good_;
         PutInt32At(b, 0, -1);
         PutInt32At(b, 4, 0);
         PutInt32At(b, 8, 0);
       }},
  };
  ExpectEachReported(freed, cases);
}

// Random bytes written over random places of the file: each run either carries on (the
// damage lies where nothing can tell it from data) or ends with one of the engine's codes.
TEST_F(IndexDamageTest, RandomBytesNeverCrash) {
  std::mt19937 rng(2024);
  int ended = 0;
  for (int run = 0; run < 150; ++run) {
    SCOPED_TRACE(run);
    InitStorage();
    std::vector<uint8_t> bytes = good_;
    const int spots = 1 + static_cast<int>(rng() % 8);
    for (int i = 0; i < spots; ++i) {
      // Mostly the first bytes of a page (counts, links, the first items), sometimes anywhere.
      size_t at = rng() % 2 ? Base(1 + static_cast<int>(rng() % (bytes.size() / kPage - 1))) + rng() % 40
                            : rng() % bytes.size();
      const size_t len = 1 + rng() % 6;
      for (size_t j = 0; j < len && at + j < bytes.size(); ++j) bytes[at + j] = static_cast<uint8_t>(rng());
    }
    WriteBytes(kPath, bytes);
    Type("{Enter}");
    const int code = Run(Workload);
    if (code == -1) continue;
    ++ended;
    EXPECT_EQ(code, 0);
    EXPECT_TRUE(StorageError == 1006 || StorageError == 1004) << StorageError;
  }
  EXPECT_GT(ended, 50);
}

// Plausible damage: a link to another page of the file (shared subtrees, loops), an item
// count within 1..86, a short key length. Such pages pass the checks made when they are
// read; the tree code must still stay inside its pages and end, with 1006 where it notices.
TEST_F(IndexDamageTest, WrongLinksAndCountsNeverCrash) {
  std::mt19937 rng(5);
  const int slots = static_cast<int>(good_.size() / kPage);
  for (int run = 0; run < 200; ++run) {
    SCOPED_TRACE(run);
    InitStorage();
    std::vector<uint8_t> bytes = good_;
    for (int spots = 1 + static_cast<int>(rng() % 3); spots > 0; --spots) {
      const int page = 1 + static_cast<int>(rng() % (slots - 1));
      const int count = bytes[Base(page)];
      const int item = static_cast<int>(rng() % (count + 1));
      switch (rng() % 3) {
        case 0:
          PutInt32At(bytes, item == 0 ? Base(page) + 1 : ItemAt(page, item) + 4, 1 + static_cast<int>(rng() % (slots - 1)));
          break;
        case 1: bytes[Base(page)] = static_cast<uint8_t>(1 + rng() % 86); break;
        default: bytes[ItemAt(page, 1 + static_cast<int>(rng() % 86)) + 8] = static_cast<uint8_t>(rng() % 5); break;
      }
    }
    WriteBytes(kPath, bytes);
    Type("{Enter}");
    if (Run(Workload) == -1) continue;
    EXPECT_EQ(StorageError, 1006);
  }
}

}  // namespace
