// Placeholders for the index operations until they are written.
#include "storage/storage.h"
#include "storage/storage_internal.h"

// Empty bodies let callers such as InitStorage link and run; no call here touches a file, an index
// or StorageError.
void ResetPageCache() {}
void ReleasePages(KeyIndex&) {}
void MakeIndex(KeyIndex&, const std::string&, uint8_t, bool) {}
void OpenIndex(KeyIndex&, const std::string&, uint8_t, bool) {}
void CloseIndex(KeyIndex&) {}
void FlushIndex(KeyIndex&) {}
// The record number and key come back as passed in, and StorageOk keeps its earlier value, which
// is true right after InitStorage.
void FindKey(KeyIndex&, int32_t&, std::string&) {}
void SearchKey(KeyIndex&, int32_t&, std::string&) {}
void NextKey(KeyIndex&, int32_t&, std::string&) {}
void AddKey(KeyIndex&, int32_t, std::string&) {}
void DeleteKey(KeyIndex&, int32_t&, std::string&) {}
void RewindIndex(KeyIndex&) {}
