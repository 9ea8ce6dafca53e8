// marltool export and import: a group with every field filled and odd stored values goes
// out as CSV a spreadsheet reader takes and comes back record for record; import's
// refusals change nothing; --replace; an import stopped by SIGKILL at a flush or between
// two leaves a sound group holding the rows up to the last flush; and holding the writes
// between flushes changes no byte of what an import leaves.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "marltool/exit_codes.h"
#include "marltool/import_flush.h"
#include "tests/marltool/group_contents.h"
#include "tests/marltool/tool_fixture.h"

namespace {

class TransferTest : public ToolTest {
 protected:
  // t.csv with tapes 1 to `tapes` and p.csv with programs 1 to 3 of each, in that order,
  // and a group K that holds a tape and a program of its own.
  static void WriteNumberedRowsAndGroupK(int tapes) {
    std::string tape_rows = "TapeNumber,Title\r\n", program_rows = "TapeNumber,ProgramNumber,Title\r\n";
    for (int t = 1; t <= tapes; ++t) tape_rows += std::to_string(t) + ",Tape " + std::to_string(t) + "\r\n";
    for (int t = 1; t <= tapes; ++t)
      for (int p = 1; p <= 3; ++p) program_rows += std::to_string(t) + "," + std::to_string(p) + ",P\r\n";
    Write("t.csv", tape_rows);
    Write("p.csv", program_rows);
    cf::CreateGroup("K", {cf::MakeTape("9999", "Already there")}, {cf::MakeProgram("9999", "1", "Old")});
  }
  // Imports t.csv and p.csv into K in a child process under `rule`, whose hooks stop the
  // child with SIGSTOP, and kills the stopped child with SIGKILL.
  void ImportInAChildKilledWhenItStops(const ImportFlushRule& rule, const char* ended_early) {
    std::fflush(nullptr);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      TheImportFlushRule() = rule;
      Tool({"import", "K", "--tapes", "t.csv", "--programs", "p.csv"});
      ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, WUNTRACED), child);
    ASSERT_TRUE(WIFSTOPPED(status)) << ended_early;
    ::kill(child, SIGKILL);
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status));
  }
};

// Every field filled, with what old files may hold: a number not yet four wide and one of
// four blanks, 31 February, month 0, negative lengths and years, odd flags and letters,
// code page 437 letters, quotes, commas, line breaks, a zero byte and a length byte above
// its field's capacity.
std::vector<TapeRec> OddTapes() {
  TapeRec a = cf::MakeTape("1", "Caf\x82 \"Noir\", part 1", "Sony", -5);
  a.SetPurchaseYear(1992);
  a.SetPurchaseMonth(2);
  a.SetPurchaseDay(31);
  TapeRec b;
  b.SetTapeNumber("7");  // not converted
  b.SetBrand("TDK\r\nE-180");
  b.SetPurchaseYear(-1);
  b.SetPurchaseMonth(0);
  b.SetPurchaseDay(15);
  b.SetTapeLength(32767);
  b.SetTitle(std::string(30, '\x90'));
  b.Bytes[TapeRec::kTitleOffset] = 200;  // length byte above the capacity: 30 count
  TapeRec c = cf::MakeTape("    ", "", "", 0);  // a number of four blanks, nothing else
  c.SetPurchaseYear(1990);
  c.SetPurchaseMonth(12);
  c.SetPurchaseDay(25);
  return {a, b, c};
}

std::vector<ProgRec> OddPrograms() {
  ProgRec p = cf::MakeProgram("1", "1", "Star Wars, \"A New Hope\"");
  p.SetStartPosition("0012");
  p.SetEndPosition("1234");
  p.SetFormat('S');
  p.SetLength(-121);
  p.SetSubTitle("Line one\nline two");
  p.SetRecordedYear(1990);
  p.SetRecordedMonth(5);
  p.SetRecordedDay(12);
  p.SetRecordedHour(9);
  p.SetRecordedMinute(30);
  p.SetRecordedPM(true);
  p.SetRating('M');
  p.SetCategory("Sci-Fi \xE4\xE0");
  p.SetStar("Mark Hamill");
  p.SetCoStar("Harrison Ford");
  p.SetGuests1("Alec Guinness");
  p.SetGuests2(std::string("a\0b", 3));
  p.SetNotes1(std::string(70, ','));
  p.SetNotes2("\"\"\"");
  p.SetNotes3("tab\there \x01\x7F\xFF end ");
  p.SetKeep(true);
  ProgRec q = cf::MakeProgram("7", "12", "Empire");
  q.SetProgramNumber("12");  // not converted
  q.SetTapeNumber("7");
  q.SetFormat('\0');
  q.SetRating('Q');
  q.SetRecordedYear(0);
  q.SetRecordedMonth(13);
  q.SetRecordedDay(-2);
  q.SetRecordedHour(99);
  q.SetRecordedMinute(-1);
  q.Bytes[ProgRec::kRecordedPMOffset] = 2;
  q.Bytes[ProgRec::kKeepOffset] = 255;
  ProgRec r = cf::MakeProgram("    ", "    ", "");
  return {p, q, r};
}

// What an import must give back for a record: its fields as read (a length byte above the
// capacity counts as the capacity), numbers four wide, nothing else.
TapeRec Expected(const TapeRec& t) {
  TapeRec e;
  e.SetTapeNumber(NormaliseNumber(t.TapeNumber()));
  e.SetBrand(t.Brand());
  e.SetPurchaseYear(t.PurchaseYear());
  e.SetPurchaseMonth(t.PurchaseMonth());
  e.SetPurchaseDay(t.PurchaseDay());
  e.SetTapeLength(t.TapeLength());
  e.SetTitle(t.Title());
  return e;
}

ProgRec Expected(const ProgRec& p) {
  ProgRec e = p;
  e.SetTapeNumber(NormaliseNumber(p.TapeNumber()));
  e.SetProgramNumber(NormaliseNumber(p.ProgramNumber()));
  return e;
}

TEST_F(TransferTest, ExportThenImportIntoANewGroupGivesBackEveryRecord) {
  cf::CreateGroup("OLD", OddTapes(), OddPrograms());
  const auto before = GroupBytes("OLD");
  ToolRun run = Tool({"export", "OLD"});
  ASSERT_EQ(run.code, kExitOk) << run.err;
  EXPECT_EQ(run.out, "3 tapes written to OLD-tapes.csv, 3 programs to OLD-programs.csv\n");
  EXPECT_EQ(GroupBytes("OLD"), before);  // export changes nothing

  const std::string tapes_csv = Read("OLD-tapes.csv");
  EXPECT_EQ(tapes_csv.substr(0, tapes_csv.find('\n') + 1), "TapeNumber,Brand,PurchaseDate,TapeLength,Title\r\n");
  EXPECT_NE(tapes_csv.find("\r\n,,1990-12-25,0,\r\n"), std::string::npos);     // four blanks: an empty number
  EXPECT_NE(tapes_csv.find("1,Sony,1992-02-31,-5,\"Café \"\"Noir\"\", part 1\"\r\n"), std::string::npos);

  run = Tool({"import", "NEW", "--tapes", "OLD-tapes.csv", "--programs", "OLD-programs.csv"});
  ASSERT_EQ(run.code, kExitOk) << run.err;
  EXPECT_EQ(run.out, "3 tapes and 3 programs imported into NEW, a new group\n");
  EXPECT_TRUE(SoundGroup("NEW"));
  EXPECT_EQ(Tool({"check", "NEW"}).code, kExitOk);

  // In key order: four blanks, then "   1", then "   7" (stored as "7" before).
  const GroupContents got = ReadGroupContents("NEW");
  std::vector<TapeRec> tapes = OddTapes();
  std::vector<ProgRec> programs = OddPrograms();
  ASSERT_EQ(got.Tapes.size(), 3u);
  ASSERT_EQ(got.Programs.size(), 3u);
  EXPECT_TRUE(cf::SameRecord(Expected(tapes[2]), got.Tapes[0]));
  EXPECT_TRUE(cf::SameRecord(Expected(tapes[0]), got.Tapes[1]));
  EXPECT_TRUE(cf::SameRecord(Expected(tapes[1]), got.Tapes[2]));
  EXPECT_TRUE(cf::SameRecord(Expected(programs[2]), got.Programs[0]));
  EXPECT_TRUE(cf::SameRecord(Expected(programs[0]), got.Programs[1]));
  EXPECT_TRUE(cf::SameRecord(Expected(programs[1]), got.Programs[2]));

  // A second export of the new group writes the same files.
  run = Tool({"export", "NEW"});
  ASSERT_EQ(run.code, kExitOk) << run.err;
  EXPECT_EQ(Read("NEW-tapes.csv"), tapes_csv);
  EXPECT_EQ(Read("NEW-programs.csv"), Read("OLD-programs.csv"));
}

TEST_F(TransferTest, ASpreadsheetReaderTakesTheFiles) {
  if (std::system("python3 -c 'import csv' 2>/dev/null") != 0) GTEST_SKIP() << "no python3";
  cf::CreateGroup("OLD", OddTapes(), OddPrograms());
  ASSERT_EQ(Tool({"export", "OLD"}).code, kExitOk);
  // Python's csv module: the header row, one row per record, every row as wide as the
  // header, and the fields with quotes, commas and line breaks as stored.
  Write("read.py",
        "import csv, sys\n"
        "def rows(name):\n"
        "    with open(name, newline='', encoding='utf-8') as f:\n"
        "        return list(csv.reader(f))\n"
        "t = rows('OLD-tapes.csv'); p = rows('OLD-programs.csv')\n"
        "assert t[0] == ['TapeNumber','Brand','PurchaseDate','TapeLength','Title'], t[0]\n"
        "assert len(t) == 4 and len(p) == 4, (len(t), len(p))\n"
        "assert all(len(r) == len(t[0]) for r in t) and all(len(r) == len(p[0]) for r in p)\n"
        "d = dict(zip(p[0], p[2]))\n"
        "assert d['Title'] == 'Star Wars, \"A New Hope\"', d['Title']\n"
        "assert d['SubTitle'] == 'Line one\\nline two', d['SubTitle']\n"
        "assert d['RecordedDate'] == '1990-05-12' and d['RecordedTime'] == '09:30' and d['RecordedPM'] == '1'\n"
        "assert d['Category'] == 'Sci-Fi \\u03a3\\u03b1', d['Category']\n"
        "assert dict(zip(t[0], t[3]))['Brand'] == 'TDK\\r\\nE-180'\n"
        "print('ok')\n");
  EXPECT_EQ(std::system("python3 read.py > py.out 2>&1"), 0) << Read("py.out");
}

// A group of two tapes with a program each, and files of rows to import into it.
class ImportRefusalTest : public TransferTest {
 protected:
  void SetUp() override {
    TransferTest::SetUp();
    cf::CreateGroup("G", {cf::MakeTape("1", "One"), cf::MakeTape("2", "Two")},
                    {cf::MakeProgram("1", "1", "First"), cf::MakeProgram("2", "1", "Second")});
  }
};

TEST_F(ImportRefusalTest, EveryWrongRowIsListedAndNothingChanges) {
  const std::string kTapes = "TapeNumber,Title,TapeLength,PurchaseDate\r\n";
  const std::string kPrograms = "TapeNumber,ProgramNumber,Title\r\n";
  struct Case {
    std::string tapes, programs;  // "" for a file not given
    std::vector<std::string> lines;  // every problem line, in order
  };
  const Case cases[] = {
      {kTapes + "3,Ok,0,\r\n12345,Too wide,0,\r\n", "", {"t.csv:3: TapeNumber: 5 characters, more than the 4 the field holds"}},
      {kTapes + "3," + std::string(31, 'x') + ",0,\r\n", "",
       {"t.csv:2: Title: 31 characters, more than the 30 the field holds"}},
      {kTapes + "3,x,12a,\r\n4,y,0,5/12/1990\r\n", "",
       {"t.csv:2: TapeLength: \"12a\" is not a whole number from -32768 to 32767",
        "t.csv:3: PurchaseDate: \"5/12/1990\" is not a date written YYYY-MM-DD"}},
      {kTapes + "3,Price in \xE2\x82\xAC,0,\r\n", "",
       {"t.csv:2: Title: the character U+20AC \"\xE2\x82\xAC\" has no code page 437 form"}},
      {kTapes + "3,x,0,\r\n", kPrograms + "3,1,ok\r\n9,1,Where\r\n",
       {"p.csv:3: TapeNumber: tape \"9\" is neither in the group nor in the tapes file"}},
      // A program whose tape's own row is refused: that row is named, not the tape called unknown.
      {kTapes + "3,x,0,\r\n9," + std::string(31, 'x') + ",0,\r\n", kPrograms + "9,1,Where\r\n3,1,ok\r\n",
       {"t.csv:3: Title: 31 characters, more than the 30 the field holds",
        "p.csv:2: TapeNumber: tape \"9\" is not in the group, and its row in t.csv (line 3) was refused"}},
      // ... and when the refused row's number cannot be read, the message does not claim it is not there.
      {kTapes + "9,x,0\r\n12345,y,0,\r\n", kPrograms + "9,1,Where\r\n",
       {"t.csv:2: 3 fields, but the header row has 4",
        "t.csv:3: TapeNumber: 5 characters, more than the 4 the field holds",
        "p.csv:2: TapeNumber: tape \"9\" is neither in the group nor in a row of t.csv that could be read"}},
      {kTapes + "1,again,0,\r\n3,x,0,\r\n3,y,0,\r\n", kPrograms + "2,1,again\r\n",
       {"t.csv:2: TapeNumber: tape \"1\" is already in the group (--replace replaces it)",
        "t.csv:4: TapeNumber: tape \"3\" is also on line 3",
        "p.csv:2: ProgramNumber: program \"1\" of tape \"2\" is already in the group (--replace replaces it)"}},
      {kTapes + "3,\"x\"y,0,\r\n4,\"a\nb\",0,\r\n5,x\"y,0,\r\n", "",
       {"t.csv:2: field 2: malformed CSV: text after the closing quote of a field",
        "t.csv:5: field 2: malformed CSV: a quote inside a field that does not start with one"}},
      {kTapes + "3,x\r\n", "", {"t.csv:2: 2 fields, but the header row has 4"}},
      {"Number,Title\r\n3,x\r\n", "",
       {"t.csv:1: Number: no field of a tape record has this name",
        "t.csv:1: TapeNumber: the header row lacks this column"}},
      {"", kPrograms + "1,5,x\r\n", {"t.csv:1: no header row: the file is empty",
                                     "p.csv:1: not checked further, since the tapes file has no usable header row"}},
  };
  const auto before = GroupBytes("G");
  for (const Case& c : cases) {
    std::vector<std::string> args = {"import", "G"};
    std::filesystem::remove("t.csv");
    std::filesystem::remove("p.csv");
    if (!c.tapes.empty() || c.lines[0].rfind("t.csv", 0) == 0) {
      Write("t.csv", c.tapes);
      args.insert(args.end(), {"--tapes", "t.csv"});
    }
    if (!c.programs.empty()) {
      Write("p.csv", c.programs);
      args.insert(args.end(), {"--programs", "p.csv"});
    }
    const ToolRun run = Tool(args);
    EXPECT_EQ(run.code, kExitNo) << c.tapes;
    std::string want;
    for (const std::string& line : c.lines) want += line + "\n";
    want += "marltool: import refused: " + std::to_string(c.lines.size()) +
            (c.lines.size() == 1 ? " problem" : " problems") + "; G was not changed\n";
    EXPECT_EQ(run.err, want) << c.tapes;
    EXPECT_TRUE(run.out.empty());
    EXPECT_EQ(GroupBytes("G"), before) << c.tapes;
  }
  // Refused into a group that does not exist: no file is made.
  Write("t.csv", kTapes + "3,x,0,\r\n4,y,zero,\r\n");
  EXPECT_EQ(Tool({"import", "NEWG", "--tapes", "t.csv"}).code, kExitNo);
  EXPECT_FALSE(std::filesystem::exists("NEWG.TDT"));
  EXPECT_FALSE(std::filesystem::exists("NEWG.TIX"));
}

TEST_F(ImportRefusalTest, TheSameExportTwiceIsRefusedAndReplaceKeepsTheGroupAsItWas) {
  ASSERT_EQ(Tool({"export", "G"}).code, kExitOk);
  const auto before = GroupBytes("G");
  ToolRun run = Tool({"import", "G"});
  EXPECT_EQ(run.code, kExitNo);
  EXPECT_NE(run.err.find("G-tapes.csv:2: TapeNumber: tape \"1\" is already in the group"), std::string::npos);
  EXPECT_NE(run.err.find("G-tapes.csv:3: TapeNumber: tape \"2\" is already in the group"), std::string::npos);
  EXPECT_NE(run.err.find("G-programs.csv:3: ProgramNumber: program \"1\" of tape \"2\" is already in the group"),
            std::string::npos);
  EXPECT_EQ(GroupBytes("G"), before);

  const GroupContents old = ReadGroupContents("G");
  run = Tool({"import", "G", "--replace"});
  ASSERT_EQ(run.code, kExitOk) << run.err;
  EXPECT_EQ(run.out, "2 tapes and 2 programs imported into G (4 replaced)\n");
  EXPECT_TRUE(SoundGroup("G"));
  EXPECT_EQ(Tool({"check", "G"}).code, kExitOk);
  const GroupContents now = ReadGroupContents("G");
  ASSERT_EQ(now.Tapes.size(), 2u);
  ASSERT_EQ(now.Programs.size(), 2u);
  for (size_t i = 0; i < 2; ++i) {
    EXPECT_TRUE(cf::SameRecord(old.Tapes[i], now.Tapes[i]));
    EXPECT_TRUE(cf::SameRecord(old.Programs[i], now.Programs[i]));
  }
}

TEST_F(ImportRefusalTest, AReplacedTapeKeepsItsProgramsUnlessTheFileBringsSome) {
  cf::CreateGroup("G", {cf::MakeTape("1", "One"), cf::MakeTape("2", "Two")},
                  {cf::MakeProgram("1", "1", "First"), cf::MakeProgram("1", "2", "Also first"),
                   cf::MakeProgram("2", "1", "Second"), cf::MakeProgram("2", "2", "Also second")});
  Write("t.csv", "TapeNumber,Title\r\n1,One again\r\n2,Two again\r\n");
  Write("p.csv", "TapeNumber,ProgramNumber,Title\r\n2,5,Fifth\r\n");
  const ToolRun run = Tool({"import", "G", "--tapes", "t.csv", "--programs", "p.csv", "--replace"});
  ASSERT_EQ(run.code, kExitOk) << run.err;
  EXPECT_TRUE(SoundGroup("G"));
  const GroupContents now = ReadGroupContents("G");
  ASSERT_EQ(now.Tapes.size(), 2u);
  EXPECT_EQ(now.Tapes[0].Title(), "One again");
  EXPECT_EQ(now.Tapes[1].Title(), "Two again");
  std::vector<std::string> keys;
  for (const ProgRec& p : now.Programs) keys.push_back(cf::ProgramKeyOf(p) + "=" + p.Title());
  EXPECT_EQ(keys, (std::vector<std::string>{"   1   1=First", "   1   2=Also first", "   2   5=Fifth"}));
}

TEST_F(TransferTest, ExportNeverOverwritesWithoutForce) {
  cf::CreateGroup("G", {cf::MakeTape("1", "One")}, {});
  Write("G-programs.csv", "mine");
  ToolRun run = Tool({"export", "G"});
  EXPECT_EQ(run.code, kExitNo);
  EXPECT_EQ(run.err, "marltool: G-programs.csv: the file exists (--force overwrites it)\n");
  EXPECT_EQ(Read("G-programs.csv"), "mine");
  EXPECT_FALSE(std::filesystem::exists("G-tapes.csv"));  // nothing half done
  std::filesystem::create_symlink("elsewhere.txt", "x.csv");
  EXPECT_EQ(Tool({"export", "G", "--tapes", "x.csv", "--programs", "y.csv"}).code, kExitNo);
  EXPECT_FALSE(std::filesystem::exists("elsewhere.txt"));
  run = Tool({"export", "G", "--force"});
  EXPECT_EQ(run.code, kExitOk) << run.err;
  EXPECT_EQ(Read("G-programs.csv").substr(0, 11), "TapeNumber,");
  EXPECT_EQ(Tool({"export", "MISSING"}).code, kExitUsage);
}

// Rows imported into a group in one child process that stops itself right after its third
// flush and is then killed with SIGKILL.
TEST_F(TransferTest, AnImportKilledAfterAFlushLeavesASoundGroupWithTheRowsUpToIt) {
  WriteNumberedRowsAndGroupK(100);
  ImportFlushRule rule;
  rule.EveryRows = 60;
  rule.AfterFlush = [](long rows) {
    if (rows == 180) ::raise(SIGSTOP);
  };
  ASSERT_NO_FATAL_FAILURE(ImportInAChildKilledWhenItStops(rule, "the import ended before its third flush"));

  EXPECT_TRUE(SoundGroup("K"));
  const ToolRun check = Tool({"check", "K"});
  EXPECT_EQ(check.code, kExitOk) << check.out << check.err;
  const GroupContents got = ReadGroupContents("K");
  ASSERT_EQ(got.Tapes.size(), 101u);          // all 100 tapes and the one there before
  ASSERT_EQ(got.Programs.size(), 81u);        // 80 programs (rows 101 to 180) and the old one
  EXPECT_EQ(got.Programs[79].Bytes[ProgRec::kTitleOffset + 1], 'P');
  EXPECT_EQ(cf::ProgramKeyOf(got.Programs[79]), "  27   2");  // the 80th program row
  EXPECT_EQ(cf::ProgramKeyOf(got.Programs[80]), "9999   1");
}

// Rows imported into a group in one child process that stops itself thirty rows after its
// second flush and is then killed with SIGKILL: the four files are byte for byte those of
// that flush, index pages the cache wrote back since included.
TEST_F(TransferTest, AnImportKilledBetweenFlushesLeavesTheGroupAsTheLastFlushLeftIt) {
  WriteNumberedRowsAndGroupK(400);
  ImportFlushRule rule;
  rule.EveryRows = 500;
  rule.AfterFlush = [](long rows) {
    if (rows != 1000) return;
    std::filesystem::create_directory("flushed");
    for (const char* ext : {".TDT", ".TIX", ".PDT", ".PIX"})
      std::filesystem::copy_file(std::string("K") + ext, std::string("flushed/K") + ext);
  };
  rule.AfterRow = [](long rows) {
    if (rows == 1030) ::raise(SIGSTOP);
  };
  ASSERT_NO_FATAL_FAILURE(ImportInAChildKilledWhenItStops(rule, "the import ended before it stopped"));

  EXPECT_TRUE(GroupBytes("K") == GroupBytes("flushed/K"));
  EXPECT_TRUE(SoundGroup("K"));
  const ToolRun check = Tool({"check", "K"});
  EXPECT_EQ(check.code, kExitOk) << check.out << check.err;
  const GroupContents got = ReadGroupContents("K");
  ASSERT_EQ(got.Tapes.size(), 401u);    // all 400 tapes and the one there before
  ASSERT_EQ(got.Programs.size(), 601u);  // 600 programs (rows 401 to 1000) and the old one
  EXPECT_EQ(cf::ProgramKeyOf(got.Programs[599]), " 200   3");  // the 600th program row
  EXPECT_EQ(cf::ProgramKeyOf(got.Programs[600]), "9999   1");
}

// The same large import with replacements, into the same group, once with the writes held
// between flushes and once with every write going straight to disk.
TEST_F(TransferTest, HoldingTheWritesLeavesTheSameFilesByteForByte) {
  std::vector<TapeRec> old_tapes;
  std::vector<ProgRec> old_programs;
  for (int t = 1; t <= 300; ++t) {
    old_tapes.push_back(cf::MakeTape(std::to_string(t), "Old " + std::to_string(t)));
    for (int p = 1; p <= 2; ++p) old_programs.push_back(cf::MakeProgram(std::to_string(t), std::to_string(p), "Old"));
  }
  std::string tapes = "TapeNumber,Title\r\n", programs = "TapeNumber,ProgramNumber,Title\r\n";
  for (int t = 2000; t >= 1; --t) tapes += std::to_string(t) + ",New " + std::to_string(t) + "\r\n";
  for (int t = 1; t <= 2000; t += 2)  // odd tapes bring programs: their old ones go
    for (int p = 1; p <= 3; ++p) programs += std::to_string(t) + "," + std::to_string(p) + ",New\r\n";
  Write("t.csv", tapes);
  Write("p.csv", programs);

  std::vector<std::vector<std::vector<uint8_t>>> files;
  for (const bool hold : {false, true}) {
    const std::string group = hold ? "HELD" : "PLAIN";
    cf::CreateGroup(group, old_tapes, old_programs);
    TheImportFlushRule().EveryRows = 700;
    TheImportFlushRule().HoldWrites = hold;
    const ToolRun run = Tool({"import", group, "--tapes", "t.csv", "--programs", "p.csv", "--replace"});
    TheImportFlushRule() = ImportFlushRule();
    ASSERT_EQ(run.code, kExitOk) << run.err;
    EXPECT_TRUE(SoundGroup(group));
    files.push_back(GroupBytes(group));
  }
  EXPECT_EQ(ReadGroupContents("HELD").Tapes.size(), 2000u);
  EXPECT_EQ(ReadGroupContents("HELD").Programs.size(), 3000u + 150u * 2u);  // even old tapes keep theirs
  for (size_t f = 0; f < 4; ++f) EXPECT_TRUE(files[0][f] == files[1][f]) << "file " << f;
}

}  // namespace
