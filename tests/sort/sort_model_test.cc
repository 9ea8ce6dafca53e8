// The sort facility against a plain model of it: the sizing from the memory figure, the
// filling of the slots, the paged quicksort over item positions with its page transfers,
// and the handing out of the items, written step by step as the sort is described, on
// seeded streams of items. The model keeps the items as a plain array and pages only in
// its bookkeeping: which slot holds which page, which slots are dirty and when each was
// last used, so that it knows every page write and read the sort must make. The sort
// must hand out the same bytes in the same order, compare the same items in the same
// order, give the same result code, make the same page transfers in each phase, and
// create, fill and delete the work file when the model does; with a failed create,
// write or read injected at each point one can arise, it must stop where the model stops.
//
// Where the sort deliberately differs from the plain algorithm the model does the same:
// the slot reused is the one used longest ago (among those not kept), not the
// lowest-numbered; the slot count is capped at 11; page numbers are not limited to 16
// bits; a sort held wholly in memory exchanges addresses, which changes no order; and the
// scans stay inside the part being sorted, so that a scan that has reached the part's end
// makes no comparison there (for a proper ordering that comparison is false and the scan
// stops there all the same).
#include <gtest/gtest.h>

#include <cmath>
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

bool WorkFileExists() { return fs::exists(SortWorkFileName); }
int64_t WorkFileSize() { return WorkFileExists() ? static_cast<int64_t>(fs::file_size(SortWorkFileName)) : -1; }

using Item = std::vector<uint8_t>;

// The comparisons made, in order: how many, and a hash of both items of each.
struct CompareLog {
  uint64_t count = 0, hash = 14695981039346656037ull;
  void Add(const uint8_t* a, const uint8_t* b, size_t size) {
    ++count;
    for (const uint8_t* p : {a, b}) {
      for (size_t n = 0; n < size; ++n) hash = (hash ^ p[n]) * 1099511628211ull;
    }
  }
  bool operator==(const CompareLog&) const = default;
};

// ---- the model ---------------------------------------------------------------------------

struct ModelSizing {
  int result = 0;  // 0 or 3
  int slots = 0, blocks_per_page = 0, page_size = 0, items_per_page = 0;
};

ModelSizing SizeModel(int32_t memory, int item_size) {
  ModelSizing s;
  const double a = static_cast<double>(memory) - 2.0 * item_size - 2000.0;
  int slots = static_cast<int>(std::trunc(a / 65534.0 + 1.0));
  if (slots < 3) slots = 3;
  if (slots > 11) slots = 11;  // the slot table has 11 entries
  int bpp = static_cast<int>(std::trunc(a / 128.0)) / slots;
  if (bpp > 20) bpp -= bpp % 4;
  s.slots = slots;
  s.blocks_per_page = bpp;
  s.page_size = bpp * 128;
  s.items_per_page = static_cast<int>(std::trunc(static_cast<double>(s.page_size) / item_size));
  if (s.items_per_page <= 0 || a < 0) s.result = 3;
  return s;
}

// Which page transfer fails: the n-th write or the n-th read (1-based) of the whole sort,
// or the create of the work file.
struct ModelFault {
  int nth_write = 0, nth_read = 0;
  bool create = false;
};

struct ModelRun {
  int result = -1;
  bool input_called = false, output_called = false;
  bool created = false;
  std::vector<Item> out;
  int writes[3] = {0, 0, 0};  // page writes in input, sort and output
  int reads[3] = {0, 0, 0};
  std::vector<int64_t> file_size_after_put;  // -1 while there is no work file
  CompareLog compares;
};

template <class Less>
ModelRun RunModel(int32_t memory, int item_size, const std::vector<Item>& input, Less less,
                  const ModelFault& fault = {}) {
  ModelRun run;
  if (item_size <= 1) {
    run.result = 8;
    return run;
  }
  const ModelSizing s = SizeModel(memory, item_size);
  if (s.result != 0) {
    run.result = s.result;
    return run;
  }
  const int ipp = s.items_per_page;
  struct Slot {
    int32_t page;
    bool dirty = false;
    uint64_t used = 0;
  };
  std::vector<Slot> slots(s.slots);
  for (int n = 0; n < s.slots; ++n) slots[n].page = n;
  uint64_t clock = 0;
  int result = 0, phase = 0, writes = 0, reads = 0;
  int64_t file_pages = 0;  // the work file's length in pages

  auto write_page = [&](int32_t page) {
    if (result != 0) return;
    if (++writes == fault.nth_write) {
      result = 10;
      return;
    }
    ++run.writes[phase];
    if (page + 1 > file_pages) file_pages = page + 1;
  };
  auto read_page = [&](int32_t) {
    if (result != 0) return;
    if (++reads == fault.nth_read) {
      result = 11;
      return;
    }
    ++run.reads[phase];
  };
  auto page_of = [&](int32_t k) -> int32_t { return k < 0 ? -1 : k / ipp; };
  // Makes item i resident keeping the pages of items a and b.
  auto resident = [&](int32_t i, int32_t a, int32_t b) {
    if (result != 0) return;
    const int32_t p = page_of(i);
    for (Slot& slot : slots) {
      if (slot.page == p) {
        slot.used = ++clock;
        return;
      }
    }
    int chosen = -1;
    for (int n = 0; n < s.slots; ++n) {
      if (slots[n].page == page_of(a) || slots[n].page == page_of(b)) continue;
      if (chosen < 0 || slots[n].used < slots[chosen].used) chosen = n;
    }
    Slot& slot = slots[chosen];
    if (slot.dirty) write_page(slot.page);
    read_page(p);
    slot.page = p;
    slot.dirty = false;
    slot.used = ++clock;
  };
  auto slot_of = [&](int32_t i) -> Slot& {
    for (Slot& slot : slots)
      if (slot.page == page_of(i)) return slot;
    ADD_FAILURE() << "item " << i << " not resident";
    return slots[0];
  };

  // Input.
  std::vector<Item> items;
  int32_t input_page = 0, input_position = 0;
  bool created = false;
  run.input_called = true;
  for (const Item& item : input) {
    if (result == 0) {
      if (static_cast<int32_t>(items.size()) == MaxSortItems) {
        result = 9;
      } else {
        if (input_position == 0 && input_page >= s.slots) {
          if (input_page == s.slots) {
            if (fault.create) {
              result = 12;
            } else {
              created = true;
              for (int32_t p = 0; p <= s.slots - 2; ++p) write_page(p);
            }
          }
          write_page(slots[s.slots - 1].page);
          ++slots[s.slots - 1].page;
        }
        items.push_back(item);
        if (++input_position == ipp) {
          input_position = 0;
          ++input_page;
        }
      }
    }
    run.file_size_after_put.push_back(created ? file_pages * s.page_size : -1);
  }
  run.created = created;
  const int32_t count = static_cast<int32_t>(items.size());

  // Sort.
  phase = 1;
  if (result == 0) {
    for (Slot& slot : slots) slot.dirty = true;
    auto cmp = [&](int32_t x, const Item& pivot, bool item_first) {
      const Item& item = items[x];
      const Item& a = item_first ? item : pivot;
      const Item& b = item_first ? pivot : item;
      run.compares.Add(a.data(), b.data(), a.size());
      return less(a.data(), b.data(), a.size());
    };
    std::vector<std::pair<int32_t, int32_t>> stack;
    if (count > 0) stack.push_back({0, count - 1});
    while (result == 0 && !stack.empty()) {
      auto [l, r] = stack.back();
      stack.pop_back();
      do {
        int32_t i = l, j = r;
        const int32_t m = (i + j) / 2;
        resident(m, i, j);
        if (result != 0) break;
        const Item pivot = items[m];
        do {
          resident(i, j, m);
          while (result == 0 && i < r && cmp(i, pivot, true)) {
            ++i;
            resident(i, j, m);
          }
          if (result != 0) break;
          resident(j, i, m);
          while (result == 0 && j > l && cmp(j, pivot, false)) {
            --j;
            resident(j, i, m);
          }
          if (result != 0) break;
          if (i <= j) {
            if (i != j) {
              std::swap(items[i], items[j]);
              slot_of(i).dirty = true;
              slot_of(j).dirty = true;
            }
            ++i;
            --j;
          }
        } while (i <= j);
        if (result != 0) break;
        if (j - l < r - i) {
          if (i < r) stack.push_back({i, r});
          r = j;
        } else {
          if (l < j) stack.push_back({l, j});
          l = i;
        }
      } while (l < r);
    }
  }

  // Output.
  phase = 2;
  if (result == 0) {
    run.output_called = true;
    for (int32_t out = 0; out < count; ++out) {
      resident(out, count - 1, -ipp);
      if (result != 0) break;
      run.out.push_back(items[out]);
    }
  }
  run.result = result;
  return run;
}

// ---- the sort, observed ------------------------------------------------------------------

struct SortObserved {
  int result = -1;
  bool input_called = false, output_called = false;
  std::vector<Item> out;
  int writes[3] = {0, 0, 0};
  int reads[3] = {0, 0, 0};
  std::vector<int64_t> file_size_after_put;
  bool file_during_sort = false, file_during_output = false;
  CompareLog compares;
  bool exhausted_after_output = false;
  bool failed_take_kept_buffer = true;
  std::string file_after_input;  // the work file's bytes when the last item has been put
};

long Writes() { return platform::TransferCounts().HostWrites; }
long Reads() {
  const platform::FileTransferCounts c = platform::TransferCounts();
  return c.HostReads + c.MappedReads + c.AheadReads;
}

template <class Less>
SortObserved RunSort(int item_size, const std::vector<Item>& input, Less less, bool record_compares) {
  SortObserved obs;
  long w0 = Writes(), r0 = Reads();
  obs.result = SortItems(
      item_size,
      [&] {
        obs.input_called = true;
        for (size_t n = 0; n < input.size(); ++n) {
          PutSortItem(input[n].data());
          obs.file_size_after_put.push_back(WorkFileSize());
        }
        if (WorkFileExists()) {
          std::ifstream in(SortWorkFileName, std::ios::binary);
          obs.file_after_input.assign(std::istreambuf_iterator<char>(in), {});
        }
        obs.writes[0] = Writes() - w0;
        obs.reads[0] = Reads() - r0;
        w0 = Writes();
        r0 = Reads();
      },
      [&](const void* a, const void* b) {
        if (obs.compares.count == 0) obs.file_during_sort = WorkFileExists();
        const auto* pa = static_cast<const uint8_t*>(a);
        const auto* pb = static_cast<const uint8_t*>(b);
        if (record_compares) {
          obs.compares.Add(pa, pb, item_size);
        } else {
          ++obs.compares.count;
        }
        return less(pa, pb, item_size);
      },
      [&] {
        obs.output_called = true;
        obs.writes[1] = Writes() - w0;
        obs.reads[1] = Reads() - r0;
        w0 = Writes();
        r0 = Reads();
        obs.file_during_output = WorkFileExists();
        Item buffer(item_size, 0xA5);
        while (!SortExhausted()) {
          if (!TakeSortItem(buffer.data())) {
            if (buffer != Item(item_size, 0xA5)) obs.failed_take_kept_buffer = false;
            break;
          }
          obs.out.push_back(buffer);
          std::fill(buffer.begin(), buffer.end(), 0xA5);
        }
        obs.exhausted_after_output = SortExhausted();
        obs.writes[2] = Writes() - w0;
        obs.reads[2] = Reads() - r0;
      });
  if (!obs.output_called) {
    obs.writes[1] = Writes() - w0;
    obs.reads[1] = Reads() - r0;
  }
  return obs;
}

// ---- streams -----------------------------------------------------------------------------

// Key bytes: the first two of an item of 2 or 3 bytes, else the first four; the rest holds
// the item's input position, so that ties can be told apart wherever there is room.
int KeyBytes(int item_size) { return item_size <= 3 ? 2 : 4; }

uint32_t KeyOf(const uint8_t* item, size_t size) {
  uint32_t key = 0;
  for (int b = 0; b < KeyBytes(static_cast<int>(size)); ++b) key = key << 8 | item[b];
  return key;
}

bool KeyLess(const uint8_t* a, const uint8_t* b, size_t size) { return KeyOf(a, size) < KeyOf(b, size); }

std::vector<Item> Stream(const std::string& order, int count, int item_size, uint32_t seed) {
  std::mt19937 rng(seed);
  const int kb = KeyBytes(item_size);
  const uint32_t key_range = kb == 2 ? 65536u : 0xFFFFFFFFu;
  std::vector<Item> items;
  for (int n = 0; n < count; ++n) {
    uint32_t key = 0;
    if (order == "random") key = rng() % key_range;
    else if (order == "sorted") key = static_cast<uint32_t>(n) % key_range;
    else if (order == "reversed") key = static_cast<uint32_t>(count - n) % key_range;
    else if (order == "equal") key = 7;
    else if (order == "few") key = rng() % 3;
    Item item(item_size, 0);
    for (int b = 0; b < kb; ++b) item[b] = static_cast<uint8_t>(key >> (8 * (kb - 1 - b)));
    for (int b = kb; b < item_size; ++b) item[b] = static_cast<uint8_t>((n + 1) >> (8 * ((b - kb) % 3)));
    items.push_back(std::move(item));
  }
  return items;
}

class SortModelTest : public SortDirectoryTest {};

struct Config {
  int32_t memory;
  int item_size;
  int count;
  const char* order;
  uint32_t seed;
};

std::string Describe(const Config& c) {
  return "memory " + std::to_string(c.memory) + " item size " + std::to_string(c.item_size) + " count " +
         std::to_string(c.count) + " " + c.order + " seed " + std::to_string(c.seed);
}

// Compares one sort with the model, fault included; the first difference fails.
void Compare(const Config& c, const ModelFault& fault = {}, bool compares = true) {
  SCOPED_TRACE(Describe(c));
  const std::vector<Item> input = Stream(c.order, c.count, c.item_size, c.seed);
  const ModelRun model = RunModel(c.memory, c.item_size, input, KeyLess, fault);
  SetSortMemoryBudget(c.memory);
  platform::ClearFileFaults();
  if (fault.create) platform::InjectFileFault(platform::FileOp::kCreate, 1, platform::kIoAccessDenied);
  if (fault.nth_write) platform::InjectFileFault(platform::FileOp::kWrite, fault.nth_write, platform::kIoWriteShort);
  if (fault.nth_read) platform::InjectFileFault(platform::FileOp::kRead, fault.nth_read, platform::kIoReadShort);
  const SortObserved obs = RunSort(c.item_size, input, KeyLess, compares);
  platform::ClearFileFaults();

  ASSERT_EQ(obs.result, model.result);
  EXPECT_EQ(obs.input_called, model.input_called);
  ASSERT_EQ(obs.output_called, model.output_called);
  EXPECT_FALSE(WorkFileExists());
  if (model.input_called) {
    for (size_t n = 0; n < input.size(); ++n) {
      ASSERT_EQ(obs.file_size_after_put[n], model.file_size_after_put[n]) << "after item " << n;
    }
  }
  // Every page that went through the last slot is in the work file as it was filled: its
  // items in the order they were put, from the page's start. (The placeholder pages before
  // them may hold anything.)
  if (model.created && model.result == 0) {
    const ModelSizing s = SizeModel(c.memory, c.item_size);
    const size_t in_file = obs.file_after_input.size() / s.page_size;
    for (size_t page = s.slots - 1; page < in_file; ++page) {
      for (int k = 0; k < s.items_per_page; ++k) {
        const Item& item = input[page * s.items_per_page + k];
        ASSERT_EQ(obs.file_after_input.compare(page * s.page_size + k * c.item_size, c.item_size,
                                               reinterpret_cast<const char*>(item.data()), c.item_size),
                  0)
            << "page " << page << " item " << k;
      }
    }
  }
  for (int phase = 0; phase < 3; ++phase) {
    EXPECT_EQ(obs.writes[phase], model.writes[phase]) << "page writes in phase " << phase;
    EXPECT_EQ(obs.reads[phase], model.reads[phase]) << "page reads in phase " << phase;
  }
  if (model.output_called) {
    EXPECT_EQ(obs.file_during_output, model.created);
    EXPECT_TRUE(obs.exhausted_after_output);
    EXPECT_TRUE(obs.failed_take_kept_buffer);
  }
  if (model.compares.count > 0 && model.result == 0) {
    EXPECT_EQ(obs.file_during_sort, model.created);
  }
  EXPECT_EQ(obs.compares.count, model.compares.count);
  if (compares) {
    EXPECT_TRUE(obs.compares == model.compares) << "the same number of comparisons of other items";
  }
  ASSERT_EQ(obs.out.size(), model.out.size());
  for (size_t n = 0; n < obs.out.size(); ++n) ASSERT_TRUE(obs.out[n] == model.out[n]) << "item " << n << " out";
}

// The smallest memory figure that sizes at least one item a page for the item size.
int32_t SmallestMemory(int item_size) {
  int32_t m = 2000;
  while (SizeModel(m, item_size).result != 0) ++m;
  return m;
}

// ---- tests -------------------------------------------------------------------------------

TEST_F(SortModelTest, SizingMatchesAtBothEndsOfTheMemoryRange) {
  for (const int size : {2, 3, 7, 40, 127, 129, 496}) {
    const int32_t smallest = SmallestMemory(size);
    for (const int32_t memory : {smallest - 1, smallest, smallest + 1, 6000, 100000, 300000, DefaultSortMemory}) {
      const ModelSizing s = SizeModel(memory, size);
      const int capacity = s.slots * s.items_per_page;
      // Exactly the slots' capacity stays in memory, one more item creates the work file.
      for (const int count : {0, 1, capacity, capacity + 1}) {
        if (s.result != 0 && count > 1) continue;
        if (count > 3000) continue;
        Compare({memory, size, count, "random", 1});
      }
    }
  }
}

TEST_F(SortModelTest, SeededStreamsGiveTheModelsItemsComparisonsAndTransfers) {
  const char* orders[] = {"random", "sorted", "reversed", "equal", "few"};
  uint32_t seed = 1;
  for (const int size : {2, 3, 5, 40, 496}) {
    for (const int32_t memory : {SmallestMemory(size), SmallestMemory(size) + 129, 6000, 100000}) {
      for (const char* order : orders) {
        // Fewer items where a page holds only a few, so that the test stays quick.
        const int count = SizeModel(memory, size).items_per_page < 8 ? 300 : 2000;
        Compare({memory, size, count, order, seed++});
      }
    }
  }
}

TEST_F(SortModelTest, LargeCountsAndTheLimit) {
  // Without recording comparisons, to stay quick.
  Compare({DefaultSortMemory, 496, 5000, "random", 11}, {}, false);
  Compare({DefaultSortMemory, 2, MaxSortItems, "random", 12}, {}, false);
  Compare({DefaultSortMemory, 3, MaxSortItems + 1, "few", 13}, {}, false);
  Compare({6000, 40, MaxSortItems + 1, "random", 14}, {}, false);
  Compare({LargeSortMemory, 496, MaxSortItems + 1, "reversed", 15}, {}, false);
  Compare({1000000, 496, 3000, "random", 16}, {}, false);
}

TEST_F(SortModelTest, AFailedCreateWriteOrReadAtEveryPointStopsWhereTheModelStops) {
  for (const Config& c : {Config{6000, 40, 400, "random", 21}, Config{SmallestMemory(496), 496, 40, "few", 22},
                          Config{100000, 496, 400, "reversed", 23}}) {
    const ModelRun clean = RunModel(c.memory, c.item_size, Stream(c.order, c.count, c.item_size, c.seed), KeyLess);
    ASSERT_TRUE(clean.created);
    Compare(c, ModelFault{0, 0, true});
    const int writes = clean.writes[0] + clean.writes[1] + clean.writes[2];
    const int reads = clean.reads[0] + clean.reads[1] + clean.reads[2];
    for (int n = 1; n <= writes + 1; ++n) Compare(c, ModelFault{n, 0, false}, false);
    for (int n = 1; n <= reads + 1; ++n) Compare(c, ModelFault{0, n, false}, false);
  }
}

// A file already under the work file's name is left alone by a sort that fits in the
// slots, replaced and then deleted by one that needs the work file, and, when the work
// file cannot be created, left as it was.
TEST_F(SortModelTest, AnEarlierFileOfTheWorkFilesName) {
  struct Case {
    const char* name;
    int count;
    bool create_fails;
    bool replaced, kept;
  };
  const Case cases[] = {
      {"fits", 96, false, false, true},  // 6,000 bytes: 3 slots of 32 items of 40 bytes
      {"needs the work file", 400, false, true, false},
      {"cannot create it", 400, true, false, true},
  };
  const std::string old_text(50000, 'X');
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    {
      std::ofstream old(SortWorkFileName, std::ios::binary);
      old << old_text;
    }
    const Config c{6000, 40, k.count, "random", 31};
    const ModelFault fault{0, 0, k.create_fails};
    const std::vector<Item> input = Stream(c.order, c.count, c.item_size, c.seed);
    const ModelRun model = RunModel(c.memory, c.item_size, input, KeyLess, fault);
    SetSortMemoryBudget(c.memory);
    if (k.create_fails) platform::InjectFileFault(platform::FileOp::kCreate, 1, platform::kIoAccessDenied);
    const SortObserved obs = RunSort(c.item_size, input, KeyLess, false);
    platform::ClearFileFaults();
    EXPECT_EQ(obs.result, model.result);
    EXPECT_EQ(obs.out, model.out);
    EXPECT_EQ(obs.file_size_after_put.back(),
              k.replaced ? model.file_size_after_put.back() : static_cast<int64_t>(old_text.size()));
    EXPECT_EQ(WorkFileExists(), k.kept);
    if (k.kept) {
      std::ifstream in(SortWorkFileName, std::ios::binary);
      EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), old_text);
    }
    fs::remove(SortWorkFileName);
  }
}

}  // namespace
