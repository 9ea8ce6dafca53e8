// Paging of the sort's items between the slots and the work file SOWRK.$$$.
//
// Item k lives in page k / ItemsPerPage at byte (k % ItemsPerPage) * ItemSize. Page p
// occupies bytes p * PageSize onward of the work file, written and read whole. The first
// SlotCount pages of the input stay in their slots; every later page passes through the last
// slot. Before the quicksort every slot is marked dirty, so that a page is always written
// before its slot is reused. Once the sort's result is not 0, no page is written or read.
#pragma once

#include <cstdint>

// Creates (or replaces) the work file; sets result 12 when it cannot.
void CreateSortWorkFile();
// Closes the work file and deletes it, if this sort created it.
void RemoveSortWorkFile();

// Writes the page held by `slot` at its position; a shortfall sets result 10.
void WriteSortPage(int slot);

// Makes item `i` resident while keeping the pages of items `a` and `b` (either may be
// negative: a negative position names no page) and returns its address, or nullptr when the
// result is not 0. *slot receives the slot that holds it. The slot reused is the one used
// longest ago whose page is neither a's nor b's; when dirty, its page is written first.
uint8_t* ResidentSortItem(int32_t i, int32_t a, int32_t b, int* slot);
