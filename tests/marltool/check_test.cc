// marltool check: a table of damaged groups, each problem named with the right advice;
// sound groups of every kind said to be sound; the JSON form; and that nothing is written.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <sstream>

#include "marltool/check_report.h"
#include "marltool/exit_codes.h"
#include "tests/convert/convert_fixture.h"
#include "tests/marltool/tool_fixture.h"

namespace {

using namespace convert_test;
namespace fs = std::filesystem;

constexpr int kTixPage = 86 * 4 + 779;
constexpr int kPixPage = 86 * 8 + 779;

// Ten tapes of twenty programs each, written as marlova writes them: the program index has
// a root and several leaves.
void MakeSoundGroup(const std::string& stem = "MASTER") {
  std::vector<TapeRec> tapes;
  std::vector<ProgRec> programs;
  for (int t = 1; t <= 10; ++t) {
    tapes.push_back(cf::MakeTape(std::to_string(t), "Tape " + std::to_string(t)));
    for (int p = 1; p <= 20; ++p)
      programs.push_back(cf::MakeProgram(std::to_string(t), std::to_string(p), "Program " + std::to_string(p)));
  }
  cf::CreateGroup(stem, tapes, programs);
}

void WriteAt(const std::string& path, int64_t offset, const std::vector<uint8_t>& bytes) {
  std::fstream f(path, std::ios::binary | std::ios::in | std::ios::out);
  f.seekp(offset);
  f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

std::vector<uint8_t> Le32(int32_t v) {
  auto u = static_cast<uint32_t>(v);
  return {static_cast<uint8_t>(u), static_cast<uint8_t>(u >> 8), static_cast<uint8_t>(u >> 16),
          static_cast<uint8_t>(u >> 24)};
}

int32_t RootOf(const std::string& path) { return cf::ReadFileHeader(path).RootPage; }

// Appends record bytes to a data file without any index entry.
template <typename Rec>
void AppendRecord(const std::string& path, const Rec& rec) {
  std::ofstream out(path, std::ios::binary | std::ios::app);
  out.write(reinterpret_cast<const char*>(rec.Bytes), Rec::kSize);
}

// Points the index entry of `key` at `slot`, the rest of the index file as it was.
void PointEntryAt(const std::string& index, const std::string& key, int32_t slot) {
  const std::vector<uint8_t> bytes = cf::FileBytes(index);
  const std::string text(bytes.begin(), bytes.end());
  const std::string item = static_cast<char>(key.size()) + key;  // the key's length byte and the key
  const size_t at = text.find(item);
  ASSERT_NE(at, std::string::npos) << key;
  ASSERT_EQ(text.find(item, at + 1), std::string::npos) << key;
  WriteAt(index, static_cast<int64_t>(at) - 8, Le32(slot));  // the item's RecordRef
}

int RunQuietly(const std::vector<std::string>& args) {
  std::ostringstream out, err;
  ToolIo io{out, err};
  return RunMarltool(args, io);
}

using CheckTest = ToolTest;

TEST_F(CheckTest, NamesEachDamageWithItsAdvice) {
  const std::string kRebuild = "advice: run Rebuild Indexes (File > Rebuild Indexes in marlova, or marltool rebuild MASTER)\n";
  const std::string kConvert = "advice: run marlconv (or marltool convert MASTER): it also rebuilds the indexes\n";
  auto damaged = [](const char* file, int slot) {
    return std::string("advice: ") + file + ": the data file is damaged at slot " + std::to_string(slot);
  };
  struct Case {
    const char* what;
    std::function<void()> damage;
    std::string line;    // a line of the report
    std::string advice;  // a piece of the advice
  };
  const Case cases[] = {
      {"a truncated index",
       [] { fs::resize_file("MASTER.PIX", fs::file_size("MASTER.PIX") - kPixPage - 100); },
       "MASTER.PIX: the file ends in 1367 bytes of a slot", kRebuild},
      {"a page with a bad count",
       [] {
         // The first leaf: the root's LeftChild.
         const auto bytes = cf::FileBytes("MASTER.PIX");
         const int32_t leaf = GetInt32(bytes.data(), RootOf("MASTER.PIX") * kPixPage + 1);
         WriteAt("MASTER.PIX", int64_t{leaf} * kPixPage, {12});
       },
       "holds 12 items\n", kRebuild},
      {"an index entry to a freed slot",
       [] { DeleteRecords("MASTER.PDT", ProgRec::kSize, {5}); },
       "points at slot 5, which is not in use\n", kRebuild},
      {"a record missing from the index",
       [] {
         AppendRecord("MASTER.PDT", cf::MakeProgram("3", "99"));
         AppendRecord("MASTER.PDT", cf::MakeProgram("3", "99"));  // and a second of the same key
       },
       "MASTER.PDT: slot 201: program key \"   3  99\" is not in MASTER.PIX\n", kRebuild},
      {"a looped free chain",
       [] {
         DeleteRecords("MASTER.PDT", ProgRec::kSize, {2, 3, 4});
         WriteAt("MASTER.PDT", 2 * ProgRec::kSize, Le32(4));  // slot 2, the last, links back to 4
       },
       "MASTER.PDT: free slot 2 links to 4: the free chain loops back to slot 4\n", damaged("MASTER.PDT", 2)},
      {"a stale header",
       [] {
         // The header as it was after a deletion, over a file where the slot was used again.
         DeleteRecords("MASTER.TDT", TapeRec::kSize, {7});
         const auto old_header = cf::FileBytes("MASTER.TDT");
         RecordFile file;
         OpenFile(file, "MASTER.TDT", TapeRec::kSize);
         int32_t n = 0;
         AddRec(file, n, cf::MakeTape("7", "Tape 7").Bytes);
         CloseFile(file);
         WriteAt("MASTER.TDT", 0, std::vector<uint8_t>(old_header.begin(), old_header.begin() + 14));
       },
       "MASTER.TDT: the header's FreeHead 7, a slot in use (status word 0)\n", damaged("MASTER.TDT", 0)},
      {"an unconverted group",
       [] {
         WriteRecords<TapeRec>("MASTER.TDT", {RawTape("1"), RawTape("   2")});
         WriteRecords<ProgRec>("MASTER.PDT", {RawProgram("1", "1"), RawProgram("   2", "   3")});
         fs::remove("MASTER.TIX");
         fs::remove("MASTER.PIX");
       },
       "MASTER.TDT: slot 1: tape number \"1\" is not four wide\n", kConvert},
      {"a program without its tape",
       [] { AppendRecord("MASTER.PDT", cf::MakeProgram("12", "1")); },
       "MASTER.PDT: slot 201: program \"   1\" is on tape \"  12\", which has no record in MASTER.TDT\n", kConvert},
      {"an over-long length byte",
       [] { WriteAt("MASTER.PDT", 17 * ProgRec::kSize + ProgRec::kTitleOffset, {31}); },
       "MASTER.PDT: slot 17: the length byte of Title is 31, above its capacity 30\n", damaged("MASTER.PDT", 17)},
      {"a duplicate tape number",
       [] { AppendRecord("MASTER.TDT", cf::MakeTape("4")); },
       "MASTER.TDT: slot 11: tape number \"   4\" is also slot 4's, so only that one can be reached\n",
       damaged("MASTER.TDT", 11)},
      {"a tape file of another record size",
       [] { WriteAt("MASTER.TDT", 12, {0xF0, 0x01}); },
       "MASTER.TDT: the header gives record size 496, not 100\n", damaged("MASTER.TDT", 0)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (const char* ext : {".TDT", ".TIX", ".PDT", ".PIX"}) fs::remove(std::string("MASTER") + ext);
    MakeSoundGroup();
    c.damage();
    const GroupBytes before("MASTER");
    ToolRun run = Tool({"check", "MASTER"});
    EXPECT_EQ(run.code, kExitNo);
    EXPECT_NE(run.out.find(c.line), std::string::npos) << run.out;
    EXPECT_NE(run.out.find(c.advice), std::string::npos) << run.out;
    // No problems second hand: at most the one program without its tape.
    const size_t orphan = run.out.find("has no record");
    EXPECT_TRUE(orphan == std::string::npos || run.out.find("has no record", orphan + 1) == std::string::npos)
        << run.out;
    EXPECT_EQ(run.err, "");
    const GroupBytes after("MASTER");  // check never writes
    EXPECT_TRUE(after.Tdt == before.Tdt && after.Tix == before.Tix && after.Pdt == before.Pdt &&
                after.Pix == before.Pix);
  }
}

// An index entry that leads a record's key to another slot: the slot past the end of the
// file, free, or holding another key is a fault of the index, mended by the rebuild; only a
// slot in use that holds the same key makes two records of one number.
TEST_F(CheckTest, AnEntryLeadingElsewhereIsAnIndexFault) {
  const std::string kRebuild =
      "advice: run Rebuild Indexes (File > Rebuild Indexes in marlova, or marltool rebuild MASTER)\n";
  struct Case {
    const char* what;
    std::function<void()> damage;
    std::string entry;   // the index's line
    std::string record;  // the data file's line
  };
  const Case cases[] = {
      {"a tape entry leading to another tape",
       [] { PointEntryAt("MASTER.TIX", "   1", 2); },
       "the entry \"   1\" points at slot 2, whose key is \"   2\"\n",
       "MASTER.TDT: slot 1: tape number \"   1\" is not in MASTER.TIX\n"},
      {"a program entry leading past the end of the file",
       [] { PointEntryAt("MASTER.PIX", "   1   1", 9999); },
       "the entry \"   1   1\" points at slot 9999, outside MASTER.PDT\n",
       "MASTER.PDT: slot 1: program key \"   1   1\" is not in MASTER.PIX\n"},
      {"a program entry leading to a free slot",
       [] {
         DeleteRecords("MASTER.PDT", ProgRec::kSize, {5});
         PointEntryAt("MASTER.PIX", "   1   1", 5);
       },
       "the entry \"   1   1\" points at slot 5, which is not in use\n",
       "MASTER.PDT: slot 1: program key \"   1   1\" is not in MASTER.PIX\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (const char* ext : {".TDT", ".TIX", ".PDT", ".PIX"}) fs::remove(std::string("MASTER") + ext);
    MakeSoundGroup();
    c.damage();
    ToolRun run = Tool({"check", "MASTER"});
    EXPECT_EQ(run.code, kExitNo);
    EXPECT_NE(run.out.find(c.entry), std::string::npos) << run.out;
    EXPECT_NE(run.out.find(c.record), std::string::npos) << run.out;
    EXPECT_EQ(run.out.find("is also slot"), std::string::npos) << run.out;
    EXPECT_EQ(run.out.find("damaged"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find(kRebuild), std::string::npos) << run.out;
    // The advice is enough: the rebuild alone makes the group sound.
    ASSERT_EQ(RunQuietly({"rebuild", "MASTER"}), kExitOk);
    run = Tool({"check", "MASTER"});
    EXPECT_EQ(run.code, kExitOk) << run.out;
  }
}

// A group made sound again: rebuilt indexes, converted numbers, and groups built every way
// the storage engine builds them are all said to be sound.
TEST_F(CheckTest, SoundGroupsAreSound) {
  struct Case {
    const char* what;
    std::function<void()> make;
  };
  const Case cases[] = {
      {"ten tapes of twenty programs", [] { MakeSoundGroup(); }},
      {"only headers", [] { cf::CreateGroup("MASTER", {}, {}); }},
      {"after deletions through the engine",
       [] {
         MakeSoundGroup();
         RecordFile file;
         KeyIndex index;
         OpenFile(file, "MASTER.PDT", ProgRec::kSize);
         OpenIndex(index, "MASTER.PIX", 8, false);
         for (int t = 1; t <= 10; ++t)
           for (int p = 1; p <= 20; p += (t % 3) + 1) {
             std::string key = MakeProgramKey(NormaliseNumber(std::to_string(t)), NormaliseNumber(std::to_string(p)));
             int32_t n = 0;
             DeleteKey(index, n, key);
             ASSERT_TRUE(StorageOk);
             DeleteRec(file, n);
           }
         CloseFile(file);
         CloseIndex(index);
       }},
      {"a damaged index, rebuilt",
       [] {
         MakeSoundGroup();
         fs::resize_file("MASTER.PIX", 1000);
         WriteAt("MASTER.TIX", kTixPage, {0});
         ASSERT_EQ(RunQuietly({"rebuild", "MASTER"}), kExitOk);
       }},
      {"an old group, converted",
       [] {
         WriteRecords<TapeRec>("MASTER.TDT", {RawTape("1"), RawTape("   2")});
         WriteRecords<ProgRec>("MASTER.PDT", {RawProgram("1", "1"), RawProgram("7", "3"), RawProgram("   2", "12")});
         ASSERT_EQ(RunQuietly({"convert", "MASTER"}), kExitOk);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (const char* ext : {".TDT", ".TIX", ".PDT", ".PIX"}) fs::remove(std::string("MASTER") + ext);
    c.make();
    ToolRun run = Tool({"check", "MASTER"});
    EXPECT_EQ(run.code, kExitOk) << run.out;
    EXPECT_NE(run.out.find("MASTER: the group is sound ("), std::string::npos) << run.out;
  }
}

TEST_F(CheckTest, JsonHoldsTheSameReport) {
  MakeSoundGroup();
  ToolRun run = Tool({"check", "MASTER", "--json"});
  EXPECT_EQ(run.code, kExitOk);
  EXPECT_EQ(run.out,
            "{\"group\":\"MASTER\",\"sound\":true,\"tapes\":10,\"programs\":200,\"problem_count\":0,"
            "\"problems\":[],\"not_listed\":[],\"advice\":[]}\n");

  WriteAt("MASTER.PDT", 17 * ProgRec::kSize + ProgRec::kTitleOffset, {31});
  run = Tool({"check", "--json", "MASTER"});
  EXPECT_EQ(run.code, kExitNo);
  EXPECT_EQ(run.out,
            "{\"group\":\"MASTER\",\"sound\":false,\"tapes\":10,\"programs\":200,\"problem_count\":1,"
            "\"problems\":[{\"file\":\"MASTER.PDT\",\"kind\":\"length-byte\",\"slot\":17,"
            "\"what\":\"slot 17: the length byte of Title is 31, above its capacity 30\",\"fix\":\"data\"}],"
            "\"not_listed\":[],\"advice\":[\"MASTER.PDT: the data file is damaged at slot 17; keep a copy of the "
            "group before anything is changed\"]}\n");
  // Keys hold PC characters; control characters are escaped.
  EXPECT_EQ(JsonString(std::string("a\x82\"\x01", 4)), "\"a\\u00e9\\\"\\u0001\"");
  EXPECT_EQ(JsonString("caf\xc3\xa9"), "\"caf\xc3\xa9\"");
}

// Record text in the lines of the text report is UTF-8, as in the JSON, and a control
// character in it is written as an escape, so that each problem stays on one line.
TEST_F(CheckTest, TheTextReportShowsRecordTextInUtf8OnOneLine) {
  MakeSoundGroup();
  AppendRecord("MASTER.TDT", cf::MakeTape("\x82"));     // é in code page 437
  AppendRecord("MASTER.TDT", cf::MakeTape("1\n2"));
  AppendRecord("MASTER.TDT", cf::MakeTape("\t\r"));
  AppendRecord("MASTER.TDT", cf::MakeTape("\x01\x7f"));
  ToolRun run = Tool({"check", "MASTER"});
  EXPECT_EQ(run.code, kExitNo);
  for (const char* line : {
           "MASTER.TDT: slot 11: tape number \"   \xc3\xa9\" is not in MASTER.TIX\n",
           "MASTER.TDT: slot 12: tape number \" 1\\n2\" is not in MASTER.TIX\n",
           "MASTER.TDT: slot 13: tape number \"  \\t\\r\" is not in MASTER.TIX\n",
           "MASTER.TDT: slot 14: tape number \"  \\x01\\x7f\" is not in MASTER.TIX\n",
       })
    EXPECT_NE(run.out.find(line), std::string::npos) << line << "\n" << run.out;
  std::istringstream lines(run.out);
  int count = 0;
  for (std::string line; std::getline(lines, line); ++count)
    EXPECT_TRUE(line.rfind("MASTER", 0) == 0 || line.rfind("advice: ", 0) == 0) << line;
  EXPECT_EQ(count, 4 + 2);  // the four problems, the summary and the advice
}

// A flood of one kind is listed up to the limit and counted after it.
TEST_F(CheckTest, ManyProblemsOfOneKindAreCounted) {
  MakeSoundGroup();
  KeyIndex empty;
  MakeIndex(empty, "MASTER.PIX", 8, false);
  CloseIndex(empty);
  ToolRun run = Tool({"check", "MASTER"});
  EXPECT_EQ(run.code, kExitNo);
  EXPECT_NE(run.out.find("MASTER.PDT: slot 100: program key"), std::string::npos);
  EXPECT_EQ(run.out.find("MASTER.PDT: slot 101: program key"), std::string::npos);
  EXPECT_NE(run.out.find("MASTER.PDT: and 100 more problems of the kind not-indexed\n"), std::string::npos);
  EXPECT_NE(run.out.find("MASTER: 200 problems (10 tapes, 200 programs)\n"), std::string::npos) << run.out;
}

// Bytes changed at random anywhere in the four files: check always answers (sound or not,
// never a crash, never a read outside a file) and writes nothing.
TEST_F(CheckTest, RandomDamageIsAlwaysAnswered) {
  MakeSoundGroup("SOUND");
  std::mt19937 rng(12);
  const char* exts[] = {".TDT", ".TIX", ".PDT", ".PIX"};
  for (int round = 0; round < 150; ++round) {
    for (const char* ext : exts)
      fs::copy_file(std::string("SOUND") + ext, std::string("MASTER") + ext, fs::copy_options::overwrite_existing);
    const std::string file = std::string("MASTER") + exts[rng() % 4];
    const auto size = static_cast<int64_t>(fs::file_size(file));
    for (int k = 0; k < 1 + static_cast<int>(rng() % 8); ++k)
      WriteAt(file, static_cast<int64_t>(rng() % static_cast<uint64_t>(size)), {static_cast<uint8_t>(rng())});
    if (rng() % 5 == 0) fs::resize_file(file, static_cast<uint64_t>(size) - rng() % static_cast<uint64_t>(size));
    const GroupBytes before("MASTER");
    ToolRun run = Tool({"check", "MASTER", "--json"});
    ASSERT_TRUE(run.code == kExitOk || run.code == kExitNo) << "round " << round << ": " << run.err;
    const GroupBytes after("MASTER");
    ASSERT_TRUE(after.Tdt == before.Tdt && after.Tix == before.Tix && after.Pdt == before.Pdt &&
                after.Pix == before.Pix);
  }
}

TEST_F(CheckTest, AMissingDataFileCannotBeRead) {
  MakeSoundGroup();
  fs::remove("MASTER.PDT");
  ToolRun run = Tool({"check", "MASTER"});
  EXPECT_EQ(run.code, kExitUsage);
  EXPECT_EQ(run.err, "marltool: cannot read MASTER.PDT: File not found\n");
  EXPECT_EQ(run.out, "");
}

}  // namespace
