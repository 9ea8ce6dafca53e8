// SortItems and the calls the caller's routines make: the sizing of the pages from the
// memory budget, the filling of the pages by PutSortItem, the paged quicksort and the
// handing out of the items by TakeSortItem.
#include "sort/sort.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "sort/sort_pages.h"
#include "sort/sort_state.h"

namespace {

// Sizes the slots and pages from the memory budget M, in floating point as the layout was
// first worked out: A = M - 2 * item size - 2000; one slot per 65,534 bytes of A (at least
// 3, at most the 11 of the slot table); pages of whole 128-byte blocks, a multiple of 4
// blocks when above 20, and at most 65,024 bytes unless the budget is above the default
// one. Returns 0 or SortNoMemory.
int SizeSort(int item_size) {
  SortState& s = CurrentSort();
  const double avail = static_cast<double>(s.MemoryBudget) - 2.0 * item_size - 2000.0;
  if (avail < 0) return SortNoMemory;
  int slots = static_cast<int>(std::trunc(avail / 65534.0 + 1.0));
  if (slots < 3) slots = 3;
  if (slots > MaxSortSlots) slots = MaxSortSlots;
  int blocks = static_cast<int>(std::trunc(avail / SortBlockSize)) / slots;
  if (blocks > 20) blocks -= blocks % 4;
  if (s.MemoryBudget <= DefaultSortMemory && blocks * SortBlockSize > MaxSortPageSize)
    blocks = MaxSortPageSize / SortBlockSize;
  const int page_size = blocks * SortBlockSize;
  const int per_page = page_size / item_size;
  if (per_page <= 0) return SortNoMemory;
  s.ItemSize = item_size;
  s.SlotCount = slots;
  s.BlocksPerPage = blocks;
  s.PageSize = page_size;
  s.ItemsPerPage = per_page;
  return SortOk;
}

bool AllocateSortMemory() {
  SortState& s = CurrentSort();
  try {
    s.SwapBuffer.assign(s.ItemSize, 0);
    s.Pivot.assign(s.ItemSize, 0);
  } catch (const std::bad_alloc&) {
    ReleaseSortMemory();
    return false;
  }
  if (!AllocateSortPages()) {
    ReleaseSortMemory();
    return false;
  }
  return true;
}

// Swaps two resident items through the swap buffer, 32 bytes at a time: a piece of item a
// into the buffer, b's piece over it, the buffer's over b's. Marks both slots dirty.
void SwapItems(uint8_t* __restrict a, int slot_a, uint8_t* __restrict b, int slot_b) {
  SortState& s = CurrentSort();
  uint8_t* __restrict buffer = s.SwapBuffer.data();
  const size_t size = static_cast<size_t>(s.ItemSize);
  constexpr size_t kPiece = 32;
  size_t k = 0;
  for (; k + kPiece <= size; k += kPiece) {
    std::memcpy(buffer + k, a + k, kPiece);
    std::memcpy(a + k, b + k, kPiece);
    std::memcpy(b + k, buffer + k, kPiece);
  }
  if (k < size) {
    std::memcpy(buffer + k, a + k, size - k);
    std::memcpy(a + k, b + k, size - k);
    std::memcpy(b + k, buffer + k, size - k);
  }
  s.Slots[slot_a].Dirty = true;
  s.Slots[slot_b].Dirty = true;
}

// Asks the processor for the whole of an item a scan has stopped on, which is about to be
// swapped: the comparisons have read only its start, and the rest then arrives while the
// other scan runs, instead of line by line in the middle of the swap.
void FetchItemAhead(const uint8_t* item, size_t size) {
  constexpr size_t kLine = 64;
  for (size_t k = 0; k < size; k += kLine) __builtin_prefetch(item + k, 1);
  __builtin_prefetch(item + size - 1, 1);
}

// A scan that comes back to an item of the page it holds asks for it again only in the
// clock of the slot, which is all a lookup that finds the page would change.
void TouchSlot(int slot) {
  SortState& s = CurrentSort();
  s.Slots[slot].Used = ++s.Clock;
}

// The quicksort's ranges, iteratively: `partition(left, right, i, j)` splits [left, right]
// with i and j starting at its ends and leaves them where the scans crossed, or returns
// false to stop the sort. The smaller part is sorted next and the larger stacked, so for
// MaxSortItems items the stack never holds more than 16 ranges.
template <typename Partition>
void SortRanges(int32_t count, Partition partition) {
  if (count == 0) return;
  struct Range {
    int32_t low, high;
  };
  Range stack[20];
  int depth = 0;
  stack[depth++] = {0, count - 1};
  while (depth > 0) {
    int32_t left = stack[depth - 1].low, right = stack[depth - 1].high;
    --depth;
    do {
      int32_t i = left, j = right;
      if (!partition(left, right, i, j)) return;
      if (j - left < right - i) {
        if (i < right) stack[depth++] = {i, right};
        right = j;
      } else {
        if (left < j) stack[depth++] = {left, j};
        left = i;
      }
    } while (left < right);
  }
}

// Quicksort over item positions; every item it looks at is made resident while the pages
// of the other scan position and of the pivot's position stay in memory. The pivot is the
// middle item, copied out; items equal to it stop both scans. The scans are also held
// inside [L, R], which changes nothing for a proper ordering and keeps a comparison that
// is not one inside the items. `less` is the caller's comparison, or the plain function it
// holds, called directly.
template <typename Less>
void Quicksort(Less less) {
  SortState& s = CurrentSort();
  uint8_t* pivot = s.Pivot.data();
  const int32_t per_page = s.ItemsPerPage;
  const size_t size = static_cast<size_t>(s.ItemSize);
  SortRanges(s.ItemCount, [&](int32_t left, int32_t right, int32_t& i, int32_t& j) {
    const int32_t m = (i + j) / 2;
    int slot_i = 0, slot_j = 0, slot_m = 0;
    uint8_t* item_m = ResidentSortItem(m, i, j, &slot_m);
    if (item_m == nullptr) return false;
    std::memcpy(pivot, item_m, size);
    // A scan steps through the items of a page it holds without asking for the page
    // again: nothing else can take it, as the other scan keeps it. After a swap, each
    // scan goes on from the next item in its page the same way.
    uint8_t* item_i = nullptr;
    uint8_t* item_j = nullptr;
    int32_t after_i = 0, before_j = 0;  // items after i, before j in their pages
    bool held_i = false, held_j = false;
    do {
      if (held_i) {
        TouchSlot(slot_i);
      } else {
        item_i = ResidentSortItem(i, j, m, &slot_i);
        if (item_i == nullptr) return false;
        after_i = per_page - 1 - i % per_page;
      }
      while (i < right && less(item_i, pivot)) {
        ++i;
        if (after_i > 0) {
          --after_i;
          item_i += size;
        } else {
          item_i = ResidentSortItem(i, j, m, &slot_i);
          if (item_i == nullptr) return false;
          after_i = per_page - 1;
        }
      }
      FetchItemAhead(item_i, size);
      if (held_j) {
        TouchSlot(slot_j);
      } else {
        item_j = ResidentSortItem(j, i, m, &slot_j);
        if (item_j == nullptr) return false;
        before_j = j % per_page;
      }
      while (j > left && less(pivot, item_j)) {
        --j;
        if (before_j > 0) {
          --before_j;
          item_j -= size;
        } else {
          item_j = ResidentSortItem(j, i, m, &slot_j);
          if (item_j == nullptr) return false;
          before_j = per_page - 1;
        }
      }
      FetchItemAhead(item_j, size);
      held_i = held_j = false;
      if (i <= j) {
        if (i != j) SwapItems(item_i, slot_i, item_j, slot_j);
        ++i;
        --j;
        if (after_i > 0) {
          --after_i;
          item_i += size;
          held_i = true;
        }
        if (before_j > 0) {
          --before_j;
          item_j -= size;
          held_j = true;
        }
      }
    } while (i <= j);
    return true;
  });
}

// The same quicksort when no page went to the work file, over the items' addresses in
// SortState::Order: the same comparisons and the same exchanges, so the same order, ties
// included, but an exchange moves two addresses instead of two whole items, and the pivot
// needs no copy, as no item moves. A scan asks for the item a few steps ahead of it, whose
// address it already has, so that its wait for memory overlaps the comparisons before.
template <typename Less>
void QuicksortResident(Less less) {
  SortState& s = CurrentSort();
  uint8_t** item = s.Order.data();
  constexpr int32_t kAhead = 6;
  SortRanges(s.ItemCount, [&](int32_t left, int32_t right, int32_t& i, int32_t& j) {
    const uint8_t* pivot = item[(i + j) / 2];
    do {
      while (i < right && less(item[i], pivot)) {
        ++i;
        __builtin_prefetch(item[std::min(i + kAhead, right)]);
      }
      while (j > left && less(pivot, item[j])) {
        --j;
        __builtin_prefetch(item[std::max(j - kAhead, left)]);
      }
      if (i <= j) {
        if (i != j) std::swap(item[i], item[j]);
        ++i;
        --j;
      }
    } while (i <= j);
    return true;
  });
}

// Lists the address of every item, in the order they were put, when all of them are still
// in their slots (slot k holding page k); false when some page went to the work file, or
// when the host has not the memory for the list.
bool ListResidentItems() {
  SortState& s = CurrentSort();
  if (s.WorkFileCreated) return false;
  try {
    s.Order.resize(static_cast<size_t>(s.ItemCount));
  } catch (const std::bad_alloc&) {
    s.Order.clear();
    return false;
  }
  for (int32_t k = 0; k < s.ItemCount; ++k)
    s.Order[k] = s.Slots[k / s.ItemsPerPage].Page + static_cast<size_t>(k % s.ItemsPerPage) * s.ItemSize;
  return true;
}

void Quicksort() {
  const SortLessProc& less = *CurrentSort().Less;
  using PlainLess = bool (*)(const void*, const void*);
  const PlainLess* plain = less.target<PlainLess>();
  const bool direct = plain != nullptr && *plain != nullptr;
  if (ListResidentItems()) {
    if (direct)
      QuicksortResident(*plain);
    else
      QuicksortResident<const SortLessProc&>(less);
  } else if (direct) {
    Quicksort(*plain);
  } else {
    Quicksort<const SortLessProc&>(less);
  }
}

}  // namespace

int SortItems(int item_size, const SortInputProc& input, const SortLessProc& less,
              const SortOutputProc& output) {
  if (item_size <= 1) return SortBadItemSize;
  SortState& s = CurrentSort();
  // One sort at a time: a sort started from inside a routine of another finds the memory
  // taken.
  if (s.Active) return SortNoMemory;
  if (SizeSort(item_size) != SortOk) return SortNoMemory;
  if (!AllocateSortMemory()) return SortNoMemory;

  s.Active = true;
  s.Result = SortOk;
  s.WorkFileCreated = false;
  s.ItemCount = 0;
  s.InputPage = 0;
  s.InputPosition = 0;
  s.OutputPosition = 0;
  s.Less = &less;
  // Every sort starts with the same slot clocks, so that the pages it transfers depend on
  // its items alone, not on the sort before.
  s.Clock = 0;
  for (int k = 0; k < s.SlotCount; ++k) {
    s.Slots[k].PageNumber = k;
    s.Slots[k].Dirty = false;
    s.Slots[k].Used = 0;
  }

  // Should a routine end the program (a fatal error while reading, which tests see as an
  // exception), the memory is released and the work file closed; the file stays on disk,
  // as it does when the program really ends there.
  struct Cleanup {
    ~Cleanup() { ReleaseSortMemory(); }
  } cleanup;

  input();
  if (s.Result == SortOk) {
    for (int k = 0; k < s.SlotCount; ++k) s.Slots[k].Dirty = true;
    Quicksort();
  }
  s.OutputPosition = 0;
  if (s.Result == SortOk) output();
  RemoveSortWorkFile();
  return s.Result;
}

void PutSortItem(const void* item) {
  SortState& s = CurrentSort();
  if (!s.Active || s.Result != SortOk) return;
  if (s.ItemCount == MaxSortItems) {
    s.Result = SortTooManyItems;
    return;
  }
  const int last = s.SlotCount - 1;
  if (s.InputPosition == 0 && s.InputPage >= s.SlotCount) {
    if (s.InputPage == s.SlotCount) {
      CreateSortWorkFile();
      if (s.Result != SortOk) return;
      // Pages 0 to SlotCount-2 are still in their slots; writing them now makes the file
      // reach past them, so that the last slot's pages land beyond.
      for (int k = 0; k < last; ++k) WriteSortPage(k);
    }
    WriteSortPage(last);
    if (s.Result != SortOk) return;
    s.Slots[last].PageNumber += 1;
  }
  const int slot = s.InputPage < last ? s.InputPage : last;
  std::memcpy(s.Slots[slot].Page + static_cast<size_t>(s.InputPosition) * s.ItemSize, item,
              s.ItemSize);
  ++s.ItemCount;
  if (++s.InputPosition == s.ItemsPerPage) {
    s.InputPosition = 0;
    ++s.InputPage;
  }
}

bool SortHasRoomFor(int32_t count) {
  SortState& s = CurrentSort();
  if (!s.Active || s.Result != SortOk) return false;
  if (count > MaxSortItems - s.ItemCount) {
    s.Result = SortTooManyItems;
    return false;
  }
  return true;
}

bool TakeSortItem(void* buffer) {
  SortState& s = CurrentSort();
  if (!s.Active || s.Result != SortOk || s.OutputPosition >= s.ItemCount) return false;
  if (!s.Order.empty()) {
    const int32_t next = s.OutputPosition + 2;
    if (next < s.ItemCount) FetchItemAhead(s.Order[next], s.ItemSize);
    std::memcpy(buffer, s.Order[s.OutputPosition], s.ItemSize);
    ++s.OutputPosition;
    return true;
  }
  int slot = 0;
  const uint8_t* item = ResidentSortItem(s.OutputPosition, s.ItemCount - 1, -s.ItemsPerPage, &slot);
  if (item == nullptr) return false;
  std::memcpy(buffer, item, s.ItemSize);
  ++s.OutputPosition;
  return true;
}

bool SortExhausted() {
  const SortState& s = CurrentSort();
  return !s.Active || s.OutputPosition >= s.ItemCount || s.Result != SortOk;
}
