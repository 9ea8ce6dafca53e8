// The sort facility: ordering in memory and through the work file, the sizing from the
// memory budget, and every result code. Each test runs in a fresh temporary directory,
// where the work file SOWRK.$$$ appears, and checks that none is left behind.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "platform/host_file.h"
#include "sort/sort.h"
#include "tests/sort/sort_fixture.h"

namespace fs = std::filesystem;

namespace {

class SortTest : public SortDirectoryTest {};

// A test item: a key to sort on, its input position to tell the items apart, and padding up
// to the item size.
struct Keyed {
  int32_t key;
  int32_t seq;
};

// Runs a sort of `keys` with items of `item_size` bytes and returns what came out; notes
// whether the work file existed when the output began.
struct SortRun {
  int result = -1;
  bool output_called = false;
  bool work_file_seen = false;
  std::vector<Keyed> out;
};

SortRun SortKeys(const std::vector<int32_t>& keys, int item_size) {
  SortRun run;
  std::vector<uint8_t> item(item_size, 0);
  run.result = SortItems(
      item_size,
      [&] {
        for (size_t n = 0; n < keys.size(); ++n) {
          Keyed k{keys[n], static_cast<int32_t>(n)};
          std::memcpy(item.data(), &k, sizeof k);
          std::memset(item.data() + sizeof k, static_cast<int>(n & 0xFF), item_size - sizeof k);
          PutSortItem(item.data());
        }
      },
      [](const void* a, const void* b) {
        return static_cast<const Keyed*>(a)->key < static_cast<const Keyed*>(b)->key;
      },
      [&] {
        run.output_called = true;
        run.work_file_seen = WorkFileExists();
        std::vector<uint8_t> buffer(item_size);
        while (!SortExhausted()) {
          if (!TakeSortItem(buffer.data())) break;
          Keyed k;
          std::memcpy(&k, buffer.data(), sizeof k);
          // The padding travels with its item.
          for (int b = sizeof k; b < item_size; ++b) {
            if (buffer[b] != static_cast<uint8_t>(k.seq & 0xFF)) {
              ADD_FAILURE() << "item " << k.seq << " damaged";
              break;
            }
          }
          run.out.push_back(k);
        }
      });
  return run;
}

// The output holds every input item once, in key order.
void ExpectSorted(const std::vector<int32_t>& keys, const SortRun& run) {
  ASSERT_EQ(run.result, SortOk);
  ASSERT_EQ(run.out.size(), keys.size());
  std::vector<bool> seen(keys.size(), false);
  for (size_t n = 0; n < run.out.size(); ++n) {
    const Keyed& k = run.out[n];
    ASSERT_TRUE(k.seq >= 0 && static_cast<size_t>(k.seq) < keys.size() && !seen[k.seq]) << "at " << n;
    seen[k.seq] = true;
    ASSERT_EQ(k.key, keys[k.seq]);
    if (n > 0) {
      ASSERT_LE(run.out[n - 1].key, k.key) << "out of order at " << n;
    }
  }
}

std::vector<int32_t> Pattern(const std::string& kind, int count) {
  std::vector<int32_t> keys(count);
  std::mt19937 rng(12345);
  for (int n = 0; n < count; ++n) {
    if (kind == "random") keys[n] = static_cast<int32_t>(rng() % 1000000);
    else if (kind == "sorted") keys[n] = n;
    else if (kind == "reversed") keys[n] = count - n;
    else if (kind == "equal") keys[n] = 7;
    else if (kind == "few") keys[n] = static_cast<int32_t>(rng() % 3);
    else if (kind == "organ") keys[n] = n < count / 2 ? n : count - n;
  }
  return keys;
}

// ---- ordering --------------------------------------------------------------------------

TEST_F(SortTest, OrdersEveryPatternInMemoryAndThroughTheWorkFile) {
  struct Case {
    int32_t budget;
    int item_size;
    int count;
    bool work_file;
  };
  // 6,000 bytes give 3 slots of 10 blocks: 32 items of 40 bytes a page, 96 in memory.
  const Case cases[] = {{DefaultSortMemory, 40, 1000, false}, {6000, 40, 90, false}, {6000, 40, 3000, true}};
  for (const Case& c : cases) {
    for (const char* kind : {"random", "sorted", "reversed", "equal", "few", "organ"}) {
      SCOPED_TRACE(std::string(kind) + " budget " + std::to_string(c.budget) + " count " + std::to_string(c.count));
      SetSortMemoryBudget(c.budget);
      std::vector<int32_t> keys = Pattern(kind, c.count);
      SortRun run = SortKeys(keys, c.item_size);
      ExpectSorted(keys, run);
      EXPECT_EQ(run.work_file_seen, c.work_file);
      EXPECT_FALSE(WorkFileExists());
    }
  }
}

// The quicksort on a plain array of items: middle pivot copied out, both scans stopping at
// items equal to it, the smaller part sorted next. Ties come out in the order it leaves them.
std::vector<int32_t> QuicksortSeqs(const std::vector<int32_t>& keys) {
  std::vector<Keyed> items;
  for (size_t n = 0; n < keys.size(); ++n) items.push_back({keys[n], static_cast<int32_t>(n)});
  std::vector<std::pair<int32_t, int32_t>> stack;
  if (!items.empty()) stack.push_back({0, static_cast<int32_t>(items.size()) - 1});
  while (!stack.empty()) {
    auto [left, right] = stack.back();
    stack.pop_back();
    do {
      int32_t i = left, j = right;
      const int32_t pivot = items[(i + j) / 2].key;
      do {
        while (items[i].key < pivot) ++i;
        while (pivot < items[j].key) --j;
        if (i <= j) std::swap(items[i++], items[j--]);
      } while (i <= j);
      if (j - left < right - i) {
        if (i < right) stack.push_back({i, right});
        right = j;
      } else {
        if (left < j) stack.push_back({left, j});
        left = i;
      }
    } while (left < right);
  }
  std::vector<int32_t> seqs;
  for (const Keyed& k : items) seqs.push_back(k.seq);
  return seqs;
}

// Items held in memory are ordered through their addresses, items in the work file in
// place; either way equal items come out as the quicksort of whole items leaves them.
TEST_F(SortTest, TiesComeOutAsTheQuicksortOfWholeItemsLeavesThem) {
  for (const int count : {1000, 5000}) {  // 1,310 program-sized items fit in the slots
    SCOPED_TRACE(count);
    const std::vector<int32_t> keys = Pattern("few", count);
    const SortRun run = SortKeys(keys, 496);
    ExpectSorted(keys, run);
    EXPECT_EQ(run.work_file_seen, count > 1310);
    std::vector<int32_t> seqs;
    for (const Keyed& k : run.out) seqs.push_back(k.seq);
    EXPECT_EQ(seqs, QuicksortSeqs(keys));
  }
}

TEST_F(SortTest, TwentyThousandItemsThroughASmallWorkFileBudget) {
  SetSortMemoryBudget(6000);
  std::vector<int32_t> keys = Pattern("random", 20000);
  SortRun run = SortKeys(keys, 40);
  ExpectSorted(keys, run);
  EXPECT_TRUE(run.work_file_seen);
}

// 20,000 program-sized items take 153 pages of 508 blocks: block numbers far beyond
// 32,767, so the work file positions must be wider than 16 bits.
TEST_F(SortTest, TwentyThousandProgramRecordsWithTheRealBudget) {
  std::vector<int32_t> keys = Pattern("random", 20000);
  SortRun run = SortKeys(keys, 496);
  ExpectSorted(keys, run);
  EXPECT_TRUE(run.work_file_seen);
}

// A sort through the work file transfers the same pages whatever sort ran before it: what
// one sort leaves in the slot table does not steer the next one's choice of pages.
TEST_F(SortTest, ASortTransfersTheSamePagesWhateverRanBefore) {
  const std::vector<int32_t> keys = Pattern("random", 2000);  // 16 pages of 131 items
  auto transfers_of = [](const std::vector<int32_t>& k) {
    const platform::FileTransferCounts before = platform::TransferCounts();
    ExpectSorted(k, SortKeys(k, 496));
    const platform::FileTransferCounts after = platform::TransferCounts();
    return after.HostReads + after.MappedReads + after.HostWrites - before.HostReads - before.MappedReads -
           before.HostWrites;
  };
  const long first = transfers_of(keys);
  EXPECT_GT(first, 0) << "the pages went through the work file";
  for (const char* kind : {"random", "sorted", "organ"}) {
    SCOPED_TRACE(std::string("after a sort of ") + kind + " items");
    transfers_of(Pattern(kind, 2000));
    EXPECT_EQ(transfers_of(keys), first);
  }
}

// The work file is needed exactly when the items exceed slot count x items per page.
TEST_F(SortTest, WorkFileOnlyWhenTheItemsExceedTheSlots) {
  struct Case {
    int32_t budget;
    int capacity;  // items that fit in the slots, for 496-byte items
  };
  const Case cases[] = {
      {DefaultSortMemory, 1310},  // 10 slots of 508 blocks, 131 items a page
      {300000, 595},              // 5 slots of 464 blocks, 119 items a page
      {100000, 195},              // 3 slots of 252 blocks, 65 items a page
  };
  for (const Case& c : cases) {
    for (int count : {c.capacity, c.capacity + 1}) {
      SCOPED_TRACE("budget " + std::to_string(c.budget) + " count " + std::to_string(count));
      SetSortMemoryBudget(c.budget);
      std::vector<int32_t> keys = Pattern("reversed", count);
      SortRun run = SortKeys(keys, 496);
      ExpectSorted(keys, run);
      EXPECT_EQ(run.work_file_seen, count > c.capacity);
    }
  }
}

// The work file appears when the first item beyond the slots is put, not before.
TEST_F(SortTest, WorkFileIsCreatedByTheFirstItemBeyondTheSlots) {
  SetSortMemoryBudget(100000);  // 195 items of 496 bytes in memory
  std::vector<uint8_t> item(496, 0);
  std::vector<bool> existed_before;
  int result = SortItems(
      496,
      [&] {
        for (int n = 0; n < 197; ++n) {
          existed_before.push_back(WorkFileExists());
          PutSortItem(item.data());
        }
        existed_before.push_back(WorkFileExists());
      },
      [](const void*, const void*) { return false; }, [] {});
  EXPECT_EQ(result, SortOk);
  ASSERT_EQ(existed_before.size(), 198u);
  EXPECT_FALSE(existed_before[195]);  // 195 items held
  EXPECT_TRUE(existed_before[196]);   // the 196th began a page beyond the slots
  EXPECT_EQ(fs::exists(SortWorkFileName), false);
}

TEST_F(SortTest, NoItemsStillCallsTheOutputRoutine) {
  bool output_called = false, exhausted = false, took = true;
  int result = SortItems(
      10, [] {}, [](const void*, const void*) { return false; },
      [&] {
        output_called = true;
        exhausted = SortExhausted();
        char buffer[10];
        took = TakeSortItem(buffer);
      });
  EXPECT_EQ(result, SortOk);
  EXPECT_TRUE(output_called);
  EXPECT_TRUE(exhausted);
  EXPECT_FALSE(took);
}

// Taking past the last item, calling the item routines outside a sort or starting a sort
// inside another does no harm.
TEST_F(SortTest, CallsOutsideTheirPhaseAreHarmless) {
  int32_t item[2] = {1, 2};
  PutSortItem(item);
  EXPECT_FALSE(TakeSortItem(item));
  EXPECT_TRUE(SortExhausted());
  int32_t extra[2] = {99, 99};
  std::vector<int32_t> out;
  int nested = -1;
  int result = SortItems(
      8,
      [&] {
        PutSortItem(item);
        // A second sort cannot start while this one holds the memory.
        nested = SortItems(
            8, [] { ADD_FAILURE() << "nested input called"; }, [](const void*, const void*) { return false; },
            [] { ADD_FAILURE() << "nested output called"; });
      },
      [](const void* a, const void* b) { return *static_cast<const int32_t*>(a) < *static_cast<const int32_t*>(b); },
      [&] {
        int32_t buffer[2];
        while (TakeSortItem(buffer)) out.push_back(buffer[0]);
        EXPECT_FALSE(TakeSortItem(extra));
      });
  EXPECT_EQ(result, SortOk);
  EXPECT_EQ(nested, SortNoMemory);
  EXPECT_EQ(out, std::vector<int32_t>{1});
  EXPECT_EQ(extra[0], 99);
}

// ---- result codes ----------------------------------------------------------------------

TEST_F(SortTest, BadItemSizeOrTooLittleMemoryCallsNoRoutine) {
  struct Case {
    int32_t budget;
    int item_size;
    int expected;
  };
  const Case cases[] = {
      {DefaultSortMemory, 1, SortBadItemSize}, {DefaultSortMemory, 0, SortBadItemSize},
      {DefaultSortMemory, -4, SortBadItemSize}, {4000, 496, SortNoMemory},  // 3 slots of 2 blocks
      {1000, 10, SortNoMemory},                                             // nothing left after the reserve
      {DefaultSortMemory, 70000, SortNoMemory},                             // larger than a page
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("budget " + std::to_string(c.budget) + " item size " + std::to_string(c.item_size));
    SetSortMemoryBudget(c.budget);
    int calls = 0;
    int result = SortItems(
        c.item_size, [&] { ++calls; }, [&](const void*, const void*) { return ++calls, false; }, [&] { ++calls; });
    EXPECT_EQ(result, c.expected);
    EXPECT_EQ(calls, 0);
  }
}

TEST_F(SortTest, TheItemAfterTheLimitGivesNineAndSkipsTheOutput) {
  bool output_called = false;
  int compares = 0;
  int result = SortItems(
      2,
      [] {
        for (int n = 0; n < MaxSortItems + 5; ++n) {
          int16_t v = static_cast<int16_t>(n);
          PutSortItem(&v);
        }
      },
      [&](const void*, const void*) { return ++compares, false; }, [&] { output_called = true; });
  EXPECT_EQ(result, SortTooManyItems);
  EXPECT_FALSE(output_called);
  EXPECT_EQ(compares, 0);
}

TEST_F(SortTest, ExactlyTheLimitSorts) {
  std::vector<int32_t> keys = Pattern("random", MaxSortItems);
  SetSortMemoryBudget(20000);
  SortRun run = SortKeys(keys, 8);
  ExpectSorted(keys, run);
}

// The large budget holds the most items there can be, of a program record's size, in
// memory; an input routine that knows it has too many is refused before it puts one.
TEST_F(SortTest, TheLargeBudgetHoldsTheLimitInMemoryAndRoomIsToldBeforehand) {
  std::vector<int32_t> keys = Pattern("random", MaxSortItems);
  SetSortMemoryBudget(LargeSortMemory);
  SortRun run = SortKeys(keys, 496);
  ExpectSorted(keys, run);
  EXPECT_FALSE(run.work_file_seen);

  bool output_called = false;
  bool room[3] = {};
  int result = SortItems(
      4,
      [&] {
        room[0] = SortHasRoomFor(MaxSortItems);
        room[1] = SortHasRoomFor(MaxSortItems + 1);
        room[2] = SortHasRoomFor(0);
      },
      [](const void*, const void*) { return false; }, [&] { output_called = true; });
  EXPECT_EQ(result, SortTooManyItems);
  EXPECT_TRUE(room[0]);
  EXPECT_FALSE(room[1]);
  EXPECT_FALSE(room[2]) << "the sort has failed";
  EXPECT_FALSE(output_called);
}

// Failures of the work file, injected at the host file layer.
TEST_F(SortTest, WorkFileFailuresGiveTheirCodes) {
  using platform::FileOp;
  struct Case {
    const char* name;
    FileOp op;
    int code;
    bool during_compare;  // inject from the first comparison rather than before the sort
    int expected;
  };
  const Case cases[] = {
      {"create fails", FileOp::kCreate, platform::kIoAccessDenied, false, SortCreateFailed},
      {"placeholder write fails", FileOp::kWrite, platform::kIoWriteShort, false, SortWriteFailed},
      {"write while sorting fails", FileOp::kWrite, platform::kIoWriteShort, true, SortWriteFailed},
      {"read while sorting fails", FileOp::kRead, platform::kIoReadShort, false, SortReadFailed},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    platform::ClearFileFaults();
    SetSortMemoryBudget(6000);
    if (!c.during_compare) platform::InjectFileFault(c.op, 1, c.code);
    bool injected = !c.during_compare, output_called = false;
    int32_t item[10] = {};
    int result = SortItems(
        40,
        [&] {
          for (int n = 0; n < 500; ++n) {
            item[0] = (n * 7919) % 500;
            PutSortItem(item);
          }
        },
        [&](const void* a, const void* b) {
          if (!injected) {
            platform::InjectFileFault(c.op, 1, c.code);
            injected = true;
          }
          return *static_cast<const int32_t*>(a) < *static_cast<const int32_t*>(b);
        },
        [&] { output_called = true; });
    EXPECT_EQ(result, c.expected);
    EXPECT_FALSE(output_called);
    EXPECT_FALSE(WorkFileExists());
  }
}

// A page that cannot be read while the items are handed out ends the output there.
TEST_F(SortTest, ReadFailureDuringOutputStopsTheItems) {
  SetSortMemoryBudget(6000);
  int taken = 0;
  bool exhausted_after = false;
  int32_t item[10] = {};
  int result = SortItems(
      40,
      [&] {
        for (int n = 0; n < 500; ++n) {
          item[0] = 500 - n;
          PutSortItem(item);
        }
      },
      [](const void* a, const void* b) { return *static_cast<const int32_t*>(a) < *static_cast<const int32_t*>(b); },
      [&] {
        platform::InjectFileFault(platform::FileOp::kRead, 1, platform::kIoReadShort);
        int32_t buffer[10] = {-1};
        while (!SortExhausted()) {
          buffer[0] = -1;
          if (!TakeSortItem(buffer)) break;
          ++taken;
        }
        EXPECT_EQ(buffer[0], -1) << "the failed take changed the buffer";
        exhausted_after = SortExhausted();
      });
  EXPECT_EQ(result, SortReadFailed);
  EXPECT_LT(taken, 500);
  EXPECT_TRUE(exhausted_after);
}

// The work file's pages go through a mapping of it: a file that another process cuts
// short in the middle of the sort makes the next transfer fail with its code instead of
// ending the program, and the sort stops there.
TEST_F(SortTest, AWorkFileCutShortFromOutsideFailsTheSort) {
  for (const int after_compares : {1, 20000}) {
    SCOPED_TRACE("cut after " + std::to_string(after_compares) + " comparisons");
    int compares = 0;
    bool output_called = false;
    std::vector<uint8_t> item(496, 0);
    const std::vector<int32_t> keys = Pattern("random", 3000);  // 23 pages of 131 programs
    int result = SortItems(
        496,
        [&] {
          for (int32_t k : keys) {
            std::memcpy(item.data(), &k, sizeof k);
            PutSortItem(item.data());
          }
        },
        [&](const void* a, const void* b) {
          if (++compares == after_compares) {
            EXPECT_EQ(::truncate(SortWorkFileName, 0), 0);
          }
          return *static_cast<const int32_t*>(a) < *static_cast<const int32_t*>(b);
        },
        [&] { output_called = true; });
    EXPECT_TRUE(result == SortReadFailed || result == SortWriteFailed) << result;
    EXPECT_FALSE(output_called);
    EXPECT_FALSE(WorkFileExists());
  }
}

// A failure is kept: a second one of another kind does not replace it, and the remaining
// items are ignored.
TEST_F(SortTest, OnlyTheFirstFailureIsKept) {
  SetSortMemoryBudget(6000);
  platform::InjectFileFault(platform::FileOp::kCreate, 1, platform::kIoAccessDenied);
  int32_t item[10] = {};
  int result = SortItems(
      40,
      [&] {
        for (int n = 0; n < MaxSortItems + 10; ++n) PutSortItem(item);
      },
      [](const void*, const void*) { return false; }, [] {});
  EXPECT_EQ(result, SortCreateFailed);
}

TEST_F(SortTest, AnEarlierWorkFileIsReplacedThenDeleted) {
  const std::string old_text(100000, 'X');
  {
    std::ofstream old(SortWorkFileName, std::ios::binary);
    old << old_text;
  }
  // A sort that fits in memory leaves the file alone.
  std::vector<int32_t> few = Pattern("random", 50);
  ExpectSorted(few, SortKeys(few, 40));
  ASSERT_TRUE(WorkFileExists());
  EXPECT_EQ(fs::file_size(SortWorkFileName), old_text.size());

  SetSortMemoryBudget(6000);
  std::vector<int32_t> keys = Pattern("random", 200);
  bool replaced = false;
  std::vector<uint8_t> item(40, 0);
  int result = SortItems(
      40,
      [&] {
        for (int32_t k : keys) {
          std::memcpy(item.data(), &k, sizeof k);
          PutSortItem(item.data());
        }
      },
      [&](const void* a, const void* b) {
        if (!replaced) {
          std::ifstream in(SortWorkFileName, std::ios::binary);
          std::string head(16, '\0');
          in.read(head.data(), 16);
          replaced = in && head != old_text.substr(0, 16);
        }
        return *static_cast<const int32_t*>(a) < *static_cast<const int32_t*>(b);
      },
      [] {});
  EXPECT_EQ(result, SortOk);
  EXPECT_TRUE(replaced);
}

}  // namespace
