// marltool export: a group's tapes and programs as two CSV files (RFC 4180, UTF-8, a
// header row of field names), one row per record in use, in the order of the indexes. The
// index walk is checked against the data file as it goes: an index that leads to a free
// slot or to a record of another key, reaches a record twice, or misses a record in use
// would give files that lose or repeat records, so the export is refused and no file is
// left. Each file is there complete or not at all.
#include <algorithm>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "catalogue/catalogue.h"
#include "marltool/commands.h"
#include "marltool/csv.h"
#include "marltool/exit_codes.h"
#include "marltool/group_access.h"
#include "marltool/option_args.h"
#include "marltool/record_rows.h"
#include "marltool/tool.h"
#include "marltool/tool_lock.h"
#include "platform/host_file.h"

namespace {

constexpr size_t kWriteChunk = 1 << 20;

struct ExportResult {
  long Rows = 0;
  long NoRecord = 0;   // index entries that lead to a free slot or past the end of the file
  long OtherKey = 0;   // entries that lead to a record that carries another key
  long Repeated = 0;   // entries that lead to a record an entry before them led to
  long Unreached = 0;  // records in use that no entry leads to
  std::string Error;   // of the output file

  bool Sound() const { return NoRecord == 0 && OtherKey == 0 && Repeated == 0 && Unreached == 0; }
};

// A string field of a record, as GetShortString reads it, without a copy.
std::string_view FieldText(const uint8_t* record, int offset, int capacity) {
  return std::string_view(reinterpret_cast<const char*>(record + offset + 1),
                          static_cast<size_t>(std::min<int>(record[offset], capacity)));
}

// True when the record carries `key`, the key of its index entry: a tape's number, or a
// program's tape and program numbers end to end (which the key length never cuts).
bool CarriesKey(RecordKind kind, const uint8_t* record, std::string_view key) {
  if (kind == RecordKind::kTape) return FieldText(record, TapeRec::kTapeNumberOffset, TapeRec::kTapeNumberCap) == key;
  static_assert(2 * ProgRec::kNumberCap <= kProgramKeyLength);
  const std::string_view tape = FieldText(record, ProgRec::kTapeNumberOffset, ProgRec::kNumberCap);
  const std::string_view number = FieldText(record, ProgRec::kProgramNumberOffset, ProgRec::kNumberCap);
  return key.size() == tape.size() + number.size() && key.substr(0, tape.size()) == tape &&
         key.substr(tape.size()) == number;
}

// Writes the records `index` leads to, in key order, each once, and closes `out`; an entry
// that leads to no record of its key is counted, not written.
ExportResult WriteRecords(RecordKind kind, KeyIndex& index, RecordFile& file, uint8_t* record, OutputFile& out) {
  ExportResult result;
  std::string buffer;
  AppendCsvRecord(buffer, ColumnNames(kind));
  std::vector<std::string> row;
  const int32_t slots = SlotCount(file);
  std::vector<bool> written(static_cast<size_t>(std::max(slots, 1)));
  int32_t record_no = 0;
  std::string key;
  RewindIndex(index);
  for (NextKey(index, record_no, key); StorageOk; NextKey(index, record_no, key)) {
    if (record_no < 1 || record_no >= slots) {
      ++result.NoRecord;
      continue;
    }
    GetRec(file, record_no, record);
    if (GetInt32(record, 0) != 0) {
      ++result.NoRecord;
      continue;
    }
    if (!CarriesKey(kind, record, key)) {
      ++result.OtherKey;
      continue;
    }
    if (written[static_cast<size_t>(record_no)]) {
      ++result.Repeated;
      continue;
    }
    written[static_cast<size_t>(record_no)] = true;
    RecordToRow(kind, record, row);
    AppendCsvRecord(buffer, row);
    ++result.Rows;
    if (buffer.size() >= kWriteChunk) {
      result.Error = out.Write(buffer);
      if (!result.Error.empty()) return result;
    }
  }
  // The slots no row came from must all be free: on a sound group only the free slots'
  // status words are read.
  uint8_t status[4];
  for (int32_t n = 1; n < slots; ++n) {
    if (written[static_cast<size_t>(n)]) continue;
    GetRecPart(file, n, 0, sizeof status, status);
    if (GetInt32(status, 0) == 0) ++result.Unreached;
  }
  result.Error = out.Write(buffer);
  if (result.Error.empty()) result.Error = out.Close();
  return result;
}

// "1 entry leads", "2 entries lead", ...
std::string Entries(long n) { return std::to_string(n) + (n == 1 ? " entry leads" : " entries lead"); }

// A line that says how the index of one kind disagrees with its data file.
void ReportUnsound(const ExportResult& r, const char* kind, const GroupPaths& group, const std::string& index,
                   const std::string& data, ToolIo& io) {
  std::vector<std::string> parts;
  if (r.NoRecord > 0) parts.push_back(Entries(r.NoRecord) + " to no record in use");
  if (r.OtherKey > 0) parts.push_back(Entries(r.OtherKey) + " to a record with another key");
  if (r.Repeated > 0)
    parts.push_back(Entries(r.Repeated) + " to a record an entry before " + (r.Repeated == 1 ? "it" : "them") +
                    " led to");
  if (r.Unreached > 0)
    parts.push_back(std::to_string(r.Unreached) + (r.Unreached == 1 ? " record in use is" : " records in use are") +
                    " not reached through it");
  io.err << "marltool: " << group.name << ": the " << kind << " index " << platform::HostPath(index)
         << " does not agree with " << platform::HostPath(data) << ": ";
  for (size_t i = 0; i < parts.size(); ++i) io.err << (i == 0 ? "" : ", ") << parts[i];
  io.err << "\n";
}

}  // namespace

int RunExport(const std::vector<std::string>& args, ToolIo& io) {
  OptionArgs parsed;
  if (!ParseOptionArgs(args, {"--tapes", "--programs"}, {"--force", "--wait"}, {"GROUP"}, "export", io, parsed))
    return kExitUsage;
  const GroupPaths group = ResolveGroup(parsed.Positional[0]);
  const std::string tapes_path = parsed.Value("--tapes", group.name + "-tapes.csv");
  const std::string programs_path = parsed.Value("--programs", group.name + "-programs.csv");
  if (tapes_path == programs_path) return UsageError(io, "--tapes and --programs name the same file");
  const bool force = parsed.Has("--force");

  platform::GroupLock lock;  // shared: no change of another program is seen half made
  const int locked = StartGroupRead(lock, group, parsed.Positional[0], parsed.Has("--wait"), "the group was not changed", io);
  if (locked != kExitOk) return locked;
  Catalogue cat;
  if (!OpenGroupFiles(group, cat, true, io)) return kExitUsage;

  // Each file is complete or not there: a failure on the way discards both (the
  // destructors do), and they are kept only once both are written whole and sound.
  OutputFile tapes_out, programs_out;
  std::string error = tapes_out.Create(tapes_path, force);
  if (!error.empty()) {
    io.err << "marltool: " << tapes_path << ": " << error << "\n";
    LetGoGroupFiles(cat);
    return force ? kExitUsage : kExitNo;
  }
  error = programs_out.Create(programs_path, force);
  if (!error.empty()) {
    io.err << "marltool: " << programs_path << ": " << error << "\n";
    LetGoGroupFiles(cat);
    return force ? kExitUsage : kExitNo;
  }

  const ExportResult tapes = WriteRecords(RecordKind::kTape, cat.TapeIndex, cat.TapeFile, cat.CurrentTape.Bytes, tapes_out);
  ExportResult programs;
  if (tapes.Error.empty())
    programs = WriteRecords(RecordKind::kProgram, cat.ProgramIndex, cat.ProgramFile, cat.CurrentProgram.Bytes,
                            programs_out);
  LetGoGroupFiles(cat);
  if (!tapes.Error.empty() || !programs.Error.empty()) {
    io.err << "marltool: " << (tapes.Error.empty() ? programs_path : tapes_path) << ": cannot write: "
           << (tapes.Error.empty() ? programs.Error : tapes.Error) << "\n";
    return kExitUsage;
  }
  if (!tapes.Sound() || !programs.Sound()) {
    if (!tapes.Sound()) ReportUnsound(tapes, "tape", group, group.tix, group.tdt, io);
    if (!programs.Sound()) ReportUnsound(programs, "program", group, group.pix, group.pdt, io);
    io.err << "marltool: export refused: the files would miss records or hold one twice; run marltool rebuild "
           << parsed.Positional[0] << " (marltool check " << parsed.Positional[0]
           << " says what is wrong), then export again\n";
    return kExitNo;
  }
  for (const auto& [out, path] : {std::pair{&tapes_out, &tapes_path}, std::pair{&programs_out, &programs_path}}) {
    error = out->Keep();
    if (!error.empty()) {
      io.err << "marltool: " << *path << ": cannot put the file in place: " << error << "\n";
      return kExitUsage;
    }
  }
  io.out << tapes.Rows << (tapes.Rows == 1 ? " tape" : " tapes") << " written to " << tapes_path << ", "
         << programs.Rows << (programs.Rows == 1 ? " program" : " programs") << " to " << programs_path << "\n";
  return kExitOk;
}
