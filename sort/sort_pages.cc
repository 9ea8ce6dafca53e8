// Page transfers between the slots and the work file, and the choice of slot to reuse.
#include "sort/sort_pages.h"

#include "sort/sort_state.h"

namespace {

int64_t PageOffset(int32_t page) { return static_cast<int64_t>(page) * CurrentSort().PageSize; }

// The page an item position falls in; a negative position gives -1, which no slot holds.
int32_t PageOf(int32_t position) {
  return position < 0 ? -1 : position / CurrentSort().ItemsPerPage;
}

void ReadSortPage(int slot, int32_t page) {
  SortState& s = CurrentSort();
  if (s.Result != SortOk) return;
  size_t done = 0;
  int rc = s.WorkFile.ReadAt(PageOffset(page), s.Slots[slot].Page, s.PageSize, &done);
  if (rc != 0 || done != static_cast<size_t>(s.PageSize)) {
    s.Result = SortReadFailed;
    return;
  }
  s.Slots[slot].PageNumber = page;
  s.Slots[slot].Dirty = false;
}

}  // namespace

void CreateSortWorkFile() {
  SortState& s = CurrentSort();
  if (s.WorkFile.CreateFresh(SortWorkFileName) != 0) {
    s.Result = SortCreateFailed;
    return;
  }
  // Every page goes to and fro many times in a sort: copies through a mapping of the file
  // cost less than a system call each.
  s.WorkFile.MapLargeTransfers();
  s.WorkFileCreated = true;
}

void RemoveSortWorkFile() {
  SortState& s = CurrentSort();
  if (!s.WorkFileCreated) return;
  if (s.WorkFile.IsOpen()) s.WorkFile.Close();
  platform::DeleteHostFile(SortWorkFileName);
  s.WorkFileCreated = false;
}

void WriteSortPage(int slot) {
  SortState& s = CurrentSort();
  if (s.Result != SortOk) return;
  size_t done = 0;
  SortSlot& held = s.Slots[slot];
  int rc = s.WorkFile.WriteAt(PageOffset(held.PageNumber), held.Page, s.PageSize, &done);
  if (rc != 0 || done != static_cast<size_t>(s.PageSize)) {
    s.Result = SortWriteFailed;
    return;
  }
  held.Dirty = false;
}

uint8_t* ResidentSortItem(int32_t i, int32_t a, int32_t b, int* slot) {
  SortState& s = CurrentSort();
  const int32_t page = i / s.ItemsPerPage;
  int found = -1;
  // While every page fits, page k stays in slot k: most lookups end here.
  if (page < s.SlotCount && s.Slots[page].PageNumber == page) found = page;
  for (int k = 0; found < 0 && k < s.SlotCount; ++k) {
    if (s.Slots[k].PageNumber == page) {
      found = k;
      break;
    }
  }
  if (found < 0) {
    if (s.Result != SortOk) return nullptr;
    // The slot used longest ago among those not kept: the pages of a part being sorted stay
    // in memory while the part fits, instead of taking turns in the first slot.
    const int32_t keep_a = PageOf(a), keep_b = PageOf(b);
    for (int k = 0; k < s.SlotCount; ++k) {
      if (s.Slots[k].PageNumber != keep_a && s.Slots[k].PageNumber != keep_b &&
          (found < 0 || s.Slots[k].Used < s.Slots[found].Used))
        found = k;
    }
    // With at least three slots and two kept pages, some slot is always free to reuse.
    if (s.Slots[found].Dirty) WriteSortPage(found);
    ReadSortPage(found, page);
  }
  if (s.Result != SortOk) return nullptr;
  s.Slots[found].Used = ++s.Clock;
  *slot = found;
  return s.Slots[found].Page + static_cast<size_t>(i % s.ItemsPerPage) * s.ItemSize;
}
