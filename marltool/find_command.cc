// marltool find: the programs (or tapes) of a group whose text holds a search text,
// ignoring case, in the order of the index, as an aligned table or as CSV.
#include <algorithm>
#include <charconv>
#include <string>
#include <vector>

#include "catalogue/catalogue.h"
#include "marltool/commands.h"
#include "marltool/cp437_text.h"
#include "marltool/csv.h"
#include "marltool/exit_codes.h"
#include "marltool/group_access.h"
#include "marltool/option_args.h"
#include "marltool/record_rows.h"
#include "marltool/tool.h"
#include "marltool/tool_lock.h"

namespace {

// Bytes of table text gathered before they are written out.
constexpr size_t kOutputChunk = 64 * 1024;

// The fields --field names, as ProgRec offsets and capacities.
struct TextPlace {
  int Offset, Capacity;
};

struct SearchField {
  const char* Name;
  std::vector<TextPlace> Places;
};

const std::vector<SearchField>& SearchFields() {
  using P = ProgRec;
  static const std::vector<SearchField> kFields = {
      {"title", {{P::kTitleOffset, P::kTitleCap}}},
      {"subtitle", {{P::kSubTitleOffset, P::kTitleCap}}},
      {"star", {{P::kStarOffset, P::kNameCap}}},
      {"costar", {{P::kCoStarOffset, P::kNameCap}}},
      {"guests", {{P::kGuests1Offset, P::kNameCap}, {P::kGuests2Offset, P::kNameCap}}},
      {"category", {{P::kCategoryOffset, P::kCategoryCap}}},
      {"notes", {{P::kNotes1Offset, P::kNotesCap}, {P::kNotes2Offset, P::kNotesCap}, {P::kNotes3Offset, P::kNotesCap}}},
      {"any",
       {{P::kTitleOffset, P::kTitleCap},
        {P::kSubTitleOffset, P::kTitleCap},
        {P::kStarOffset, P::kNameCap},
        {P::kCoStarOffset, P::kNameCap},
        {P::kGuests1Offset, P::kNameCap},
        {P::kGuests2Offset, P::kNameCap},
        {P::kCategoryOffset, P::kCategoryCap},
        {P::kNotes1Offset, P::kNotesCap},
        {P::kNotes2Offset, P::kNotesCap},
        {P::kNotes3Offset, P::kNotesCap}}},
  };
  return kFields;
}

// The text of a short string field without copying: at most `capacity` bytes.
std::string_view FieldText(const uint8_t* record, int offset, int capacity) {
  const int length = std::min<int>(record[offset], capacity);
  return std::string_view(reinterpret_cast<const char*>(record + offset + 1), static_cast<size_t>(length));
}

// True when a field of a record of `record_size` bytes at `record` holds the text.
bool Matches(const uint8_t* record, int record_size, const std::vector<TextPlace>& places, const std::string& needle) {
  for (const TextPlace& place : places)
    if (ContainsFolded(FieldText(record, place.Offset, place.Capacity), needle,
                       static_cast<size_t>(record_size - place.Offset - 1)))
      return true;
  return false;
}

// The bytes of a record that the search looks at: from the first length byte to the end of
// the last field. Only a record holding the text is read in full.
struct RecordSpan {
  int Offset = 0, Size = 0;
};

RecordSpan SpanOf(const std::vector<TextPlace>& places) {
  int first = places.front().Offset, end = 0;
  for (const TextPlace& place : places) {
    first = std::min(first, place.Offset);
    end = std::max(end, place.Offset + 1 + place.Capacity);
  }
  return {first, end - first};
}

// Reads the searched bytes of record `record_no` into their places in `bytes`; true when
// they hold the text, and then the whole record is in `bytes`.
bool ReadIfMatches(RecordFile& file, int32_t record_no, const std::vector<TextPlace>& places, RecordSpan span,
                   const std::string& needle, uint8_t* bytes) {
  GetRecPart(file, record_no, span.Offset, span.Size, bytes + span.Offset);
  if (!Matches(bytes, static_cast<int>(file.RecordSize), places, needle)) return false;
  GetRec(file, record_no, bytes);
  return true;
}

// A number cell: the number without the blanks it is padded with.
std::string_view NumberText(const uint8_t* record, int offset, int capacity) {
  std::string_view number = FieldText(record, offset, capacity);
  const size_t first = number.find_first_not_of(' ');
  return first == std::string_view::npos ? std::string_view() : number.substr(first);
}

// Programs in a batch of the pass over the file: 64 KiB or so, which stays in the
// processor's cache while it is searched.
constexpr int32_t kPassBatch = 128;
// Up to this many ascending runs of matches are merged rather than sorted.
constexpr size_t kFewRuns = 16;

// A program key in the order of the index: bytes compare as unsigned values and a proper
// prefix is smaller, so the key (at most 8 bytes) as one big-endian number, zero-padded,
// then its length, give that order.
struct KeyOrder {
  uint64_t Bits;
  size_t Length;
  bool operator<(const KeyOrder& other) const {
    return Bits != other.Bits ? Bits < other.Bits : Length < other.Length;
  }
};

// The key of a program record in the program index.
std::string ProgramKey(const uint8_t* record) {
  return MakeProgramKey(FieldText(record, ProgRec::kTapeNumberOffset, ProgRec::kNumberCap),
                        FieldText(record, ProgRec::kProgramNumberOffset, ProgRec::kNumberCap));
}

KeyOrder OrderOf(std::string_view key) {
  uint64_t bits = 0;
  for (size_t i = 0; i < 8; ++i) bits = bits << 8 | (i < key.size() ? static_cast<uint8_t>(key[i]) : 0u);
  return {bits, key.size()};
}

// The rows of the result: code page 437 cells (the widths of the table count them), kept
// end to end in one buffer.
class ResultRows {
 public:
  explicit ResultRows(size_t columns) : columns_(columns) {}
  void Add(std::string_view cell) {
    cells_.append(cell);
    ends_.push_back(cells_.size());
  }
  // From now on the rows are the added rows numbered in `rows` (from 0, in the order added),
  // in that order.
  void ShowOnly(std::vector<uint32_t> rows) {
    shown_ = std::move(rows);
    ordered_ = true;
  }
  // Adds the rows of `other`, which has as many columns, after those here.
  void Append(const ResultRows& other) {
    const size_t base = cells_.size();
    cells_ += other.cells_;
    for (const size_t end : other.ends_) ends_.push_back(base + end);
  }
  size_t Columns() const { return columns_; }
  size_t Count() const { return ordered_ ? shown_.size() : ends_.size() / columns_; }
  std::string_view Cell(size_t row, size_t column) const {
    const size_t n = (ordered_ ? shown_[row] : row) * columns_ + column;
    const size_t begin = n == 0 ? 0 : ends_[n - 1];
    return std::string_view(cells_).substr(begin, ends_[n] - begin);
  }

 private:
  size_t columns_;
  std::string cells_;
  std::vector<size_t> ends_;
  bool ordered_ = false;
  std::vector<uint32_t> shown_;
};

// Adds a row of the table for a program record to `rows`.
void AddProgramRow(const uint8_t* record, ResultRows& rows) {
  using P = ProgRec;
  rows.Add(NumberText(record, P::kTapeNumberOffset, P::kNumberCap));
  rows.Add(NumberText(record, P::kProgramNumberOffset, P::kNumberCap));
  rows.Add(FieldText(record, P::kTitleOffset, P::kTitleCap));
  rows.Add(FieldText(record, P::kSubTitleOffset, P::kTitleCap));
  rows.Add(FieldText(record, P::kStarOffset, P::kNameCap));
  char length[8];
  const auto end = std::to_chars(length, length + sizeof length, GetInt16(record, P::kLengthOffset)).ptr;
  rows.Add(std::string_view(length, static_cast<size_t>(end - length)));
  rows.Add(DateCell(GetInt16(record, P::kRecordedYearOffset), GetInt16(record, P::kRecordedMonthOffset),
                    GetInt16(record, P::kRecordedDayOffset)));
}

// The rows of the programs in use that hold the text in the searched places (and, when
// `tape` is not null, are on that tape), in the order of the program index. One pass over
// the data file in slot order finds them; they are then put in key order and each is kept
// only when the index leads its key to it. On a sound group that is what a walk of the
// index gives, at the cost of one lookup per match instead of a step per program; a record
// the index does not lead to is not listed, as the walk would not list it.
void FindPrograms(Catalogue& cat, const std::vector<TextPlace>& places, const std::string& needle,
                  const std::string* tape, ResultRows& rows) {
  using P = ProgRec;
  struct Found {
    KeyOrder Order;
    int32_t Record;
    uint32_t Row;  // in the order added
  };
  // What each batch of the pass found: batches may be searched on several threads at
  // once, each into its own place, and are put together in slot order afterwards.
  struct BatchFinds {
    std::vector<Found> Matches;
    ResultRows Rows;
  };
  const int32_t slots = SlotCount(cat.ProgramFile);
  std::vector<BatchFinds> batches(static_cast<size_t>(std::max(slots - 1, 0) / kPassBatch + 1),
                                  BatchFinds{{}, ResultRows(rows.Columns())});
  const auto search = [&](int32_t batch_first, int32_t count, const uint8_t* records) {
    BatchFinds& mine = batches[static_cast<size_t>((batch_first - 1) / kPassBatch)];
    for (int32_t i = 0; i < count; ++i) {
      const uint8_t* record = records + static_cast<size_t>(i) * P::kSize;
      if (GetInt32(record, P::kStatusOffset) != 0 || !Matches(record, P::kSize, places, needle)) continue;
      if (tape != nullptr && NumberText(record, P::kTapeNumberOffset, P::kNumberCap) != *tape) continue;
      mine.Matches.push_back({OrderOf(ProgramKey(record)), batch_first + i, static_cast<uint32_t>(mine.Matches.size())});
      AddProgramRow(record, mine.Rows);
    }
  };
  if (slots > 1) ScanRecs(cat.ProgramFile, 1, slots - 1, kPassBatch, search);
  std::vector<Found> found;
  for (BatchFinds& batch : batches) {
    const auto row_base = static_cast<uint32_t>(found.size());
    for (Found f : batch.Matches) {
      f.Row += row_base;
      found.push_back(f);
    }
    rows.Append(batch.Rows);
    batch = BatchFinds{{}, ResultRows(0)};
  }
  // Of records with the same key at most one is kept (the one the index leads to), so
  // their order among themselves does not matter.
  const auto before = [](const Found& a, const Found& b) { return a.Order < b.Order; };
  // Slot order is mostly key order in a file filled tape by tape: a few ascending runs are
  // merged in turn, anything else is sorted.
  std::vector<size_t> run_ends;
  for (size_t i = 1; i < found.size() && run_ends.size() <= kFewRuns; ++i)
    if (before(found[i], found[i - 1])) run_ends.push_back(i);
  run_ends.push_back(found.size());
  if (run_ends.size() > kFewRuns) {
    std::sort(found.begin(), found.end(), before);
  } else {
    for (size_t r = 1; r < run_ends.size(); ++r)
      std::inplace_merge(found.begin(), found.begin() + static_cast<std::ptrdiff_t>(run_ends[r - 1]),
                         found.begin() + static_cast<std::ptrdiff_t>(run_ends[r]), before);
  }
  std::vector<uint32_t> shown;
  shown.reserve(found.size());
  std::string key;
  for (const Found& f : found) {
    const KeyOrder& o = f.Order;
    key.clear();
    for (size_t i = 0; i < o.Length; ++i) key.push_back(static_cast<char>(o.Bits >> (56 - 8 * i)));
    int32_t record_no = 0;
    FindKey(cat.ProgramIndex, record_no, key);
    if (StorageOk && record_no == f.Record) shown.push_back(f.Row);
  }
  rows.ShowOnly(std::move(shown));
}

// A table shows every byte as the screen does, so that a line break in a field cannot
// break the table.
void WriteTable(const std::vector<std::string>& header, const ResultRows& rows, const std::vector<bool>& right_aligned,
                std::ostream& out) {
  std::vector<size_t> widths(header.size());
  for (size_t c = 0; c < header.size(); ++c) widths[c] = header[c].size();
  for (size_t r = 0; r < rows.Count(); ++r)
    for (size_t c = 0; c < rows.Columns(); ++c) widths[c] = std::max(widths[c], rows.Cell(r, c).size());
  std::string text;
  auto line = [&](auto cell_of, bool convert) {
    const size_t line_start = text.size();
    for (size_t c = 0; c < widths.size(); ++c) {
      if (c > 0) text += "  ";
      const std::string_view cell = cell_of(c);
      const size_t pad = widths[c] - cell.size();
      if (right_aligned[c]) text.append(pad, ' ');
      if (convert)
        AppendCp437Glyphs(text, cell);
      else
        text += cell;
      if (!right_aligned[c]) text.append(pad, ' ');
    }
    while (text.size() > line_start && text.back() == ' ') text.pop_back();
    text += '\n';
  };
  line([&](size_t c) { return std::string_view(header[c]); }, false);
  for (size_t r = 0; r < rows.Count(); ++r) {
    if (text.size() >= kOutputChunk) {
      out << text;
      text.clear();
    }
    line([&](size_t c) { return rows.Cell(r, c); }, true);
  }
  out << text;
}

void WriteCsv(const std::vector<std::string>& header, const ResultRows& rows, std::ostream& out) {
  std::string text;
  AppendCsvRecord(text, header);
  std::vector<std::string> cells(rows.Columns());
  for (size_t r = 0; r < rows.Count(); ++r) {
    for (size_t c = 0; c < rows.Columns(); ++c) cells[c] = Cp437ToUtf8(rows.Cell(r, c));
    AppendCsvRecord(text, cells);
  }
  out << text;
}

std::string FieldNames() {
  std::string names;
  for (const SearchField& f : SearchFields()) names += std::string(f.Name) + "|";
  return names + "tape";
}

}  // namespace

int RunFind(const std::vector<std::string>& args, ToolIo& io) {
  OptionArgs parsed;
  if (!ParseOptionArgs(args, {"--field", "--tape"}, {"--csv", "--wait"}, {"GROUP", "TEXT"}, "find", io, parsed))
    return kExitUsage;
  const std::string field = parsed.Value("--field", "title");
  const SearchField* search = nullptr;
  for (const SearchField& f : SearchFields())
    if (field == f.Name) search = &f;
  const bool tapes = field == "tape";
  if (search == nullptr && !tapes) return UsageError(io, "--field is one of " + FieldNames() + ", not " + field);
  std::string tape_filter;
  if (parsed.Has("--tape")) {
    std::string cp437;
    Utf8Problem problem;
    const std::string given = parsed.Value("--tape", "");
    if (!Utf8ToCp437(given, cp437, problem) || cp437.size() > 4)
      return UsageError(io, "--tape takes a tape number of up to 4 characters, not " + given);
    tape_filter = NumberCell(cp437);
  }
  std::string needle;
  const bool can_match = FoldedSearchText(parsed.Positional[1], needle);

  const GroupPaths group = ResolveGroup(parsed.Positional[0]);
  platform::GroupLock lock;  // shared: no change of another program is seen half made
  const int locked = StartGroupRead(lock, group, parsed.Positional[0], parsed.Has("--wait"), "nothing was changed", io);
  if (locked != kExitOk) return locked;
  Catalogue cat;
  if (!OpenGroupFiles(group, cat, true, io)) return kExitUsage;

  std::vector<std::string> header, csv_header;
  ResultRows rows(0);
  std::vector<bool> right;
  int32_t record_no = 0;
  std::string key;
  if (tapes) {
    header = {"Tape", "Title", "Brand", "Length", "Purchased"};
    csv_header = {"TapeNumber", "Title", "Brand", "TapeLength", "PurchaseDate"};
    right = {true, false, false, true, false};
    rows = ResultRows(header.size());
    RewindIndex(cat.TapeIndex);
    TapeRec& t = cat.CurrentTape;
    const std::vector<TextPlace> title = {{TapeRec::kTitleOffset, TapeRec::kTitleCap}};
    std::vector<std::string> cells;
    for (NextKey(cat.TapeIndex, record_no, key); StorageOk && can_match; NextKey(cat.TapeIndex, record_no, key)) {
      if (!ReadIfMatches(cat.TapeFile, record_no, title, SpanOf(title), needle, t.Bytes)) continue;
      if (t.StatusWord() != 0) continue;
      const std::string number = NumberCell(t.TapeNumber());
      if (parsed.Has("--tape") && number != tape_filter) continue;
      RecordToRow(RecordKind::kTape, t.Bytes, cells);
      for (std::string_view cell : {std::string_view(number), FieldText(t.Bytes, TapeRec::kTitleOffset, TapeRec::kTitleCap),
                                    FieldText(t.Bytes, TapeRec::kBrandOffset, TapeRec::kBrandCap),
                                    std::string_view(cells[3]), std::string_view(cells[2])})
        rows.Add(cell);
    }
  } else {
    header = {"Tape", "Program", "Title", "SubTitle", "Star", "Length", "Recorded"};
    csv_header = {"TapeNumber", "ProgramNumber", "Title", "SubTitle", "Star", "Length", "RecordedDate"};
    right = {true, true, false, false, false, true, false};
    rows = ResultRows(header.size());
    if (can_match) FindPrograms(cat, search->Places, needle, parsed.Has("--tape") ? &tape_filter : nullptr, rows);
  }
  LetGoGroupFiles(cat);

  if (rows.Count() == 0) {
    io.err << "marltool: " << (tapes ? "no tape title" : "no program") << " in " << group.name << " holds \""
           << parsed.Positional[1] << "\"\n";
    return kExitNo;
  }
  if (parsed.Has("--csv"))
    WriteCsv(csv_header, rows, io.out);
  else
    WriteTable(header, rows, right, io.out);
  return kExitOk;
}
