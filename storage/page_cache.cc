// The 44-buffer page cache of the index files and its least-recently-used replacement.
// The buffers are allocated once, with the program; ResetPageCache empties them.
#include "storage/page_cache.h"

#include <cstring>

#include "storage/storage_internal.h"

namespace {

// The use order is a doubly linked list over the buffers, least recently used at the head.
struct PageCache {
  PageBuffer Buffers[PageCacheSize];
  int8_t Prev[PageCacheSize];
  int8_t Next[PageCacheSize];
  int8_t Head = 0;
  int8_t Tail = 0;
};

PageCache g_cache;

void Unlink(int b) {
  PageCache& c = g_cache;
  if (c.Prev[b] >= 0) c.Next[c.Prev[b]] = c.Next[b]; else c.Head = c.Next[b];
  if (c.Next[b] >= 0) c.Prev[c.Next[b]] = c.Prev[b]; else c.Tail = c.Prev[b];
}

void MoveToEnd(int b) {
  PageCache& c = g_cache;
  if (c.Tail == b) return;
  Unlink(b);
  c.Prev[b] = c.Tail;
  c.Next[b] = -1;
  c.Next[c.Tail] = static_cast<int8_t>(b);
  c.Tail = static_cast<int8_t>(b);
}

int Lookup(const KeyIndex& index, int32_t page_no) {
  const PageCache& c = g_cache;
  // The page wanted is most often the one used last (NextKey walking a leaf).
  const PageBuffer& last = c.Buffers[c.Tail];
  if (last.PageNo == page_no && last.Owner == &index) return c.Tail;
  for (int b = 0; b < PageCacheSize; ++b)
    if (c.Buffers[b].PageNo == page_no && c.Buffers[b].Owner == &index) return b;
  return -1;
}

// Takes the least recently used buffer for a new page, writing its page back first if it
// was changed. The buffer becomes the most recently used and is left free.
PageBuffer& TakeBuffer(int* number) {
  const int b = g_cache.Head;
  PageBuffer& buffer = g_cache.Buffers[b];
  if (buffer.Dirty) {
    PutRec(buffer.Owner->DataF, buffer.PageNo, buffer.Image);
    buffer.Dirty = false;
  }
  buffer.Owner = nullptr;
  buffer.PageNo = 0;
  MoveToEnd(b);
  *number = b;
  return buffer;
}

}  // namespace

void ResetPageCache() {
  PageCache& c = g_cache;
  for (int b = 0; b < PageCacheSize; ++b) {
    std::memset(c.Buffers[b].Image, 0, sizeof c.Buffers[b].Image);
    c.Buffers[b].Owner = nullptr;
    c.Buffers[b].PageNo = 0;
    c.Buffers[b].Dirty = false;
    c.Prev[b] = static_cast<int8_t>(b - 1);
    c.Next[b] = static_cast<int8_t>(b + 1 < PageCacheSize ? b + 1 : -1);
  }
  c.Head = 0;
  c.Tail = PageCacheSize - 1;
}

PageBuffer& FetchPage(KeyIndex& index, int32_t page_no) {
  int b = Lookup(index, page_no);
  if (b >= 0) {
    MoveToEnd(b);
    return g_cache.Buffers[b];
  }
  PageBuffer& buffer = TakeBuffer(&b);
  GetRec(index.DataF, page_no, buffer.Image);
  if (!PageIsSound(View(buffer, index), page_no, page_no == index.Root, index.DataF.Slots))
    IndexDamaged(index, page_no);
  buffer.Owner = &index;
  buffer.PageNo = page_no;
  return buffer;
}

PageBuffer& NewPage(KeyIndex& index) {
  int b;
  PageBuffer& buffer = TakeBuffer(&b);
  const int32_t page_no = AllocateSlot(index.DataF);
  std::memset(buffer.Image, 0, sizeof buffer.Image);
  buffer.Owner = &index;
  buffer.PageNo = page_no;
  return buffer;
}

void FreePage(PageBuffer& buffer) {
  DeleteRec(buffer.Owner->DataF, buffer.PageNo);
  buffer.Owner = nullptr;
  buffer.PageNo = 0;
  buffer.Dirty = false;
}

PageBuffer& HeldPage(KeyIndex& index, int32_t page_no) {
  int b = Lookup(index, page_no);
  return b >= 0 ? g_cache.Buffers[b] : FetchPage(index, page_no);
}

void ReleasePages(KeyIndex& index) {
  for (PageBuffer& buffer : g_cache.Buffers) {
    if (buffer.Owner != &index) continue;
    buffer.Owner = nullptr;
    if (buffer.Dirty) {
      PutRec(index.DataF, buffer.PageNo, buffer.Image);
      buffer.Dirty = false;
    }
    buffer.PageNo = 0;
  }
  index.DataF.RootPage = index.Root;
}

void DropPages(const KeyIndex& index) {
  for (PageBuffer& buffer : g_cache.Buffers) {
    if (buffer.Owner != &index) continue;
    buffer.Owner = nullptr;
    buffer.PageNo = 0;
    buffer.Dirty = false;
  }
}

void RehomePages(const KeyIndex& from, KeyIndex& to) {
  for (PageBuffer& buffer : g_cache.Buffers)
    if (buffer.Owner == &from) buffer.Owner = &to;
}

void IndexDamaged(KeyIndex& index, int32_t page_no) {
  StorageError = IndexFileDamaged;
  StorageFatal(index.DataF.Name, page_no);
}

const PageBuffer& CacheBuffer(int n) { return g_cache.Buffers[n - 1]; }

int LruEntry(int position) {
  int b = g_cache.Head;
  for (int i = 1; i < position && b >= 0; ++i) b = g_cache.Next[b];
  return b + 1;
}

const uint8_t* CachedImage(const KeyIndex& index, int32_t page_no) {
  int b = Lookup(index, page_no);
  return b >= 0 ? g_cache.Buffers[b].Image : nullptr;
}

bool CheckPageCache(std::string* why) {
  auto fail = [why](const std::string& text) {
    if (why) *why = text;
    return false;
  };
  bool seen[PageCacheSize] = {};
  int n = 0;
  for (int b = g_cache.Head; b >= 0; b = g_cache.Next[b]) {
    if (seen[b] || ++n > PageCacheSize) return fail("use order lists a buffer twice");
    seen[b] = true;
  }
  if (n != PageCacheSize) return fail("use order misses buffers");
  for (int a = 0; a < PageCacheSize; ++a) {
    const PageBuffer& x = g_cache.Buffers[a];
    if (x.Owner == nullptr) {
      if (x.Dirty) return fail("free buffer " + std::to_string(a + 1) + " is dirty");
      continue;
    }
    for (int b = a + 1; b < PageCacheSize; ++b)
      if (g_cache.Buffers[b].Owner == x.Owner && g_cache.Buffers[b].PageNo == x.PageNo)
        return fail("page " + std::to_string(x.PageNo) + " is cached twice");
  }
  return true;
}
