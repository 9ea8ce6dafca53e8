// The page cache of the index files and its least-recently-used replacement. Interactive
// work uses the 44 buffers allocated once, with the program; a bulk job may give the cache
// room for a whole index while it runs (BulkPageCache). The 44 buffers are found through a
// hash of (owner, page number), the bulk cache's through an array per index by page
// number, so a fetch costs the same whatever the number of buffers; and a page this
// process wrote, or read and checked, since its index was opened is not checked again
// when it is read back. ResetPageCache empties it all.
#include "storage/page_cache.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstring>
#include <exception>
#include <new>
#include <vector>

#include "storage/storage_internal.h"

namespace {

// The use order is a doubly linked list over the buffers, least recently used at the head.
// Table maps (owner, page) to a buffer number by linear probing (-1 marks an empty entry);
// it has at least twice as many entries as there are buffers.
struct PageCache {
  PageBuffer* Buffers = nullptr;
  int32_t* Prev = nullptr;
  int32_t* Next = nullptr;
  int32_t* Table = nullptr;
  uint32_t Mask = 0;
  int32_t Count = 0;
  int32_t Head = 0;
  int32_t Tail = 0;
  int32_t InUse = 0;  // buffers that hold a page
};

// The interactive cache, in static storage for the whole run.
constexpr int kSmallTableSize = 128;
PageBuffer g_small_buffers[PageCacheSize];
int32_t g_small_prev[PageCacheSize];
int32_t g_small_next[PageCacheSize];
int32_t g_small_table[kSmallTableSize];

// The bulk cache: one private mapping that holds the buffers, the use order and the table.
// Memory is committed only as buffers are used, so a small index costs only its pages.
void* g_bulk_memory = nullptr;
size_t g_bulk_bytes = 0;
int g_bulk_users = 0;

PageCache g_cache;
long g_page_checks = 0;  // pages read and checked, for tests and benchmarks

// With the bulk cache, a page is found through an array of its index instead of the table:
// entry p holds the buffer of page p, or -1. An index of a million keys has some 17,000
// pages, so its array (68 KB) stays in the processor's cache, where a table with room for
// every bulk buffer would be half a megabyte of lines touched at random.
struct PageMap {
  const KeyIndex* Owner = nullptr;
  std::vector<int32_t> Buffer;
};
std::vector<PageMap> g_maps;
bool g_use_maps = false;  // while the bulk cache is in use

PageMap* MapOf(const KeyIndex* owner) {
  for (PageMap& m : g_maps)
    if (m.Owner == owner) return &m;
  return nullptr;
}

// Pages known to be sound, per open index: bit p is set once page p has been written by
// this process or read and checked, and cleared when the page is freed or the handle is
// cleared. Pages past kSoundPages, and indexes beyond the first kSoundHandles, are simply
// checked at every read.
constexpr int kSoundHandles = 8;
constexpr int32_t kSoundPages = 65536;
struct SoundPages {
  const KeyIndex* Owner = nullptr;
  uint64_t Bits[kSoundPages / 64];
};
SoundPages g_sound[kSoundHandles];

SoundPages* SoundOf(const KeyIndex* index) {
  for (SoundPages& s : g_sound)
    if (s.Owner == index) return &s;
  return nullptr;
}

void MarkSound(const KeyIndex& index, int32_t page_no) {
  if (page_no < 0 || page_no >= kSoundPages) return;
  SoundPages* s = SoundOf(&index);
  if (s == nullptr) {
    s = SoundOf(nullptr);  // a free entry
    if (s == nullptr) return;
    s->Owner = &index;
    std::memset(s->Bits, 0, sizeof s->Bits);
  }
  s->Bits[page_no / 64] |= uint64_t{1} << (page_no % 64);
}

void ForgetSound(const KeyIndex& index, int32_t page_no) {
  if (page_no < 0 || page_no >= kSoundPages) return;
  if (SoundPages* s = SoundOf(&index)) s->Bits[page_no / 64] &= ~(uint64_t{1} << (page_no % 64));
}

bool KnownSound(const KeyIndex& index, int32_t page_no) {
  if (page_no < 0 || page_no >= kSoundPages) return false;
  const SoundPages* s = SoundOf(&index);
  return s != nullptr && (s->Bits[page_no / 64] >> (page_no % 64) & 1) != 0;
}

void ForgetAllSound(const KeyIndex& index) {
  if (SoundPages* s = SoundOf(&index)) s->Owner = nullptr;
}

// ---- the table ------------------------------------------------------------------------------

uint32_t HomeOf(const KeyIndex* owner, int32_t page_no) {
  uint64_t x = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(owner)) ^
               (static_cast<uint64_t>(static_cast<uint32_t>(page_no)) * 0x9E3779B97F4A7C15ull);
  x ^= x >> 31;
  x *= 0xBF58476D1CE4E5B9ull;
  x ^= x >> 29;
  return static_cast<uint32_t>(x) & g_cache.Mask;
}

// Asks for every cache line of a page image at once: the binary search that follows then
// waits for memory once instead of once per probe. With the bulk cache, Lookup asks as soon
// as the array gives the buffer, so that the lines arrive together with the one that says
// which page it holds; the 44 buffers stay in the processor's cache, and FetchPage asks
// only for the page it found.
void PrefetchImage(const PageBuffer& buffer, const KeyIndex& index) {
  const int bytes = 5 + ItemsPerPage * (index.KeyLength + 9);
  for (int at = 0; at < bytes; at += 64) __builtin_prefetch(buffer.Image + at);
}

int32_t Lookup(const KeyIndex& index, int32_t page_no) {
  const PageCache& c = g_cache;
  // The page wanted is most often the one used last (NextKey walking a leaf).
  const PageBuffer& last = c.Buffers[c.Tail];
  if (last.PageNo == page_no && last.Owner == &index) return c.Tail;
  if (g_use_maps) {
    const PageMap* m = MapOf(&index);
    if (m == nullptr || page_no < 0 || static_cast<size_t>(page_no) >= m->Buffer.size()) return -1;
    const int32_t b = m->Buffer[static_cast<size_t>(page_no)];
    if (b >= 0) PrefetchImage(c.Buffers[b], index);
    return b;
  }
  for (uint32_t i = HomeOf(&index, page_no);; i = (i + 1) & c.Mask) {
    const int32_t b = c.Table[i];
    if (b < 0) return -1;
    if (c.Buffers[b].PageNo == page_no && c.Buffers[b].Owner == &index) return b;
  }
}

// Enters buffer b under its present owner and page.
void Enter(int32_t b) {
  PageCache& c = g_cache;
  if (g_use_maps) {
    const PageBuffer& buffer = c.Buffers[b];
    PageMap* m = MapOf(buffer.Owner);
    if (m == nullptr) m = &g_maps.emplace_back(PageMap{buffer.Owner, {}});
    const auto at = static_cast<size_t>(buffer.PageNo);
    if (at >= m->Buffer.size()) m->Buffer.resize(at + 1, -1);
    m->Buffer[at] = b;
    ++c.InUse;
    return;
  }
  uint32_t i = HomeOf(c.Buffers[b].Owner, c.Buffers[b].PageNo);
  while (c.Table[i] >= 0) i = (i + 1) & c.Mask;
  c.Table[i] = b;
  ++c.InUse;
}

// Takes buffer b (still carrying its owner and page) out of the table; the entries after it
// move back so that every entry stays reachable from its home.
void Remove(int32_t b) {
  PageCache& c = g_cache;
  if (g_use_maps) {
    MapOf(c.Buffers[b].Owner)->Buffer[static_cast<size_t>(c.Buffers[b].PageNo)] = -1;
    --c.InUse;
    return;
  }
  uint32_t i = HomeOf(c.Buffers[b].Owner, c.Buffers[b].PageNo);
  while (c.Table[i] != b) i = (i + 1) & c.Mask;
  for (uint32_t j = i;;) {
    j = (j + 1) & c.Mask;
    const int32_t e = c.Table[j];
    if (e < 0) break;
    const uint32_t k = HomeOf(c.Buffers[e].Owner, c.Buffers[e].PageNo);
    const bool stays = i <= j ? (i < k && k <= j) : (i < k || k <= j);
    if (!stays) {
      c.Table[i] = e;
      i = j;
    }
  }
  c.Table[i] = -1;
  --c.InUse;
}

int32_t NumberOf(const PageBuffer& buffer) { return static_cast<int32_t>(&buffer - g_cache.Buffers); }

// ---- the use order ----------------------------------------------------------------------------

void Unlink(int32_t b) {
  PageCache& c = g_cache;
  if (c.Prev[b] >= 0) c.Next[c.Prev[b]] = c.Next[b]; else c.Head = c.Next[b];
  if (c.Next[b] >= 0) c.Prev[c.Next[b]] = c.Prev[b]; else c.Tail = c.Prev[b];
}

void MoveToEnd(int32_t b) {
  PageCache& c = g_cache;
  if (c.Tail == b) return;
  Unlink(b);
  c.Prev[b] = c.Tail;
  c.Next[b] = -1;
  c.Next[c.Tail] = b;
  c.Tail = b;
}

// Every buffer free and clean, the use order 1..Count, the table empty. Buffers of fresh
// memory are already free and are not touched.
void EmptyCache(bool fresh) {
  PageCache& c = g_cache;
  for (int32_t b = 0; b < c.Count; ++b) {
    if (!fresh) {
      c.Buffers[b].Owner = nullptr;
      c.Buffers[b].PageNo = 0;
      c.Buffers[b].Dirty = false;
    }
    c.Prev[b] = b - 1;
    c.Next[b] = b + 1 < c.Count ? b + 1 : -1;
  }
  std::fill(c.Table, c.Table + c.Mask + 1, -1);
  g_maps.clear();
  c.Head = 0;
  c.Tail = c.Count - 1;
  c.InUse = 0;
}

void UseSmallCache() {
  PageCache& c = g_cache;
  c.Buffers = g_small_buffers;
  c.Prev = g_small_prev;
  c.Next = g_small_next;
  c.Table = g_small_table;
  c.Mask = kSmallTableSize - 1;
  c.Count = PageCacheSize;
  g_use_maps = false;
  EmptyCache(false);
}

// Room for as many buffers as BulkPageCacheBytes holds. False when the memory cannot be had;
// the small cache then stays.
bool UseBulkCache() {
  const auto count = static_cast<int32_t>(BulkPageCacheBytes / sizeof(PageBuffer));
  const size_t bytes = sizeof(PageBuffer) * static_cast<size_t>(count) + sizeof(int32_t) * 2 * static_cast<size_t>(count);
  void* p = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (p == MAP_FAILED) return false;
  g_bulk_memory = p;
  g_bulk_bytes = bytes;
  PageCache& c = g_cache;
  // Zero-filled memory is a free buffer: no owner, page 0, clean. Pages are found through
  // the arrays of their indexes; the table stays unused.
  c.Buffers = static_cast<PageBuffer*>(p);
  c.Prev = reinterpret_cast<int32_t*>(c.Buffers + count);
  c.Next = c.Prev + count;
  c.Table = g_small_table;
  c.Mask = kSmallTableSize - 1;
  c.Count = count;
  g_use_maps = true;
  EmptyCache(true);
  return true;
}

void ReleaseBulkMemory() {
  if (g_bulk_memory == nullptr) return;
  ::munmap(g_bulk_memory, g_bulk_bytes);
  g_bulk_memory = nullptr;
  g_bulk_bytes = 0;
}

// Writes every changed page to its file, in buffer order; the pages stay cached.
void WriteBackAll() {
  PageCache& c = g_cache;
  for (int32_t b = 0; b < c.Count && c.InUse > 0; ++b) {
    PageBuffer& buffer = c.Buffers[b];
    if (buffer.Owner == nullptr || !buffer.Dirty) continue;
    PutRec(buffer.Owner->DataF, buffer.PageNo, buffer.Image);
    buffer.Dirty = false;
    MarkSound(*buffer.Owner, buffer.PageNo);
  }
}

// Takes the least recently used buffer for a new page, writing its page back first if it
// was changed. The buffer becomes the most recently used and is left free.
PageBuffer& TakeBuffer(int32_t* number) {
  const int32_t b = g_cache.Head;
  PageBuffer& buffer = g_cache.Buffers[b];
  if (buffer.Owner != nullptr) {
    if (buffer.Dirty) {
      PutRec(buffer.Owner->DataF, buffer.PageNo, buffer.Image);
      buffer.Dirty = false;
      MarkSound(*buffer.Owner, buffer.PageNo);
    }
    Remove(b);
  }
  buffer.Owner = nullptr;
  buffer.PageNo = 0;
  MoveToEnd(b);
  *number = b;
  return buffer;
}

}  // namespace

void ResetPageCache() {
  ReleaseBulkMemory();
  g_bulk_users = 0;
  for (PageBuffer& buffer : g_small_buffers) std::memset(buffer.Image, 0, sizeof buffer.Image);
  UseSmallCache();
  for (SoundPages& s : g_sound) s.Owner = nullptr;
  g_page_checks = 0;
}

PageBuffer& FetchPage(KeyIndex& index, int32_t page_no) {
  int32_t b = Lookup(index, page_no);
  if (b >= 0) {
    if (!g_use_maps) PrefetchImage(g_cache.Buffers[b], index);
    MoveToEnd(b);
    return g_cache.Buffers[b];
  }
  PageBuffer& buffer = TakeBuffer(&b);
  GetRec(index.DataF, page_no, buffer.Image);
  if (!KnownSound(index, page_no)) {
    ++g_page_checks;
    if (!PageIsSound(View(buffer, index), page_no, page_no == index.Root, index.DataF.Slots))
      IndexDamaged(index, page_no);
    MarkSound(index, page_no);
  }
  buffer.Owner = &index;
  buffer.PageNo = page_no;
  Enter(b);
  return buffer;
}

PageBuffer& RefetchPage(KeyIndex& index, int32_t page_no, PageBuffer& had) {
  if (had.Owner != &index || had.PageNo != page_no) return FetchPage(index, page_no);
  MoveToEnd(NumberOf(had));
  return had;
}

PageBuffer& NewPage(KeyIndex& index) {
  int32_t b;
  PageBuffer& buffer = TakeBuffer(&b);
  const int32_t page_no = AllocateSlot(index.DataF);
  std::memset(buffer.Image, 0, sizeof buffer.Image);
  buffer.Owner = &index;
  buffer.PageNo = page_no;
  Enter(b);
  return buffer;
}

void FreePage(PageBuffer& buffer) {
  KeyIndex& owner = *buffer.Owner;
  DeleteRec(owner.DataF, buffer.PageNo);
  ForgetSound(owner, buffer.PageNo);
  Remove(NumberOf(buffer));
  buffer.Owner = nullptr;
  buffer.PageNo = 0;
  buffer.Dirty = false;
}

PageBuffer& HeldPage(KeyIndex& index, int32_t page_no) {
  int32_t b = Lookup(index, page_no);
  return b >= 0 ? g_cache.Buffers[b] : FetchPage(index, page_no);
}

void ReleasePages(KeyIndex& index) {
  PageCache& c = g_cache;
  for (int32_t b = 0; b < c.Count && c.InUse > 0; ++b) {
    PageBuffer& buffer = c.Buffers[b];
    if (buffer.Owner != &index) continue;
    Remove(b);
    buffer.Owner = nullptr;
    if (buffer.Dirty) {
      PutRec(index.DataF, buffer.PageNo, buffer.Image);
      buffer.Dirty = false;
      MarkSound(index, buffer.PageNo);
    }
    buffer.PageNo = 0;
  }
  index.DataF.RootPage = index.Root;
}

void DropPages(const KeyIndex& index) {
  ForgetAllSound(index);
  PageCache& c = g_cache;
  for (int32_t b = 0; b < c.Count && c.InUse > 0; ++b) {
    PageBuffer& buffer = c.Buffers[b];
    if (buffer.Owner != &index) continue;
    Remove(b);
    buffer.Owner = nullptr;
    buffer.PageNo = 0;
    buffer.Dirty = false;
  }
}

void RehomePages(const KeyIndex& from, KeyIndex& to) {
  ForgetAllSound(to);
  if (SoundPages* s = SoundOf(&from)) s->Owner = &to;
  PageCache& c = g_cache;
  for (int32_t b = 0; b < c.Count && c.InUse > 0; ++b) {
    PageBuffer& buffer = c.Buffers[b];
    if (buffer.Owner != &from) continue;
    Remove(b);
    buffer.Owner = &to;
    Enter(b);
  }
}

void IndexDamaged(KeyIndex& index, int32_t page_no) {
  StorageError = IndexFileDamaged;
  StorageFatal(index.DataF.Name, page_no);
}

BulkPageCache::BulkPageCache() {
  if (g_bulk_users++ > 0) return;
  WriteBackAll();
  DropAllPages();
  if (!UseBulkCache()) UseSmallCache();
}

BulkPageCache::~BulkPageCache() {
  if (--g_bulk_users > 0) return;
  // A job that ends the program through StorageFatal loses its unwritten pages, as the
  // program would; only a job that ends normally writes them.
  if (std::uncaught_exceptions() == 0) WriteBackAll();
  DropAllPages();
  ReleaseBulkMemory();
  UseSmallCache();
}

void DropAllPages() {
  PageCache& c = g_cache;
  for (int32_t b = 0; b < c.Count && c.InUse > 0; ++b) {
    PageBuffer& buffer = c.Buffers[b];
    if (buffer.Owner == nullptr) continue;
    Remove(b);
    buffer.Owner = nullptr;
    buffer.PageNo = 0;
    buffer.Dirty = false;
  }
}

int PageCacheBuffers() { return g_cache.Count; }

long PageChecksMade() { return g_page_checks; }

const PageBuffer& CacheBuffer(int n) { return g_cache.Buffers[n - 1]; }

int LruEntry(int position) {
  int32_t b = g_cache.Head;
  for (int i = 1; i < position && b >= 0; ++i) b = g_cache.Next[b];
  return b + 1;
}

const uint8_t* CachedImage(const KeyIndex& index, int32_t page_no) {
  int32_t b = Lookup(index, page_no);
  return b >= 0 ? g_cache.Buffers[b].Image : nullptr;
}

bool CheckPageCache(std::string* why) {
  auto fail = [why](const std::string& text) {
    if (why) *why = text;
    return false;
  };
  const PageCache& c = g_cache;
  std::vector<bool> seen(static_cast<size_t>(c.Count));
  int32_t n = 0;
  for (int32_t b = c.Head; b >= 0; b = c.Next[b]) {
    if (seen[static_cast<size_t>(b)] || ++n > c.Count) return fail("use order lists a buffer twice");
    seen[static_cast<size_t>(b)] = true;
  }
  if (n != c.Count) return fail("use order misses buffers");
  int32_t owned = 0;
  for (int32_t a = 0; a < c.Count; ++a) {
    const PageBuffer& x = c.Buffers[a];
    if (x.Owner == nullptr) {
      if (x.Dirty) return fail("free buffer " + std::to_string(a + 1) + " is dirty");
      continue;
    }
    ++owned;
    if (Lookup(*x.Owner, x.PageNo) != a) return fail("page " + std::to_string(x.PageNo) + " is cached twice");
  }
  int32_t entries = 0;
  if (g_use_maps) {
    for (const PageMap& m : g_maps)
      for (const int32_t b : m.Buffer) entries += b >= 0 ? 1 : 0;
  } else {
    for (uint32_t i = 0; i <= c.Mask; ++i) entries += c.Table[i] >= 0 ? 1 : 0;
  }
  if (entries != owned || owned != c.InUse) return fail("the page table does not match the buffers");
  return true;
}
