// The one sort state and its reset.
#include "sort/sort_state.h"

#include <sys/mman.h>
#include <sys/sysinfo.h>

#include <cstdint>
#include <cstdlib>

namespace {
SortState g_sort;
}

SortState& CurrentSort() { return g_sort; }

bool AllocateSortPages() {
  const size_t bytes = static_cast<size_t>(g_sort.SlotCount) * static_cast<size_t>(g_sort.PageSize);
  uint8_t* base = nullptr;
  // A large budget takes huge memory pages: a few faults instead of one per 4 KiB, which
  // otherwise cost more than a tenth of a sort held in memory. Where none is to be had,
  // the kernel gives ordinary pages. A small budget takes its pages from the heap, which
  // keeps the memory for the next sort.
  constexpr size_t kHugePage = size_t{2} << 20;
  if (bytes >= 2 * kHugePage) {
    const size_t keep = (bytes + kHugePage - 1) / kHugePage * kHugePage;
    const size_t mapped = keep + kHugePage;
    void* p = ::mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) return false;
    // Keep the huge-page-aligned part that holds the pages; give back the rest.
    const auto start = reinterpret_cast<uintptr_t>(p);
    const size_t head = (start + kHugePage - 1) / kHugePage * kHugePage - start;
    base = static_cast<uint8_t*>(p) + head;
    if (head > 0) ::munmap(p, head);
    if (mapped - head - keep > 0) ::munmap(base + keep, mapped - head - keep);
    ::madvise(base, keep, MADV_HUGEPAGE);
    g_sort.PageMemoryMapped = true;
    g_sort.PageMemorySize = keep;
  } else {
    base = static_cast<uint8_t*>(std::calloc(bytes, 1));
    if (base == nullptr) return false;
    g_sort.PageMemoryMapped = false;
    g_sort.PageMemorySize = bytes;
  }
  g_sort.PageMemory = base;
  for (int k = 0; k < g_sort.SlotCount; ++k) g_sort.Slots[k].Page = base + static_cast<size_t>(k) * g_sort.PageSize;
  return true;
}

void ReleaseSortMemory() {
  if (g_sort.PageMemory != nullptr) {
    if (g_sort.PageMemoryMapped)
      ::munmap(g_sort.PageMemory, g_sort.PageMemorySize);
    else
      std::free(g_sort.PageMemory);
  }
  g_sort.PageMemory = nullptr;
  g_sort.PageMemorySize = 0;
  for (int s = MaxSortSlots - 1; s >= 0; --s) {
    g_sort.Slots[s].Page = nullptr;
    g_sort.Slots[s].PageNumber = 0;
    g_sort.Slots[s].Dirty = false;
  }
  g_sort.Pivot.clear();
  g_sort.Pivot.shrink_to_fit();
  g_sort.SwapBuffer.clear();
  g_sort.SwapBuffer.shrink_to_fit();
  g_sort.Order.clear();
  g_sort.Order.shrink_to_fit();
  if (g_sort.WorkFile.IsOpen()) g_sort.WorkFile.Close();
  g_sort.Active = false;
  g_sort.Less = nullptr;
}

void InitSort() {
  ReleaseSortMemory();
  g_sort.WorkFile = platform::HostFile();
  g_sort.MemoryBudget = DefaultSortMemory;
  g_sort.ItemSize = g_sort.SlotCount = g_sort.BlocksPerPage = 0;
  g_sort.PageSize = g_sort.ItemsPerPage = 0;
  g_sort.ItemCount = g_sort.InputPage = g_sort.InputPosition = g_sort.OutputPosition = 0;
  g_sort.WorkFileCreated = false;
  g_sort.Result = SortOk;
}

void SetSortMemoryBudget(int32_t bytes) { g_sort.MemoryBudget = bytes; }
int32_t SortMemoryBudget() { return g_sort.MemoryBudget; }

int32_t SortMemoryTheHostAllows() {
  struct sysinfo info;
  if (::sysinfo(&info) != 0) return DefaultSortMemory;
  const auto free_bytes = static_cast<uint64_t>(info.freeram + info.bufferram) * info.mem_unit;
  return free_bytes >= 8 * static_cast<uint64_t>(LargeSortMemory) ? LargeSortMemory : DefaultSortMemory;
}
