// The walker of an index: tree order, page fill, leaf depth, links, every slot a page or
// free exactly once, and the free chain of the index file. CheckIndex runs it on an open
// index (cached pages as cached, the others from disk, without touching the use order of
// the cache) and stops at the first fault, for tests. IndexFileCheck runs it on an index
// file as it lies on disk, for marltool check: it reports every problem, and checks every
// entry against the record of the data file it points at.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "storage/file_check.h"
#include "storage/storage.h"

// True when the index is sound; otherwise false with the first fault found in *why.
bool CheckIndex(KeyIndex& index, std::string* why);

// The number of levels of the tree (0 for an empty index), or -1 if a page is unreadable.
int TreeDepth(KeyIndex& index);

// The key a record of the data file is entered under; the catalogue knows the layouts.
using RecordKeyFn = std::string (*)(const uint8_t* record);

class IndexFileCheck {
 public:
  // Checks the index file `name` of key length `key_length` (no duplicates) over the data
  // file `data`: the header, the whole tree, the free chain, and each entry (a record in use
  // whose key, by `key_of`, is the entry's key; no record entered twice). Returns the I/O
  // code of the open: a missing index (2) is also reported as a problem.
  int Run(const std::string& name, uint8_t key_length, DataFileCheck& data, RecordKeyFn key_of,
          const ProblemFn& report);

  // The tree was walked without a fault of its structure, so Find can be trusted.
  bool Sound() const { return sound_; }
  // The whole tree could be read (the header is sound): Indexed tells the truth.
  bool Walked() const { return walked_; }
  // True when an entry of the index points at record n.
  bool Indexed(int32_t n) const { return n >= 0 && static_cast<size_t>(n) < indexed_.size() && indexed_[n]; }
  // The record the index holds under `key` (cut to the key length), 0 when none; only for
  // a sound tree.
  int32_t Find(const std::string& key);

 private:
  SlotFileOnDisk file_;
  uint8_t key_length_ = 0;
  bool sound_ = false;
  bool walked_ = false;
  std::vector<bool> indexed_;
};
