// Fuzzes the B-tree index files. The first byte chooses the mode.
//
// Model mode (even first byte): a fresh index of key length 1 to 8 takes a stream of
// operations (AddKey, DeleteKey, FindKey, SearchKey, NextKey, RewindIndex, FlushIndex, a
// close and reopen), each checked against a std::set of keys with their record numbers and
// a model of the index position: results, record numbers, the keys handed back and the
// order of a full walk must all agree. Keys come from a small alphabet, so that they meet,
// share prefixes and fill pages until they split and merge.
//
// Hostile mode (odd first byte): the rest of the input, cut in two, is the index file's
// bytes and a stream of operations on it. Opening and working on such a file may end the
// program through the fatal report (1004, 1006, a short read); it must never crash, read
// or write outside its buffers, or loop.
#include <cstdint>
#include <iterator>
#include <map>
#include <optional>
#include <string>

#include "tests/fuzz/fuzz_support.h"

namespace {

constexpr char kPath[] = "FUZZ.IX";

// A key of 0 to key_length characters over "abcd" and byte 255, so that keys collide.
std::string KeyFrom(fuzz::Bytes& in, int key_length) {
  static constexpr char kAlphabet[] = {'a', 'b', 'c', 'd', '\xff', 'a', 'b', 'c'};
  const uint8_t head = in.Byte();
  const int length = head % (key_length + 2);  // one more than fits: AddKey cuts it
  std::string key;
  for (int i = 0; i < length; ++i) key.push_back(kAlphabet[in.Byte() % 8]);
  return key;
}

struct Model {
  std::map<std::string, int32_t> Entries;
  std::optional<std::string> At;  // the current entry; none: before the first

  // The position FindKey leaves after a miss: the greatest entry below the key.
  void BelowOrBefore(const std::string& key) {
    auto it = Entries.lower_bound(key);
    if (it == Entries.begin()) {
      At.reset();
    } else {
      At = std::prev(it)->first;
    }
  }
};

void RunModel(fuzz::Bytes& in) {
  const int key_length = 1 + in.Byte() % 8;
  KeyIndex index;
  MakeIndex(index, kPath, static_cast<uint8_t>(key_length), false);
  Model m;
  int32_t next_record = 1;
  while (!in.Empty()) {
    const uint8_t op = in.Byte() % 10;
    std::string key = KeyFrom(in, key_length);
    const std::string cut = key.substr(0, static_cast<size_t>(key_length));
    int32_t rec = -7;
    switch (op) {
      case 0:
      case 1:
      case 2: {  // AddKey, the most frequent, so that trees grow
        const int32_t number = next_record++;
        AddKey(index, number, key);
        FUZZ_CHECK(key == cut, "AddKey cuts the key in place");
        const bool fresh = m.Entries.emplace(cut, number).second;
        FUZZ_CHECK(StorageOk == fresh, "AddKey fails exactly for a key already there");
        m.At.reset();
        break;
      }
      case 3: {  // DeleteKey
        DeleteKey(index, rec, key);
        auto it = m.Entries.find(cut);
        FUZZ_CHECK(StorageOk == (it != m.Entries.end()), "DeleteKey fails exactly for a missing key");
        if (it != m.Entries.end()) {
          FUZZ_CHECK(rec == it->second, "DeleteKey gives the removed entry's record number");
          m.Entries.erase(it);
        }
        m.At.reset();
        break;
      }
      case 4: {  // FindKey
        FindKey(index, rec, key);
        auto it = m.Entries.find(cut);
        FUZZ_CHECK(StorageOk == (it != m.Entries.end()), "FindKey finds exactly the keys there");
        if (it != m.Entries.end()) {
          FUZZ_CHECK(rec == it->second, "FindKey gives the record number");
          m.At = cut;
        } else {
          FUZZ_CHECK(rec == -7, "a missed FindKey leaves the record number alone");
          m.BelowOrBefore(cut);
        }
        break;
      }
      case 5: {  // SearchKey
        SearchKey(index, rec, key);
        auto it = m.Entries.lower_bound(cut);
        FUZZ_CHECK(StorageOk == (it != m.Entries.end()), "SearchKey finds the first key at or after");
        if (it != m.Entries.end()) {
          FUZZ_CHECK(key == it->first && rec == it->second, "SearchKey gives the entry found");
          m.At = it->first;
        } else {
          FUZZ_CHECK(key == cut, "a failed SearchKey leaves the key as it was");
          m.At.reset();
        }
        break;
      }
      case 6:
      case 7: {  // NextKey
        NextKey(index, rec, key);
        auto it = m.At ? m.Entries.upper_bound(*m.At) : m.Entries.begin();
        FUZZ_CHECK(StorageOk == (it != m.Entries.end()), "NextKey steps to the next entry");
        if (it != m.Entries.end()) {
          FUZZ_CHECK(key == it->first && rec == it->second, "NextKey gives the next entry");
          m.At = it->first;
        } else {
          m.At.reset();
        }
        break;
      }
      case 8:
        if (key.size() % 2 == 0) {
          RewindIndex(index);
        } else {
          FlushIndex(index);
        }
        if (key.size() % 2 == 0) m.At.reset();
        break;
      case 9:  // the file closed and opened again: everything must be on disk
        CloseIndex(index);
        OpenIndex(index, kPath, static_cast<uint8_t>(key_length), false);
        FUZZ_CHECK(StorageOk, "the index opens again");
        m.At.reset();
        break;
    }
  }
  // A full walk gives exactly the model, in order.
  RewindIndex(index);
  for (const auto& [want_key, want_rec] : m.Entries) {
    std::string key;
    int32_t rec = 0;
    NextKey(index, rec, key);
    FUZZ_CHECK(StorageOk && key == want_key && rec == want_rec, "the walk gives every entry in order");
  }
  std::string key;
  int32_t rec = 0;
  NextKey(index, rec, key);
  FUZZ_CHECK(!StorageOk, "the walk ends after the last entry");
  CloseIndex(index);
}

void RunHostile(fuzz::Bytes& in) {
  const int key_length = 1 + in.Byte() % 8;
  const size_t file_size = in.Word() % (in.Left() + 1);
  fuzz::WriteWholeFile(kPath, in.Take(file_size));
  KeyIndex index;
  OpenIndex(index, kPath, static_cast<uint8_t>(key_length), false);
  if (!StorageOk) return;
  int steps = 0;
  while (!in.Empty() && ++steps < 200) {
    const uint8_t op = in.Byte() % 7;
    std::string key = KeyFrom(in, key_length);
    int32_t rec = static_cast<int32_t>(in.Byte());
    switch (op) {
      case 0: AddKey(index, rec, key); break;
      case 1: DeleteKey(index, rec, key); break;
      case 2: FindKey(index, rec, key); break;
      case 3: SearchKey(index, rec, key); break;
      case 4:
        // A walk of the whole index ends: a damaged tree must not loop.
        RewindIndex(index);
        for (int n = 0; n < 200000; ++n) {
          NextKey(index, rec, key);
          if (!StorageOk) break;
        }
        break;
      case 5: NextKey(index, rec, key); break;
      case 6: FlushIndex(index); break;
    }
  }
  CloseIndex(index);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::StartInput();
  fuzz::Bytes in(data, size);
  const bool hostile = in.Byte() % 2 == 1;
  fuzz::Survives([&] {
    if (hostile) {
      RunHostile(in);
    } else {
      RunModel(in);
    }
  });
  return 0;
}
