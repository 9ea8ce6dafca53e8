// The page cache: page buffers shared by every open index, replaced least recently used
// first; 44 of them for interactive work, room for a whole index while a BulkPageCache
// lives. A buffer is free (no Owner) or holds page PageNo of its Owner's index file; Dirty
// says the image differs from the slot on disk. A changed page reaches the disk only when
// its buffer is taken for another page or released by CloseIndex / FlushIndex, so a burst
// of changes costs disk transfers only as buffers are recycled. How many buffers there are
// changes when the disk is written, never what is written: a new page starts cleared, and
// every changed page is written whole.
//
// Invariants (checked by CheckPageCache):
//   - no two buffers hold the same (Owner, PageNo); a free buffer is never Dirty;
//   - the use order lists each buffer exactly once, least recently used first;
//   - the table (or, with the bulk cache, the arrays) that finds a page lists exactly the
//     buffers that hold one.
// The cache knows an index by the address of its handle, so a handle must stay where it is
// while any of its pages are cached. An operation keeps at most a handful of pages per tree
// level in use, and trees are never deeper than 7 levels (the most a file of 2^31 slots
// can hold), so replacement never takes a page an operation still works on.
#pragma once

#include <cstdint>
#include <string>

#include "storage/btree_page.h"
#include "storage/storage.h"

// The owner and page number come first, in the cache line that also holds the page's item
// count and first item, so that finding a page and starting its search touch one line.
struct PageBuffer {
  KeyIndex* Owner = nullptr;
  int32_t PageNo = 0;
  bool Dirty = false;
  uint8_t Image[ScratchRecordSize];
};

inline PageView View(PageBuffer& buffer, const KeyIndex& index) {
  return PageView(buffer.Image, index.KeyLength);
}

// The buffer holding page `page_no` of `index`, read from disk if it is not cached; the
// buffer becomes the most recently used. A page read is checked unless this handle wrote it
// or checked it since its index was opened.
PageBuffer& FetchPage(KeyIndex& index, int32_t page_no);
// FetchPage for a page fetched a moment ago into `had`: `had` itself, made the most recently
// used, while it still holds the page; the lookup is then saved.
PageBuffer& RefetchPage(KeyIndex& index, int32_t page_no, PageBuffer& had);
// A buffer for a page in a newly allocated slot of the index file (the newest freed slot,
// else a new one at the end, written when the page is first written back). The image is
// cleared; the caller fills it and marks it Dirty.
PageBuffer& NewPage(KeyIndex& index);
// Puts the buffer's page onto the free chain of its file (the link is written at once) and
// frees the buffer.
void FreePage(PageBuffer& buffer);
// The buffer of a page an operation is already working on, found without changing the use
// order; fetched again only if it was somehow replaced.
PageBuffer& HeldPage(KeyIndex& index, int32_t page_no);
// Frees every buffer of `index` without writing anything: the handle is being cleared for
// another file, so its pages must not later be written into that file.
void DropPages(const KeyIndex& index);

// Hands every cached page of `from` to `to` (a handle moved to another place).
void RehomePages(const KeyIndex& from, KeyIndex& to);
// Frees every buffer without writing anything.
void DropAllPages();

// Ends the program with engine code 1006 for a damaged index file.
[[noreturn]] void IndexDamaged(KeyIndex& index, int32_t page_no);

// For tests and the debug walker.
int PageCacheBuffers();                // 44, or the bulk cache's number of buffers
const PageBuffer& CacheBuffer(int n);  // n = 1..PageCacheBuffers()
int LruEntry(int position);            // buffer number at a position of the use order
const uint8_t* CachedImage(const KeyIndex& index, int32_t page_no);  // nullptr if not cached
bool CheckPageCache(std::string* why);
// Pages read from their file and checked before use since the cache was last emptied.
long PageChecksMade();
