// What marltool tests look at in a group on disk: its records in index order, and whether
// it is sound (both trees sound, every index entry leading to a record in use that carries
// its key, every record in use indexed, each free chain as long as its header says and
// made of free slots only).
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "storage/index_check.h"
#include "tests/support/catalogue_fixture.h"

namespace cf = catalogue_fixture;

// Reads a group's files straight from disk so that tests can compare its contents or check its
// soundness without going through marltool. Records are reached through the index entries, so two
// groups with the same records in different slots read alike. The soundness check runs one
// template over the tape pair and the program pair, and its result carries the first fault found
// as the failure text.
struct GroupContents {
  std::vector<TapeRec> Tapes;
  std::vector<ProgRec> Programs;
};

// Status words are not looked at, so a freed slot that an entry leads to is returned like any
// other record; SoundGroup is the check for that.
inline GroupContents ReadGroupContents(const std::string& stem) {
  GroupContents contents;
  const std::vector<uint8_t> tapes = cf::FileBytes(stem + ".TDT"), programs = cf::FileBytes(stem + ".PDT");
  for (const cf::IndexEntry& e : cf::IndexEntriesOnDisk(stem + ".TIX", 4))
    contents.Tapes.push_back(cf::RecordOf<TapeRec>(tapes, e.RecordNo));
  for (const cf::IndexEntry& e : cf::IndexEntriesOnDisk(stem + ".PIX", 8))
    contents.Programs.push_back(cf::RecordOf<ProgRec>(programs, e.RecordNo));
  return contents;
}

// The four files, byte for byte.
inline std::vector<std::vector<uint8_t>> GroupBytes(const std::string& stem) {
  return {cf::FileBytes(stem + ".TDT"), cf::FileBytes(stem + ".TIX"), cf::FileBytes(stem + ".PDT"),
          cf::FileBytes(stem + ".PIX")};
}

template <typename Rec>
::testing::AssertionResult DataAndIndexAgree(const std::string& data, const std::string& index, uint8_t key_length,
                                             std::string (*key_of)(const Rec&)) {
  KeyIndex handle;
  OpenIndex(handle, index, key_length, false);
  // StorageOk is shared by the storage calls, so it is read right after the open, before another
  // call can change it.
  if (!StorageOk) return ::testing::AssertionFailure() << index << " does not open";
  std::string why;
  if (!CheckIndex(handle, &why)) return ::testing::AssertionFailure() << index << ": " << why;
  const std::vector<cf::IndexEntry> entries = cf::IndexEntriesOnDisk(index, key_length);
  const std::vector<int32_t> used = cf::RecordsInUseOnDisk(data);
  // Equal counts, with the key check below, show that no record in use lacks an entry: five
  // entries with five different keys must lead to five different records, which leaves none over
  // if five are in use.
  if (entries.size() != used.size())
    return ::testing::AssertionFailure() << index << " has " << entries.size() << " entries for " << used.size()
                                         << " records in use";
  const std::vector<uint8_t> bytes = cf::FileBytes(data);
  for (const cf::IndexEntry& e : entries) {
    const Rec rec = cf::RecordOf<Rec>(bytes, e.RecordNo);
    // A status word of 0 marks a record in use. Keys are compared whole, padding included.
    if (rec.StatusWord() != 0 || key_of(rec) != e.Key)
      return ::testing::AssertionFailure() << index << ": key \"" << e.Key << "\" leads to slot " << e.RecordNo
                                           << ", which does not carry it";
  }
  const cf::SlotsOnDisk slots(data);
  const std::vector<int32_t> chain = cf::FreeChainOnDisk(data);
  if (static_cast<int32_t>(chain.size()) != slots.Header.FreeCount)
    return ::testing::AssertionFailure() << data << ": free chain of " << chain.size() << " slots, header says "
                                         << slots.Header.FreeCount;
  // The length alone would not show a chain that runs through a live record, which a later add
  // could overwrite.
  for (int32_t n : chain)
    if (slots.StatusWord(n) == 0) return ::testing::AssertionFailure() << data << ": slot " << n << " on the free chain is in use";
  return ::testing::AssertionSuccess();
}

// The template takes a pointer to a function of one const record, so both keys are supplied by
// functions of that form.
inline std::string TapeKeyOf(const TapeRec& t) { return t.TapeNumber(); }
inline std::string ProgramKeyOfRec(const ProgRec& p) { return cf::ProgramKeyOf(p); }

// Each data file is checked against its own index only; a program whose tape number has no tape
// record still passes.
inline ::testing::AssertionResult SoundGroup(const std::string& stem) {
  ::testing::AssertionResult tapes = DataAndIndexAgree<TapeRec>(stem + ".TDT", stem + ".TIX", 4, TapeKeyOf);
  if (!tapes) return tapes;
  return DataAndIndexAgree<ProgRec>(stem + ".PDT", stem + ".PIX", 8, ProgramKeyOfRec);
}
