// Helpers for tests that need a catalogue group on disk or want to look into one: build a
// group with given tapes and programs straight through the storage engine, read records
// back by key or by record number and compare them byte by byte, list an index's entries in
// key order, and read a data file's header and free chain from its bytes; open a group's four
// files into the catalogue and close them again. Header-only, so that any test program can use
// it.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "catalogue/catalogue.h"
#include "catalogue/records.h"
#include "storage/storage.h"

namespace catalogue_fixture {

// ---- records ---------------------------------------------------------------------------
// A tape record as the catalogue writes it: zero-filled, the number normalised.
inline TapeRec MakeTape(const std::string& number, const std::string& title = "", const std::string& brand = "",
                        int16_t length = 0) {
  TapeRec tape;
  tape.SetTapeNumber(NormaliseNumber(number));
  tape.SetBrand(brand);
  tape.SetTitle(title);
  tape.SetTapeLength(length);
  return tape;
}

// A program record: zero-filled, both numbers normalised, format 'E' and rating 'N' as a
// cleared program form gives them.
inline ProgRec MakeProgram(const std::string& tape_number, const std::string& program_number,
                           const std::string& title = "") {
  ProgRec program;
  program.SetTapeNumber(NormaliseNumber(tape_number));
  program.SetProgramNumber(NormaliseNumber(program_number));
  program.SetTitle(title);
  program.SetFormat('E');
  program.SetRating('N');
  return program;
}

inline std::string ProgramKeyOf(const ProgRec& program) {
  return MakeProgramKey(program.TapeNumber(), program.ProgramNumber());
}

// Compares two records byte by byte and names the first offset that differs.
template <typename Rec>
::testing::AssertionResult SameRecord(const Rec& want, const Rec& got) {
  for (int i = 0; i < Rec::kSize; ++i)
    if (want.Bytes[i] != got.Bytes[i])
      return ::testing::AssertionFailure() << "byte " << i << " is " << int(got.Bytes[i]) << ", expected "
                                           << int(want.Bytes[i]);
  return ::testing::AssertionSuccess();
}

// ---- whole groups ----------------------------------------------------------------------
// Record numbers the records of CreateGroup got, in the order given.
struct GroupRecords {
  std::vector<int32_t> Tapes;
  std::vector<int32_t> Programs;
};

// Makes the four files <stem>.TDT/.TIX/.PDT/.PIX (stem = path and name, e.g. "MASTER"),
// stores the records in the order given with their keys, and closes everything. A record
// whose key is already in its index is stored but gets no key, as the rebuild does.
inline GroupRecords CreateGroup(const std::string& stem, const std::vector<TapeRec>& tapes,
                                const std::vector<ProgRec>& programs) {
  GroupRecords numbers;
  RecordFile tape_file, program_file;
  KeyIndex tape_index, program_index;
  MakeFile(tape_file, stem + ".TDT", TapeRec::kSize);
  MakeIndex(tape_index, stem + ".TIX", 4, false);
  MakeFile(program_file, stem + ".PDT", ProgRec::kSize);
  MakeIndex(program_index, stem + ".PIX", 8, false);
  for (const TapeRec& tape : tapes) {
    int32_t n = 0;
    AddRec(tape_file, n, tape.Bytes);
    std::string key = tape.TapeNumber();
    AddKey(tape_index, n, key);
    numbers.Tapes.push_back(n);
  }
  for (const ProgRec& program : programs) {
    int32_t n = 0;
    AddRec(program_file, n, program.Bytes);
    std::string key = ProgramKeyOf(program);
    AddKey(program_index, n, key);
    numbers.Programs.push_back(n);
  }
  CloseFile(tape_file);
  CloseIndex(tape_index);
  CloseFile(program_file);
  CloseIndex(program_index);
  return numbers;
}

// Opens the four files of the group `name` in the current directory into the catalogue, as
// File > Open leaves them.
inline void OpenGroupFiles(const std::string& name) {
  Catalogue& cat = TheCatalogue();
  cat.GroupPath.clear();
  cat.GroupName = name;
  OpenFile(cat.TapeFile, name + ".TDT", TapeRec::kSize);
  OpenIndex(cat.TapeIndex, name + ".TIX", 4, false);
  OpenFile(cat.ProgramFile, name + ".PDT", ProgRec::kSize);
  OpenIndex(cat.ProgramIndex, name + ".PIX", 8, false);
  cat.FilesOpen = true;
}

// Closes the four files of a group left open (File > Exit leaves it open), without drawing
// anything, so that the next run can start the storage engine afresh.
inline void CloseGroupFiles() {
  Catalogue& cat = TheCatalogue();
  if (!cat.FilesOpen) return;
  // A file of the group that did not open has nothing to close.
  if (cat.TapeFile.File.IsOpen()) CloseFile(cat.TapeFile);
  if (cat.TapeIndex.DataF.File.IsOpen()) CloseIndex(cat.TapeIndex);
  if (cat.ProgramFile.File.IsOpen()) CloseFile(cat.ProgramFile);
  if (cat.ProgramIndex.DataF.File.IsOpen()) CloseIndex(cat.ProgramIndex);
  cat.FilesOpen = false;
  cat.ReadOnly = false;
}

// ---- reading an index --------------------------------------------------------------------
struct IndexEntry {
  std::string Key;
  int32_t RecordNo = 0;
  bool operator==(const IndexEntry& other) const { return Key == other.Key && RecordNo == other.RecordNo; }
};

// Every entry of an open index in key order (the index's position is rewound afterwards).
inline std::vector<IndexEntry> IndexEntries(KeyIndex& index) {
  std::vector<IndexEntry> entries;
  RewindIndex(index);
  for (;;) {
    IndexEntry entry;
    NextKey(index, entry.RecordNo, entry.Key);
    if (!StorageOk) break;
    entries.push_back(entry);
  }
  RewindIndex(index);
  return entries;
}

// Every entry of the index file as it stands on disk, through a handle of its own.
inline std::vector<IndexEntry> IndexEntriesOnDisk(const std::string& path, uint8_t key_length) {
  KeyIndex index;
  OpenIndex(index, path, key_length, false);
  if (!StorageOk) return {};
  std::vector<IndexEntry> entries = IndexEntries(index);
  CloseIndex(index);
  return entries;
}

// The keys of index entries, in the order given.
inline std::vector<std::string> KeysOf(const std::vector<IndexEntry>& entries) {
  std::vector<std::string> keys;
  for (const auto& e : entries) keys.push_back(e.Key);
  return keys;
}

// The record number stored under `key`, if the key is in the open index.
inline std::optional<int32_t> RecordNoOf(KeyIndex& index, std::string key) {
  int32_t n = 0;
  FindKey(index, n, key);
  if (!StorageOk) return std::nullopt;
  return n;
}

// ---- raw file bytes ----------------------------------------------------------------------
// A whole file in one read (empty when there is no such file).
inline std::vector<uint8_t> FileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  if (!in) return {};
  std::vector<uint8_t> bytes(static_cast<size_t>(in.tellg()));
  in.seekg(0);
  in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return bytes;
}

// Record n of a data file's bytes (zero-filled when the file is shorter).
template <typename Rec>
Rec RecordOf(const std::vector<uint8_t>& file, int32_t n) {
  Rec rec;
  const size_t start = static_cast<size_t>(n) * Rec::kSize;
  if (file.size() >= start + Rec::kSize) std::copy_n(file.begin() + static_cast<ptrdiff_t>(start), Rec::kSize, rec.Bytes);
  return rec;
}

inline TapeRec TapeOnDisk(const std::string& path, int32_t n) { return RecordOf<TapeRec>(FileBytes(path), n); }

inline ProgRec ProgramOnDisk(const std::string& path, int32_t n) { return RecordOf<ProgRec>(FileBytes(path), n); }

// Slot 0 of a data or index file: FreeHead, FreeCount, RootPage (offsets 0, 4, 8) and
// RecordSize (16-bit, offset 12), all little-endian.
struct FileHeaderOnDisk {
  int32_t FreeHead = 0;
  int32_t FreeCount = 0;
  int32_t RootPage = 0;
  uint16_t RecordSize = 0;
  int64_t Length = 0;  // the file length in bytes
};

// The header of a file whose bytes are given.
inline FileHeaderOnDisk HeaderOf(const std::vector<uint8_t>& bytes) {
  FileHeaderOnDisk header;
  header.Length = static_cast<int64_t>(bytes.size());
  if (bytes.size() < 14) return header;
  header.FreeHead = GetInt32(bytes.data(), 0);
  header.FreeCount = GetInt32(bytes.data(), 4);
  header.RootPage = GetInt32(bytes.data(), 8);
  header.RecordSize = static_cast<uint16_t>(bytes[12] | bytes[13] << 8);
  return header;
}

inline FileHeaderOnDisk ReadFileHeader(const std::string& path) { return HeaderOf(FileBytes(path)); }

// A data file's bytes on disk with its header, read once: the slots it has and the status
// word of each (the next slot of the free chain, or 0 for a record in use).
struct SlotsOnDisk {
  std::vector<uint8_t> Bytes;
  FileHeaderOnDisk Header;
  int64_t Count = 0;  // slots, the header's included (0 when the header gives no record size)
  explicit SlotsOnDisk(const std::string& path) : Bytes(FileBytes(path)), Header(HeaderOf(Bytes)) {
    if (Header.RecordSize != 0) Count = Header.Length / Header.RecordSize;
  }
  int32_t StatusWord(int32_t n) const {
    return GetInt32(Bytes.data(), static_cast<int>(static_cast<int64_t>(n) * Header.RecordSize));
  }
};

// The slots on the free chain as the file on disk holds it, from FreeHead along the status
// words; stops at -1, at a slot outside the file or after as many steps as the file has
// slots (a looping chain).
inline std::vector<int32_t> FreeChainOnDisk(const std::string& path) {
  std::vector<int32_t> chain;
  const SlotsOnDisk slots(path);
  int32_t n = slots.Header.FreeHead;
  while (n > 0 && n < slots.Count && static_cast<int64_t>(chain.size()) <= slots.Count) {
    chain.push_back(n);
    n = slots.StatusWord(n);
  }
  return chain;
}

// Record numbers of the records in use (status word 0) in a data file on disk.
inline std::vector<int32_t> RecordsInUseOnDisk(const std::string& path) {
  std::vector<int32_t> used;
  const SlotsOnDisk slots(path);
  for (int32_t n = 1; n < slots.Count; ++n)
    if (slots.StatusWord(n) == 0) used.push_back(n);
  return used;
}

}  // namespace catalogue_fixture
