// The single-page operations of the index tree that are not inline: building an item and
// the soundness check of a page read from disk.
#include "storage/btree_page.h"

void MakeItem(uint8_t* item, int32_t record_ref, int32_t child_page, const char* key, int key_len) {
  StoreI32(item + kRecordRefInItem, record_ref);
  StoreI32(item + kChildPageInItem, child_page);
  item[kKeyInItem] = static_cast<uint8_t>(key_len);
  if (key_len > 0) std::memcpy(item + kKeyInItem + 1, key, static_cast<size_t>(key_len));
}

bool PageIsSound(const PageView& page, int32_t page_no, bool is_root, int32_t slots) {
  const int count = page.Count();
  if (count > ItemsPerPage || count < (is_root ? 1 : HalfPage)) return false;
  const int32_t left = page.LeftChild();
  if (left < 0 || left >= slots || left == page_no) return false;
  const bool leaf = left == 0;
  const int key_length = page.KeyLength();
  for (int i = 1; i <= count; ++i) {
    const uint8_t* item = page.Item(i);
    if (item[kKeyInItem] > key_length) return false;
    const int32_t child = LoadI32(item + kChildPageInItem);
    if (child < 0 || child >= slots || child == page_no || (child == 0) != leaf) return false;
  }
  return true;
}
