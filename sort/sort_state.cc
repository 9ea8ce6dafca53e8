// The one sort state and its reset.
#include "sort/sort_state.h"

#include <sys/sysinfo.h>

namespace {
SortState g_sort;
}

SortState& CurrentSort() { return g_sort; }

void ReleaseSortMemory() {
  for (int s = MaxSortSlots - 1; s >= 0; --s) {
    g_sort.Slots[s].Page.reset();
    g_sort.Slots[s].PageNumber = 0;
    g_sort.Slots[s].Dirty = false;
  }
  g_sort.Pivot.clear();
  g_sort.Pivot.shrink_to_fit();
  g_sort.SwapBuffer.clear();
  g_sort.SwapBuffer.shrink_to_fit();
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
