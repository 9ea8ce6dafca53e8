// The state of the one sort that can run at a time, kept in one place: the sizing, the slot
// table with its page buffers, the input and output positions, the work file and the
// result. SortItems fills it at the start of a sort and empties it at the end; InitSort
// empties it and restores the memory budget.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/host_file.h"
#include "sort/sort.h"

constexpr int MaxSortSlots = 11;
constexpr int SortBlockSize = 128;
constexpr int MaxSortPageSize = 65024;  // 508 blocks

// One memory page and the page of the work file it holds.
struct SortSlot {
  uint8_t* Page = nullptr;  // inside SortState::PageMemory
  int32_t PageNumber = 0;
  bool Dirty = false;
  uint64_t Used = 0;  // Clock at the last access
};

struct SortState {
  int32_t MemoryBudget = DefaultSortMemory;

  bool Active = false;  // between the sizing and the cleanup of SortItems
  int ItemSize = 0;
  int SlotCount = 0;
  int BlocksPerPage = 0;
  int PageSize = 0;
  int ItemsPerPage = 0;
  std::array<SortSlot, MaxSortSlots> Slots;
  // The page buffers, one after another in one block, zero-filled when made: a mapping of
  // its own for a large budget, else from the heap.
  void* PageMemory = nullptr;
  size_t PageMemorySize = 0;
  bool PageMemoryMapped = false;
  std::vector<uint8_t> Pivot;
  std::vector<uint8_t> SwapBuffer;
  // When every item stayed in memory: the items' addresses in sorted order. The quicksort
  // then exchanges addresses instead of items, and the items are handed out through it.
  std::vector<uint8_t*> Order;

  // Page numbers and item positions are 32-bit, so every page of a full sort of
  // MaxSortItems items can be addressed in the work file.
  int32_t ItemCount = 0;
  int32_t InputPage = 0;      // pages filled so far
  int32_t InputPosition = 0;  // item position in the page being filled
  int32_t OutputPosition = 0;

  bool WorkFileCreated = false;
  platform::HostFile WorkFile;
  int Result = SortOk;
  const SortLessProc* Less = nullptr;
  uint64_t Clock = 0;  // counts page accesses, for the choice of slot to reuse
};

SortState& CurrentSort();
// Makes the page buffers of SlotCount slots of PageSize bytes, zero-filled; false when the
// host has not the memory.
bool AllocateSortPages();
// Releases the page buffers and the item buffers and closes the work file if it is open;
// the sizing and budget are kept.
void ReleaseSortMemory();
