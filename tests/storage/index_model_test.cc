// The index file byte for byte against a plain model of it. The model keeps every page of
// the tree in memory, numbered as the file numbers its slots, and follows the page rules
// step by step: the binary search within a page, the split at item 43 or 44, the borrow
// and the merge with the right neighbour (the left one only for a last child), the root
// that grows and collapses, freed pages on the free chain newest first, the position path
// of FindKey, SearchKey and NextKey, and the 44-buffer page cache that decides when a page
// reaches the disk. Long seeded runs of AddKey, DeleteKey, lookups, flushes, reopens and
// moves of the handle drive the engine and the model alike, two indexes at once as a
// group has them: after every flush the whole file must equal the model's image of the
// tree; with the 44 buffers the file must also equal what the model's cache has written,
// between flushes too, and the engine's buffers must hold the same pages in the same use
// order after every step; every lookup must give the same result, key, record number and
// position path. The bulk cache and held writes must leave the same files at each flush.
#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <deque>
#include <fstream>
#include <map>
#include <optional>
#include <random>
#include <set>

#include "storage/page_cache.h"
#include "storage/storage.h"
#include "tests/storage/index_fixture.h"

namespace {

// ---- the model -------------------------------------------------------------------------------

class IndexModel;

// The page cache: 44 buffers shared by every open index, each with its owner, page number
// and Dirty flag, and the buffer numbers from least to most recently used. The pages'
// contents live in their IndexModel; the cache decides only when a page reaches the disk.
struct CacheModel {
  struct Buffer {
    IndexModel* Owner = nullptr;
    int32_t PageNo = 0;
    bool Dirty = false;
  };
  std::array<Buffer, PageCacheSize> Buffers;
  std::vector<int> LruOrder;
  std::map<std::pair<const IndexModel*, int32_t>, int> Holding;  // (owner, page) -> buffer

  CacheModel() {
    for (int b = 0; b < PageCacheSize; ++b) LruOrder.push_back(b);
  }
  // The buffer holding a page, or -1.
  int Find(const IndexModel* owner, int32_t page) const {
    auto at = Holding.find({owner, page});
    return at == Holding.end() ? -1 : at->second;
  }
  void Hold(int b, IndexModel* owner, int32_t page) {
    Buffers[b] = {owner, page, false};
    Holding[{owner, page}] = b;
  }
  void Free(int b) {
    Holding.erase({Buffers[b].Owner, Buffers[b].PageNo});
    Buffers[b] = {};
  }
  // The buffer becomes the most recently used.
  void Use(int b) {
    LruOrder.erase(std::find(LruOrder.begin(), LruOrder.end(), b));
    LruOrder.push_back(b);
  }
};

class IndexModel {
 public:
  struct Item {
    int32_t Record = 0;
    int32_t Child = 0;
    std::string Key;
  };
  struct Page {
    int Count = 0;
    int32_t LeftChild = 0;
    std::array<Item, ItemsPerPage + 1> Items;  // items 1 to 86; [0] is not used
  };

  IndexModel(int key_length, CacheModel& cache) : k_(key_length), cache_(cache) { WriteHeader(); }

  int PageSize() const { return ItemsPerPage * k_ + 779; }

  // ---- the operations, as callers see them ----

  void AddKey(int32_t record, std::string& key, bool& ok) {
    Cut(key);
    ok_ = true;
    grew_ = false;
    InsertEntry(root_, record, key);
    if (grew_) {
      Note("root grows");
      const int32_t page = NewPage();
      Page& root = Change(page);
      root.Count = 1;
      root.LeftChild = root_;
      root.Items[1] = promoted_;
      root_ = page;
    }
    path_.clear();
    ok = ok_;
    if (ok) ++entries_;
  }

  void DeleteKey(int32_t& record, std::string& key, bool& ok) {
    Cut(key);
    ok_ = true;
    const bool underfull = RemoveEntry(root_, key, record);
    if (underfull) {
      Page& root = Fetch(root_);
      if (root.Count == 0) {
        Note("root collapses");
        const int32_t old = root_;
        root_ = root.LeftChild;
        FreePage(old);
      }
    }
    path_.clear();
    ok = ok_;
    if (ok) --entries_;
  }

  void FindKey(int32_t& record, std::string& key, bool& ok) {
    Cut(key);
    ok = SearchTree(record, key);
  }

  void SearchKey(int32_t& record, std::string& key, bool& ok) {
    Cut(key);
    ok = SearchTree(record, key);
    if (!ok) NextKey(record, key, ok);
  }

  void NextKey(int32_t& record, std::string& key, bool& ok) {
    int32_t p = root_;
    if (!path_.empty()) p = Fetch(path_.back().PageNo).Items[path_.back().ItemNo].Child;
    while (p != 0) {  // down to the leftmost leaf right of the current entry
      path_.push_back({p, 0});
      p = Fetch(p).LeftChild;
    }
    if (!path_.empty()) {
      while (path_.size() > 1 && path_.back().ItemNo == pages_.at(path_.back().PageNo).Count) {
        path_.pop_back();
        Fetch(path_.back().PageNo);
      }
      PathStep& at = path_.back();
      if (at.ItemNo < pages_.at(at.PageNo).Count) {
        ++at.ItemNo;
        record = ItemOf(at).Record;
        key = ItemOf(at).Key;
      } else {
        path_.clear();
      }
    }
    ok = !path_.empty();
  }

  void Rewind() { path_.clear(); }

  // FlushIndex and CloseIndex: every page of this index leaves the cache, written if
  // changed, and the header is written.
  void Flush() {
    for (int b = 0; b < PageCacheSize; ++b) {
      if (cache_.Buffers[b].Owner != this) continue;
      if (cache_.Buffers[b].Dirty) WriteBack(cache_.Buffers[b].PageNo);
      cache_.Free(b);
    }
    WriteHeader();
  }

  const std::vector<PathStep>& Path() const { return path_; }

  // ---- the file ----

  // The file as FlushIndex leaves it: the header in slot 0, then every slot a page or a
  // free slot holding its chain link. A page is written whole, items past its ItemCount
  // included: they hold what the moves of the page rules left there (zero in a page that
  // never had them). The bytes after a free slot's link are what the work record happened
  // to hold, which readers never look at: ClearUnmeaning clears them in both images.
  std::vector<uint8_t> FileImage() const {
    const size_t size = PageSize();
    std::vector<uint8_t> bytes = HeaderImage();
    bytes.resize(size * slots_, 0);
    for (int32_t slot = 1; slot < slots_; ++slot) {
      const size_t base = size * slot;
      if (auto link = freed_.find(slot); link != freed_.end()) {
        Put32(bytes, base, link->second);
        continue;
      }
      PutPage(bytes, slot);  // every slot is a page or free
    }
    return bytes;
  }

  // The file as it is on disk at any moment: the header of the last flush, each page as it
  // was when its buffer was last written back, each freed slot as DeleteRec wrote it.
  const std::vector<uint8_t>& DiskImage() const { return disk_; }

  void ClearUnmeaning(std::vector<uint8_t>& bytes) const {
    for (int32_t slot : freed_on_disk_) {
      const size_t base = static_cast<size_t>(PageSize()) * slot;
      if (bytes.size() >= base + PageSize()) std::fill(bytes.begin() + base + 4, bytes.begin() + base + PageSize(), 0);
    }
  }

  int Entries() const { return entries_; }
  int RootItems() const { return root_ == 0 ? 0 : pages_[root_].Count; }

  // The key of some entry, picked at random (not evenly) on a way down from the root; the
  // index must not be empty.
  std::string AnyKey(std::mt19937& rng) const {
    for (int32_t p = root_;;) {
      const Page& page = pages_[p];
      const int i = 1 + static_cast<int>(rng() % page.Count);
      if (page.LeftChild == 0 || rng() % 8 == 0) return page.Items[i].Key;
      p = rng() % 2 == 0 ? page.Items[i].Child : ChildLeftOf(page, i - 1);
    }
  }

  // How often each kind of change happened, so that a run shows it took every path.
  const std::map<std::string, int>& Events() const { return events_; }

  int Depth() const {
    int depth = 0;
    for (int32_t p = root_; p != 0; p = pages_.at(p).LeftChild) ++depth;
    return depth;
  }

  // Where byte `offset` of the file lies, in the words of the layout, for a report.
  std::string Describe(size_t offset) const {
    const size_t size = PageSize();
    const auto slot = static_cast<int32_t>(offset / size);
    const size_t in = offset % size;
    std::string where = "slot " + std::to_string(slot) + " byte " + std::to_string(in);
    if (slot == 0) return where + " (header)";
    if (freed_.count(slot) != 0) return where + " (free slot)";
    if (in == 0) return where + " (ItemCount)";
    if (in < 5) return where + " (LeftChild)";
    const size_t item = (in - 5) / (k_ + 9) + 1;
    const size_t field = (in - 5) % (k_ + 9);
    return where + " (item " + std::to_string(item) + (field < 4 ? " RecordRef)" : field < 8 ? " ChildPage)" : " key)");
  }

 private:
  // Slot 0: the four header fields, then zeros.
  std::vector<uint8_t> HeaderImage() const {
    std::vector<uint8_t> bytes(PageSize(), 0);
    Put32(bytes, 0, free_head_);
    Put32(bytes, 4, free_count_);
    Put32(bytes, 8, root_);
    bytes[12] = static_cast<uint8_t>(PageSize() & 0xff);
    bytes[13] = static_cast<uint8_t>(PageSize() >> 8);
    return bytes;
  }

  void Note(const std::string& event) { ++events_[event]; }

  // Page `slot` written into a file image.
  void PutPage(std::vector<uint8_t>& bytes, int32_t slot) const {
    uint8_t* at = bytes.data() + static_cast<size_t>(PageSize()) * slot;
    const Page& page = pages_.at(slot);
    at[0] = static_cast<uint8_t>(page.Count);
    Put32At(at + 1, page.LeftChild);
    for (int i = 1; i <= ItemsPerPage; ++i) {
      uint8_t* item = at + 5 + static_cast<size_t>(i - 1) * (k_ + 9);
      const Item& it = page.Items[i];
      Put32At(item, it.Record);
      Put32At(item + 4, it.Child);
      item[8] = static_cast<uint8_t>(it.Key.size());
      std::memset(item + 9, 0, static_cast<size_t>(k_));
      std::memcpy(item + 9, it.Key.data(), it.Key.size());
    }
  }

  // A slot of the file on disk, which grows (with zeros between) to hold it.
  uint8_t* DiskSlot(int32_t slot) {
    const size_t end = static_cast<size_t>(PageSize()) * (slot + 1);
    if (disk_.size() < end) disk_.resize(end, 0);
    return disk_.data() + end - PageSize();
  }

  void WriteHeader() {
    const std::vector<uint8_t> header = HeaderImage();
    std::copy(header.begin(), header.end(), DiskSlot(0));
  }

  void WriteBack(int32_t slot) {
    DiskSlot(slot);
    PutPage(disk_, slot);
    freed_on_disk_.erase(slot);
  }

  // FetchPage: the buffer holding the page, or the least recently used one, written back
  // first if changed, now holding the page read from disk; it becomes the most recent.
  Page& Fetch(int32_t page) {
    int b = cache_.Find(this, page);
    if (b < 0) {
      b = TakeBuffer();
      cache_.Hold(b, this, page);
    }
    cache_.Use(b);
    return pages_.at(page);
  }

  // The least recently used buffer, its page written back if changed.
  int TakeBuffer() {
    const int b = cache_.LruOrder.front();
    const CacheModel::Buffer& old = cache_.Buffers[b];
    if (old.Dirty) old.Owner->WriteBack(old.PageNo);
    cache_.Free(b);
    return b;
  }

  // The buffer of a page an operation works on; it is always in the cache.
  int BufferOf(int32_t page) const {
    const int b = cache_.Find(this, page);
    EXPECT_GE(b, 0) << "page " << page << " is changed while not in the cache";
    return std::max(b, 0);
  }

  // A page that is changed: its buffer becomes Dirty (and keeps its place in the order).
  Page& Change(int32_t page) {
    cache_.Buffers[BufferOf(page)].Dirty = true;
    return pages_.at(page);
  }

  static void Put32At(uint8_t* at, int32_t value) {
    for (int i = 0; i < 4; ++i) at[i] = static_cast<uint8_t>(static_cast<uint32_t>(value) >> (8 * i));
  }
  static void Put32(std::vector<uint8_t>& bytes, size_t at, int32_t value) { Put32At(bytes.data() + at, value); }

  void Cut(std::string& key) const {
    if (key.size() > static_cast<size_t>(k_)) key.resize(k_);
  }

  const Item& ItemOf(const PathStep& step) const { return pages_.at(step.PageNo).Items[step.ItemNo]; }

  // Keys compare byte by byte as unsigned values, a proper prefix first; without
  // duplicates the record numbers do not take part.
  static int Compare(const std::string& a, const std::string& b) {
    const size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
      const auto x = static_cast<uint8_t>(a[i]);
      const auto y = static_cast<uint8_t>(b[i]);
      if (x != y) return x < y ? -1 : 1;
    }
    return a.size() == b.size() ? 0 : a.size() < b.size() ? -1 : 1;
  }

  // The binary search of a page: true when present at item m; r is the number of items
  // below the sought key.
  static bool Search(const Page& page, const std::string& key, int& m, int& r) {
    int l = 1;
    r = page.Count;
    m = 0;
    while (r >= l) {
      m = (l + r) / 2;
      const int x = Compare(key, page.Items[m].Key);
      if (x <= 0) r = m - 1;
      if (x >= 0) l = m + 1;
    }
    return l - r > 1;
  }

  static int32_t ChildLeftOf(const Page& page, int r) { return r == 0 ? page.LeftChild : page.Items[r].Child; }

  // ---- pages and slots ----

  // NewPage: the least recently used buffer, written back if changed, for a page in a
  // new slot: the newest freed one, else a new one at the end. The page rules leave the
  // buffer's old image in place; the engine starts a new page cleared, so that what it
  // writes past the items in use does not depend on the cache. Either way those bytes
  // carry no meaning; the model's new page is cleared too.
  int32_t NewPage() {
    const int b = TakeBuffer();
    int32_t page;
    if (free_head_ == -1) {
      page = slots_++;
      pages_.emplace_back();
    } else {
      Note("freed page reused");
      page = free_head_;
      free_head_ = freed_.at(page);
      freed_.erase(page);
      --free_count_;
    }
    pages_[page] = Page{};
    cache_.Hold(b, this, page);
    cache_.Use(b);
    return page;
  }

  // FreePage: the slot's chain link is written at once; the buffer holds nothing now.
  void FreePage(int32_t page) {
    cache_.Free(BufferOf(page));
    Put32At(DiskSlot(page), free_head_);
    freed_on_disk_.insert(page);
    freed_[page] = free_head_;
    free_head_ = page;
    ++free_count_;
  }

  // ---- lookups ----

  bool SearchTree(int32_t& record, const std::string& key) {
    path_.clear();
    bool found = false;
    for (int32_t p = root_; p != 0 && !found;) {
      const Page& page = Fetch(p);
      int m = 0;
      int r = 0;
      if (Search(page, key, m, r)) {
        record = page.Items[m].Record;
        r = m;
        found = true;
      }
      path_.push_back({p, r});
      p = ChildLeftOf(page, r);
    }
    if (!found && !path_.empty()) {
      while (path_.size() > 1 && path_.back().ItemNo == 0) path_.pop_back();
      if (path_.back().ItemNo == 0) path_.clear();
    }
    return found;
  }

  // ---- AddKey ----

  void InsertEntry(int32_t p, int32_t record, const std::string& key) {
    if (p == 0) {
      promoted_ = {record, 0, key};
      grew_ = true;
      return;
    }
    int m = 0;
    int r = 0;
    if (Search(Fetch(p), key, m, r)) {
      ok_ = false;
      grew_ = false;
      return;
    }
    InsertEntry(ChildLeftOf(pages_.at(p), r), record, key);
    if (grew_) {
      Fetch(p);
      InsertIntoPage(p, r);
    }
  }

  // Puts the promoted item after item r of page p, splitting a full page.
  void InsertIntoPage(int32_t p, int r) {
    const Item u = promoted_;
    if (pages_.at(p).Count < ItemsPerPage) {
      Page& page = Change(p);
      ++page.Count;
      for (int i = page.Count; i > r + 1; --i) page.Items[i] = page.Items[i - 1];
      page.Items[r + 1] = u;
      grew_ = false;
      return;
    }
    const int32_t b_no = NewPage();
    Page& page = Change(p);
    Page& b = Change(b_no);
    Note(std::string(r == HalfPage ? "split at 43" : r < HalfPage ? "split below 43" : "split above 43") +
         (page.LeftChild == 0 ? " in a leaf" : " in an inner page"));
    Item v;
    if (r == HalfPage) {
      v = u;
      for (int i = 1; i <= 43; ++i) b.Items[i] = page.Items[43 + i];
    } else if (r < HalfPage) {
      v = page.Items[43];
      for (int i = 43; i > r + 1; --i) page.Items[i] = page.Items[i - 1];
      page.Items[r + 1] = u;
      for (int i = 1; i <= 43; ++i) b.Items[i] = page.Items[43 + i];
    } else {
      const int rr = r - HalfPage;
      v = page.Items[44];
      for (int i = 1; i <= rr - 1; ++i) b.Items[i] = page.Items[44 + i];
      b.Items[rr] = u;
      for (int i = rr + 1; i <= 43; ++i) b.Items[i] = page.Items[43 + i];
    }
    page.Count = HalfPage;
    b.Count = HalfPage;
    b.LeftChild = v.Child;
    v.Child = b_no;
    promoted_ = v;
    grew_ = true;
  }

  // ---- DeleteKey ----

  // Returns Underfull.
  bool RemoveEntry(int32_t p, const std::string& key, int32_t& record) {
    if (p == 0) {
      ok_ = false;
      return false;
    }
    Page& page = Fetch(p);
    int m = 0;
    int r = 0;
    const bool present = Search(page, key, m, r);
    const int32_t q = ChildLeftOf(page, r);
    if (present) {
      record = page.Items[m].Record;
      if (q == 0) {
        Change(p);
        --page.Count;
        for (int i = m; i <= page.Count; ++i) page.Items[i] = page.Items[i + 1];
        return page.Count < HalfPage;
      }
      return TakeRightmost(q, p, m) && Rebalance(p, q, r);
    }
    return RemoveEntry(q, key, record) && Rebalance(p, q, r);
  }

  // Replaces item m of page p by the greatest entry of the subtree q; returns Underfull.
  bool TakeRightmost(int32_t q, int32_t p, int m) {
    Page& qp = Fetch(q);
    const int n = qp.Count;
    if (qp.Items[n].Child != 0) {
      const int32_t child = qp.Items[n].Child;
      return TakeRightmost(child, p, m) && Rebalance(q, child, n);
    }
    Page& pp = Fetch(p);
    Change(p);
    Change(q);
    qp.Items[n].Child = pp.Items[m].Child;
    pp.Items[m] = qp.Items[n];
    --qp.Count;
    return qp.Count < HalfPage;
  }

  // Page a, with 42 items, is the child of page c left of c's item s + 1. Returns Underfull.
  bool Rebalance(int32_t c_no, int32_t a_no, int s) {
    Page& c = Change(c_no);
    Page& a = Change(a_no);
    const std::string level = a.LeftChild == 0 ? " of a leaf" : " of an inner page";
    if (s < c.Count) {  // the right neighbour
      ++s;
      const int32_t b_no = c.Items[s].Child;
      Page& b = Fetch(b_no);
      Change(b_no);
      const int k = (b.Count - 42) / 2;
      a.Items[43] = c.Items[s];
      a.Items[43].Child = b.LeftChild;
      Note((k > 0 ? "borrow from the right" : "merge with the right") + level);
      if (k > 0) {
        for (int i = 1; i <= k - 1; ++i) a.Items[43 + i] = b.Items[i];
        c.Items[s] = b.Items[k];
        c.Items[s].Child = b_no;
        b.LeftChild = b.Items[k].Child;
        for (int i = 1; i <= b.Count - k; ++i) b.Items[i] = b.Items[i + k];
        b.Count -= k;
        a.Count = 42 + k;
        return false;
      }
      for (int i = 1; i <= 43; ++i) a.Items[43 + i] = b.Items[i];
      for (int i = s; i < c.Count; ++i) c.Items[i] = c.Items[i + 1];
      a.Count = ItemsPerPage;
      --c.Count;
      const bool underfull = c.Count < HalfPage;
      FreePage(b_no);
      return underfull;
    }
    // The last child: the left neighbour.
    const int32_t b_no = ChildLeftOf(c, s - 1);
    Page& b = Fetch(b_no);
    Change(b_no);
    int mb = b.Count + 1;
    const int k = (mb - 43) / 2;
    Note((k > 0 ? "borrow from the left" : "merge with the left") + level);
    if (k > 0) {
      for (int i = 42; i >= 1; --i) a.Items[i + k] = a.Items[i];
      a.Items[k] = c.Items[s];
      a.Items[k].Child = a.LeftChild;
      mb -= k;
      for (int i = 1; i <= k - 1; ++i) a.Items[i] = b.Items[mb + i];
      a.LeftChild = b.Items[mb].Child;
      c.Items[s] = b.Items[mb];
      c.Items[s].Child = a_no;
      b.Count = mb - 1;
      a.Count = 42 + k;
      return false;
    }
    b.Items[mb] = c.Items[s];
    b.Items[mb].Child = a.LeftChild;
    for (int i = 1; i <= 42; ++i) b.Items[mb + i] = a.Items[i];
    b.Count = ItemsPerPage;
    --c.Count;
    const bool underfull = c.Count < HalfPage;
    FreePage(a_no);
    return underfull;
  }

  int k_;
  int32_t root_ = 0;
  std::deque<Page> pages_{1};         // by slot number; slot 0 is the header, free slots unused
  std::map<int32_t, int32_t> freed_;  // free slot -> the link written into it
  int32_t free_head_ = -1;
  int32_t free_count_ = 0;
  int32_t slots_ = 1;
  int entries_ = 0;
  CacheModel& cache_;
  std::vector<uint8_t> disk_;        // the file as on disk
  std::set<int32_t> freed_on_disk_;  // slots whose bytes on disk DeleteRec wrote last
  std::vector<PathStep> path_;  // from the root down; empty: before the first entry
  bool ok_ = true;
  bool grew_ = false;
  Item promoted_;
  std::map<std::string, int> events_;
};

// ---- the runs --------------------------------------------------------------------------------

// One index file and its model, changed and read alike, each result compared.
class ModelDriver {
 public:
  // With `exact_cache`, the engine's cache is the 44 buffers of the model's, so the file on
  // disk must be the model's between flushes too; otherwise (the bulk cache, held writes)
  // only what the flushes write is compared. With `hold`, the index file's writes are held
  // between flushes, as an import holds them.
  ModelDriver(std::string path, int k, CacheModel& cache, std::string (*describe_step)(), bool exact_cache = true,
              bool hold = false)
      : path_(std::move(path)), k_(k), exact_cache_(exact_cache), hold_(hold), model_(k, cache), when_(describe_step) {
    MakeIndex(index_, path_, static_cast<uint8_t>(k), false);
    EXPECT_TRUE(StorageOk);
    if (hold_) HoldWrites(index_.DataF);
  }
  ~ModelDriver() { CloseIndex(index_); }

  IndexModel& Model() { return model_; }
  bool Empty() const { return model_.Entries() == 0; }
  std::string AnyPresent(std::mt19937& rng) const { return model_.AnyKey(rng); }

  void Add(std::string key, int32_t record) {
    std::string mkey = key;
    bool ok = false;
    AddKey(index_, record, key);
    model_.AddKey(record, mkey, ok);
    ASSERT_EQ(StorageOk, ok) << when_() << " AddKey";
    ASSERT_EQ(key, mkey) << when_() << " AddKey";
    ASSERT_EQ(index_.PathDepth, 0) << when_() << " AddKey";
  }

  void Delete(std::string key) {
    std::string mkey = key;
    int32_t record = -7;
    int32_t mrecord = -7;
    bool ok = false;
    DeleteKey(index_, record, key);
    model_.DeleteKey(mrecord, mkey, ok);
    ASSERT_EQ(StorageOk, ok) << when_() << " DeleteKey";
    ASSERT_EQ(key, mkey) << when_() << " DeleteKey";
    ASSERT_EQ(record, mrecord) << when_() << " DeleteKey";
    ASSERT_EQ(index_.PathDepth, 0) << when_() << " DeleteKey";
  }

  // kind 0: FindKey, 1: SearchKey, 2: RewindIndex and NextKey, 3: NextKey from wherever
  // the position is (after a change, a flush, a reopen, a failed NextKey); then `more`
  // NextKey calls.
  void Lookup(std::string key, int kind, int more) {
    std::string mkey = key;
    int32_t record = -7;
    int32_t mrecord = -7;
    bool ok = false;
    const char* names[] = {"FindKey", "SearchKey", "RewindIndex and NextKey", "NextKey"};
    for (int n = 0; n <= more; ++n) {
      const std::string what = n == 0 ? names[kind] : "NextKey " + std::to_string(n) + " after " + names[kind];
      if (n > 0 || kind == 3) {
        NextKey(index_, record, key);
        model_.NextKey(mrecord, mkey, ok);
      } else if (kind == 0) {
        FindKey(index_, record, key);
        model_.FindKey(mrecord, mkey, ok);
      } else if (kind == 1) {
        SearchKey(index_, record, key);
        model_.SearchKey(mrecord, mkey, ok);
      } else {
        RewindIndex(index_);
        model_.Rewind();
        NextKey(index_, record, key);
        model_.NextKey(mrecord, mkey, ok);
      }
      ASSERT_EQ(StorageOk, ok) << when_() << " " << what;
      ASSERT_EQ(key, mkey) << when_() << " " << what;
      ASSERT_EQ(record, mrecord) << when_() << " " << what;
      ASSERT_EQ(EnginePath(), ModelPath()) << when_() << " " << what << ": position path (page, item)";
    }
  }

  void Flush() {
    FlushIndex(index_);
    model_.Flush();
    ASSERT_NO_FATAL_FAILURE(ExpectFile("after FlushIndex"));
    ASSERT_EQ(EnginePath(), ModelPath()) << when_() << " FlushIndex keeps the position";
  }

  // The handle moves to another place and back, taking its cached pages along.
  void Move() {
    KeyIndex elsewhere(std::move(index_));
    index_ = std::move(elsewhere);
    ASSERT_EQ(EnginePath(), ModelPath()) << when_() << " a moved handle keeps its position";
  }

  void Reopen() {
    CloseIndex(index_);
    model_.Flush();
    ASSERT_NO_FATAL_FAILURE(ExpectFile("after CloseIndex"));
    OpenIndex(index_, path_, static_cast<uint8_t>(k_), false);
    ASSERT_TRUE(StorageOk);
    if (hold_) HoldWrites(index_.DataF);
    model_.Rewind();
  }

  // Right after a flush the file on disk equals the model's image of the whole tree, and
  // with the exact cache also what the model's cache has written.
  void ExpectFile(const std::string& after) {
    ASSERT_NO_FATAL_FAILURE(ExpectBytes(model_.FileImage(), after));
    if (exact_cache_) {
      ASSERT_NO_FATAL_FAILURE(ExpectBytes(model_.DiskImage(), after + ", as the cache wrote it"));
    }
  }

  // Between flushes, with the exact cache: the pages written back when their buffers were
  // taken for others, the header of the last flush.
  void ExpectWrittenBack() {
    if (exact_cache_) {
      ASSERT_NO_FATAL_FAILURE(ExpectBytes(model_.DiskImage(), "between flushes"));
    }
  }

  const KeyIndex& Index() const { return index_; }

  void ExpectBytes(std::vector<uint8_t> want, const std::string& after) {
    std::vector<uint8_t> disk = ReadFile();
    model_.ClearUnmeaning(disk);
    model_.ClearUnmeaning(want);
    if (disk == want) return;
    size_t at = 0;
    while (at < disk.size() && at < want.size() && disk[at] == want[at]) ++at;
    if (at == disk.size() || at == want.size()) {
      FAIL() << when_() << " " << after << ": the file is " << disk.size() << " bytes, the model's " << want.size();
    }
    FAIL() << when_() << " " << after << ": first difference at byte " << at << ", " << model_.Describe(at)
           << ": file " << int{disk[at]} << ", model " << int{want[at]};
  }

 private:
  std::vector<uint8_t> ReadFile() const {
    std::ifstream in(path_, std::ios::binary | std::ios::ate);
    std::vector<uint8_t> bytes(static_cast<size_t>(in.tellg()));
    in.seekg(0);
    in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return bytes;
  }
  std::vector<std::pair<int32_t, int32_t>> EnginePath() const {
    std::vector<std::pair<int32_t, int32_t>> path;
    for (int i = 0; i < index_.PathDepth; ++i) {
      path.emplace_back(index_.PositionPath[i].PageNo, index_.PositionPath[i].ItemNo);
    }
    return path;
  }
  std::vector<std::pair<int32_t, int32_t>> ModelPath() const {
    std::vector<std::pair<int32_t, int32_t>> path;
    for (const PathStep& s : model_.Path()) path.emplace_back(s.PageNo, s.ItemNo);
    return path;
  }

  std::string path_;
  int k_;
  bool exact_cache_;
  bool hold_;
  KeyIndex index_;
  IndexModel model_;
  std::string (*when_)();
};

// The engine's 44 buffers hold the pages the model's hold, as Dirty, in the same use order.
void ExpectCache(const CacheModel& cache, std::initializer_list<ModelDriver*> drivers, const std::string& when) {
  ASSERT_EQ(PageCacheBuffers(), PageCacheSize);
  auto owner = [&](const IndexModel* model) -> const KeyIndex* {
    for (ModelDriver* d : drivers) {
      if (&d->Model() == model) return &d->Index();
    }
    return nullptr;
  };
  for (int b = 0; b < PageCacheSize; ++b) {
    const PageBuffer& engine = CacheBuffer(b + 1);
    const CacheModel::Buffer& model = cache.Buffers[b];
    ASSERT_EQ(engine.Owner, owner(model.Owner)) << when << ": the owner of buffer " << b + 1;
    if (model.Owner == nullptr) continue;
    ASSERT_EQ(engine.PageNo, model.PageNo) << when << ": the page in buffer " << b + 1;
    ASSERT_EQ(engine.Dirty, model.Dirty) << when << ": Dirty of buffer " << b + 1 << ", page " << model.PageNo;
  }
  for (int at = 0; at < PageCacheSize; ++at) {
    ASSERT_EQ(LruEntry(at + 1), cache.LruOrder[at] + 1)
        << when << ": buffer at place " << at + 1 << " of the use order";
  }
}

// Where a run is, for the messages.
std::string g_where;
std::string Where() { return g_where; }

// A key of 0 to k + 2 bytes of any value (the index cuts it to k).
std::string AnyKey(std::mt19937& rng, int k) {
  std::string key(rng() % (k + 3), '\0');
  for (char& c : key) c = static_cast<char>(rng() % 256);
  return key;
}

// A key next to `key` in the order: a prefix of it, it with a byte more (0, 255 or any),
// its last byte one up or down, or one of its bytes made 0, 127, 128 or 255; so that keys
// that are prefixes of one another, and bytes either side of the sign bit, meet.
std::string NeighbourKey(std::mt19937& rng, std::string key) {
  static const uint8_t kEdges[] = {0x00, 0x7f, 0x80, 0xff};
  switch (rng() % 4) {
    case 0:
      key.resize(rng() % (key.size() + 1));
      break;
    case 1:
      key += static_cast<char>(rng() % 3 == 0 ? 0 : rng() % 3 == 0 ? 255 : rng() % 256);
      break;
    case 2:
      if (!key.empty()) key.back() = static_cast<char>(key.back() + (rng() % 2 == 0 ? 1 : -1));
      break;
    default:
      if (!key.empty()) key[rng() % key.size()] = static_cast<char>(kEdges[rng() % 4]);
      break;
  }
  return key;
}

// Number n as a key of k bytes, most significant first: a rising n gives rising keys.
std::string NumberKey(uint32_t n, int k) {
  std::string key(static_cast<size_t>(k), '\0');
  for (int i = std::min(k, 4) - 1; i >= 0; --i, n /= 256) key[i] = static_cast<char>(n % 256);
  return key;
}

class IndexModelTest : public IndexTest {
 protected:
  void Tally(const IndexModel& model) {
    for (const auto& [event, n] : model.Events()) events_[event] += n;
  }
  std::map<std::string, int> events_;  // of every run of the test
};

enum class Cache { k44Pages, kBulk, kBulkAndHeldWrites };

struct RunPlan {
  uint32_t Seed;
  int KeyLengths[2];  // two indexes open at once, sharing the page cache as a group's do
  int Steps;          // before the shrinking to empty
  Cache Mode;
  int Levels;  // that the indexes of key length 4 and up reach
};

// Growing, then as many adds as deletes, then shrinking until both indexes are empty; each
// step works on one of the two. Adds take a key of any bytes, or the next of one of four
// rising sequences that start anywhere (rising keys leave pages half full after their
// splits and so build deep trees in few steps), or a key that is there already (refused).
// Deletes take mostly a key that is there. Lookups start anywhere and read a few entries
// on. Flushes, reopens and moves of the handle come at random moments.
void RandomRun(ModelDriver* const (&d)[2], const CacheModel& cache, const RunPlan& run, int (&deepest)[2]) {
  std::mt19937 rng(run.Seed);
  std::array<uint32_t, 4> rising[2];
  for (auto& r : rising) {
    for (uint32_t& n : r) n = rng();
  }
  for (int step = 1;; ++step) {
    g_where = "seed " + std::to_string(run.Seed) + " step " + std::to_string(step);
    const int phase = step <= run.Steps * 2 / 3 ? 0 : step <= run.Steps ? 1 : 2;
    if (phase == 2 && d[0]->Empty() && d[1]->Empty()) break;
    const int which = static_cast<int>(rng() % 2);
    ModelDriver& x = *d[which];
    const int k = run.KeyLengths[which];
    g_where += " key length " + std::to_string(k);
    const uint32_t adds[] = {92, 45, 10};
    const uint32_t deletes[] = {5, 45, 85};
    const uint32_t roll = rng() % 100;
    if (roll < adds[phase]) {
      std::string key = rng() % 4 < (phase == 0 ? 3u : 1u) ? NumberKey(rising[which][rng() % 4]++, k) : AnyKey(rng, k);
      if (!x.Empty() && rng() % 8 == 0) key = x.AnyPresent(rng);
      if (!x.Empty() && rng() % 8 == 0) key = NeighbourKey(rng, x.AnyPresent(rng));
      ASSERT_NO_FATAL_FAILURE(x.Add(key, static_cast<int32_t>(rng())));
    } else if (roll < adds[phase] + deletes[phase]) {
      const uint32_t pick = rng() % 12;
      ASSERT_NO_FATAL_FAILURE(x.Delete(x.Empty() || pick == 0 ? AnyKey(rng, k)
                                       : pick == 1            ? NeighbourKey(rng, x.AnyPresent(rng))
                                                              : x.AnyPresent(rng)));
    } else if (rng() % 40 == 0) {
      // The whole index in order, past its end, and round to the first entry again.
      ASSERT_NO_FATAL_FAILURE(x.Lookup("", 2, x.Model().Entries() + 1));
    } else {
      const uint32_t pick = rng() % 3;
      const std::string key = x.Empty() || pick == 0 ? AnyKey(rng, k)
                              : pick == 1            ? NeighbourKey(rng, x.AnyPresent(rng))
                                                     : x.AnyPresent(rng);
      ASSERT_NO_FATAL_FAILURE(x.Lookup(key, static_cast<int>(rng() % 4), static_cast<int>(rng() % 4)));
    }
    deepest[which] = std::max(deepest[which], x.Model().Depth());
    if (rng() % 300 == 0) {
      ASSERT_NO_FATAL_FAILURE(x.Flush());
    } else if (rng() % 400 == 0) {
      ASSERT_NO_FATAL_FAILURE(x.Reopen());
    } else if (rng() % 400 == 0) {
      ASSERT_NO_FATAL_FAILURE(x.Move());
    } else if (rng() % 40 == 0) {
      ASSERT_NO_FATAL_FAILURE(x.ExpectWrittenBack());
    }
    if (run.Mode == Cache::k44Pages) {
      ASSERT_NO_FATAL_FAILURE(ExpectCache(cache, {d[0], d[1]}, g_where));
    }
  }
}

TEST_F(IndexModelTest, RandomChangesLeaveTheFilesTheModelWrites) {
  // The catalogue's two key lengths, one between, and the shortest: with one byte there
  // are only 257 keys, so the index is often full and many adds are refused. The page
  // cache of 44 buffers, the bulk cache of the rebuild, and the bulk cache with held
  // writes of an import must all leave the same files.
  const RunPlan runs[] = {
      {11, {4, 8}, 24000, Cache::k44Pages, 3},
      {12, {6, 8}, 24000, Cache::kBulk, 3},
      {13, {4, 6}, 24000, Cache::kBulkAndHeldWrites, 3},
      {14, {1, 8}, 6000, Cache::k44Pages, 2},
      {15, {2, 4}, 6000, Cache::k44Pages, 2},
  };
  for (const RunPlan& run : runs) {
    SCOPED_TRACE("seed " + std::to_string(run.Seed));
    InitStorage();
    int deepest[2] = {0, 0};
    {
      std::optional<BulkPageCache> bulk;
      if (run.Mode != Cache::k44Pages) bulk.emplace();
      const bool exact = run.Mode == Cache::k44Pages;
      const bool hold = run.Mode == Cache::kBulkAndHeldWrites;
      CacheModel cache;
      ModelDriver first("FIRST.IDX", run.KeyLengths[0], cache, Where, exact, hold);
      ModelDriver second("SECOND.IDX", run.KeyLengths[1], cache, Where, exact, hold);
      RandomRun({&first, &second}, cache, run, deepest);
      if (HasFatalFailure()) return;
      for (ModelDriver* d : {&first, &second}) {
        ASSERT_NO_FATAL_FAILURE(d->Reopen());
        Tally(d->Model());
        EXPECT_EQ(d->Model().Depth(), 0);
      }
    }
    for (int i : {0, 1}) {
      if (run.KeyLengths[i] >= 4) {
        EXPECT_EQ(deepest[i], run.Levels) << "key length " << run.KeyLengths[i];
      }
    }
    std::remove("FIRST.IDX");
    std::remove("SECOND.IDX");
  }
  // Every way a page changes was taken.
  for (const char* event :
       {"split below 43 in a leaf", "split at 43 in a leaf", "split above 43 in a leaf",
        "split below 43 in an inner page", "split above 43 in an inner page", "borrow from the right of a leaf",
        "borrow from the left of a leaf",
        "merge with the right of a leaf", "merge with the left of a leaf", "borrow from the right of an inner page",
        "borrow from the left of an inner page", "merge with the right of an inner page",
        "merge with the left of an inner page", "root grows", "root collapses", "freed page reused"}) {
    EXPECT_GT(events_[event], 0) << event;
  }
}

// More than 170,366 entries need a fourth level (in the program index): rising keys leave every page at 43 or 44
// items, so 180,000 of them make one. Deleting them in random order, with some keys coming
// back between the others, then merges pages on every level until the index is empty.
TEST_F(IndexModelTest, AFourLevelTreeGrowsAndShrinksToEmpty) {
  {
    const int k = 8;
    CacheModel cache;
    ModelDriver d("DEEP.IDX", k, cache, Where);
    std::mt19937 rng(400 + k);
    constexpr uint32_t kEntries = 180000;
    for (uint32_t n = 1; n <= kEntries; ++n) {
      g_where = "key length " + std::to_string(k) + " add " + std::to_string(n);
      ASSERT_NO_FATAL_FAILURE(d.Add(NumberKey(n * 2, k), static_cast<int32_t>(n)));
      if (n % 45000 == 0) {
        ASSERT_NO_FATAL_FAILURE(d.Flush());
      }
    }
    ASSERT_EQ(d.Model().Depth(), 4);
    ASSERT_NO_FATAL_FAILURE(d.Reopen());
    std::vector<uint32_t> order(kEntries);
    for (uint32_t n = 0; n < kEntries; ++n) order[n] = (n + 1) * 2;
    std::shuffle(order.begin(), order.end(), rng);
    int step = 0;
    for (uint32_t n : order) {
      g_where = "key length " + std::to_string(k) + " delete " + std::to_string(++step);
      ASSERT_NO_FATAL_FAILURE(d.Delete(NumberKey(n, k)));
      if (step % 5 == 0 && step < 150000) {
        ASSERT_NO_FATAL_FAILURE(d.Add(NumberKey(rng() % kEntries * 2 + 1, k), step));
      }
      if (step % 997 == 0) {
        ASSERT_NO_FATAL_FAILURE(d.Lookup(NumberKey(rng() % (kEntries * 2), k), step % 3, 3));
      }
      if (step % 30000 == 0) {
        ASSERT_NO_FATAL_FAILURE(d.Flush());
      }
    }
    while (!d.Empty()) {
      ASSERT_NO_FATAL_FAILURE(d.Delete(d.AnyPresent(rng)));
    }
    ASSERT_NO_FATAL_FAILURE(d.Flush());
    EXPECT_EQ(d.Model().Depth(), 0);
    Tally(d.Model());
  }
  for (const char* event : {"merge with the right of an inner page", "merge with the left of an inner page"}) {
    EXPECT_GT(events_[event], 0) << event;
  }
}

// A full root over leaves, split by the split of each of its children in turn, from the
// first to the last: the promoted item lands below, at and above the middle of the root.
TEST_F(IndexModelTest, EveryChildOfAFullInnerPageSplitsIt) {
  for (uint32_t r : {0u, 1u, 42u, 43u, 44u, 85u, 86u}) {
    SCOPED_TRACE("child " + std::to_string(r));
    g_where = "child " + std::to_string(r);
    InitStorage();
    CacheModel cache;
    ModelDriver d("SPLIT.IDX", 4, cache, Where);
    // Rising keys 2, 4, 6, ...: each split leaves 43 items on the left, and the root's item
    // i is 88 i. The 3,827th key gives the root its 86th item.
    for (uint32_t n = 1; n <= 3827; ++n) {
      ASSERT_NO_FATAL_FAILURE(d.Add(NumberKey(2 * n, 4), static_cast<int32_t>(n)));
    }
    ASSERT_EQ(d.Model().RootItems(), 86);
    ASSERT_EQ(d.Model().Depth(), 2);
    ASSERT_NO_FATAL_FAILURE(d.Flush());
    // The 44 odd keys between the root's items r and r + 1 fill child r and split it.
    for (uint32_t n = 88 * r + 1; n < 88 * r + 88; n += 2) {
      ASSERT_NO_FATAL_FAILURE(d.Add(NumberKey(n, 4), static_cast<int32_t>(n)));
    }
    ASSERT_EQ(d.Model().Depth(), 3);
    ASSERT_NO_FATAL_FAILURE(d.Flush());
    ASSERT_NO_FATAL_FAILURE(d.Lookup(NumberKey(88 * r + 44, 4), 0, 3));
    Tally(d.Model());
  }
  for (const char* event :
       {"split below 43 in an inner page", "split at 43 in an inner page", "split above 43 in an inner page"}) {
    EXPECT_GT(events_[event], 0) << event;
  }
}

}  // namespace
