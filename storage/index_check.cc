// The walker of an index: tree order, page fill, leaf depth, reachability and the free
// chain of the index file, on an open index (CheckIndex) or on the file as it lies on disk
// (IndexFileCheck), where every entry is also checked against its record.
#include "storage/index_check.h"

#include <cstring>
#include <functional>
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

// The tree as the walker sees it: the header fields and a way to read one page.
struct TreeSource {
  int32_t Root = 0;
  int32_t Slots = 0;  // slots of the file as the index knows them, header included
  int32_t FreeHead = -1;
  int32_t FreeCount = 0;
  uint8_t KeyLength = 0;
  bool Duplicates = false;
  // Reads page n into `image` (ScratchRecordSize bytes); false when it was never written.
  std::function<bool(int32_t, uint8_t*)> Load;
};

// A problem found; returns true when the walk should go on (collecting every problem) or
// false when it should stop (the first fault is all that is wanted).
using WalkProblemFn = std::function<bool(const char* kind, int32_t slot, const std::string& what)>;
// Each entry of a page that passed its checks: page, item, record number, key.
using EntryFn = std::function<void(int32_t page, int item, int32_t record, const std::string& key)>;

std::string Quoted(const std::string& key) { return "\"" + key + "\""; }

class Walker {
 public:
  Walker(const TreeSource& tree, WalkProblemFn problem, EntryFn entry = nullptr)
      : tree_(tree), problem_(std::move(problem)), entry_(std::move(entry)) {}

  // False when the walk stopped at a fault, or found one.
  bool Run() {
    if (tree_.Slots < 1) return Problem("header-short", 0, "the file has no header slot") && false;
    state_.assign(static_cast<size_t>(tree_.Slots), 0);
    state_[0] = kHeader;
    // A root outside the file leaves no tree to walk, but the free chain is still checked.
    if (tree_.Root < 0 || tree_.Root >= tree_.Slots) {
      if (!Problem("root-range", 0, "the root lies outside the file")) return false;
    } else if (tree_.Root != 0 && !Walk(tree_.Root, 1, Bound{}, Bound{})) {
      return false;
    }
    if (!WalkFreeChain()) return false;
    for (int32_t slot = 1; slot < tree_.Slots; ++slot)
      if (state_[slot] == 0 && !Problem("page-unused", slot, "slot " + std::to_string(slot) + " is neither a page nor free"))
        return false;
    return !found_;
  }

  int Depth() const { return leaf_depth_; }

 private:
  static constexpr uint8_t kHeader = 1, kPage = 2, kFree = 3;

  bool Problem(const char* kind, int32_t slot, const std::string& what) {
    found_ = true;
    return problem_(kind, slot, what);
  }

  int Compare(const PageView& page, int i, const Bound& bound) const {
    const SoughtEntry b{bound.Key.data(), static_cast<int>(bound.Key.size()), bound.Record, tree_.Duplicates};
    return -CompareEntry(b, page, i);
  }

  static Bound ItemBound(const PageView& page, int i) {
    return Bound{true, std::string(page.KeyChars(i), static_cast<size_t>(page.KeyLen(i))), page.RecordRef(i)};
  }

  // Walks the subtree of `page_no`; false when the walk is to stop. A page with a fault of
  // its own is not descended into.
  bool Walk(int32_t page_no, int depth, const Bound& low, const Bound& high) {
    const std::string where = "page " + std::to_string(page_no);
    if (depth > kMaxPathDepth) return Problem("tree-depth", page_no, where + " lies deeper than a path can reach");
    if (page_no < 1 || page_no >= tree_.Slots) return Problem("page-range", page_no, where + " lies outside the file");
    if (state_[page_no] != 0) return Problem("page-twice", page_no, where + " is reached twice");
    state_[page_no] = kPage;
    std::vector<uint8_t> image(ScratchRecordSize, 0);
    if (!tree_.Load(page_no, image.data())) return Problem("page-unwritten", page_no, where + " was never written");
    PageView page(image.data(), tree_.KeyLength);
    const int n = page.Count();
    const bool root = depth == 1;
    if (n > ItemsPerPage || n < (root ? 1 : HalfPage))
      return Problem("page-count", page_no, where + " holds " + std::to_string(n) + " items");
    for (int i = 1; i <= n; ++i)
      if (page.Item(i)[kKeyInItem] > tree_.KeyLength)
        return Problem("key-length", page_no, where + " has a key longer than the index's");
    const bool leaf = page.LeftChild() == 0;
    for (int i = 1; i <= n; ++i)
      if ((page.ChildPage(i) == 0) != leaf) return Problem("page-links", page_no, where + " mixes leaf and inner links");
    for (int i = 2; i <= n; ++i) {
      if (Compare(page, i, ItemBound(page, i - 1)) <= 0) {
        if (!Problem("page-order", page_no, where + ": item " + std::to_string(i) + " out of order")) return false;
        break;
      }
    }
    if (low.Set && Compare(page, 1, low) <= 0 &&
        !Problem("subtree-order", page_no, where + " holds an entry below its subtree"))
      return false;
    if (high.Set && Compare(page, n, high) >= 0 &&
        !Problem("subtree-order", page_no, where + " holds an entry above its subtree"))
      return false;
    if (entry_)
      for (int i = 1; i <= n; ++i)
        entry_(page_no, i, page.RecordRef(i), std::string(page.KeyChars(i), static_cast<size_t>(page.KeyLen(i))));
    if (leaf) {
      if (leaf_depth_ == 0) leaf_depth_ = depth;
      if (leaf_depth_ != depth) return Problem("leaf-depth", page_no, where + " is a leaf at another depth");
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
    std::vector<uint8_t> slot(ScratchRecordSize);
    int32_t count = 0;
    for (int32_t at = tree_.FreeHead; at != -1;) {
      const std::string where = "free slot " + std::to_string(at);
      if (at < 1 || at >= tree_.Slots) return Problem("free-chain-range", at, where + " lies outside the file");
      if (state_[at] == kFree) return Problem("free-chain-loop", at, "the free chain loops at slot " + std::to_string(at));
      if (state_[at] != 0) return Problem("free-chain-page", at, where + " is also a tree page");
      if (!tree_.Load(at, slot.data())) return Problem("free-chain-read", at, where + " was never written");
      state_[at] = kFree;
      ++count;
      at = LoadI32(slot.data());
    }
    if (count != tree_.FreeCount)
      return Problem("free-count", 0,
                     "the free chain has " + std::to_string(count) + " slots, FreeCount " +
                         std::to_string(tree_.FreeCount));
    return true;
  }

  TreeSource tree_;
  WalkProblemFn problem_;
  EntryFn entry_;
  std::vector<uint8_t> state_;
  int leaf_depth_ = 0;
  bool found_ = false;
};

// The tree of an open index: cached pages as cached, the others from disk.
TreeSource OpenTree(KeyIndex& index, int64_t* slots_on_disk) {
  RecordFile& file = index.DataF;
  int64_t length = 0;
  if (file.File.Length(&length) != 0) length = 0;
  *slots_on_disk = file.RecordSize == 0 ? 0 : length / file.RecordSize;
  TreeSource tree;
  tree.Root = index.Root;
  tree.Slots = file.Slots;
  tree.FreeHead = file.FreeHead;
  tree.FreeCount = file.FreeCount;
  tree.KeyLength = index.KeyLength;
  tree.Duplicates = index.DuplicatesAllowed;
  const int64_t on_disk = *slots_on_disk;
  tree.Load = [&index, on_disk](int32_t page_no, uint8_t* image) {
    std::memset(image, 0, ScratchRecordSize);
    if (const uint8_t* cached = CachedImage(index, page_no)) {
      std::memcpy(image, cached, ScratchRecordSize);
      return true;
    }
    if (page_no >= on_disk) return false;
    GetRec(index.DataF, page_no, image);
    return true;
  };
  return tree;
}

bool RunOnOpenIndex(KeyIndex& index, std::string* why, int* depth) {
  int64_t on_disk = 0;
  TreeSource tree = OpenTree(index, &on_disk);
  bool length_known = index.DataF.File.IsOpen();
  Walker walker(tree, [why](const char*, int32_t, const std::string& what) {
    if (why) *why = what;
    return false;  // the first fault is all that is wanted
  });
  if (!length_known) {
    if (why) *why = "the file length cannot be read";
    return false;
  }
  if (!walker.Run()) return false;
  std::string cache_why;
  if (!CheckPageCache(&cache_why)) {
    if (why) *why = cache_why;
    return false;
  }
  if (depth) *depth = walker.Depth();
  return true;
}

}  // namespace

bool CheckIndex(KeyIndex& index, std::string* why) { return RunOnOpenIndex(index, why, nullptr); }

int TreeDepth(KeyIndex& index) {
  int depth = 0;
  if (!RunOnOpenIndex(index, nullptr, &depth)) return -1;
  return depth;
}

int IndexFileCheck::Run(const std::string& name, uint8_t key_length, DataFileCheck& data, RecordKeyFn key_of,
                        const ProblemFn& report) {
  key_length_ = key_length;
  sound_ = walked_ = false;
  indexed_.assign(static_cast<size_t>(data.Slots()), false);
  const int code = OpenSlotFileOnDisk(file_, name, static_cast<uint16_t>(IndexPageSize(key_length)),
                                      Remedy::kRebuildIndexes, report);
  if (code == platform::kIoFileNotFound)
    report(FileProblem{name, "index-missing", 0, "the index file is missing", Remedy::kRebuildIndexes});
  if (code != platform::kIoOk) return code;
  if (!file_.Readable) return code;

  TreeSource tree;
  tree.Root = file_.RootPage;
  tree.Slots = file_.Slots;
  tree.FreeHead = file_.FreeHead;
  tree.FreeCount = file_.FreeCount;
  tree.KeyLength = key_length;
  tree.Load = [this](int32_t page_no, uint8_t* image) {
    std::memset(image, 0, ScratchRecordSize);
    return file_.Read(page_no, image, file_.RecordSize);
  };
  bool structure_sound = true;
  auto problem = [&](const char* kind, int32_t slot, const std::string& what) {
    structure_sound = false;
    report(FileProblem{name, kind, slot, what, Remedy::kRebuildIndexes});
    return true;
  };

  // Each entry: a record in use of the data file, carrying the entry's key, entered once.
  // Whole records are read: in a group filled tape by tape the entries reach them in file
  // order, and reads that carry on where the last one ended are served by read-ahead.
  std::vector<uint8_t> record(data.RecordSize(), 0);
  auto entry = [&](int32_t page_no, int item, int32_t ref, const std::string& key) {
    auto bad = [&](const char* kind, const std::string& why) {
      report(FileProblem{name, kind, page_no,
                         "page " + std::to_string(page_no) + " item " + std::to_string(item) + ": the entry " +
                             Quoted(key) + " points at slot " + std::to_string(ref) + why,
                         Remedy::kRebuildIndexes});
    };
    if (ref < 1 || ref >= data.Slots()) return bad("entry-range", ", outside " + data.Name());
    if (data.Free(ref) || !data.Read(ref, record.data()) || LoadI32(record.data() + kStatusWordOffset) != 0)
      return bad("entry-free", ", which is not in use");
    const std::string stored = key_of(record.data());
    if (stored != key) return bad("entry-key", ", whose key is " + Quoted(stored));
    if (indexed_[ref]) return bad("entry-twice", ", which another entry points at too");
    indexed_[ref] = true;
  };
  Walker walker(tree, problem, data.Readable() ? EntryFn(entry) : EntryFn());
  walker.Run();
  walked_ = data.Readable();
  sound_ = structure_sound;
  return code;
}

int32_t IndexFileCheck::Find(const std::string& sought) {
  if (!sound_) return 0;
  const std::string key = sought.substr(0, key_length_);
  const SoughtEntry e{key.data(), static_cast<int>(key.size()), 0, false};
  std::vector<uint8_t> image(ScratchRecordSize, 0);
  int32_t page_no = file_.RootPage;
  for (int depth = 0; page_no != 0 && depth < kMaxPathDepth; ++depth) {
    if (!file_.Read(page_no, image.data(), file_.RecordSize)) return 0;
    PageView page(image.data(), key_length_);
    const PageSearch found = SearchPage(e, page);
    if (found.Found) return page.RecordRef(found.M);
    page_no = page.ChildLeftOf(found.R);
  }
  return 0;
}
