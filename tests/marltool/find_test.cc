// marltool find: each field, --tape, case and accents, the tape titles, no match, --csv.
#include <gtest/gtest.h>

#include "marltool/exit_codes.h"
#include "tests/marltool/group_contents.h"
#include "tests/marltool/tool_fixture.h"

namespace {

class FindTest : public ToolTest {
 protected:
  void SetUp() override {
    ToolTest::SetUp();
    ProgRec a = cf::MakeProgram("1", "1", "Star Wars");
    a.SetSubTitle("A New Hope");
    a.SetStar("Mark Hamill");
    a.SetLength(121);
    a.SetRecordedYear(1990);
    a.SetRecordedMonth(5);
    a.SetRecordedDay(12);
    ProgRec b = cf::MakeProgram("1", "2", "Caf\x82 Society");  // é
    b.SetCoStar("Harrison Ford");
    b.SetCategory("Drama");
    ProgRec c = cf::MakeProgram("12", "1", "CAF\x90 NOIR");  // É
    c.SetGuests2("Alec Guinness");
    c.SetNotes3("star of the month");
    ProgRec d = cf::MakeProgram("2", "10", "Starman");
    cf::CreateGroup("G", {cf::MakeTape("1", "Films"), cf::MakeTape("2", "Star films"), cf::MakeTape("12", "Caf\x82s")},
                    {c, d, b, a});
  }
};

TEST_F(FindTest, FieldsTapesCaseAndAccents) {
  struct Case {
    std::vector<std::string> args;
    int code;
    std::string out;
  };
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
    if (c.code == kExitNo) {
      EXPECT_NE(run.err.find("in G holds \"" + c.args[0] + "\""), std::string::npos) << run.err;
    }
  }
}

TEST_F(FindTest, BadUsage) {
  const std::vector<std::vector<std::string>> cases = {
      {"find", "G"}, {"find", "G", "x", "--field", "colour"}, {"find", "G", "x", "--tape", "12345"},
      {"find", "G", "x", "--field"}, {"find", "MISSING", "x"}};
  for (const auto& args : cases) EXPECT_EQ(Tool(args).code, kExitUsage) << args.back();
}

}  // namespace
