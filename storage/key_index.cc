// KeyIndex: a B-tree of short fixed-length keys in an index file whose slots are the tree
// pages (layout in btree_page.h), read and written through the shared page cache. Every
// page, inner pages included, holds real entries, and a key occurs once in the tree.
//
// Tree invariants (checked by CheckIndex):
//   - entries ascend by CompareEntry within a page and across subtrees: LeftChild holds
//     the entries below item 1, item i's ChildPage those between items i and i + 1;
//   - all leaves lie at the same depth; the root holds 1..86 items, every other page 43..86;
//   - an empty index has no page (Root 0); every slot but the header is a tree page,
//     reachable once, or on the file's free chain.
// A tree of depth d needs at least 1 + 2 * (1 + 44 + ... + 44^(d-2)) pages, so the depth
// a file can hold follows from its slot count (7 levels for 2^31 slots); a descent deeper
// than that, or than the position path, is a damaged file, as is a page that fails the
// checks of PageIsSound when it is read.
//
// The position is a path from the root: level d is (PageNo, ItemNo), ItemNo 0 meaning left
// of item 1; the current entry is item ItemNo of the deepest level, PathDepth 0 meaning
// before the first entry. AddKey and DeleteKey leave the position before the first entry.
#include <algorithm>
#include <iterator>
#include <string>
#include <utility>

#include "storage/btree_page.h"
#include "storage/page_cache.h"
#include "storage/storage.h"
#include "storage/storage_internal.h"

namespace {

constexpr int kMaxPathDepth = static_cast<int>(sizeof(KeyIndex::PositionPath) / sizeof(PathStep));

// The deepest tree the index file can hold with its present number of slots.
int DepthLimit(const KeyIndex& index) {
  const int64_t pages = int64_t{index.DataF.Slots} - 1;
  if (pages < 1) return 0;
  int depth = 1;
  int64_t needed = 1;
  int64_t level_pages = 2;
  while (depth < kMaxPathDepth) {
    needed += level_pages;
    if (needed > pages) break;
    ++depth;
    level_pages *= HalfPage + 1;
  }
  return depth;
}

void CutKey(const KeyIndex& index, std::string& key) {
  if (key.size() > index.KeyLength) key.resize(index.KeyLength);
}

SoughtEntry Sought(const KeyIndex& index, const std::string& key, int32_t record) {
  return SoughtEntry{key.data(), static_cast<int>(key.size()), record, index.DuplicatesAllowed};
}

// The state one AddKey or DeleteKey carries down the tree and back up.
struct TreeChange {
  KeyIndex& Index;
  SoughtEntry Entry;
  int Limit;
  int32_t* Removed = nullptr;  // DeleteKey: the caller's record number
  bool Grew = false;           // AddKey: Promoted came up from the level below
  bool Underfull = false;      // DeleteKey: the page below is left with 42 items
  uint8_t Promoted[kMaxItemSize] = {};
};

void CheckDepth(TreeChange& t, int depth, int32_t page_no) {
  if (depth > t.Limit) IndexDamaged(t.Index, page_no);
}

// ---- insertion ----------------------------------------------------------------------------

// Puts the promoted item after item r of the page; a full page is split around its middle
// item, which goes up in place of the promoted one.
void InsertIntoPage(TreeChange& t, PageBuffer& buffer, int r) {
  PageView p = View(buffer, t.Index);
  const int n = p.Count();
  buffer.Dirty = true;
  if (n < ItemsPerPage) {
    p.MoveItems(r + 2, p, r + 1, n - r);
    p.CopyItemFrom(r + 1, t.Promoted);
    p.SetCount(n + 1);
    t.Grew = false;
    return;
  }
  PageBuffer& new_buffer = NewPage(t.Index);
  PageView b = View(new_buffer, t.Index);
  const size_t item_size = static_cast<size_t>(p.ItemSize());
  uint8_t middle[kMaxItemSize];
  if (r == HalfPage) {
    std::memcpy(middle, t.Promoted, item_size);
    b.MoveItems(1, p, HalfPage + 1, HalfPage);
  } else if (r < HalfPage) {
    std::memcpy(middle, p.Item(HalfPage), item_size);
    p.MoveItems(r + 2, p, r + 1, HalfPage - 1 - r);
    p.CopyItemFrom(r + 1, t.Promoted);
    b.MoveItems(1, p, HalfPage + 1, HalfPage);
  } else {
    const int rb = r - HalfPage;  // the promoted item's place in the new page
    std::memcpy(middle, p.Item(HalfPage + 1), item_size);
    b.MoveItems(1, p, HalfPage + 2, rb - 1);
    b.CopyItemFrom(rb, t.Promoted);
    b.MoveItems(rb + 1, p, rb + HalfPage + 1, HalfPage - rb);
  }
  p.SetCount(HalfPage);
  b.SetCount(HalfPage);
  b.SetLeftChild(LoadI32(middle + kChildPageInItem));
  StoreI32(middle + kChildPageInItem, new_buffer.PageNo);
  std::memcpy(t.Promoted, middle, item_size);
  new_buffer.Dirty = true;
}

void InsertEntry(TreeChange& t, int32_t page_no, int depth) {
  if (page_no == 0) {
    MakeItem(t.Promoted, t.Entry.Record, 0, t.Entry.Key, t.Entry.KeyLen);
    t.Grew = true;
    return;
  }
  CheckDepth(t, depth, page_no);
  PageBuffer& buffer = FetchPage(t.Index, page_no);
  PageView page = View(buffer, t.Index);
  const PageSearch s = SearchPage(t.Entry, page);
  if (s.Found) {
    StorageOk = false;
    t.Grew = false;
    return;
  }
  InsertEntry(t, page.ChildLeftOf(s.R), depth + 1);
  if (t.Grew) InsertIntoPage(t, RefetchPage(t.Index, page_no, buffer), s.R);
}

// ---- removal --------------------------------------------------------------------------------

// Child A of parent C, the page left of C's item s + 1, has 42 items: it borrows from its
// right neighbour, or from its left one when it is C's last child, or is merged with it.
void Rebalance(TreeChange& t, int32_t c_page, int32_t a_page, int s) {
  KeyIndex& index = t.Index;
  const int cn = View(HeldPage(index, c_page), index).Count();
  if (cn < 1 || s > cn) IndexDamaged(index, c_page);
  const bool right = s < cn;
  if (right) ++s;
  const int32_t b_page = View(HeldPage(index, c_page), index).ChildLeftOf(right ? s : s - 1);
  if (b_page == 0 || b_page == a_page || b_page == c_page) IndexDamaged(index, c_page);
  PageBuffer& b_buffer = FetchPage(index, b_page);
  PageBuffer& c_buffer = HeldPage(index, c_page);
  PageBuffer& a_buffer = HeldPage(index, a_page);
  PageView c = View(c_buffer, index), a = View(a_buffer, index), b = View(b_buffer, index);
  if (a.Count() != HalfPage - 1 || b.Count() < HalfPage) IndexDamaged(index, b_page);
  c_buffer.Dirty = a_buffer.Dirty = b_buffer.Dirty = true;

  if (right) {
    const int k = (b.Count() - (HalfPage - 1)) / 2;
    a.CopyItem(HalfPage, c, s);
    a.SetChildPage(HalfPage, b.LeftChild());
    if (k > 0) {
      a.MoveItems(HalfPage + 1, b, 1, k - 1);
      const int32_t k_child = b.ChildPage(k);
      c.CopyItem(s, b, k);
      c.SetChildPage(s, b_page);
      b.SetLeftChild(k_child);
      b.MoveItems(1, b, k + 1, b.Count() - k);
      b.SetCount(b.Count() - k);
      a.SetCount(HalfPage - 1 + k);
      t.Underfull = false;
    } else {
      a.MoveItems(HalfPage + 1, b, 1, HalfPage);
      c.MoveItems(s, c, s + 1, cn - s);
      c.SetCount(cn - 1);
      a.SetCount(ItemsPerPage);
      FreePage(b_buffer);
      t.Underfull = cn - 1 < HalfPage;
    }
    return;
  }

  int mb = b.Count() + 1;
  const int k = (mb - HalfPage) / 2;
  if (k > 0) {
    a.MoveItems(k + 1, a, 1, HalfPage - 1);
    a.CopyItem(k, c, s);
    a.SetChildPage(k, a.LeftChild());
    mb -= k;
    a.MoveItems(1, b, mb + 1, k - 1);
    a.SetLeftChild(b.ChildPage(mb));
    c.CopyItem(s, b, mb);
    c.SetChildPage(s, a_page);
    b.SetCount(mb - 1);
    a.SetCount(HalfPage - 1 + k);
    t.Underfull = false;
  } else {
    b.CopyItem(mb, c, s);
    b.SetChildPage(mb, a.LeftChild());
    b.MoveItems(mb + 1, a, 1, HalfPage - 1);
    b.SetCount(ItemsPerPage);
    c.SetCount(cn - 1);
    FreePage(a_buffer);
    t.Underfull = cn - 1 < HalfPage;
  }
}

// Replaces item m of page p by the greatest entry of the subtree rooted at page q.
void TakeRightmost(TreeChange& t, int32_t q_page, int32_t p_page, int m, int depth) {
  CheckDepth(t, depth, q_page);
  PageBuffer& q_buffer = FetchPage(t.Index, q_page);
  PageView q = View(q_buffer, t.Index);
  const int n = q.Count();
  if (n < 1) IndexDamaged(t.Index, q_page);
  const int32_t child = q.ChildPage(n);
  if (child != 0) {
    TakeRightmost(t, child, p_page, m, depth + 1);
    if (t.Underfull) Rebalance(t, q_page, child, n);
    return;
  }
  PageBuffer& p_buffer = FetchPage(t.Index, p_page);
  PageView p = View(p_buffer, t.Index);
  q.SetChildPage(n, p.ChildPage(m));
  p.CopyItem(m, q, n);
  q.SetCount(n - 1);
  p_buffer.Dirty = q_buffer.Dirty = true;
  t.Underfull = n - 1 < HalfPage;
}

void RemoveEntry(TreeChange& t, int32_t page_no, int depth) {
  if (page_no == 0) {
    StorageOk = false;
    t.Underfull = false;
    return;
  }
  CheckDepth(t, depth, page_no);
  PageBuffer& buffer = FetchPage(t.Index, page_no);
  PageView page = View(buffer, t.Index);
  const PageSearch s = SearchPage(t.Entry, page);
  const int32_t q = page.ChildLeftOf(s.R);
  if (s.Found) {
    *t.Removed = page.RecordRef(s.M);
    if (q == 0) {
      const int n = page.Count();
      page.MoveItems(s.M, page, s.M + 1, n - s.M);
      page.SetCount(n - 1);
      buffer.Dirty = true;
      t.Underfull = n - 1 < HalfPage;
      return;
    }
    TakeRightmost(t, q, page_no, s.M, depth + 1);
  } else {
    RemoveEntry(t, q, depth + 1);
  }
  if (t.Underfull) Rebalance(t, page_no, q, s.R);
}

// ---- lookup ---------------------------------------------------------------------------------

// The descent of FindKey and SearchKey: on a hit the position is the entry found, after a
// miss the greatest entry below the key (before the first entry if there is none).
void SearchTree(KeyIndex& index, int32_t& record_number, std::string& key) {
  CutKey(index, key);
  StorageOk = false;
  index.PathDepth = 0;
  const SoughtEntry sought = Sought(index, key, 0);
  const int limit = DepthLimit(index);
  int32_t page_no = index.Root;
  while (page_no != 0 && !StorageOk) {
    if (index.PathDepth >= limit) IndexDamaged(index, page_no);
    PathStep& step = index.PositionPath[index.PathDepth++];
    step.PageNo = page_no;
    PageView page = View(FetchPage(index, page_no), index);
    const PageSearch s = SearchPage(sought, page);
    int r = s.R;
    if (s.Found) {
      record_number = page.RecordRef(s.M);
      r = s.M;
      StorageOk = true;
    }
    page_no = page.ChildLeftOf(r);
    step.ItemNo = r;
  }
  if (!StorageOk && index.PathDepth > 0) {
    while (index.PathDepth > 1 && index.PositionPath[index.PathDepth - 1].ItemNo == 0) --index.PathDepth;
    if (index.PositionPath[index.PathDepth - 1].ItemNo == 0) index.PathDepth = 0;
  }
}

void ClearIndexHandle(KeyIndex& index) {
  DropPages(index);
  index.DuplicatesAllowed = false;
  index.KeyLength = 0;
  index.Root = 0;
  index.PathDepth = 0;
}

}  // namespace

KeyIndex::~KeyIndex() { DropPages(*this); }

KeyIndex::KeyIndex(KeyIndex&& other) noexcept
    : DataF(std::move(other.DataF)),
      DuplicatesAllowed(other.DuplicatesAllowed),
      KeyLength(other.KeyLength),
      Root(other.Root),
      PathDepth(other.PathDepth) {
  std::copy(std::begin(other.PositionPath), std::end(other.PositionPath), PositionPath);
  RehomePages(other, *this);
}

KeyIndex& KeyIndex::operator=(KeyIndex&& other) noexcept {
  if (this == &other) return *this;
  DropPages(*this);
  DataF = std::move(other.DataF);
  DuplicatesAllowed = other.DuplicatesAllowed;
  KeyLength = other.KeyLength;
  Root = other.Root;
  PathDepth = other.PathDepth;
  std::copy(std::begin(other.PositionPath), std::end(other.PositionPath), PositionPath);
  RehomePages(other, *this);
  return *this;
}

void MakeIndex(KeyIndex& index, const std::string& path, uint8_t key_length, bool duplicates) {
  OperationScope scope("MakeIndex");
  ClearIndexHandle(index);
  const auto page_size = static_cast<uint16_t>(IndexPageSize(key_length));
  StorageError = CreateSlotFile(index.DataF, path);
  if (key_length > MaxKeyLen) StorageError = KeyLengthTooLarge;
  CheckStorageResult(index.DataF, 0);
  RecordFile& file = index.DataF;
  file.FreeHead = -1;
  file.FreeCount = 0;
  file.RootPage = 0;
  file.RecordSize = page_size;
  WriteHeader(file);
  file.Slots = 1;
  StorageOk = true;
  index.DuplicatesAllowed = duplicates;
  index.KeyLength = key_length;
}

void OpenIndex(KeyIndex& index, const std::string& path, uint8_t key_length, bool duplicates, bool read_only) {
  OperationScope scope("OpenIndex");
  ClearIndexHandle(index);
  const auto page_size = static_cast<uint16_t>(IndexPageSize(key_length));
  StorageError = OpenSlotFile(index.DataF, path, read_only);
  StorageOk = StorageError == platform::kIoOk;
  if (!StorageOk) return;  // the name stays, for the report of a later use
  if (key_length > MaxKeyLen) {
    StorageError = KeyLengthTooLarge;
    CheckStorageResult(index.DataF, 0);
  }
  // A file shorter than one page has no whole header slot: it is not an index of this key
  // length. Its header, if it has one, tells whether it was made with another.
  int64_t length = 0;
  StorageError = index.DataF.File.Length(&length);
  CheckStorageResult(index.DataF, 0);
  if (length < page_size) {
    if (length >= MinRecordSize) {
      ReadHeader(index.DataF, MinRecordSize);
      if (index.DataF.RecordSize != page_size) {
        StorageError = PageSizeMismatch;
        CheckStorageResult(index.DataF, 0);
      }
    }
    IndexDamaged(index, 0);
  }
  ReadHeader(index.DataF, page_size);
  if (index.DataF.RecordSize != page_size) {
    StorageError = PageSizeMismatch;
    CheckStorageResult(index.DataF, 0);
  }
  if (index.DataF.RootPage < 0 || index.DataF.RootPage >= index.DataF.Slots) IndexDamaged(index, 0);
  // Only free pages are on the free chain. A header left by a stop in the middle of a flush
  // can still list a page that has been used since: its first bytes then read as a link and
  // the chain runs on into the tree. Handing such a page out would overwrite part of the
  // index, so a chain that is not exactly FreeCount pages of the file ending in -1 means the
  // index must be rebuilt.
  if (!FreeChainSound(index.DataF)) IndexDamaged(index, 0);
  // An empty tree has every page but the header on the free chain (the last page of a tree
  // that empties is freed). Pages with no root above them are those of a build, or of a
  // first addition, stopped before its header was written: opened as empty, the index would
  // find nothing and let the same number be added twice.
  if (index.DataF.RootPage == 0 && index.DataF.FreeCount != index.DataF.Slots - 1) IndexDamaged(index, 0);
  index.DuplicatesAllowed = duplicates;
  index.KeyLength = key_length;
  index.Root = index.DataF.RootPage;
}

void CloseIndex(KeyIndex& index) {
  OperationScope scope("CloseIndex");
  RequireOpen(index.DataF);
  ReleasePages(index);
  CloseFile(index.DataF);
}

void FlushIndex(KeyIndex& index) {
  OperationScope scope("FlushIndex");
  RequireOpen(index.DataF);
  ReleasePages(index);
  FlushFile(index.DataF);
}

void FindKey(KeyIndex& index, int32_t& record_number, std::string& key) {
  OperationScope scope("FindKey");
  RequireOpen(index.DataF);
  SearchTree(index, record_number, key);
  if (StorageOk || !index.DuplicatesAllowed) return;
  const std::string wanted = key;  // at most 8 characters: no allocation
  NextKey(index, record_number, key);
  StorageOk = StorageOk && key == wanted;
}

void SearchKey(KeyIndex& index, int32_t& record_number, std::string& key) {
  OperationScope scope("SearchKey");
  RequireOpen(index.DataF);
  SearchTree(index, record_number, key);
  if (!StorageOk) NextKey(index, record_number, key);
}

void NextKey(KeyIndex& index, int32_t& record_number, std::string& key) {
  OperationScope scope("NextKey");
  RequireOpen(index.DataF);
  PathStep* path = index.PositionPath;
  int d = index.PathDepth;
  PageBuffer* buffer = nullptr;
  int32_t page_no;
  if (d == 0) {
    page_no = index.Root;
  } else {
    buffer = &FetchPage(index, path[d - 1].PageNo);
    page_no = View(*buffer, index).ChildLeftOf(path[d - 1].ItemNo);
  }
  if (page_no != 0) {
    // Down to the leftmost leaf of the subtree right of the current entry.
    const int limit = DepthLimit(index);
    do {
      if (d >= limit) IndexDamaged(index, page_no);
      path[d++] = PathStep{page_no, 0};
      buffer = &FetchPage(index, page_no);
      page_no = View(*buffer, index).LeftChild();
    } while (page_no != 0);
  }
  if (d != 0) {
    PageView page = View(*buffer, index);
    while (d > 1 && path[d - 1].ItemNo == page.Count()) {
      --d;
      page = View(FetchPage(index, path[d - 1].PageNo), index);
    }
    PathStep& step = path[d - 1];
    if (step.ItemNo < page.Count()) {
      ++step.ItemNo;
      record_number = page.RecordRef(step.ItemNo);
      key.assign(page.KeyChars(step.ItemNo), static_cast<size_t>(page.KeyLen(step.ItemNo)));
    } else {
      d = 0;
    }
  }
  index.PathDepth = d;
  StorageOk = d != 0;
}

void AddKey(KeyIndex& index, int32_t record_number, std::string& key) {
  OperationScope scope("AddKey");
  RequireOpen(index.DataF);
  CutKey(index, key);
  StorageOk = true;
  TreeChange t{index, Sought(index, key, record_number), DepthLimit(index)};
  InsertEntry(t, index.Root, 1);
  if (t.Grew) {
    PageBuffer& buffer = NewPage(index);
    PageView root = View(buffer, index);
    root.SetCount(1);
    root.SetLeftChild(index.Root);
    root.CopyItemFrom(1, t.Promoted);
    buffer.Dirty = true;
    index.Root = buffer.PageNo;
  }
  index.PathDepth = 0;
}

void DeleteKey(KeyIndex& index, int32_t& record_number, std::string& key) {
  OperationScope scope("DeleteKey");
  RequireOpen(index.DataF);
  CutKey(index, key);
  StorageOk = true;
  TreeChange t{index, Sought(index, key, record_number), DepthLimit(index)};
  t.Removed = &record_number;
  RemoveEntry(t, index.Root, 1);
  if (t.Underfull) {
    PageBuffer& buffer = FetchPage(index, index.Root);
    PageView root = View(buffer, index);
    if (root.Count() == 0) {
      const int32_t left = root.LeftChild();
      FreePage(buffer);
      index.Root = left;
    }
  }
  index.PathDepth = 0;
}

void RewindIndex(KeyIndex& index) { index.PathDepth = 0; }
