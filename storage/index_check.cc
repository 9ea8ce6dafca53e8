// The debug walker of an index: tree order, page fill, leaf depth, reachability and the
// free chain of the index file.
#include "storage/index_check.h"

#include <cstring>
#include <vector>

#include "storage/btree_page.h"
#include "storage/page_cache.h"
#include "storage/storage_internal.h"

namespace {

constexpr int kMaxPathDepth = static_cast<int>(sizeof(KeyIndex::PositionPath) / sizeof(PathStep));

struct Bound {
  bool Set = false;
  std::string Key;
  int32_t Record = 0;
};

class Walker {
 public:
  Walker(KeyIndex& index, std::string* why) : index_(index), why_(why) {}

  bool Run() {
    RecordFile& file = index_.DataF;
    int64_t length = 0;
    if (file.File.Length(&length) != 0) return Fail("the file length cannot be read");
    slots_on_disk_ = file.RecordSize == 0 ? 0 : length / file.RecordSize;
    if (file.Slots < 1) return Fail("the file has no header slot");
    state_.assign(static_cast<size_t>(file.Slots), 0);
    state_[0] = kHeader;
    if (index_.Root < 0 || index_.Root >= file.Slots) return Fail("the root lies outside the file");
    if (index_.Root != 0 && !Walk(index_.Root, 1, Bound{}, Bound{})) return false;
    if (!WalkFreeChain()) return false;
    for (int32_t slot = 1; slot < file.Slots; ++slot)
      if (state_[slot] == 0) return Fail("slot " + std::to_string(slot) + " is neither a page nor free");
    std::string cache_why;
    if (!CheckPageCache(&cache_why)) return Fail(cache_why);
    return true;
  }

  int Depth() const { return leaf_depth_; }

 private:
  static constexpr uint8_t kHeader = 1, kPage = 2, kFree = 3;

  bool Fail(const std::string& text) {
    if (why_) *why_ = text;
    return false;
  }

  // A copy of the page as the tree sees it now: the cached image, else the slot on disk.
  bool Load(int32_t page_no, std::vector<uint8_t>& image) {
    image.assign(ScratchRecordSize, 0);
    if (const uint8_t* cached = CachedImage(index_, page_no)) {
      std::memcpy(image.data(), cached, ScratchRecordSize);
      return true;
    }
    if (page_no >= slots_on_disk_) return false;
    GetRec(index_.DataF, page_no, image.data());
    return true;
  }

  // Item i of the page compared with an entry held apart: negative when the item is lower.
  int Compare(const PageView& page, int i, const Bound& bound) const {
    const SoughtEntry b{bound.Key.data(), static_cast<int>(bound.Key.size()), bound.Record,
                        index_.DuplicatesAllowed};
    return -CompareEntry(b, page, i);
  }

  static Bound ItemBound(const PageView& page, int i) {
    return Bound{true, std::string(page.KeyChars(i), static_cast<size_t>(page.KeyLen(i))), page.RecordRef(i)};
  }

  bool Walk(int32_t page_no, int depth, const Bound& low, const Bound& high) {
    const std::string where = "page " + std::to_string(page_no);
    if (depth > kMaxPathDepth) return Fail(where + " lies deeper than a path can reach");
    if (page_no < 1 || page_no >= index_.DataF.Slots) return Fail(where + " lies outside the file");
    if (state_[page_no] != 0) return Fail(where + " is reached twice");
    state_[page_no] = kPage;
    std::vector<uint8_t> image;
    if (!Load(page_no, image)) return Fail(where + " was never written");
    PageView page(image.data(), index_.KeyLength);
    const int n = page.Count();
    const bool root = depth == 1;
    if (n > ItemsPerPage || n < (root ? 1 : HalfPage))
      return Fail(where + " holds " + std::to_string(n) + " items");
    for (int i = 1; i <= n; ++i)
      if (page.Item(i)[kKeyInItem] > index_.KeyLength) return Fail(where + " has a key longer than the index's");
    const bool leaf = page.LeftChild() == 0;
    for (int i = 1; i <= n; ++i)
      if ((page.ChildPage(i) == 0) != leaf) return Fail(where + " mixes leaf and inner links");
    for (int i = 2; i <= n; ++i) {
      Bound previous = ItemBound(page, i - 1);
      if (Compare(page, i, previous) <= 0) return Fail(where + ": item " + std::to_string(i) + " out of order");
    }
    if (low.Set && Compare(page, 1, low) <= 0) return Fail(where + " holds an entry below its subtree");
    if (high.Set && Compare(page, n, high) >= 0) return Fail(where + " holds an entry above its subtree");
    if (leaf) {
      if (leaf_depth_ == 0) leaf_depth_ = depth;
      if (leaf_depth_ != depth) return Fail(where + " is a leaf at another depth");
      return true;
    }
    for (int r = 0; r <= n; ++r) {
      Bound child_low = r == 0 ? low : ItemBound(page, r);
      Bound child_high = r == n ? high : ItemBound(page, r + 1);
      if (!Walk(page.ChildLeftOf(r), depth + 1, child_low, child_high)) return false;
    }
    return true;
  }

  bool WalkFreeChain() {
    RecordFile& file = index_.DataF;
    std::vector<uint8_t> slot(ScratchRecordSize);
    int32_t count = 0;
    for (int32_t at = file.FreeHead; at != -1;) {
      const std::string where = "free slot " + std::to_string(at);
      if (at < 1 || at >= file.Slots) return Fail(where + " lies outside the file");
      if (state_[at] == kFree) return Fail("the free chain loops at slot " + std::to_string(at));
      if (state_[at] != 0) return Fail(where + " is also a tree page");
      if (at >= slots_on_disk_) return Fail(where + " was never written");
      state_[at] = kFree;
      ++count;
      GetRec(file, at, slot.data());
      at = LoadI32(slot.data());
    }
    if (count != file.FreeCount)
      return Fail("the free chain has " + std::to_string(count) + " slots, FreeCount " +
                  std::to_string(file.FreeCount));
    return true;
  }

  KeyIndex& index_;
  std::string* why_;
  int64_t slots_on_disk_ = 0;
  std::vector<uint8_t> state_;
  int leaf_depth_ = 0;
};

}  // namespace

bool CheckIndex(KeyIndex& index, std::string* why) { return Walker(index, why).Run(); }

int TreeDepth(KeyIndex& index) {
  Walker walker(index, nullptr);
  if (!walker.Run()) return -1;
  return walker.Depth();
}
