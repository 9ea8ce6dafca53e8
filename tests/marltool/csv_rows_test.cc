// The CSV reader and writer, code page 437 text in UTF-8, and records as rows: a record
// written as a row and read back is the same record whatever its fields hold; each kind
// of bad cell is told with its column.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "marltool/cp437_text.h"
#include "marltool/csv.h"
#include "marltool/record_rows.h"

namespace {

std::vector<CsvRecord> ReadAll(std::string_view text, std::vector<CsvError>* errors = nullptr) {
  CsvReader reader(text);
  std::vector<CsvRecord> records;
  CsvRecord record;
  CsvError error;
  bool malformed = false;
  while (reader.Next(record, error, malformed)) {
    if (malformed) {
      if (errors) errors->push_back(error);
      continue;
    }
    records.push_back(record);
  }
  return records;
}

TEST(Csv, WritesQuotesOnlyWhereNeededAndReadsBack) {
  const std::vector<std::string> fields = {"plain", "", "a,b", "say \"hi\"", "two\r\nlines", " lead", "trail ",
                                           "lf\nonly"};
  std::string out;
  AppendCsvRecord(out, fields);
  AppendCsvRecord(out, {"x"});
  EXPECT_EQ(out,
            "plain,,\"a,b\",\"say \"\"hi\"\"\",\"two\r\nlines\",\" lead\",\"trail \",\"lf\nonly\"\r\nx\r\n");
  const std::vector<CsvRecord> records = ReadAll(out);
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[0].Fields, fields);
  EXPECT_EQ(records[0].Line, 1);
  EXPECT_EQ(records[1].Line, 4);  // the record started after three line breaks
  EXPECT_EQ(records[1].Fields, std::vector<std::string>{"x"});
}

TEST(Csv, ReadsLineFeedsByteOrderMarkAndSkipsEmptyLines) {
  const std::vector<CsvRecord> records = ReadAll("\xEF\xBB\xBF" "a,b\n\n1,\"2\"\r\n\r\n3,4");
  ASSERT_EQ(records.size(), 3u);
  EXPECT_EQ(records[0].Fields, (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(records[1].Fields, (std::vector<std::string>{"1", "2"}));
  EXPECT_EQ(records[1].Line, 3);
  EXPECT_EQ(records[2].Fields, (std::vector<std::string>{"3", "4"}));
  EXPECT_EQ(records[2].Line, 5);
}

TEST(Csv, TellsEveryMalformedRecordAndGoesOn) {
  std::vector<CsvError> errors;
  const std::vector<CsvRecord> records =
      ReadAll("a,b\nx\"y,1\n\"q\"z,2\nok,3\n1\r2,3\n\"open,4\nmore\n", &errors);
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[1].Fields, (std::vector<std::string>{"ok", "3"}));
  ASSERT_EQ(errors.size(), 4u);
  EXPECT_EQ(errors[0].Line, 2);
  EXPECT_EQ(errors[0].Field, 1);
  EXPECT_EQ(errors[0].Reason, "a quote inside a field that does not start with one");
  EXPECT_EQ(errors[1].Line, 3);
  EXPECT_EQ(errors[1].Reason, "text after the closing quote of a field");
  EXPECT_EQ(errors[2].Line, 5);
  EXPECT_EQ(errors[2].Reason, "a carriage return that does not end the line");
  EXPECT_EQ(errors[3].Line, 6);
  EXPECT_EQ(errors[3].Reason, "a quoted field is never closed");
}

// A malformed record ends where its quoted fields let it end: a line break inside a
// quoted field after the fault starts no record, and the records after it are read as
// they are.
TEST(Csv, AMalformedRecordEndsAfterTheQuotedFieldsThatFollowTheFault) {
  std::vector<CsvError> errors;
  const std::vector<CsvRecord> records = ReadAll(
      "a,b,c\n"
      "x\"y,\"two\nlines\",1\n"          // a quote inside a field, then a field of two lines
      "ok,2,3\n"
      "\"q\"z,\"more\n\nlines \"\"\"\n"  // text after a closing quote, then a field of three
      "ok2,4,5\n"
      "1\r2,\"x\r\ny\",6\n"               // a carriage return, then a field with CR LF
      "ok3,7,8\n",
      &errors);
  ASSERT_EQ(errors.size(), 3u);
  EXPECT_EQ(errors[0].Line, 2);
  EXPECT_EQ(errors[1].Line, 5);
  EXPECT_EQ(errors[2].Line, 9);
  ASSERT_EQ(records.size(), 4u);
  EXPECT_EQ(records[1].Fields, (std::vector<std::string>{"ok", "2", "3"}));
  EXPECT_EQ(records[1].Line, 4);
  EXPECT_EQ(records[2].Fields, (std::vector<std::string>{"ok2", "4", "5"}));
  EXPECT_EQ(records[2].Line, 8);
  EXPECT_EQ(records[3].Fields, (std::vector<std::string>{"ok3", "7", "8"}));
  EXPECT_EQ(records[3].Line, 11);
}

TEST(Cp437Text, EveryByteGoesToUtf8AndBack) {
  std::string all;
  for (int b = 0; b < 256; ++b) all.push_back(static_cast<char>(b));
  const std::string utf8 = Cp437ToUtf8(all);
  std::string back;
  Utf8Problem problem;
  ASSERT_TRUE(Utf8ToCp437(utf8, back, problem));
  EXPECT_EQ(back, all);
  EXPECT_EQ(Cp437ToUtf8("Caf\x82 \x90t\xE9\n\t\r"), "Café ÉtΘ\n\t\r");
  EXPECT_EQ(Cp437ToUtf8(std::string(1, '\0')), "\u2400");
}

TEST(Cp437Text, RefusesWhatCodePage437LacksAndBadUtf8) {
  std::string out;
  Utf8Problem problem;
  EXPECT_FALSE(Utf8ToCp437("ab\u20AC", out, problem));  // the euro sign
  EXPECT_EQ(problem.Offset, 2u);
  EXPECT_EQ(problem.CodePoint, U'\u20AC');
  EXPECT_FALSE(Utf8ToCp437("a\xC3", out, problem));
  EXPECT_EQ(problem.CodePoint, 0u);
  EXPECT_FALSE(Utf8ToCp437("\xC0\xAF", out, problem));  // overlong
  EXPECT_TRUE(Utf8ToCp437("\u25D9", out, problem));     // the glyph of code 10 is code 10
  EXPECT_EQ(out, "\n");
}

TEST(Cp437Text, SearchIgnoresCaseOfEveryLetter) {
  struct Case {
    const char* needle;
    std::string haystack;
    bool found;
  };
  const Case cases[] = {
      {"star", "Star Trek", true},   {"TREK", "Star trek", true},  {"é", "CAF\x90", true},
      {"É", "caf\x82", true},        {"σ", "\xE4", true},          {"ω", "\xEA", true},
      {"ñ", "ESPA\xA5" "A", true},   {"e", "caf\x82", false},      {"€", "anything", false},
      {"", "anything", true},        {"trek", "Tre", false},        {"trek", "Star tre", false},
      // Fields longer than a block of sixteen bytes: a match in a later block, across a
      // block's end, at the last place it fits, and many starts that do not go on.
      {"trek", "A very long title, then Star TREK", true},
      {"ab", "xxxxxxxxxxxxxxxAB", true},
      {"b", "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaB", true},
      {"tree", "tre tre tre tre tre tre tre treE", true},
      {"tree", "tre tre tre tre tre tre tre tre", false},
      {"éa", "aaaaaaaaaaaaaaaaaaaaaaaaaaaaa\x90", false},
  };
  for (const Case& c : cases) {
    std::string folded;
    const bool valid = FoldedSearchText(c.needle, folded);
    EXPECT_EQ(valid && ContainsFolded(c.haystack, folded), c.found) << c.needle;
    // Inside a larger buffer, whose bytes past the text are read but never match.
    const std::string buffer = c.haystack + "k trek ab b ee x";
    EXPECT_EQ(valid && ContainsFolded(std::string_view(buffer).substr(0, c.haystack.size()), folded, buffer.size()),
              c.found)
        << c.needle << " in a buffer";
  }
}

TapeRec OddTape() {
  TapeRec t;
  t.SetTapeNumber("  7");
  t.SetBrand("Sony, \"HG\"");
  t.SetPurchaseYear(1990);
  t.SetPurchaseMonth(2);
  t.SetPurchaseDay(31);
  t.SetTapeLength(-120);
  t.SetTitle("Caf\x82\r\nline two");
  return t;
}

TEST(RecordRows, TapeRowHoldsEveryFieldAndReadsBack) {
  std::vector<std::string> row;
  const TapeRec tape = OddTape();
  RecordToRow(RecordKind::kTape, tape.Bytes, row);
  EXPECT_EQ(ColumnNames(RecordKind::kTape),
            (std::vector<std::string>{"TapeNumber", "Brand", "PurchaseDate", "TapeLength", "Title"}));
  EXPECT_EQ(row, (std::vector<std::string>{"7", "Sony, \"HG\"", "1990-02-31", "-120", "Café\r\nline two"}));

  RowLayout layout;
  std::vector<CellProblem> problems;
  ASSERT_TRUE(layout.Read(RecordKind::kTape, ColumnNames(RecordKind::kTape), problems));
  TapeRec back;
  ASSERT_TRUE(layout.RowToRecord(row, back.Bytes, problems));
  TapeRec expected = tape;
  expected.SetTapeNumber("   7");  // made four wide
  EXPECT_EQ(std::string(reinterpret_cast<char*>(back.Bytes), 100),
            std::string(reinterpret_cast<char*>(expected.Bytes), 100));
}

TEST(RecordRows, DatesAndTimesAreIsoWhereRealAndKeepOddValues) {
  struct Case {
    int y, m, d;
    const char* cell;
  };
  const Case dates[] = {{1990, 5, 12, "1990-05-12"}, {0, 0, 0, ""},           {1990, 0, 0, "1990-00-00"},
                        {1992, 2, 29, "1992-02-29"}, {-1, -5, 3, "-1--5-03"}, {90, 5, 12, "0090-05-12"},
                        {32767, -32768, 99, "32767--32768-99"}};
  RowLayout layout;
  std::vector<CellProblem> problems;
  ASSERT_TRUE(layout.Read(RecordKind::kProgram, ColumnNames(RecordKind::kProgram), problems));
  for (const Case& c : dates) {
    ProgRec p;
    p.SetTapeNumber("   1");
    p.SetProgramNumber("   1");
    p.SetRecordedYear(static_cast<int16_t>(c.y));
    p.SetRecordedMonth(static_cast<int16_t>(c.m));
    p.SetRecordedDay(static_cast<int16_t>(c.d));
    p.SetRecordedHour(static_cast<int16_t>(c.d));  // the time from the same odd values
    p.SetRecordedMinute(static_cast<int16_t>(c.m));
    p.SetRecordedPM(true);
    p.SetFormat('\0');
    p.SetRating('M');
    p.Bytes[ProgRec::kKeepOffset] = 7;
    std::vector<std::string> row;
    RecordToRow(RecordKind::kProgram, p.Bytes, row);
    EXPECT_EQ(row[8], c.cell);
    ProgRec back;
    ASSERT_TRUE(layout.RowToRecord(row, back.Bytes, problems)) << c.cell << " " << row[9];
    EXPECT_EQ(0, std::memcmp(back.Bytes, p.Bytes, ProgRec::kSize)) << c.cell << " " << row[9];
  }
}

TEST(RecordRows, EveryBadCellIsToldWithItsColumn) {
  RowLayout layout;
  std::vector<CellProblem> problems;
  ASSERT_TRUE(layout.Read(RecordKind::kTape, {"Title", "TapeNumber", "TapeLength", "PurchaseDate"}, problems));
  struct Case {
    std::vector<std::string> row;
    const char* column;
    const char* reason;
  };
  const Case cases[] = {
      {{"x", "12345", "0", ""}, "TapeNumber", "5 characters, more than the 4 the field holds"},
      {{std::string(31, 'a'), "1", "0", ""}, "Title", "31 characters, more than the 30 the field holds"},
      {{"x", "1", "40000", ""}, "TapeLength", "\"40000\" is not a whole number from -32768 to 32767"},
      {{"x", "1", "1.5", ""}, "TapeLength", "\"1.5\" is not a whole number from -32768 to 32767"},
      {{"x", "1", "0", "05/12/1990"}, "PurchaseDate", "\"05/12/1990\" is not a date written YYYY-MM-DD"},
      {{"€", "1", "0", ""}, "Title", "the character U+20AC \"€\" has no code page 437 form"},
      // A cell's control characters are shown as escapes, never sent to the terminal that
      // shows the message.
      {{"x", "1", "\x1b[2J\x1b]0;x\x07", ""}, "TapeLength",
       "\"\\x1b[2J\\x1b]0;x\\x07\" is not a whole number from -32768 to 32767"},
      {{"x", "1", "0", "\xc2\x9b" "1990-01-01\x7f"}, "PurchaseDate",
       "\"\\u009b1990-01-01\\x7f\" is not a date written YYYY-MM-DD"},
      // A cell that is no UTF-8 is read as code page 437, as marltool check reads texts.
      {{"x", "1", "\xff" "12", ""}, "TapeLength", "\"\u00a012\" is not a whole number from -32768 to 32767"},
      {{"a\x1b" "b", "1", "0", ""}, "Title", "the character U+001B \"\\x1b\" has no code page 437 form"},
      {{"x", "1", "0"}, "", "3 fields, but the header row has 4"},
  };
  for (const Case& c : cases) {
    problems.clear();
    TapeRec t;
    EXPECT_FALSE(layout.RowToRecord(c.row, t.Bytes, problems));
    ASSERT_EQ(problems.size(), 1u) << c.reason;
    EXPECT_EQ(problems[0].Column, c.column);
    EXPECT_EQ(problems[0].Reason, c.reason);
  }
  problems.clear();
  EXPECT_FALSE(layout.Read(RecordKind::kProgram, {"TapeNumber", "Colour", "TapeNumber"}, problems));
  ASSERT_EQ(problems.size(), 3u);
  EXPECT_EQ(problems[0].Column, "Colour");
  EXPECT_EQ(problems[1].Reason, "the column is named twice");
  EXPECT_EQ(problems[2].Column, "ProgramNumber");
  EXPECT_EQ(problems[2].Reason, "the header row lacks this column");
  problems.clear();
  EXPECT_FALSE(layout.Read(RecordKind::kTape, {"TapeNumber", "Col\x1b[31m"}, problems));
  ASSERT_EQ(problems.size(), 1u);
  EXPECT_EQ(problems[0].Column, "Col\\x1b[31m");
}

}  // namespace
