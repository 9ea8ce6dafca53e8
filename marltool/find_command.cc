// marltool find: the programs (or tapes) of a group whose text holds a search text,
// ignoring case, in the order of the index, as an aligned table or as CSV.
#include <algorithm>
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

bool Matches(const uint8_t* record, const std::vector<TextPlace>& places, const std::string& needle) {
  for (const TextPlace& place : places)
    if (ContainsFolded(FieldText(record, place.Offset, place.Capacity), needle)) return true;
  return false;
}

// One row of the result: code page 437 cells (the widths of the table count them).
using ResultRow = std::vector<std::string>;

std::string RecordedDate(const ProgRec& p) { return DateCell(p.RecordedYear(), p.RecordedMonth(), p.RecordedDay()); }

// A table shows every byte as the screen does, so that a line break in a field cannot
// break the table.
void WriteTable(const std::vector<std::string>& header, const std::vector<ResultRow>& rows,
                const std::vector<bool>& right_aligned, std::ostream& out) {
  std::vector<size_t> widths(header.size());
  for (size_t c = 0; c < header.size(); ++c) widths[c] = header[c].size();
  for (const ResultRow& row : rows)
    for (size_t c = 0; c < row.size(); ++c) widths[c] = std::max(widths[c], row[c].size());
  auto line = [&](const ResultRow& cells, bool convert) {
    std::string text;
    for (size_t c = 0; c < cells.size(); ++c) {
      if (c > 0) text += "  ";
      const size_t pad = widths[c] - cells[c].size();
      if (right_aligned[c]) text.append(pad, ' ');
      text += convert ? Cp437ToGlyphs(cells[c]) : cells[c];
      if (!right_aligned[c]) text.append(pad, ' ');
    }
    while (!text.empty() && text.back() == ' ') text.pop_back();
    out << text << "\n";
  };
  line(header, false);
  for (const ResultRow& row : rows) line(row, true);
}

void WriteCsv(const std::vector<std::string>& header, const std::vector<ResultRow>& rows, std::ostream& out) {
  std::string text;
  AppendCsvRecord(text, header);
  std::vector<std::string> cells;
  for (const ResultRow& row : rows) {
    cells.clear();
    for (const std::string& cell : row) cells.push_back(Cp437ToUtf8(cell));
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
  if (!OpenGroupFiles(group, cat, io)) return kExitUsage;

  std::vector<ResultRow> rows;
  std::vector<std::string> header, csv_header;
  std::vector<bool> right;
  int32_t record_no = 0;
  std::string key;
  if (tapes) {
    header = {"Tape", "Title", "Brand", "Length", "Purchased"};
    csv_header = {"TapeNumber", "Title", "Brand", "TapeLength", "PurchaseDate"};
    right = {true, false, false, true, false};
    RewindIndex(cat.TapeIndex);
    TapeRec& t = cat.CurrentTape;
    std::vector<std::string> cells;
    for (NextKey(cat.TapeIndex, record_no, key); StorageOk && can_match; NextKey(cat.TapeIndex, record_no, key)) {
      GetRec(cat.TapeFile, record_no, t.Bytes);
      if (t.StatusWord() != 0) continue;
      const std::string number = NumberCell(t.TapeNumber());
      if (parsed.Has("--tape") && number != tape_filter) continue;
      if (!ContainsFolded(FieldText(t.Bytes, TapeRec::kTitleOffset, TapeRec::kTitleCap), needle)) continue;
      RecordToRow(RecordKind::kTape, t.Bytes, cells);
      rows.push_back({number, t.Title(), t.Brand(), cells[3], cells[2]});
    }
  } else {
    header = {"Tape", "Program", "Title", "SubTitle", "Star", "Length", "Recorded"};
    csv_header = {"TapeNumber", "ProgramNumber", "Title", "SubTitle", "Star", "Length", "RecordedDate"};
    right = {true, true, false, false, false, true, false};
    RewindIndex(cat.ProgramIndex);
    ProgRec& p = cat.CurrentProgram;
    for (NextKey(cat.ProgramIndex, record_no, key); StorageOk && can_match;
         NextKey(cat.ProgramIndex, record_no, key)) {
      GetRec(cat.ProgramFile, record_no, p.Bytes);
      if (p.StatusWord() != 0) continue;
      if (!Matches(p.Bytes, search->Places, needle)) continue;
      const std::string number = NumberCell(p.TapeNumber());
      if (parsed.Has("--tape") && number != tape_filter) continue;
      rows.push_back({number, NumberCell(p.ProgramNumber()), p.Title(), p.SubTitle(), p.Star(),
                      std::to_string(p.Length()), RecordedDate(p)});
    }
  }
  LetGoGroupFiles(cat);

  if (rows.empty()) {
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
