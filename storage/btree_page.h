// One index page as it lies in its slot of the index file, and the operations on a single
// page that need no file access: reading and writing its fields, comparing an entry with an
// item, the binary search of every descent, moving items, and the check a page read from
// disk must pass before the tree code may trust it.
//
// Page layout for an index of key length K (1..8), little-endian, page size 86 * K + 779:
//
//   offset                 width     field
//   0                      1         ItemCount   items in use, 0..86
//   1                      4         LeftChild   page of the entries below item 1; 0 in a leaf
//   5 + (i - 1) * (K + 9)  K + 9     item i, i = 1..86:
//        +0                4           RecordRef   record number in the data file
//        +4                4           ChildPage   page of the entries above item i; 0 in a leaf
//        +8                1 + K       key         length byte, then the characters
//
// Buffers hold pages in exactly this layout, so a page moves between disk and cache with one
// transfer and no repacking.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>

#include "storage/storage.h"

constexpr int kItemCountOffset = 0;
constexpr int kLeftChildOffset = 1;
constexpr int kFirstItemOffset = 5;
constexpr int kRecordRefInItem = 0;
constexpr int kChildPageInItem = 4;
constexpr int kKeyInItem = 8;
constexpr int kItemOverhead = 9;  // RecordRef, ChildPage and the key's length byte
constexpr int kMaxItemSize = MaxKeyLen + kItemOverhead;

constexpr int IndexPageSize(int key_length) { return ItemsPerPage * key_length + 779; }
static_assert(IndexPageSize(MaxKeyLen) == kFirstItemOffset + ItemsPerPage * kMaxItemSize);
static_assert(IndexPageSize(MaxKeyLen) <= ScratchRecordSize);

inline int32_t LoadI32(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  if constexpr (std::endian::native == std::endian::big) v = __builtin_bswap32(v);
  return static_cast<int32_t>(v);
}

inline void StoreI32(uint8_t* p, int32_t value) {
  uint32_t v = static_cast<uint32_t>(value);
  if constexpr (std::endian::native == std::endian::big) v = __builtin_bswap32(v);
  std::memcpy(p, &v, 4);
}

// A view of one page image for an index of key length K. Item numbers are 1-based; the
// accessors never reach outside the image for item numbers 1..86, and key lengths read
// from an item are capped at K, so even a page whose unused items hold rubbish cannot make
// a caller read past its buffer.
class PageView {
 public:
  PageView(uint8_t* image, int key_length)
      : image_(image), key_length_(key_length), item_size_(key_length + kItemOverhead) {}

  uint8_t* Image() const { return image_; }
  int KeyLength() const { return key_length_; }
  int ItemSize() const { return item_size_; }

  int Count() const { return image_[kItemCountOffset]; }
  void SetCount(int n) { image_[kItemCountOffset] = static_cast<uint8_t>(n); }
  int32_t LeftChild() const { return LoadI32(image_ + kLeftChildOffset); }
  void SetLeftChild(int32_t page) { StoreI32(image_ + kLeftChildOffset, page); }

  uint8_t* Item(int i) const { return image_ + kFirstItemOffset + (i - 1) * item_size_; }
  int32_t RecordRef(int i) const { return LoadI32(Item(i) + kRecordRefInItem); }
  int32_t ChildPage(int i) const { return LoadI32(Item(i) + kChildPageInItem); }
  void SetChildPage(int i, int32_t page) { StoreI32(Item(i) + kChildPageInItem, page); }
  // The page left of item r + 1: LeftChild for r = 0, else item r's ChildPage.
  int32_t ChildLeftOf(int r) const { return r == 0 ? LeftChild() : ChildPage(r); }
  int KeyLen(int i) const {
    int n = Item(i)[kKeyInItem];
    return n < key_length_ ? n : key_length_;
  }
  const char* KeyChars(int i) const { return reinterpret_cast<const char*>(Item(i) + kKeyInItem + 1); }

  // Item i := item j of `from` (a page of the same index).
  void CopyItem(int i, const PageView& from, int j) { std::memcpy(Item(i), from.Item(j), item_size_); }
  void CopyItemFrom(int i, const uint8_t* item) { std::memcpy(Item(i), item, item_size_); }
  // Items first..first+n-1 of `from` become items i..i+n-1 here (the pages may be one).
  void MoveItems(int i, const PageView& from, int first, int n) {
    if (n > 0) std::memmove(Item(i), from.Item(first), static_cast<size_t>(n) * item_size_);
  }

 private:
  uint8_t* image_;
  int key_length_;
  int item_size_;
};

// Builds an item image (RecordRef, ChildPage, key) in `item`, which has room for
// kMaxItemSize bytes; the key is at most K characters.
void MakeItem(uint8_t* item, int32_t record_ref, int32_t child_page, const char* key, int key_len);

// Keys compare byte by byte as unsigned values, the first difference decides, and a proper
// prefix is smaller. Up to 8 key characters taken as one big-endian number, zero-padded,
// give that order: compare the numbers, and when they are equal, the lengths.
inline uint64_t KeyBits(const char* key, int len) {
  uint64_t v = 0;
  std::memcpy(&v, key, static_cast<size_t>(len));
  if constexpr (std::endian::native == std::endian::little) v = __builtin_bswap64(v);
  return v;
}

// The entry a descent looks for; the key is at most MaxKeyLen characters.
struct SoughtEntry {
  SoughtEntry(const char* key, int key_len, int32_t record, bool duplicates)
      : Key(key), KeyLen(key_len), Bits(KeyBits(key, key_len)), Record(record), Duplicates(duplicates) {}
  const char* Key;
  int KeyLen;
  uint64_t Bits;
  int32_t Record;
  bool Duplicates;  // equal keys are told apart by record number
};

// The key of item i in the form of KeyBits. It reads 8 bytes from the key's characters,
// which always lie inside a page image of ScratchRecordSize bytes, and masks off what does
// not belong to the key.
inline uint64_t ItemKeyBits(const PageView& page, int i, int len) {
  uint64_t v;
  std::memcpy(&v, page.KeyChars(i), 8);
  if constexpr (std::endian::native == std::endian::little) v = __builtin_bswap64(v);
  return len == 0 ? 0 : v & (~uint64_t{0} << (64 - 8 * len));
}
static_assert(kFirstItemOffset + (ItemsPerPage - 1) * kMaxItemSize + kKeyInItem + 1 + 8 <= ScratchRecordSize);

// CompareEntry: negative, 0 or positive as the sought entry is below, equal to or above
// item i. With duplicates, equal keys are ordered by unsigned record number.
inline int CompareEntry(const SoughtEntry& e, const PageView& page, int i) {
  const int len = page.KeyLen(i);
  const uint64_t bits = ItemKeyBits(page, i, len);
  if (e.Bits != bits) return e.Bits < bits ? -1 : 1;
  if (e.KeyLen != len) return e.KeyLen - len;
  if (!e.Duplicates) return 0;
  uint32_t a = static_cast<uint32_t>(e.Record), b = static_cast<uint32_t>(page.RecordRef(i));
  return a < b ? -1 : (a > b ? 1 : 0);
}

struct PageSearch {
  bool Found;  // the entry is item M
  int M;
  int R;       // items below the entry (M - 1 when found)
};

// The binary search within a page. Entries most often come in ascending order (a catalogue
// filled tape by tape): one comparison with the last item settles those first.
inline PageSearch SearchPage(const SoughtEntry& e, const PageView& page) {
  int l = 1, r = page.Count(), m = 0;
  if (r > 0 && CompareEntry(e, page, r) > 0) return PageSearch{false, r, r};
  while (l <= r) {
    m = (l + r) / 2;
    int x = CompareEntry(e, page, m);
    if (x <= 0) r = m - 1;
    if (x >= 0) l = m + 1;
  }
  return PageSearch{l - r > 1, m, r};
}

// The checks a page read from disk must pass: ItemCount at most 86 (at least 1 for the
// root, 43 for any other page), key lengths at most K, child links inside the file and not
// back to the page itself, and either every link 0 (a leaf) or none.
bool PageIsSound(const PageView& page, int32_t page_no, bool is_root, int32_t slots);
