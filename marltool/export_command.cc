// marltool export: a group's tapes and programs as two CSV files (RFC 4180, UTF-8, a
// header row of field names), one row per record in use, in the order of the indexes.
#include <string>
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
  long Skipped = 0;  // index entries that led to a free slot
  std::string Error;
};

// Writes the records `index` leads to, in key order.
ExportResult WriteRecords(RecordKind kind, KeyIndex& index, RecordFile& file, uint8_t* record, OutputFile& out) {
  ExportResult result;
  std::string buffer;
  AppendCsvRecord(buffer, ColumnNames(kind));
  std::vector<std::string> row;
  int32_t record_no = 0;
  std::string key;
  RewindIndex(index);
  for (NextKey(index, record_no, key); StorageOk; NextKey(index, record_no, key)) {
    GetRec(file, record_no, record);
    if (GetInt32(record, 0) != 0) {
      ++result.Skipped;
      continue;
    }
    RecordToRow(kind, record, row);
    AppendCsvRecord(buffer, row);
    ++result.Rows;
    if (buffer.size() >= kWriteChunk) {
      result.Error = out.Write(buffer);
      if (!result.Error.empty()) return result;
    }
  }
  result.Error = out.Write(buffer);
  if (result.Error.empty()) result.Error = out.Close();
  return result;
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
  // destructors do), and they are kept only once both are written whole.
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
  if (tapes.Error.empty() && programs.Error.empty()) {
    error = tapes_out.Keep();
    if (error.empty()) {
      error = programs_out.Keep();
      if (!error.empty()) io.err << "marltool: " << programs_path << ": cannot put the file in place: " << error << "\n";
    } else {
      io.err << "marltool: " << tapes_path << ": cannot put the file in place: " << error << "\n";
    }
    if (!error.empty()) return kExitUsage;
  } else {
    io.err << "marltool: " << (tapes.Error.empty() ? programs_path : tapes_path) << ": cannot write: "
           << (tapes.Error.empty() ? programs.Error : tapes.Error) << "\n";
    return kExitUsage;
  }
  io.out << tapes.Rows << (tapes.Rows == 1 ? " tape" : " tapes") << " written to " << tapes_path << ", "
         << programs.Rows << (programs.Rows == 1 ? " program" : " programs") << " to " << programs_path << "\n";
  if (tapes.Skipped + programs.Skipped > 0) {
    io.err << "marltool: " << group.name << ": " << tapes.Skipped + programs.Skipped
           << " index entries lead to free slots and were left out; marltool check tells more\n";
    return kExitNo;
  }
  return kExitOk;
}
