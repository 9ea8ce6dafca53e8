// marltool export on a group whose index does not agree with its data file: the CSV files
// would miss records or hold one twice, so the export is refused, no file is left (nor an
// existing one changed), and the user is told to rebuild the indexes and export again;
// after marltool rebuild the same export works and holds every record in use once.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include "marltool/exit_codes.h"
#include "tests/marltool/group_contents.h"
#include "tests/marltool/tool_fixture.h"

namespace {

namespace fs = std::filesystem;

constexpr int kPixPage = 86 * 8 + 779;

std::string Read(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The rows of a CSV file but its header, sorted.
std::vector<std::string> SortedRows(const std::string& path) {
  std::vector<std::string> rows;
  std::istringstream in(Read(path));
  std::string line;
  std::getline(in, line);
  while (std::getline(in, line)) rows.push_back(line);
  std::sort(rows.begin(), rows.end());
  return rows;
}

void WriteBytesAt(const std::string& path, int64_t offset, const std::vector<uint8_t>& bytes) {
  std::fstream f(path, std::ios::binary | std::ios::in | std::ios::out);
  f.seekp(offset);
  f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// A data file and its index, open to be damaged through the storage engine, closed at the end.
struct OpenPair {
  OpenPair(const std::string& data, const std::string& index, uint16_t record_size, uint8_t key_length) {
    OpenFile(File, data, record_size);
    OpenIndex(Index, index, key_length, false);
  }
  ~OpenPair() {
    CloseFile(File);
    CloseIndex(Index);
  }
  RecordFile File;
  KeyIndex Index;
};

void DeleteKeyOnly(KeyIndex& index, std::string key) {
  int32_t record_no = 0;
  FindKey(index, record_no, key);
  ASSERT_TRUE(StorageOk) << key;
  DeleteKey(index, record_no, key);
}

// Three tapes; tape 3 has enough programs for a program index of a root and several leaves.
cf::GroupRecords MakeGroup() {
  std::vector<ProgRec> programs = {cf::MakeProgram("1", "1", "A"), cf::MakeProgram("1", "2", "B"),
                                   cf::MakeProgram("2", "1", "C")};
  for (int p = 1; p <= 200; ++p) programs.push_back(cf::MakeProgram("3", std::to_string(p), "D"));
  return cf::CreateGroup("G", {cf::MakeTape("1", "One"), cf::MakeTape("2", "Two"), cf::MakeTape("3", "Three")},
                         programs);
}

using ExportUnsoundTest = ToolTest;

TEST_F(ExportUnsoundTest, AnIndexThatMissesOrRepeatsRecordsStopsTheExport) {
  const std::string advice =
      "marltool: export refused: the files would miss records or hold one twice; run marltool rebuild G "
      "(marltool check G says what is wrong), then export again\n";
  struct Case {
    const char* what;
    // Damages the group; returns the lines that describe the damage.
    std::function<std::string(const cf::GroupRecords&)> damage;
  };
  const Case cases[] = {
      {"a tape entry leads to a free slot",
       [](const cf::GroupRecords& n) {
         OpenPair tapes("G.TDT", "G.TIX", TapeRec::kSize, 4);
         DeleteRec(tapes.File, n.Tapes[1]);
         return "marltool: G: the tape index G.TIX does not agree with G.TDT: 1 entry leads to no record in use\n";
       }},
      {"a program entry leads to a record with another key, which is reached through its own entry too",
       [](const cf::GroupRecords& n) {
         OpenPair programs("G.PDT", "G.PIX", ProgRec::kSize, 8);
         DeleteKeyOnly(programs.Index, "   1   2");
         std::string key = "   1   2";
         AddKey(programs.Index, n.Programs[2], key);
         return "marltool: G: the program index G.PIX does not agree with G.PDT: 1 entry leads to a record with "
                "another key, 1 record in use is not reached through it\n";
       }},
      {"records in use that the indexes miss",
       [](const cf::GroupRecords&) {
         {
           OpenPair tapes("G.TDT", "G.TIX", TapeRec::kSize, 4);
           DeleteKeyOnly(tapes.Index, "   3");
         }
         OpenPair programs("G.PDT", "G.PIX", ProgRec::kSize, 8);
         DeleteKeyOnly(programs.Index, "   1   1");
         DeleteKeyOnly(programs.Index, "   2   1");
         return "marltool: G: the tape index G.TIX does not agree with G.TDT: 1 record in use is not reached "
                "through it\n"
                "marltool: G: the program index G.PIX does not agree with G.PDT: 2 records in use are not reached "
                "through it\n";
       }},
      {"a leaf of the program index reached twice and another not at all (a child link damaged), with as "
       "many rows as records in use",
       [](const cf::GroupRecords&) {
         const std::vector<uint8_t> bytes = cf::FileBytes("G.PIX");
         const int64_t root = int64_t{cf::ReadFileHeader("G.PIX").RootPage} * kPixPage;
         const int32_t first_leaf = GetInt32(bytes.data(), static_cast<int>(root + 1));
         const int32_t second_leaf = GetInt32(bytes.data(), static_cast<int>(root + 5 + 4));  // item 1's child
         const int first = bytes[static_cast<size_t>(first_leaf) * kPixPage];
         const int second = bytes[static_cast<size_t>(second_leaf) * kPixPage];
         EXPECT_EQ(first, second);  // so the count of rows is that of the records in use
         WriteBytesAt("G.PIX", root + 5 + 4, {static_cast<uint8_t>(first_leaf), 0, 0, 0});
         return "marltool: G: the program index G.PIX does not agree with G.PDT: " + std::to_string(first) +
                " entries lead to a record an entry before them led to, " + std::to_string(second) +
                " records in use are not reached through it\n";
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (const auto& entry : fs::directory_iterator(".")) fs::remove(entry.path());
    const cf::GroupRecords numbers = MakeGroup();
    ASSERT_EQ(Tool({"export", "G", "--tapes", "sound-t.csv", "--programs", "sound-p.csv"}).code, kExitOk);
    const std::string damage = c.damage(numbers);
    ASSERT_FALSE(SoundGroup("G"));
    const auto before = GroupBytes("G");

    ToolRun run = Tool({"export", "G"});
    EXPECT_EQ(run.code, kExitNo);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, damage + advice);
    EXPECT_FALSE(fs::exists("G-tapes.csv"));
    EXPECT_FALSE(fs::exists("G-programs.csv"));
    // A file there is left as it was.
    std::ofstream("G-tapes.csv") << "mine";
    run = Tool({"export", "G", "--force"});
    EXPECT_EQ(run.code, kExitNo);
    EXPECT_EQ(Read("G-tapes.csv"), "mine");
    EXPECT_FALSE(fs::exists("G-programs.csv"));
    EXPECT_EQ(GroupBytes("G"), before);

    // What the advice says works: every record in use once (a slot freed above holds no
    // record any more).
    ASSERT_EQ(Tool({"rebuild", "G"}).code, kExitOk);
    run = Tool({"export", "G", "--force"});
    ASSERT_EQ(run.code, kExitOk) << run.err;
    std::vector<std::string> tapes = SortedRows("sound-t.csv");
    if (std::string(c.what).find("free slot") != std::string::npos) tapes.erase(tapes.begin() + 1);
    EXPECT_EQ(SortedRows("G-tapes.csv"), tapes);
    EXPECT_EQ(SortedRows("G-programs.csv"), SortedRows("sound-p.csv"));
  }
}

}  // namespace
