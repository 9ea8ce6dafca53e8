// CSV as RFC 4180 writes it: fields separated by commas, records ended by CR LF, a field
// quoted when it holds a comma, a quote, a line break or a blank at either end, a quote
// inside a quoted field doubled. The reader also takes records ended by a bare LF and a
// UTF-8 byte order mark in front (what spreadsheets save), and tells each malformed record
// with its line and field instead of guessing what was meant.
#pragma once

#include <string>
#include <string_view>
#include <vector>

// Appends one field, quoted where it must be.
void AppendCsvField(std::string& out, std::string_view field);
// Appends the fields separated by commas and the CR LF that ends the record.
void AppendCsvRecord(std::string& out, const std::vector<std::string>& fields);

struct CsvRecord {
  int Line = 0;  // the line of the file where the record starts, from 1
  std::vector<std::string> Fields;
};

struct CsvError {
  int Line = 0;   // where the malformed record starts
  int Field = 0;  // 1-based position of the field that is malformed
  std::string Reason;
};

// Reads records one at a time from a text held in memory. Lines that are entirely empty
// are skipped. After a malformed record the reader carries on after that record's end
// (the line end outside the quoted fields that follow the fault), so that every bad
// record of a file can be listed and no good one is taken for bad; a quoted field left
// open at the end of the text swallows the rest of it.
class CsvReader {
 public:
  explicit CsvReader(std::string_view text);

  // False at the end of the text. Otherwise fills `record`; when the record is malformed
  // `error` is set (record.Fields then holds what was read) and the result is still true.
  bool Next(CsvRecord& record, CsvError& error, bool& malformed);

 private:
  std::string_view text_;
  size_t pos_ = 0;
  int line_ = 1;
};
