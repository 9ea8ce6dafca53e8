// The file checker of the catalogue's end-to-end run (tests/e2e/catalogue_e2e.sh): when
// MARLOVA_E2E_GROUP names a group (path and name, without extension), its four files must
// hold exactly the two tapes and the one program that run typed, under their keys. Skipped
// otherwise.
#include <cstdlib>

#include "tests/catalogue/catalogue_test.h"

class CatalogueE2eFiles : public ScriptedSession {};

TEST_F(CatalogueE2eFiles, HoldWhatTheSessionTyped) {
  const char* stem = std::getenv("MARLOVA_E2E_GROUP");
  if (stem == nullptr) GTEST_SKIP() << "MARLOVA_E2E_GROUP is not set";
  const std::string group = stem;

  EXPECT_EQ(cf::IndexEntriesOnDisk(group + ".TIX", 4), (std::vector<cf::IndexEntry>{{"   1", 1}, {"   2", 2}}));
  EXPECT_EQ(cf::IndexEntriesOnDisk(group + ".PIX", 8), (std::vector<cf::IndexEntry>{{"   2   3", 1}}));

  const TapeRec want_tapes[] = {cf::MakeTape("1", "First tape", "Sony"), cf::MakeTape("2", "Second tape", "JVC")};
  for (int n = 1; n <= 2; ++n) {
    const TapeRec got = cf::TapeOnDisk(group + ".TDT", n);
    EXPECT_EQ(0, std::memcmp(got.Bytes, want_tapes[n - 1].Bytes, TapeRec::kSize)) << "tape record " << n;
  }
  ProgRec want_program = cf::MakeProgram("2", "3", "Prog on two");
  want_program.SetStartPosition("0000");
  want_program.SetEndPosition("0000");
  const ProgRec got = cf::ProgramOnDisk(group + ".PDT", 1);
  EXPECT_EQ(0, std::memcmp(got.Bytes, want_program.Bytes, ProgRec::kSize)) << "program record 1";

  for (const char* ext : {".TDT", ".PDT"}) {
    const cf::FileHeaderOnDisk header = cf::ReadFileHeader(group + ext);
    EXPECT_EQ(header.FreeHead, -1) << ext;
    EXPECT_EQ(header.FreeCount, 0) << ext;
  }
}

// The group maker of the end-to-end runs that need a group ready on disk: when
// MARLOVA_E2E_MAKE_GROUP names a group (path and name, without extension), it is made with
// MARLOVA_E2E_MAKE_TAPES tapes numbered from 1 ("Tape N", brand "Sony") and no program.
// Skipped otherwise.
class E2eGroupMaker : public CatalogueSession {};

TEST_F(E2eGroupMaker, MakesTheGroupNamedInTheEnvironment) {
  const char* stem = std::getenv("MARLOVA_E2E_MAKE_GROUP");
  if (stem == nullptr) GTEST_SKIP() << "MARLOVA_E2E_MAKE_GROUP is not set";
  const char* count = std::getenv("MARLOVA_E2E_MAKE_TAPES");
  std::vector<TapeRec> tapes;
  for (int n = 1; n <= (count ? std::atoi(count) : 0); ++n)
    tapes.push_back(cf::MakeTape(std::to_string(n), "Tape " + std::to_string(n), "Sony"));
  cf::CreateGroup(stem, tapes, {});
  EXPECT_TRUE(StorageOk);
}
