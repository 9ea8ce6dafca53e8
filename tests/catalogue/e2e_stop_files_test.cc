// The file checker of the end-to-end runs that stop marlova in the middle of a command
// (tests/e2e/kill_e2e.sh, tests/e2e/sighup_e2e.sh). Skipped unless MARLOVA_E2E_STOP_GROUP
// names a group (path and name, without extension). MARLOVA_E2E_STOP_TAPES lists the tapes
// the run was told were added and not deleted since, "number:brand:title" separated by "|";
// the group must hold exactly those, each found by its number with its record byte for
// byte as typed, and no program. Every file's free chain must be sound: each slot on it
// inside the file and free, no loop, and as long as the header's FreeCount. Optionally
// MARLOVA_E2E_STOP_TAPE_SLOTS gives the tape file's slot count and MARLOVA_E2E_STOP_TAPE_FREE
// its free chain ("" for none, else slot numbers separated by ","), as the last header
// written must have them.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/catalogue/catalogue_test.h"

namespace {

struct TypedTape {
  std::string Number, Brand, Title;
};

std::vector<std::string> Split(const std::string& text, char separator) {
  std::vector<std::string> parts;
  if (text.empty()) return parts;
  std::stringstream in(text);
  std::string part;
  while (std::getline(in, part, separator)) parts.push_back(part);
  if (text.back() == separator) parts.emplace_back();
  return parts;
}

std::vector<TypedTape> ParseTapes(const std::string& text) {
  std::vector<TypedTape> tapes;
  for (const std::string& entry : Split(text, '|')) {
    const std::vector<std::string> fields = Split(entry, ':');
    if (fields.size() != 3) {
      ADD_FAILURE() << "a tape is written number:brand:title, not \"" << entry << "\"";
      continue;
    }
    tapes.push_back({fields[0], fields[1], fields[2]});
  }
  return tapes;
}

// Walks the free chain from the header along the status words; fails on a slot outside
// the file, a slot in use, a loop, or a length other than FreeCount. Returns the chain.
std::vector<int32_t> SoundFreeChain(const std::string& path) {
  const cf::FileHeaderOnDisk header = cf::ReadFileHeader(path);
  const std::vector<uint8_t> bytes = cf::FileBytes(path);
  std::vector<int32_t> chain;
  if (header.RecordSize < MinRecordSize) {
    ADD_FAILURE() << path << ": record size " << header.RecordSize;
    return chain;
  }
  EXPECT_EQ(header.Length % header.RecordSize, 0) << path << ": not a whole number of slots";
  const int64_t slots = header.Length / header.RecordSize;
  std::set<int32_t> seen;
  for (int32_t n = header.FreeHead; n != -1;) {
    if (n < 1 || n >= slots) {
      ADD_FAILURE() << path << ": the free chain leads to slot " << n << " of " << slots;
      break;
    }
    if (!seen.insert(n).second) {
      ADD_FAILURE() << path << ": the free chain loops at slot " << n;
      break;
    }
    const int32_t link = GetInt32(bytes.data(), static_cast<int>(n * static_cast<int64_t>(header.RecordSize)));
    if (link == 0) {
      ADD_FAILURE() << path << ": slot " << n << " is on the free chain but in use";
      break;
    }
    chain.push_back(n);
    n = link;
  }
  EXPECT_EQ(header.FreeCount, static_cast<int32_t>(chain.size())) << path << ": FreeCount against the chain";
  return chain;
}

}  // namespace

class StopE2eFiles : public ScriptedSession {};

TEST_F(StopE2eFiles, HoldEveryTapeReportedAddedAndSoundHeaders) {
  const char* stem = std::getenv("MARLOVA_E2E_STOP_GROUP");
  if (stem == nullptr) GTEST_SKIP() << "MARLOVA_E2E_STOP_GROUP is not set";
  const std::string group = stem;
  const char* tapes_text = std::getenv("MARLOVA_E2E_STOP_TAPES");
  ASSERT_NE(tapes_text, nullptr) << "MARLOVA_E2E_STOP_TAPES is not set";
  const std::vector<TypedTape> tapes = ParseTapes(tapes_text);

  for (const char* extension : {".TDT", ".TIX", ".PDT", ".PIX"}) SoundFreeChain(group + extension);

  // Each tape by its number, its record as typed; no other tape in the index or the file.
  KeyIndex index;
  OpenIndex(index, group + ".TIX", 4, false);
  ASSERT_TRUE(StorageOk);
  std::vector<int32_t> records;
  for (const TypedTape& typed : tapes) {
    const std::optional<int32_t> n = cf::RecordNoOf(index, NormaliseNumber(typed.Number));
    if (!n) {
      ADD_FAILURE() << "tape " << typed.Number << " is not found by its number";
      continue;
    }
    records.push_back(*n);
    const TapeRec want = cf::MakeTape(typed.Number, typed.Title, typed.Brand);
    const TapeRec got = cf::TapeOnDisk(group + ".TDT", *n);
    EXPECT_EQ(0, std::memcmp(got.Bytes, want.Bytes, TapeRec::kSize))
        << "tape " << typed.Number << " in record " << *n << " reads \"" << got.TapeNumber() << "\" \""
        << got.Title() << "\"";
  }
  EXPECT_EQ(cf::IndexEntries(index).size(), tapes.size()) << "tape index entries";
  CloseIndex(index);
  std::sort(records.begin(), records.end());
  EXPECT_EQ(cf::RecordsInUseOnDisk(group + ".TDT"), records) << "tape records in use";

  EXPECT_TRUE(cf::IndexEntriesOnDisk(group + ".PIX", 8).empty());
  EXPECT_TRUE(cf::RecordsInUseOnDisk(group + ".PDT").empty());

  if (const char* slots = std::getenv("MARLOVA_E2E_STOP_TAPE_SLOTS")) {
    EXPECT_EQ(cf::ReadFileHeader(group + ".TDT").Length, std::atoll(slots) * TapeRec::kSize) << "tape slots";
  }
  if (const char* free_text = std::getenv("MARLOVA_E2E_STOP_TAPE_FREE")) {
    std::vector<int32_t> want;
    for (const std::string& n : Split(free_text, ',')) want.push_back(std::atoi(n.c_str()));
    EXPECT_EQ(cf::FreeChainOnDisk(group + ".TDT"), want) << "tape free chain";
  }
}
