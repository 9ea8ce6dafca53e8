// marltool reclaim and what check says before it: a delete in marlova stopped between its
// flushes leaves freed slots that no free chain names; check tells them from damage and
// advises reclaim, which puts them back on the chain so that marlova's next adds reuse
// them, and the group is sound again. Reclaim refuses a group with any other problem, one
// open in marlova, and changes nothing then; a reclaim that is itself stopped part way
// leaves the slots as they were, for a second run.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include "marltool/exit_codes.h"
#include "marltool/tool.h"
#include "platform/group_lock.h"
#include "tests/catalogue/catalogue_test.h"
#include "tests/convert/convert_fixture.h"
#include "tests/marltool/tool_fixture.h"

namespace {

namespace fs = std::filesystem;
using convert_test::GroupBytes;

constexpr char kReclaimAdvice[] =
    "run marltool reclaim MASTER: it puts the slots that are free but not on the free chain back on it, so "
    "that new records reuse their space\n";

std::string OffChain(const char* file, int32_t slot) {
  return std::string(file) + ": slot " + std::to_string(slot) +
         " is free but not on the free chain: its space is not reused\n";
}

bool SameBytes(const GroupBytes& a, const GroupBytes& b) {
  return a.Tdt == b.Tdt && a.Tix == b.Tix && a.Pdt == b.Pdt && a.Pix == b.Pix;
}

// ---- after a delete stopped in marlova -----------------------------------------------------

class ReclaimAfterStopTest : public CatalogueTest {
 protected:
  static ToolRun RunTool(const std::vector<std::string>& args) { return RunToolInProcess(args); }
};

TEST_F(ReclaimAfterStopTest, SlotsAStoppedDeleteLeftAreToldApartAndPutBackForTheNextAdds) {
  struct Case {
    const char* what;
    bool tape;  // Delete Tape 2 (with its two programs), else Delete Program 2 of tape 12
    int commit;
    bool rebuild_first;              // the program index still leads to the freed programs
    std::vector<std::string> lines;  // what check says of the slots
    std::string reclaimed;           // what reclaim says
    std::vector<int32_t> tape_chain, program_chain;  // the free chains after it, head first
  };
  const std::vector<std::string> all_three = {OffChain("MASTER.TDT", 2), OffChain("MASTER.PDT", 2),
                                              OffChain("MASTER.PDT", 3)};
  const Case cases[] = {
      {"Delete Program, the index's commit fails", false, 1, false, {OffChain("MASTER.PDT", 2)},
       "Put 1 slot of MASTER.PDT back on its free chain\n", {}, {2}},
      {"Delete Tape, the tape index's commit fails", true, 1, true, all_three,
       "Put 1 slot of MASTER.TDT back on its free chain\nPut 2 slots of MASTER.PDT back on its free chain\n", {2},
       {3, 2}},
      {"Delete Tape, the program index's commit fails", true, 2, false, all_three,
       "Put 1 slot of MASTER.TDT back on its free chain\nPut 2 slots of MASTER.PDT back on its free chain\n", {2},
       {3, 2}},
      {"Delete Tape, the tape file's commit fails", true, 3, false,
       {OffChain("MASTER.PDT", 2), OffChain("MASTER.PDT", 3)}, "Put 2 slots of MASTER.PDT back on its free chain\n",
       {2}, {3, 2}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    StartAgain(false);  // after marltool, the engine of marlova as it starts
    for (const char* ext : {".TDT", ".TIX", ".PDT", ".PIX"}) fs::remove(std::string("MASTER") + ext);
    if (c.tape) {
      MakeAndOpen({cf::MakeTape("1", "One"), cf::MakeTape("2", "Two"), cf::MakeTape("3", "Three")},
                  {cf::MakeProgram("1", "1", "One-1"), cf::MakeProgram("2", "1", "Two-1"),
                   cf::MakeProgram("2", "2", "Two-2"), cf::MakeProgram("3", "1", "Three-1")});
      StopAtCommit(c.commit, DeleteTape, TapeSelected, "2{Enter}{Enter}Y");
    } else {
      MakeAndOpen({cf::MakeTape("12", "Twelve")}, {cf::MakeProgram("12", "1", "First"),
                                                   cf::MakeProgram("12", "2", "Second"),
                                                   cf::MakeProgram("12", "3", "Third")});
      SelectTapeNumber("12");
      StopAtCommit(c.commit, DeleteProgram, ProgramSelected, "2{Enter}{Enter}Y");
    }

    // While marlova has the group open again, reclaim leaves it alone.
    StartAgain(true);
    const GroupBytes stopped("MASTER");
    ToolRun run = RunTool({"reclaim", "MASTER"});
    EXPECT_EQ(run.code, kExitNo);
    EXPECT_EQ(run.err, "marltool: the group MASTER is open in another program; nothing was changed\n");
    EXPECT_TRUE(SameBytes(GroupBytes("MASTER"), stopped));

    StartAgain(false);
    if (c.rebuild_first) {
      // A stop before the program index was flushed: its entries still lead to the freed
      // programs. The index is rebuilt first, and then the slots are put back.
      run = RunTool({"check", "MASTER"});
      EXPECT_EQ(run.code, kExitNo);
      EXPECT_NE(run.out.find("the entry \"   2   1\" points at slot 2, which is not in use\n"), std::string::npos)
          << run.out;
      EXPECT_NE(run.out.find("advice: run Rebuild Indexes (File > Rebuild Indexes in marlova, or marltool rebuild "
                             "MASTER)\nadvice: then " + std::string(kReclaimAdvice)),
                std::string::npos)
          << run.out;
      EXPECT_EQ(RunTool({"reclaim", "MASTER"}).code, kExitNo);
      EXPECT_TRUE(SameBytes(GroupBytes("MASTER"), stopped));
      ASSERT_EQ(RunTool({"rebuild", "MASTER"}).code, kExitOk);
    }
    run = RunTool({"check", "MASTER"});
    EXPECT_EQ(run.code, kExitNo);
    for (const std::string& line : c.lines) EXPECT_NE(run.out.find(line), std::string::npos) << line << run.out;
    EXPECT_NE(run.out.find("MASTER: " + std::to_string(c.lines.size()) +
                           (c.lines.size() == 1 ? " problem (" : " problems (")),
              std::string::npos)
        << run.out;
    EXPECT_NE(run.out.find("advice: " + std::string(kReclaimAdvice)), std::string::npos) << run.out;
    EXPECT_EQ(run.out.find("damaged"), std::string::npos) << run.out;
    EXPECT_EQ(run.out.find("Rebuild"), std::string::npos) << run.out;

    run = RunTool({"reclaim", "MASTER"});
    EXPECT_EQ(run.code, kExitOk) << run.err;
    EXPECT_EQ(run.out, c.reclaimed);
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(cf::FreeChainOnDisk("MASTER.TDT"), c.tape_chain);
    EXPECT_EQ(cf::FreeChainOnDisk("MASTER.PDT"), c.program_chain);
    run = RunTool({"check", "MASTER"});
    EXPECT_EQ(run.code, kExitOk) << run.out;
    EXPECT_NE(run.out.find("MASTER: the group is sound ("), std::string::npos) << run.out;
    run = RunTool({"reclaim", "MASTER"});  // once is enough
    EXPECT_EQ(run.code, kExitOk);
    EXPECT_EQ(run.out, "MASTER: every free slot is on its free chain; nothing was changed\n");

    // marlova's next program takes the slot at the head of the chain; the file does not grow.
    StartAgain(true);
    const auto length = fs::file_size("MASTER.PDT");
    SelectTapeNumber(c.tape ? "1" : "12");
    Type(ProgramForm("7", "Seventh") + "YN");
    AddProgram(ProgramSelected, Cat());
    EXPECT_EQ(fs::file_size("MASTER.PDT"), length);
    EXPECT_EQ(cf::ProgramOnDisk("MASTER.PDT", c.program_chain.front()).Title(), "Seventh");
    CloseGroupFiles();
    StartAgain(false);  // marlova has ended
    run = RunTool({"check", "MASTER"});
    EXPECT_EQ(run.code, kExitOk) << run.out << run.err;
  }
}

// ---- on hand-made groups ---------------------------------------------------------------------

// Ten tapes with two programs each, as marlova writes them.
void MakeGroup() {
  std::vector<TapeRec> tapes;
  std::vector<ProgRec> programs;
  for (int t = 1; t <= 10; ++t) {
    tapes.push_back(cf::MakeTape(std::to_string(t), "Tape " + std::to_string(t)));
    for (int p = 1; p <= 2; ++p) programs.push_back(cf::MakeProgram(std::to_string(t), std::to_string(p)));
  }
  cf::CreateGroup("MASTER", tapes, programs);
}

// Deletes the programs of these keys as Delete Program does, the index flushed first; unless
// `header_written`, the program file's header is never written: the files a stop between the
// two flushes leaves.
void DeletePrograms(const std::vector<std::string>& keys, bool header_written = false) {
  RecordFile file;
  KeyIndex index;
  OpenFile(file, "MASTER.PDT", ProgRec::kSize);
  OpenIndex(index, "MASTER.PIX", kProgramKeyLength, false);
  for (std::string key : keys) {
    int32_t n = 0;
    DeleteKey(index, n, key);
    ASSERT_TRUE(StorageOk) << key;
    DeleteRec(file, n);
  }
  CloseIndex(index);
  if (header_written) {
    CloseFile(file);
  } else {
    file.File.Close();  // the header stays as it was
  }
}

void WriteAt(const std::string& path, int64_t offset, int32_t value) {
  const auto u = static_cast<uint32_t>(value);
  const char bytes[4] = {static_cast<char>(u), static_cast<char>(u >> 8), static_cast<char>(u >> 16),
                         static_cast<char>(u >> 24)};
  std::fstream f(path, std::ios::binary | std::ios::in | std::ios::out);
  f.seekp(offset);
  f.write(bytes, sizeof bytes);
}

using ReclaimTest = ToolTest;

// Slots off the chain beside anything else check finds: reclaim changes nothing, and
// where the data file is damaged check does not advise it.
TEST_F(ReclaimTest, AGroupWithAnyOtherProblemIsRefused) {
  const std::string kRefused = "that putting slots back on a free chain does not mend (the first: ";
  struct Case {
    const char* what;
    std::function<void()> damage;
    std::string check_line;  // a line of check's report
    bool reclaim_advised;
    std::string first;  // the problem reclaim names
  };
  const Case cases[] = {
      {"the program index missing",
       [] {
         DeletePrograms({"   3   1"});
         fs::remove("MASTER.PIX");
       },
       OffChain("MASTER.PDT", 5), true, "MASTER.PIX: the index file is missing"},
      {"a status word that no delete writes",
       [] {
         DeletePrograms({"   3   1"});
         WriteAt("MASTER.PDT", 5 * ProgRec::kSize, 7777);
       },
       "MASTER.PDT: slot 5 is neither in use nor on the free chain (status word 7777)\n", false,
       "MASTER.PDT: slot 5 is neither in use nor on the free chain (status word 7777)"},
      {"a free chain broken before it reaches a slot",
       [] {
         convert_test::DeleteRecords("MASTER.PDT", ProgRec::kSize, {2, 3, 4});
         WriteAt("MASTER.PDT", 3 * ProgRec::kSize, 9999);  // 4 -> 3 -> 9999; slot 2 is off it
         for (const char* key : {"   1   2", "   2   1", "   2   2"}) {
           KeyIndex index;
           OpenIndex(index, "MASTER.PIX", kProgramKeyLength, false);
           std::string k = key;
           int32_t n = 0;
           DeleteKey(index, n, k);
           CloseIndex(index);
         }
       },
       "MASTER.PDT: slot 2 is neither in use nor on the free chain (status word -1)\n", false,
       "MASTER.PDT: free slot 3 links to 9999, outside the file (slots 1 to 20)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (const char* ext : {".TDT", ".TIX", ".PDT", ".PIX"}) fs::remove(std::string("MASTER") + ext);
    MakeGroup();
    c.damage();
    const GroupBytes before("MASTER");
    ToolRun run = Tool({"check", "MASTER"});
    EXPECT_EQ(run.code, kExitNo);
    EXPECT_NE(run.out.find(c.check_line), std::string::npos) << run.out;
    EXPECT_EQ(run.out.find("reclaim") != std::string::npos, c.reclaim_advised) << run.out;

    run = Tool({"reclaim", "MASTER"});
    EXPECT_EQ(run.code, kExitNo);
    EXPECT_EQ(run.out, "");
    EXPECT_NE(run.err.find("marltool: reclaim refused: MASTER has "), std::string::npos) << run.err;
    EXPECT_NE(run.err.find(kRefused + c.first + "); marltool check MASTER lists them and what mends them; "
                                              "nothing was changed\n"),
              std::string::npos)
        << run.err;
    EXPECT_TRUE(SameBytes(GroupBytes("MASTER"), before));
  }
}

// The advice is right: with an index to rebuild as well, check says to rebuild first and
// reclaim then, and the two together make the group sound.
TEST_F(ReclaimTest, AfterARebuildReclaimMendsTheRest) {
  MakeGroup();
  DeletePrograms({"   3   1", "   7   2"});
  fs::remove("MASTER.TIX");
  ToolRun run = Tool({"check", "MASTER"});
  EXPECT_EQ(run.code, kExitNo);
  EXPECT_NE(run.out.find("advice: run Rebuild Indexes (File > Rebuild Indexes in marlova, or marltool rebuild MASTER)\n"
                         "advice: then " + std::string(kReclaimAdvice)),
            std::string::npos)
      << run.out;
  ASSERT_EQ(Tool({"rebuild", "MASTER"}).code, kExitOk);
  run = Tool({"check", "MASTER", "--json"});
  EXPECT_EQ(run.code, kExitNo);
  EXPECT_NE(run.out.find("{\"file\":\"MASTER.PDT\",\"kind\":\"slot-off-chain\",\"slot\":5,\"what\":\"slot 5 is free "
                         "but not on the free chain: its space is not reused\",\"fix\":\"reclaim\"}"),
            std::string::npos)
      << run.out;
  EXPECT_NE(run.out.find("\"problem_count\":2,"), std::string::npos) << run.out;
  run = Tool({"reclaim", "MASTER"});
  EXPECT_EQ(run.code, kExitOk) << run.err;
  EXPECT_EQ(run.out, "Put 2 slots of MASTER.PDT back on its free chain\n");
  EXPECT_EQ(cf::FreeChainOnDisk("MASTER.PDT"), (std::vector<int32_t>{14, 5}));
  EXPECT_EQ(Tool({"check", "MASTER"}).code, kExitOk);
}

// A reclaim stopped by a failed write: each write of the slots, or of the header, fails in
// turn. The chain on disk is the old one until the header is written, so the slots are still
// off it, nothing else is wrong, and a second run puts them back.
TEST_F(ReclaimTest, AStoppedReclaimLeavesTheSlotsForASecondRun) {
  for (int nth : {1, 2, 3}) {
    SCOPED_TRACE("write " + std::to_string(nth) + " fails");
    for (const char* ext : {".TDT", ".TIX", ".PDT", ".PIX"}) fs::remove(std::string("MASTER") + ext);
    MakeGroup();
    DeletePrograms({"   3   1", "   7   2"});
    const std::vector<uint8_t> records = cf::FileBytes("MASTER.PDT");
    const std::vector<int32_t> in_use = cf::RecordsInUseOnDisk("MASTER.PDT");
    platform::InjectFileFault(platform::FileOp::kWrite, nth, platform::kIoWriteShort);
    ToolRun run = Tool({"reclaim", "MASTER"});
    platform::ClearFileFaults();
    EXPECT_EQ(run.code, kExitUsage);
    EXPECT_NE(run.err.find("marltool: data storage error 101: Disk write error in "), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("marltool: the slots of a file whose header was not written are still off its free "
                           "chain, and no record was changed: run marltool reclaim MASTER again once that is "
                           "mended\n"),
              std::string::npos)
        << run.err;
    // The header and every record in use are as they were.
    const std::vector<uint8_t> after = cf::FileBytes("MASTER.PDT");
    ASSERT_EQ(after.size(), records.size());
    EXPECT_TRUE(std::equal(after.begin(), after.begin() + ProgRec::kSize, records.begin()));
    EXPECT_EQ(cf::RecordsInUseOnDisk("MASTER.PDT"), in_use);
    for (int32_t n : in_use)
      EXPECT_TRUE(std::equal(after.begin() + n * ProgRec::kSize, after.begin() + (n + 1) * ProgRec::kSize,
                             records.begin() + n * ProgRec::kSize))
          << n;
    run = Tool({"check", "MASTER"});
    EXPECT_EQ(run.code, kExitNo);
    EXPECT_NE(run.out.find("MASTER: 2 problems (10 tapes, 18 programs)\nadvice: " + std::string(kReclaimAdvice)),
              std::string::npos)
        << run.out;

    run = Tool({"reclaim", "MASTER"});
    EXPECT_EQ(run.code, kExitOk) << run.err;
    EXPECT_EQ(run.out, "Put 2 slots of MASTER.PDT back on its free chain\n");
    EXPECT_EQ(Tool({"check", "MASTER"}).code, kExitOk);
    fs::remove("STORAGE.ERR");
  }
}

// Slots freed by deletes that ran to the end are on the chain already: nothing to do.
TEST_F(ReclaimTest, ASoundOrMissingGroupIsLeftAlone) {
  MakeGroup();
  DeletePrograms({"   3   1", "   7   2"}, true);
  const GroupBytes before("MASTER");
  ToolRun run = Tool({"reclaim", "MASTER"});
  EXPECT_EQ(run.code, kExitOk);
  EXPECT_EQ(run.out, "MASTER: every free slot is on its free chain; nothing was changed\n");
  EXPECT_TRUE(SameBytes(GroupBytes("MASTER"), before));

  fs::remove("MASTER.PDT");
  run = Tool({"reclaim", "MASTER"});
  EXPECT_EQ(run.code, kExitUsage);
  EXPECT_EQ(run.err, "marltool: cannot read MASTER.PDT: File not found; nothing was changed\n");
  EXPECT_EQ(run.out, "");
}

}  // namespace
