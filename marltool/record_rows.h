// Tape and program records as rows of text (UTF-8), the columns of the CSV files that
// export writes and import reads. Every field of a record has a column, and a row read
// back gives the record it came from in every field, whatever odd values the record holds:
//   - tape and program numbers are written without the blanks in front (import makes them
//     four wide again, as marlconv does);
//   - a date is one column, YYYY-MM-DD, which spreadsheets read as a date when the stored
//     year, month and day make a real one; parts that do not (month 0, 31 February, a
//     negative year) are written in the same layout with their own values ("1990-02-31",
//     "1990--1-05"), and a date of three zeros, never entered, is an empty cell;
//   - a time is HH:MM in the same way (hour and minute as stored, the PM flag a column of
//     its own; both zero is an empty cell);
//   - whole numbers and flags are decimal; the format and rating letters are the letter
//     (an empty cell for a zero byte);
//   - text is code page 437 made Unicode (see cp437_text.h).
// Reading a row checks every cell and tells each problem with its column and reason.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "catalogue/records.h"

enum class RecordKind { kTape, kProgram };

// The column names, in the order export writes them.
const std::vector<std::string>& ColumnNames(RecordKind kind);

// The cells of a record (tape: TapeRec bytes; program: ProgRec bytes), in column order.
void RecordToRow(RecordKind kind, const uint8_t* record, std::vector<std::string>& row);

struct CellProblem {
  std::string Column;
  std::string Reason;
};

// Where each column of the record is in a file's rows, from its header row. Columns may
// come in any order; a column the file lacks leaves the field empty (zero), except the
// numbers, which must be there.
class RowLayout {
 public:
  // False with the problems when the header names an unknown column, names one twice, or
  // lacks a number column.
  bool Read(RecordKind kind, const std::vector<std::string>& header, std::vector<CellProblem>& problems);
  RecordKind Kind() const { return kind_; }
  size_t Width() const { return width_; }

  // Builds a record from a row: zero-filled, in use, numbers made four wide. True when
  // every cell is good; otherwise each bad cell is added to `problems`.
  bool RowToRecord(const std::vector<std::string>& row, uint8_t* record, std::vector<CellProblem>& problems) const;

 private:
  RecordKind kind_ = RecordKind::kTape;
  size_t width_ = 0;                 // cells a row must have
  std::vector<int> position_;        // per column of the record: its cell, or -1
};

// The date cell of a year, month and day as stored.
std::string DateCell(int year, int month, int day);

// A tape or program number as written in a row: the stored text without the blanks in
// front.
std::string NumberCell(std::string_view number);
