// The sort facility: orders a stream of fixed-size items that may not fit in memory. The
// items are kept in a few memory pages (slots); when there are more pages than slots, the
// surplus pages live in the work file SOWRK.$$$ in the current directory and the quicksort
// swaps pages between memory and the file as it goes.
//
// The caller hands SortItems three routines: `input` calls PutSortItem once per item,
// `less` tells whether its first item sorts before its second, and `output` calls
// TakeSortItem while SortExhausted is false. PutSortItem is valid only inside `input`,
// TakeSortItem and SortExhausted only inside `output`. The sort is not stable.
#pragma once

#include <cstdint>
#include <functional>

// Result codes of SortItems.
constexpr int SortOk = 0;
constexpr int SortNoMemory = 3;       // fewer than one item per page
constexpr int SortBadItemSize = 8;    // item size 1 or less
constexpr int SortTooManyItems = 9;   // more than MaxSortItems items were put
constexpr int SortWriteFailed = 10;   // a page could not be written whole to the work file
constexpr int SortReadFailed = 11;    // a page could not be read whole from the work file
constexpr int SortCreateFailed = 12;  // the work file could not be created

constexpr int MaxSortItems = 32767;
constexpr const char* SortWorkFileName = "SOWRK.$$$";
// The memory the sort may take for its pages and buffers: 10 slots of 65,024 bytes, which
// holds 1,310 program records before the work file is needed. InitSort starts with it.
constexpr int32_t DefaultSortMemory = 655360;
// A budget that holds MaxSortItems program records in memory (11 slots of 1,572,352 bytes),
// for a host that has the memory: pages may then be larger than 65,024 bytes.
constexpr int32_t LargeSortMemory = 17301504;

using SortInputProc = std::function<void()>;
using SortLessProc = std::function<bool(const void* a, const void* b)>;
using SortOutputProc = std::function<void()>;

// Sorts the items `input` puts and hands them to `output` in order. Returns 0 or the
// first failure code above; only the first failure is kept.
int SortItems(int item_size, const SortInputProc& input, const SortLessProc& less,
              const SortOutputProc& output);

// Copies `item` (item size bytes) into the sort. Ignored once the sort has failed.
void PutSortItem(const void* item);
// For an input routine that knows how many items it has before it puts any: true when
// `count` more items fit; otherwise the sort fails with SortTooManyItems at once, so that
// nothing needs to be read for it. Also false once the sort has failed.
bool SortHasRoomFor(int32_t count);
// Copies the next item in order into `buffer` and returns true; returns false, leaving the
// buffer as it was, when the sort has failed.
bool TakeSortItem(void* buffer);
// True when every item has been handed out or the sort has failed.
bool SortExhausted();

// Puts the sort back to its start-up state, memory budget included.
void InitSort();
// The memory figure the sort sizes its pages from (tests use smaller ones).
void SetSortMemoryBudget(int32_t bytes);
int32_t SortMemoryBudget();
// LargeSortMemory when the host has ample memory free for it, else DefaultSortMemory.
int32_t SortMemoryTheHostAllows();
