// Index pages above the leaves: the exact items, child links and page numbers after an
// inner page splits with the new entry left of, at and right of its middle, after an inner
// page borrows from or merges with either neighbour, and after a deletion from the root
// that takes its replacement from a leaf two levels down. Also the order in which the
// cache's buffers were last used after each kind of change.
#include <algorithm>
#include <tuple>

#include "storage/page_cache.h"
#include "storage/storage.h"
#include "tests/storage/index_fixture.h"

namespace {

constexpr char kPath[] = "P.PIX";
constexpr int kKeyLength = 8;

// Values 10, 20, ..., 10 * last added in ascending order lay the tree out the same way
// every time. Base leaf m holds n = 44 (m - 1) + 1 .. 44 (m - 1) + 43; the separator of
// leaves m and m + 1 is n = 44 m. The first leaf is page 1, the second page 2, the first
// root page 3, and every later leaf m the page m + 1.
class InnerPageTest : public IndexTest {
 protected:
  using Entry = std::tuple<std::string, int32_t, int32_t>;  // key, record, child page
  using Entries = std::vector<Entry>;

  void SetUp() override {
    IndexTest::SetUp();
    MakeIndex(index_, kPath, kKeyLength, false);
  }
  void TearDown() override {
    CloseIndex(index_);
    IndexTest::TearDown();
  }

  static std::string Key(int value) { return Num(value, kKeyLength); }
  static int LeafPage(int m) { return m <= 2 ? m : m + 1; }
  static int First(int m) { return 44 * (m - 1) + 1; }  // smallest n of base leaf m
  // The item that separates base leaves j and j + 1, as the page above them holds it.
  static Entry Separator(int j) { return {Key(440 * j), 440 * j, LeafPage(j + 1)}; }
  static Entries Separators(int first_j, int last_j) {
    Entries entries;
    for (int j = first_j; j <= last_j; ++j) entries.push_back(Separator(j));
    return entries;
  }
  static Entry WithChild(Entry entry, int32_t child) {
    std::get<2>(entry) = child;
    return entry;
  }
  static Entries Join(std::initializer_list<Entries> parts) {
    Entries all;
    for (const Entries& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
  }
  static Entries Slice(const Entries& entries, int first, int last) {  // items first..last, 1-based
    return Entries(entries.begin() + (first - 1), entries.begin() + last);
  }

  void Add(int value) {
    std::string key = Key(value);
    AddKey(index_, value, key);
    ASSERT_TRUE(StorageOk) << value;
  }
  void Remove(int value) {
    std::string key = Key(value);
    int32_t record = 0;
    DeleteKey(index_, record, key);
    ASSERT_TRUE(StorageOk) << value;
    EXPECT_EQ(record, value);
  }
  void Build(int last) {
    for (int n = 1; n <= last; ++n) Add(10 * n);
  }
  // 44 more values into base leaf m, so that it splits once: 10 n + 5 after each of its
  // entries and 10 n + 1 after its first. Its page keeps the lowest 43 of the 87, the new
  // page takes the highest 43, and the one between them goes up: 10 (First(m) + 21).
  void SplitLeaf(int m) {
    Add(10 * First(m) + 1);
    for (int n = First(m); n < First(m) + 43; ++n) Add(10 * n + 5);
  }
  static int PromotedBySplit(int m) { return 10 * (First(m) + 21); }
  // `count` more values into base leaf m, staying below a split: 10 n + 5 from its top down.
  void GrowLeaf(int m, int count) {
    for (int i = 0; i < count; ++i) Add(10 * (First(m) + 42 - i) + 5);
  }

  DiskPage Page(int n) {
    FlushIndex(index_);
    return PageOnDisk(kPath, kKeyLength, n);
  }
  Entries Items(int n) {
    Entries entries;
    for (const DiskItem& item : Page(n).Items) entries.emplace_back(item.Key, item.Record, item.Child);
    return entries;
  }
  // Values in ascending order as the items of a leaf.
  static Entries LeafItems(const std::vector<int>& values) {
    Entries entries;
    for (int v : values) entries.emplace_back(Key(v), v, 0);
    return entries;
  }

  // The pages of the `count` most recently used buffers, least recent first (0 for a
  // buffer no longer holding a page).
  std::vector<int32_t> RecentPages(int count) const {
    std::vector<int32_t> pages;
    for (int position = PageCacheSize - count + 1; position <= PageCacheSize; ++position) {
      const PageBuffer& buffer = CacheBuffer(LruEntry(position));
      pages.push_back(buffer.Owner == &index_ ? buffer.PageNo : 0);
    }
    return pages;
  }

  KeyIndex index_;
};

// Values 1..3827 leave the root (page 3) with 86 separators over 87 leaves. A 44-value
// burst into one leaf splits it into page 89, and the root, full, splits around the middle
// of its 86 items and the new one: page 90 takes the upper 43, a new root page 91 the
// middle item, whose child page becomes the left link of page 90.
TEST_F(InnerPageTest, FullInnerPageSplitsAroundTheMiddleOfEightySeven) {
  struct Case {
    int leaf;    // the base leaf that splits: the new separator goes after item leaf - 1
    int middle;  // the value that rises to the new root
  };
  for (const Case& c : {Case{21, 440 * 43}, Case{44, PromotedBySplit(44)}, Case{61, 440 * 44}}) {
    SCOPED_TRACE(c.leaf);
    InitStorage();
    MakeIndex(index_, kPath, kKeyLength, false);
    Build(3827);
    ASSERT_EQ(Page(3).Count, 86);
    ASSERT_EQ(index_.DataF.Slots, 89);
    SplitLeaf(c.leaf);

    const Entry promoted{Key(PromotedBySplit(c.leaf)), PromotedBySplit(c.leaf), 89};
    const Entries all = Join({Separators(1, c.leaf - 1), {promoted}, Separators(c.leaf, 86)});
    const Entry middle = all[43];
    ASSERT_EQ(std::get<1>(middle), c.middle);
    EXPECT_EQ(index_.Root, 91);
    DiskPage root = Page(91);
    EXPECT_EQ(root.LeftChild, 3);
    EXPECT_EQ(Items(91), Entries{WithChild(middle, 90)});
    EXPECT_EQ(Page(3).LeftChild, 1);
    EXPECT_EQ(Items(3), Slice(all, 1, 43));
    EXPECT_EQ(Page(90).LeftChild, std::get<2>(middle));
    EXPECT_EQ(Items(90), Slice(all, 45, 87));
    EXPECT_EQ(RootPageOnDisk(kPath), 91);
    ExpectSound(index_);
  }
}

// Values 1..3871: root page 91 holds 19360 alone, over page 3 (separators 1..43, leaves
// 1..44) and page 90 (separators 45..87, leaves 45..88).
class ThreeLevelTest : public InnerPageTest {
 protected:
  void SetUp() override {
    InnerPageTest::SetUp();
    Build(3871);
    ASSERT_EQ(index_.Root, 91);
    ASSERT_EQ(Items(91), Entries{WithChild(Separator(44), 90)});
    ASSERT_EQ(Page(91).LeftChild, 3);
    ASSERT_EQ(Items(3), Separators(1, 43));
    ASSERT_EQ(Page(90).LeftChild, LeafPage(45));
    ASSERT_EQ(Items(90), Separators(45, 87));
  }
};

// Page 90, the root's last child, loses an item when leaves 45 and 46 merge; page 3 has
// 47 items after four of its leaves split, so K = (48 - 43) div 2 = 2 items come over
// from the left: page 3's item 47 and the root's item, with page 3's item 46 going up.
TEST_F(ThreeLevelTest, InnerPageBorrowsTwoFromItsLeftNeighbour) {
  for (int m : {2, 3, 4, 5}) SplitLeaf(m);
  const Entries left = Items(3);
  ASSERT_EQ(left.size(), 47u);
  const Entries right = Items(90);
  const int32_t right_left_child = Page(90).LeftChild;
  const Entry root_item = Items(91)[0];

  Remove(10 * First(45));  // leaf 45 (page 46) takes in leaf 46 (page 47)
  EXPECT_EQ(Items(91), Entries{WithChild(left[45], 90)});
  EXPECT_EQ(Page(91).LeftChild, 3);
  EXPECT_EQ(Items(3), Slice(left, 1, 45));
  EXPECT_EQ(Page(90).LeftChild, std::get<2>(left[45]));
  EXPECT_EQ(Items(90), Join({{left[46], WithChild(root_item, right_left_child)}, Slice(right, 2, 43)}));
  EXPECT_EQ(FreeHeadOnDisk(kPath), LeafPage(46));
  ExpectSound(index_);
}

// Page 3, the root's first child, loses an item when leaves 1 and 2 merge; page 90 has 47
// items, so K = (47 - 42) div 2 = 2: the root's item and page 90's item 1 come over to
// page 3, page 90's item 2 goes up, and its child page becomes page 90's left link.
TEST_F(ThreeLevelTest, InnerPageBorrowsTwoFromItsRightNeighbour) {
  for (int m : {50, 60, 70, 80}) SplitLeaf(m);
  const Entries left = Items(3);
  const Entries right = Items(90);
  ASSERT_EQ(right.size(), 47u);
  const int32_t right_left_child = Page(90).LeftChild;
  const Entry root_item = Items(91)[0];

  Remove(10 * First(1));  // leaf 1 takes in leaf 2
  EXPECT_EQ(Items(91), Entries{WithChild(right[1], 90)});
  EXPECT_EQ(Items(3), Join({Slice(left, 2, 43), {WithChild(root_item, right_left_child), right[0]}}));
  EXPECT_EQ(Page(3).LeftChild, 1);
  EXPECT_EQ(Page(90).LeftChild, std::get<2>(right[1]));
  EXPECT_EQ(Items(90), Slice(right, 3, 47));
  EXPECT_EQ(FreeHeadOnDisk(kPath), LeafPage(2));
  ExpectSound(index_);
}

// Both inner pages at 43: page 90 falls to 42 and is merged into page 3 behind the root's
// item, whose child becomes page 90's left link; the empty root gives way to page 3. The
// freed pages are chained newest first: the root, page 90, then the merged-away leaf.
TEST_F(ThreeLevelTest, LastInnerPageMergesIntoItsLeftNeighbour) {
  Remove(10 * First(45));
  EXPECT_EQ(index_.Root, 3);
  EXPECT_EQ(Page(3).LeftChild, 1);
  EXPECT_EQ(RootPageOnDisk(kPath), 3);
  EXPECT_EQ(Items(3), Join({Separators(1, 44), Separators(46, 87)}));
  EXPECT_EQ(FreeHeadOnDisk(kPath), 91);
  EXPECT_EQ(FreeCountOnDisk(kPath), 3);
  EXPECT_EQ(StatusOnDisk(kPath, PageSize(kKeyLength), 91), 90);
  EXPECT_EQ(StatusOnDisk(kPath, PageSize(kKeyLength), 90), LeafPage(46));
  EXPECT_EQ(StatusOnDisk(kPath, PageSize(kKeyLength), LeafPage(46)), -1);
  std::vector<int> merged;
  for (int n = First(45) + 1; n <= First(46) + 42; ++n) merged.push_back(10 * n);
  EXPECT_EQ(Items(LeafPage(45)), LeafItems(merged));
  ExpectSound(index_);
}

// Deleting the root's only item, 19360: its replacement is the greatest entry left of it,
// the last of leaf 44 (page 45), two levels down. Leaf 44 then has 42 items and, as page
// 3's last child, turns to its left neighbour, leaf 43 (page 44).
TEST_F(ThreeLevelTest, RootItemIsReplacedFromTwoLevelsDown) {
  struct Case {
    int grown;  // values added to leaf 43 beforehand
  };
  for (const Case& c : {Case{0}, Case{4}}) {
    SCOPED_TRACE(c.grown);
    InitStorage();
    MakeIndex(index_, kPath, kKeyLength, false);
    Build(3871);
    GrowLeaf(43, c.grown);
    std::vector<int> leaf43, leaf44;
    for (int n = First(43); n < First(43) + 43; ++n) leaf43.push_back(10 * n);
    for (int i = c.grown - 1; i >= 0; --i) leaf43.push_back(10 * (First(43) + 42 - i) + 5);
    std::sort(leaf43.begin(), leaf43.end());
    for (int n = First(44); n < First(44) + 43; ++n) leaf44.push_back(10 * n);
    const int replacement = leaf44.back();
    leaf44.pop_back();

    Remove(440 * 44);
    const Entry risen{Key(replacement), replacement, 0};
    if (c.grown == 0) {
      // Leaf 44 merges into leaf 43 behind separator 43; page 3, down to 42, takes in page
      // 90 behind the root's new item; the empty root gives way to page 3.
      EXPECT_EQ(index_.Root, 3);
      EXPECT_EQ(Items(3), Join({Separators(1, 42), {WithChild(risen, LeafPage(45))}, Separators(45, 87)}));
      std::vector<int> merged = leaf43;
      merged.push_back(440 * 43);
      merged.insert(merged.end(), leaf44.begin(), leaf44.end());
      EXPECT_EQ(Items(LeafPage(43)), LeafItems(merged));
      EXPECT_EQ(FreeHeadOnDisk(kPath), 91);
      EXPECT_EQ(StatusOnDisk(kPath, PageSize(kKeyLength), 91), 90);
      EXPECT_EQ(StatusOnDisk(kPath, PageSize(kKeyLength), 90), LeafPage(44));
      EXPECT_EQ(StatusOnDisk(kPath, PageSize(kKeyLength), LeafPage(44)), -1);
    } else {
      // Leaf 43 has 47: K = (48 - 43) div 2 = 2. Its item 47 and separator 43 come over
      // to leaf 44, its item 46 takes separator 43's place.
      EXPECT_EQ(index_.Root, 91);
      EXPECT_EQ(Items(91), Entries{WithChild(risen, 90)});
      const int up = leaf43[45];
      EXPECT_EQ(Items(3), Join({Separators(1, 42), {{Key(up), up, LeafPage(44)}}}));
      std::vector<int> borrowed = {leaf43[46], 440 * 43};
      borrowed.insert(borrowed.end(), leaf44.begin(), leaf44.end());
      EXPECT_EQ(Items(LeafPage(44)), LeafItems(borrowed));
      EXPECT_EQ(Items(LeafPage(43)), LeafItems(std::vector<int>(leaf43.begin(), leaf43.begin() + 45)));
      EXPECT_EQ(FreeHeadOnDisk(kPath), -1);
    }
    ExpectSound(index_);
  }
}

// Each fetch makes its buffer the most recently used, a page already in use included: the
// descent's pages, the page a change is put into when it is fetched again, a neighbour
// fetched for a borrow or merge, and the root fetched again after a deletion.
TEST_F(InnerPageTest, BuffersAreUsedInTheOrderOfTheFetches) {
  Build(174);  // root page 3 over leaves 1, 2 and 4; leaf 4 full with 89..174
  FlushIndex(index_);

  // A split of leaf 4: the root, the leaf, the new page 5, and the root fetched again to
  // take the entry that rose.
  Add(1750);
  EXPECT_EQ(RecentPages(3), (std::vector<int32_t>{4, 5, 3}));

  // The root's item 440 is replaced by the last entry of leaf 1, which has 45 items: the
  // root, leaf 1, and the root again.
  Add(15);
  Add(25);
  FlushIndex(index_);
  Remove(440);
  EXPECT_EQ(RecentPages(2), (std::vector<int32_t>{1, 3}));

  // Leaf 1 falls to 42 and borrows from leaf 2, which has 44: leaf 2 comes last; the root
  // and leaf 1, which the borrow changes too, are not fetched again.
  Add(455);
  Remove(15);
  FlushIndex(index_);
  Remove(25);
  EXPECT_EQ(RecentPages(3), (std::vector<int32_t>{3, 1, 2}));

  // Leaf 1 falls to 42 again and merges with leaf 2: leaf 2's buffer is freed where it
  // stands, and the root, left with fewer than 43 items, is fetched once more.
  FlushIndex(index_);
  Remove(10);
  EXPECT_EQ(RecentPages(3), (std::vector<int32_t>{1, 0, 3}));
  ExpectSound(index_);
}

}  // namespace
