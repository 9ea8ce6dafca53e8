// The columns of the tape and program rows, one table per record, and the conversion of
// each kind of cell.
#include "marltool/record_rows.h"

#include <charconv>
#include <cstring>

#include "marltool/check_report.h"
#include "marltool/cp437_text.h"

namespace {

// Converts tape and program records between their fixed binary layout and the text cells of a CSV
// row. One column table per record kind gives names, cell kinds and byte offsets, and both
// directions walk it. RecordToRow fills cells in table order; RowLayout::Read maps a file's header
// onto the table, and must succeed before RowToRecord uses that mapping to pass cells to a
// CellReader. Problems are collected instead of stopping at the first, so that one pass can report
// several.
enum class Cell { kNumber, kText, kInteger, kDate, kTime, kFlag, kLetter };

// The tables fill these members by position, so their order matters: a date gives 0 for Capacity
// just to reach Offset2 and Offset3.
struct Column {
  const char* Name;
  Cell Kind;
  int Offset;       // the field (for a date the year, for a time the hour)
  int Capacity = 0;  // text and numbers
  int Offset2 = 0;  // month / minute
  int Offset3 = 0;  // day
};

// The order of the entries is the order of the cells RecordToRow writes and of ColumnNames.
// Reading goes by name instead, so a file may have its columns in another order, but the names
// must match exactly, letter case included.
const std::vector<Column>& TapeColumns() {
  using T = TapeRec;
  static const std::vector<Column> kColumns = {
      {"TapeNumber", Cell::kNumber, T::kTapeNumberOffset, T::kTapeNumberCap},
      {"Brand", Cell::kText, T::kBrandOffset, T::kBrandCap},
      {"PurchaseDate", Cell::kDate, T::kPurchaseYearOffset, 0, T::kPurchaseMonthOffset, T::kPurchaseDayOffset},
      {"TapeLength", Cell::kInteger, T::kTapeLengthOffset},
      {"Title", Cell::kText, T::kTitleOffset, T::kTitleCap},
  };
  return kColumns;
}

const std::vector<Column>& ProgramColumns() {
  using P = ProgRec;
  static const std::vector<Column> kColumns = {
      {"TapeNumber", Cell::kNumber, P::kTapeNumberOffset, P::kNumberCap},
      {"ProgramNumber", Cell::kNumber, P::kProgramNumberOffset, P::kNumberCap},
      {"StartPosition", Cell::kText, P::kStartPositionOffset, P::kNumberCap},
      {"EndPosition", Cell::kText, P::kEndPositionOffset, P::kNumberCap},
      {"Format", Cell::kLetter, P::kFormatOffset},
      {"Length", Cell::kInteger, P::kLengthOffset},
      {"Title", Cell::kText, P::kTitleOffset, P::kTitleCap},
      {"SubTitle", Cell::kText, P::kSubTitleOffset, P::kTitleCap},
      {"RecordedDate", Cell::kDate, P::kRecordedYearOffset, 0, P::kRecordedMonthOffset, P::kRecordedDayOffset},
      {"RecordedTime", Cell::kTime, P::kRecordedHourOffset, 0, P::kRecordedMinuteOffset},
      {"RecordedPM", Cell::kFlag, P::kRecordedPMOffset},
      {"Rating", Cell::kLetter, P::kRatingOffset},
      {"Category", Cell::kText, P::kCategoryOffset, P::kCategoryCap},
      {"Star", Cell::kText, P::kStarOffset, P::kNameCap},
      {"CoStar", Cell::kText, P::kCoStarOffset, P::kNameCap},
      {"Guests1", Cell::kText, P::kGuests1Offset, P::kNameCap},
      {"Guests2", Cell::kText, P::kGuests2Offset, P::kNameCap},
      {"Notes1", Cell::kText, P::kNotes1Offset, P::kNotesCap},
      {"Notes2", Cell::kText, P::kNotes2Offset, P::kNotesCap},
      {"Notes3", Cell::kText, P::kNotes3Offset, P::kNotesCap},
      {"Keep", Cell::kFlag, P::kKeepOffset},
  };
  return kColumns;
}

const std::vector<Column>& Columns(RecordKind kind) {
  return kind == RecordKind::kTape ? TapeColumns() : ProgramColumns();
}

// ---- writing -------------------------------------------------------------------------------

void AppendPadded(std::string& out, int value, int width) {
  char digits[16];
  const auto length = static_cast<size_t>(std::to_chars(digits, digits + sizeof digits, value).ptr - digits);
  // Zeros go only before values that are not negative: at width 2, 5 gives "05" and -1 stays "-1".
  // A value wider than the width is written whole, never cut.
  if (value >= 0 && static_cast<int>(length) < width) out.append(static_cast<size_t>(width) - length, '0');
  out.append(digits, length);
}

}  // namespace

// Real dates come out as ISO 8601 dates; odd parts keep the layout with their own values.
std::string DateCell(int year, int month, int day) {
  // Only three zeros make an empty cell, which CellReader turns back into three zeros. A partly
  // zero date keeps its parts: 1990, 0, 5 gives "1990-00-05".
  if (year == 0 && month == 0 && day == 0) return {};
  std::string out;
  AppendPadded(out, year, 4);
  out += '-';
  AppendPadded(out, month, 2);
  out += '-';
  AppendPadded(out, day, 2);
  return out;
}

namespace {

std::string TimeCell(int hour, int minute) {
  // Hour 0 with minute 0 is written as an empty cell too, and reads back as the same two zeros.
  if (hour == 0 && minute == 0) return {};
  std::string out;
  AppendPadded(out, hour, 2);
  out += ':';
  AppendPadded(out, minute, 2);
  return out;
}

std::string TextCell(const uint8_t* record, int offset, int capacity) {
  return Cp437ToUtf8(GetShortString(record, offset, capacity));
}

// ---- reading -------------------------------------------------------------------------------

// A whole number with an optional sign and nothing else.
bool ParseWhole(std::string_view text, long& value) {
  if (text.empty()) return false;
  size_t start = (text[0] == '+' || text[0] == '-') ? 1 : 0;
  // A sign alone is refused. At most nine digits, leading zeros included, keep the sum below
  // 1,000,000,000, so it cannot overflow even a 32-bit long.
  if (start == text.size() || text.size() - start > 9) return false;
  long v = 0;
  for (size_t i = start; i < text.size(); ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
    v = v * 10 + (text[i] - '0');
  }
  value = text[0] == '-' ? -v : v;
  return true;
}

bool ParseInt16(std::string_view text, int16_t& value) {
  long v = 0;
  // The range is checked on the long, before the cast could wrap it: 40000 is refused, not stored
  // as a negative number. On failure `value` is left as it was.
  if (!ParseWhole(text, v) || v < -32768 || v > 32767) return false;
  value = static_cast<int16_t>(v);
  return true;
}

// Splits "a<sep>b<sep>c" where each part may carry its own sign ("1990--1-05").
bool SplitParts(std::string_view text, char separator, int count, std::string_view* parts) {
  size_t pos = 0;
  for (int i = 0; i < count; ++i) {
    size_t start = pos;
    // A "-" at the start of a part is its sign, one after the digits is the separator. So
    // "1990--1-05" splits into "1990", "-1" and "05".
    if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) ++pos;
    while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') ++pos;
    // A part may be empty or a bare sign here: "1990-01-" splits with an empty last part. Refusing
    // that is left to ParseInt16.
    parts[i] = text.substr(start, pos - start);
    if (i + 1 < count) {
      if (pos >= text.size() || text[pos] != separator) return false;
      ++pos;
    }
  }
  // Text left over after the last part makes the split fail, as in "12:30:15" read as two parts.
  return pos == text.size();
}

// A cell in a message: in quotes, fit for a terminal.
std::string Quoted(std::string_view text) { return '"' + TextLine(std::string(text)) + '"'; }

// Writes the cells of one row into one record. `ok` turns false at the first problem and stays so,
// yet the later cells are still read. A refused cell leaves its field untouched, so the good
// fields of a refused row can be used: import takes the tape number from such a row. The record
// and the problem list belong to the caller and must outlive the reader.
class CellReader {
 public:
  CellReader(uint8_t* record, std::vector<CellProblem>& problems) : record_(record), problems_(problems) {}
  bool ok = true;

  void Problem(const Column& column, std::string reason) {
    ok = false;
    problems_.push_back({column.Name, std::move(reason)});
  }

  // The cell as code page 437 text, or false after a problem.
  bool Text(const Column& column, std::string_view cell, std::string& text) {
    Utf8Problem where;
    if (!Utf8ToCp437(cell, text, where)) {
      // A zero code point marks bytes that are not UTF-8 at all; otherwise it is the character
      // that could not be converted. The offset counts from 0, the message from 1.
      if (where.CodePoint == 0)
        Problem(column, "not valid UTF-8 (at byte " + std::to_string(where.Offset + 1) + ")");
      else
        Problem(column, "the character " + CodePointName(where.CodePoint) + " " +
                            Quoted(cell.substr(where.Offset, Utf8Length(cell, where.Offset))) +
                            " has no code page 437 form");
      return false;
    }
    return true;
  }

  void Read(const Column& column, std::string_view cell) {
    std::string text;
    switch (column.Kind) {
      case Cell::kNumber:
        if (!Text(column, cell, text)) return;
        // The length is taken after conversion to code page 437, where a character is one byte:
        // "é" counts once, though it is two bytes in UTF-8. It is also taken before
        // NormaliseNumber, so the text as given has to fit.
        if (static_cast<int>(text.size()) > column.Capacity) {
          Problem(column, TooLong(text.size(), column.Capacity));
          return;
        }
        PutShortString(record_, column.Offset, column.Capacity, NormaliseNumber(text));
        return;
      case Cell::kText:
        if (!Text(column, cell, text)) return;
        if (static_cast<int>(text.size()) > column.Capacity) {
          Problem(column, TooLong(text.size(), column.Capacity));
          return;
        }
        PutShortString(record_, column.Offset, column.Capacity, text);
        return;
      case Cell::kInteger: {
        int16_t value = 0;
        // An empty cell passes and stores 0.
        if (!cell.empty() && !ParseInt16(cell, value)) {
          Problem(column, Quoted(cell) + " is not a whole number from -32768 to 32767");
          return;
        }
        PutInt16(record_, column.Offset, value);
        return;
      }
      case Cell::kDate: {
        std::string_view parts[3];
        int16_t values[3] = {0, 0, 0};
        if (!cell.empty()) {
          // The parts are parsed into locals and stored only when all three are good, so a refused
          // date leaves no half-written field. Only the layout and the 16-bit range are checked,
          // not the calendar: "1990-13-40" is stored as 1990, 13 and 40, so that odd dates written
          // by DateCell can be read back.
          if (!SplitParts(cell, '-', 3, parts) || !ParseInt16(parts[0], values[0]) ||
              !ParseInt16(parts[1], values[1]) || !ParseInt16(parts[2], values[2])) {
            Problem(column, Quoted(cell) + " is not a date written YYYY-MM-DD");
            return;
          }
        }
        PutInt16(record_, column.Offset, values[0]);
        PutInt16(record_, column.Offset2, values[1]);
        PutInt16(record_, column.Offset3, values[2]);
        return;
      }
      case Cell::kTime: {
        std::string_view parts[2];
        int16_t values[2] = {0, 0};
        if (!cell.empty()) {
          // As with dates, the hour and minute need only fit 16 bits: "25:99" is accepted and
          // stored as 25 and 99.
          if (!SplitParts(cell, ':', 2, parts) || !ParseInt16(parts[0], values[0]) ||
              !ParseInt16(parts[1], values[1])) {
            Problem(column, Quoted(cell) + " is not a time written HH:MM");
            return;
          }
        }
        PutInt16(record_, column.Offset, values[0]);
        PutInt16(record_, column.Offset2, values[1]);
        return;
      }
      case Cell::kFlag: {
        long value = 0;
        // The whole range of a byte is accepted because RecordToRow writes the byte as a number; a
        // flag byte of 255 thus survives export and import.
        if (!cell.empty() && (!ParseWhole(cell, value) || value < 0 || value > 255)) {
          Problem(column, Quoted(cell) + " is not 0 or 1 (nor another number from 0 to 255)");
          return;
        }
        record_[column.Offset] = static_cast<uint8_t>(value);
        return;
      }
      case Cell::kLetter:
        if (!Text(column, cell, text)) return;
        if (text.size() > 1) {
          Problem(column, Quoted(cell) + " is more than one letter");
          return;
        }
        // A zero byte stands for no letter, and RecordToRow writes it as an empty cell.
        record_[column.Offset] = text.empty() ? 0 : static_cast<uint8_t>(text[0]);
        return;
    }
  }

 private:
  // Bytes in the character starting at `at`: its first byte and the continuation bytes (top bits
  // 10) after it. "é", C3 A9, gives 2. It lets a message quote the whole character, not a piece of
  // it.
  static size_t Utf8Length(std::string_view s, size_t at) {
    size_t n = 1;
    while (at + n < s.size() && (static_cast<uint8_t>(s[at + n]) & 0xC0) == 0x80) ++n;
    return n;
  }
  static std::string TooLong(size_t length, int capacity) {
    return std::to_string(length) + " characters, more than the " + std::to_string(capacity) + " the field holds";
  }

  uint8_t* record_;
  std::vector<CellProblem>& problems_;
};

}  // namespace

const std::vector<std::string>& ColumnNames(RecordKind kind) {
  static const auto names = [](const std::vector<Column>& columns) {
    std::vector<std::string> out;
    for (const Column& c : columns) out.push_back(c.Name);
    return out;
  };
  // Both lists are built once and live as long as the process, so callers may keep the reference.
  static const std::vector<std::string> kTape = names(TapeColumns());
  static const std::vector<std::string> kProgram = names(ProgramColumns());
  return kind == RecordKind::kTape ? kTape : kProgram;
}

// Drops leading spaces only: "  12 " becomes "12 ", and a number of nothing but spaces becomes
// empty.
std::string NumberCell(std::string_view number) {
  const size_t first = number.find_first_not_of(' ');
  return first == std::string_view::npos ? std::string() : std::string(number.substr(first));
}

void RecordToRow(RecordKind kind, const uint8_t* record, std::vector<std::string>& row) {
  const std::vector<Column>& columns = Columns(kind);
  // Each cell is assigned below, so one row vector can be reused from record to record.
  row.resize(columns.size());
  for (size_t i = 0; i < columns.size(); ++i) {
    const Column& c = columns[i];
    std::string& cell = row[i];
    switch (c.Kind) {
      case Cell::kNumber:
        cell = Cp437ToUtf8(NumberCell(GetShortString(record, c.Offset, c.Capacity)));
        break;
      case Cell::kText:
        cell = TextCell(record, c.Offset, c.Capacity);
        break;
      case Cell::kInteger:
        cell = std::to_string(GetInt16(record, c.Offset));
        break;
      case Cell::kDate:
        cell = DateCell(GetInt16(record, c.Offset), GetInt16(record, c.Offset2), GetInt16(record, c.Offset3));
        break;
      case Cell::kTime:
        cell = TimeCell(GetInt16(record, c.Offset), GetInt16(record, c.Offset2));
        break;
      case Cell::kFlag:
        cell = std::to_string(record[c.Offset]);
        break;
      case Cell::kLetter:
        cell = record[c.Offset] == 0 ? std::string() : Cp437ToUtf8(std::string(1, static_cast<char>(record[c.Offset])));
        break;
    }
  }
}

bool RowLayout::Read(RecordKind kind, const std::vector<std::string>& header, std::vector<CellProblem>& problems) {
  kind_ = kind;
  width_ = header.size();
  const std::vector<Column>& columns = Columns(kind);
  // position_ is indexed by table column and holds the header cell that names it, or -1. For a
  // tape file headed "Title,TapeNumber" it ends as 1, -1, -1, -1, 0.
  position_.assign(columns.size(), -1);
  bool ok = true;
  for (size_t cell = 0; cell < header.size(); ++cell) {
    std::string name = header[cell];
    size_t i = 0;
    while (i < columns.size() && name != columns[i].Name) ++i;
    if (i == columns.size()) {
      // An unknown name is whatever the file held, so it goes through TextLine before it reaches a
      // message; a name found in the table needs no such step.
      problems.push_back({TextLine(name), "no field of a " +
                                              std::string(kind == RecordKind::kTape ? "tape" : "program") +
                                              " record has this name"});
      ok = false;
    } else if (position_[i] >= 0) {
      problems.push_back({name, "the column is named twice"});
      ok = false;
    } else {
      position_[i] = static_cast<int>(cell);
    }
  }
  for (size_t i = 0; i < columns.size(); ++i) {
    // Only the number columns are required, since they form the keys of the records: TapeNumber
    // for both kinds, ProgramNumber for programs as well. Other columns may be left out.
    if (columns[i].Kind == Cell::kNumber && position_[i] < 0) {
      problems.push_back({columns[i].Name, "the header row lacks this column"});
      ok = false;
    }
  }
  return ok;
}

bool RowLayout::RowToRecord(const std::vector<std::string>& row, uint8_t* record,
                            std::vector<CellProblem>& problems) const {
  const std::vector<Column>& columns = Columns(kind_);
  // `record` must have room for the full size of its kind. Clearing it first gives columns the
  // file lacks zero fields, and keeps the previous row's data out when the caller reuses the
  // buffer, as import does.
  std::memset(record, 0, kind_ == RecordKind::kTape ? TapeRec::kSize : ProgRec::kSize);
  // The positions were taken from the header, so a row of the same width is what keeps the index
  // into `row` below in range.
  if (row.size() != width_) {
    problems.push_back({"", std::to_string(row.size()) + " fields, but the header row has " + std::to_string(width_)});
    return false;
  }
  CellReader reader(record, problems);
  // Cells are read in table order, so a row's problems are listed in that order, not in the order
  // of the file's columns.
  for (size_t i = 0; i < columns.size(); ++i) {
    if (position_[i] >= 0) reader.Read(columns[i], row[position_[i]]);
  }
  return reader.ok;
}
