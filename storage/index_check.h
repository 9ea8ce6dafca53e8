// CheckIndex, the debug walker of an index: it reads the whole tree and the free chain of
// the index file (cached pages as cached, the others from disk, without touching the use
// order of the cache) and tells whether the invariants of key_index.cc hold. For tests;
// it allocates freely and is no part of any operation.
#pragma once

#include <string>

#include "storage/storage.h"

// True when the index is sound; otherwise false with the first fault found in *why.
bool CheckIndex(KeyIndex& index, std::string* why);

// The number of levels of the tree (0 for an empty index), or -1 if a page is unreadable.
int TreeDepth(KeyIndex& index);
