// The index against std::map: long random runs of AddKey and DeleteKey on both key
// lengths, with lookups, ordered reads, reopening from disk and the CheckIndex walker along
// the way, and a tree of four levels grown and shrunk again.
#include <map>
#include <random>

#include "storage/index_check.h"
#include "storage/storage.h"
#include "tests/storage/index_fixture.h"

namespace {

using Model = std::map<std::string, int32_t>;  // std::string orders by unsigned bytes

class IndexRandomTest : public IndexTest {
 protected:
  void Reopen(KeyIndex& index, const std::string& path, int k) {
    CloseIndex(index);
    OpenIndex(index, path, static_cast<uint8_t>(k), false);
    ASSERT_TRUE(StorageOk);
  }

  // A lookup of `key` checked against the model: FindKey, then SearchKey and a few NextKey.
  static void CheckLookup(KeyIndex& index, const Model& model, const std::string& probe) {
    auto at = model.lower_bound(probe);
    std::string key = probe;
    int32_t record = 0;
    FindKey(index, record, key);
    const bool present = at != model.end() && at->first == probe;
    ASSERT_EQ(StorageOk, present) << probe;
    if (present) {
      ASSERT_EQ(record, at->second);
    } else {
      // After a miss NextKey continues with the first entry above the key.
      NextKey(index, record, key);
      ASSERT_EQ(StorageOk, at != model.end());
      ASSERT_EQ(key, at != model.end() ? at->first : key);
    }

    key = probe;
    SearchKey(index, record, key);
    ASSERT_EQ(StorageOk, at != model.end());
    for (int i = 0; i < 5 && at != model.end(); ++i, ++at) {
      ASSERT_EQ(key, at->first);
      ASSERT_EQ(record, at->second);
      NextKey(index, record, key);
    }
    ASSERT_TRUE(at != model.end() || !StorageOk);
  }

  static void CheckAll(KeyIndex& index, const Model& model) {
    std::string why;
    ASSERT_TRUE(CheckIndex(index, &why)) << why;
    auto entries = Scan(index);
    ASSERT_EQ(entries.size(), model.size());
    ASSERT_TRUE(std::equal(entries.begin(), entries.end(), model.begin(),
                           [](const auto& a, const auto& b) { return a.first == b.first && a.second == b.second; }));
  }
};

// Keys of 0 to k characters from a small alphabet with bytes above 127, so that keys
// collide, share prefixes and compare unsigned.
std::string RandomKey(std::mt19937& rng, int k) {
  static const char kAlphabet[] = "AB  0123456789azx~\x7f\x80\x81\xe9\xfe\xff";
  std::uniform_int_distribution<int> length(0, k + 2);  // longer keys are cut by the index
  std::uniform_int_distribution<int> pick(0, sizeof kAlphabet - 2);
  std::string key(static_cast<size_t>(length(rng)), ' ');
  for (char& c : key) c = kAlphabet[pick(rng)];
  return key;
}

TEST_F(IndexRandomTest, MixedChangesMatchAMap) {
  for (int k : {4, 8}) {
    SCOPED_TRACE(k);
    InitStorage();
    std::mt19937 rng(1234 + k);
    const std::string path = k == 4 ? "R.TIX" : "R.PIX";
    KeyIndex index;
    MakeIndex(index, path, static_cast<uint8_t>(k), false);
    Model model;
    int deepest = 0;
    constexpr int kSteps = 200000;
    for (int step = 1; step <= kSteps; ++step) {
      // Growing, then mixed, then shrinking, so that the tree rises to three levels, falls
      // back and every page rebalancing path is taken.
      const int add_percent = step <= kSteps * 2 / 5 ? 70 : step <= kSteps * 7 / 10 ? 50 : 15;
      std::string key = RandomKey(rng, k);
      const std::string cut = key.substr(0, static_cast<size_t>(k));
      auto at = model.find(cut);
      if (static_cast<int>(rng() % 100) < add_percent) {
        const auto record = static_cast<int32_t>(rng());
        AddKey(index, record, key);
        ASSERT_EQ(key, cut);
        ASSERT_EQ(StorageOk, at == model.end()) << step;
        if (StorageOk) model.emplace(cut, record);
      } else {
        // Mostly an entry that exists: the first at or above the random key.
        if (rng() % 4 != 0) {
          auto near = model.lower_bound(cut);
          if (near != model.end()) key = near->first, at = near;
        }
        int32_t record = 0;
        DeleteKey(index, record, key);
        ASSERT_EQ(StorageOk, at != model.end()) << step;
        if (StorageOk) {
          ASSERT_EQ(record, at->second);
          model.erase(at);
        }
      }
      if (step % 97 == 0) CheckLookup(index, model, RandomKey(rng, k).substr(0, static_cast<size_t>(k)));
      if (step % 20000 == 0) {
        deepest = std::max(deepest, TreeDepth(index));
        CheckAll(index, model);
        if (step % 40000 == 0) {
          Reopen(index, path, k);
        } else {
          FlushIndex(index);
        }
      }
    }
    EXPECT_EQ(deepest, 3);
    EXPECT_LT(TreeDepth(index), 3);
    CheckAll(index, model);
    Reopen(index, path, k);
    CheckAll(index, model);
    CloseIndex(index);
  }
}

// Ascending keys leave every page at 43 or 44 items, so more than 170,366 entries need a
// fourth level. Random deletions then merge pages on every level until the tree is gone.
TEST_F(IndexRandomTest, FourLevelTreeGrowsAndShrinks) {
  constexpr int kEntries = 180000;
  KeyIndex index;
  MakeIndex(index, "BIG.PIX", 8, false);
  Model model;
  for (int n = 0; n < kEntries; ++n) {
    std::string key = Num(n, 8);
    AddKey(index, n, key);
    model.emplace(key, n);
  }
  ASSERT_EQ(TreeDepth(index), 4);
  Reopen(index, "BIG.PIX", 8);
  CheckAll(index, model);

  std::mt19937 rng(99);
  std::vector<std::string> keys;
  for (const auto& entry : model) keys.push_back(entry.first);
  std::shuffle(keys.begin(), keys.end(), rng);
  size_t step = 0;
  for (const std::string& victim : keys) {
    std::string key = victim;
    int32_t record = -1;
    DeleteKey(index, record, key);
    ASSERT_TRUE(StorageOk) << victim;
    ASSERT_EQ(record, model[victim]);
    model.erase(victim);
    if (++step % 3 == 0) {  // and some keys come back, between the existing ones
      std::string back = Num(static_cast<int>(rng() % kEntries), 8) + "X";
      const std::string cut = back.substr(0, 8);
      AddKey(index, 7, back);
      ASSERT_EQ(StorageOk, model.count(cut) == 0);
      model.emplace(cut, 7);
    }
    if (step % 30000 == 0) {
      CheckAll(index, model);
      CheckLookup(index, model, Num(static_cast<int>(rng() % kEntries), 8));
    }
  }
  CheckAll(index, model);
  EXPECT_LT(TreeDepth(index), 4);
  CloseIndex(index);
}

}  // namespace
