// marltool find: each field, --tape, case and accents, the tape titles, no match, --csv.
#include <gtest/gtest.h>

#include "marltool/exit_codes.h"
#include "marltool/record_rows.h"
#include "tests/marltool/group_contents.h"
#include "tests/marltool/tool_fixture.h"

namespace {

// Runs the find subcommand on groups written to disk and compares its exit code and standard
// output with what is expected. The fixture writes a small group G before each test; the table
// test searches it with many argument lists, and the usage test needs it so that a command line
// fails for its own mistake and not for want of a group. The index order test makes a larger group
// M, changes it with the storage calls, and works out the expected rows from the index on disk
// instead of a fixed text.
class FindTest : public ToolTest {
 protected:
  void SetUp() override {
    ToolTest::SetUp();
    ProgRec a = cf::MakeProgram("1", "1", "Star Wars");
    a.SetSubTitle("A New Hope");
    a.SetStar("Mark Hamill");
    // Only this record gets a length and a date, so its rows end in 121 and 1990-05-12, while the
    // others show length 0 and an empty date.
    a.SetLength(121);
    a.SetRecordedYear(1990);
    a.SetRecordedMonth(5);
    a.SetRecordedDay(12);
    // A hex escape takes in every hex digit that follows it, so the space after \x82 is what ends
    // it; a letter from a to f there would be read as part of the number.
    ProgRec b = cf::MakeProgram("1", "2", "Caf\x82 Society");  // é
    b.SetCoStar("Harrison Ford");
    b.SetCategory("Drama");
    ProgRec c = cf::MakeProgram("12", "1", "CAF\x90 NOIR");  // É
    c.SetGuests2("Alec Guinness");
    // The word star is here in a note only: a plain search for star must leave this record out,
    // and --field any must list it.
    c.SetNotes3("star of the month");
    ProgRec d = cf::MakeProgram("2", "10", "Starman");
    // The programs are handed over in the reverse of their key order (12/1, 2/10, 1/2, 1/1), so
    // rows listed as they were added would fail the table below.
    cf::CreateGroup("G", {cf::MakeTape("1", "Films"), cf::MakeTape("2", "Star films"), cf::MakeTape("12", "Caf\x82s")},
                    {c, d, b, a});
  }
};

TEST_F(FindTest, FieldsTapesCaseAndAccents) {
  struct Case {
    // What follows "find G" on the command line; the first entry must be the search text, as the
    // loop looks for it in the error message.
    std::vector<std::string> args;
    int code;
    std::string out;
  };
  // Column widths follow the longest cell listed, so the same record is spaced differently from
  // case to case: Title is 9 wide for Star Wars and 12 for Café Society, where é counts as one
  // column. An empty last cell leaves no trailing blanks.
  const Case cases[] = {
      {{"star"}, kExitOk,
       "Tape  Program  Title      SubTitle    Star         Length  Recorded\n"
       "   1        1  Star Wars  A New Hope  Mark Hamill     121  1990-05-12\n"
       "   2       10  Starman                                  0\n"},
      {{"é"}, kExitOk,
       "Tape  Program  Title         SubTitle  Star  Length  Recorded\n"
       "   1        2  Café Society                       0\n"
       "  12        1  CAFÉ NOIR                          0\n"},
      {{"CAFÉ S"}, kExitOk,
       "Tape  Program  Title         SubTitle  Star  Length  Recorded\n"
       "   1        2  Café Society                       0\n"},
      {{"cafe"}, kExitNo, ""},  // accents are not dropped
      {{"hope", "--field", "subtitle"}, kExitOk, "Tape  Program  Title      SubTitle    Star         Length  Recorded\n"
                                                 "   1        1  Star Wars  A New Hope  Mark Hamill     121  1990-05-12\n"},
      {{"HAMILL", "--field", "star"}, kExitOk, "Tape  Program  Title      SubTitle    Star         Length  Recorded\n"
                                               "   1        1  Star Wars  A New Hope  Mark Hamill     121  1990-05-12\n"},
      {{"ford", "--field=costar"}, kExitOk, "Tape  Program  Title         SubTitle  Star  Length  Recorded\n"
                                            "   1        2  Café Society                       0\n"},
      {{"guinness", "--field", "guests"}, kExitOk, "Tape  Program  Title      SubTitle  Star  Length  Recorded\n"
                                                   "  12        1  CAFÉ NOIR                       0\n"},
      {{"dram", "--field", "category"}, kExitOk, "Tape  Program  Title         SubTitle  Star  Length  Recorded\n"
                                                 "   1        2  Café Society                       0\n"},
      {{"month", "--field", "notes"}, kExitOk, "Tape  Program  Title      SubTitle  Star  Length  Recorded\n"
                                               "  12        1  CAFÉ NOIR                       0\n"},
      {{"star", "--field", "any"}, kExitOk,
       "Tape  Program  Title      SubTitle    Star         Length  Recorded\n"
       "   1        1  Star Wars  A New Hope  Mark Hamill     121  1990-05-12\n"
       "   2       10  Starman                                  0\n"
       "  12        1  CAFÉ NOIR                                0\n"},
      {{"star", "--tape", "2"}, kExitOk, "Tape  Program  Title    SubTitle  Star  Length  Recorded\n"
                                         "   2       10  Starman                       0\n"},
      {{"star", "--tape", "12"}, kExitNo, ""},
      {{"S", "--field", "tape"}, kExitOk,
       "Tape  Title       Brand  Length  Purchased\n"
       "   1  Films                   0\n"
       "   2  Star films              0\n"
       "  12  Cafés                   0\n"},
      {{"CAFÉS", "--field", "tape"}, kExitOk, "Tape  Title  Brand  Length  Purchased\n"
                                               "  12  Cafés              0\n"},
      {{"star", "--csv"}, kExitOk,
       "TapeNumber,ProgramNumber,Title,SubTitle,Star,Length,RecordedDate\r\n"
       "1,1,Star Wars,A New Hope,Mark Hamill,121,1990-05-12\r\n"
       "2,10,Starman,,,0,\r\n"},
      {{"nothing like it"}, kExitNo, ""},
      {{"€"}, kExitNo, ""},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {"find", "G"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const ToolRun run = Tool(args);
    EXPECT_EQ(run.code, c.code) << c.args[0] << run.err;
    EXPECT_EQ(run.out, c.out) << c.args[0];
    // No match is an exit code of its own with nothing on standard output; the message on standard
    // error names the group and the text as typed.
    if (c.code == kExitNo) {
      EXPECT_NE(run.err.find("in G holds \"" + c.args[0] + "\""), std::string::npos) << run.err;
    }
  }
}

// The rows come in the order of the index however the records lie in the file: added in a
// shuffled order (many runs of ascending keys), then some deleted and their slots reused by
// new records. A record in use that the index does not lead to is not listed, as a walk of
// the index would not list it.
TEST_F(FindTest, IndexOrderWhateverTheSlotOrder) {
  std::vector<TapeRec> tapes;
  for (int t = 1; t <= 7; ++t) tapes.push_back(cf::MakeTape(std::to_string(t)));
  std::vector<ProgRec> programs;
  // 11 and 60 share no factor, so the 60 program numbers all differ and no two of these keys are
  // equal. Every third title is "Other", which leaves 40 that match.
  for (int i = 0; i < 60; ++i)
    programs.push_back(cf::MakeProgram(std::to_string(1 + i * 3 % 7), std::to_string(1 + i * 11 % 60),
                                       i % 3 == 0 ? "Other" : "Match " + std::to_string(i)));
  // The record for i = 1 has this key already: tape 1 + 3 % 7 = 4, program 1 + 11 % 60 = 12.
  programs.push_back(cf::MakeProgram("4", "12", "Match without a key"));  // a key already there
  const cf::GroupRecords numbers = cf::CreateGroup("M", tapes, programs);
  {
    RecordFile file;
    KeyIndex index;
    OpenFile(file, "M.PDT", ProgRec::kSize);
    OpenIndex(index, "M.PIX", 8, false);
    // Takes out nine records, i = 5 to 45, each with its key, so that no index entry leads to a
    // freed slot. Six of them are matches; 15, 30 and 45 are "Other".
    for (int i = 5; i < 50; i += 5) {
      std::string key = cf::ProgramKeyOf(programs[static_cast<size_t>(i)]);
      int32_t record_no = numbers.Programs[static_cast<size_t>(i)];
      DeleteKey(index, record_no, key);
      DeleteRec(file, numbers.Programs[static_cast<size_t>(i)]);
    }
    for (const char* tape : {"1", "7", "3"}) {
      // Program 99 lies above the 60 used so far, so the key is new on each tape.
      const ProgRec p = cf::MakeProgram(tape, "99", std::string("Match reusing a slot on ") + tape);
      int32_t record_no = 0;
      AddRec(file, record_no, p.Bytes);
      // CreateGroup was given 61 programs, so a slot added at the end would have a number above
      // this limit.
      EXPECT_LT(record_no, 50);  // a freed slot
      std::string key = cf::ProgramKeyOf(p);
      AddKey(index, record_no, key);
    }
    // Both files are closed before their bytes are read from disk below and the tool opens them.
    CloseFile(file);
    CloseIndex(index);
  }
  // What a walk of the index finds.
  const std::string header = "TapeNumber,ProgramNumber,Title,SubTitle,Star,Length,RecordedDate\r\n";
  std::string all = header, on_tape_3 = header;
  const std::vector<uint8_t> bytes = cf::FileBytes("M.PDT");
  for (const cf::IndexEntry& e : cf::IndexEntriesOnDisk("M.PIX", 8)) {
    const ProgRec p = cf::RecordOf<ProgRec>(bytes, e.RecordNo);
    // Keeps titles that start with Match, which are 40 - 6 + 3 = 37 rows.
    if (p.Title().rfind("Match", 0) != 0) continue;
    const std::string row = NumberCell(p.TapeNumber()) + "," + NumberCell(p.ProgramNumber()) + "," + p.Title() + ",,,0,\r\n";
    all += row;
    // The stored tape number is padded on the left to four characters, while NumberCell gives the
    // bare number for the row.
    if (p.TapeNumber() == "   3") on_tape_3 += row;
  }
  // These two check the expected text itself: without them, a walk that found the wrong records
  // could agree with a tool that made the same mistake.
  ASSERT_EQ(all.find("without a key"), std::string::npos);
  ASSERT_NE(all.find("reusing a slot on 7"), std::string::npos);
  EXPECT_EQ(Tool({"find", "M", "match", "--csv"}).out, all);
  EXPECT_EQ(Tool({"find", "M", "MATCH", "--csv", "--tape", "3"}).out, on_tape_3);
}

TEST_F(FindTest, BadUsage) {
  // In turn: no search text, an unknown field, a tape number of five digits where the key holds
  // four, an option without its value, and a group that does not exist. The last gives the usage
  // code too, not the code for no match.
  const std::vector<std::vector<std::string>> cases = {
      {"find", "G"}, {"find", "G", "x", "--field", "colour"}, {"find", "G", "x", "--tape", "12345"},
      {"find", "G", "x", "--field"}, {"find", "MISSING", "x"}};
  for (const auto& args : cases) EXPECT_EQ(Tool(args).code, kExitUsage) << args.back();
}

}  // namespace
