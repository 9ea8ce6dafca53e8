// marltool import: adds the rows of the CSV files export writes to a group, creating the
// group when none of its files exists (a group that lost only its tape data file is
// refused, never made afresh over the files it still has). Every row is read and checked
// first; one wrong row and nothing is changed, and every wrong row is listed. Then the rows
// are stored as Add Tape and Add Program store them (a number already in the group is
// replaced only with --replace, its old record and key removed first), tapes before
// programs, in the order of the files. What is stored is flushed at least once a second
// and at the end; in between the four files hold their writes back, so that a stop at any
// moment leaves the group as the last flush left it, holding the rows up to it.
#include <chrono>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "catalogue/catalogue.h"
#include "marltool/check_report.h"
#include "marltool/commands.h"
#include "marltool/cp437_text.h"
#include "marltool/csv.h"
#include "marltool/exit_codes.h"
#include "marltool/group_access.h"
#include "marltool/import_flush.h"
#include "marltool/option_args.h"
#include "marltool/record_rows.h"
#include "marltool/tool.h"
#include "marltool/tool_lock.h"
#include "storage/storage.h"

ImportFlushRule& TheImportFlushRule() {
  static ImportFlushRule rule;
  return rule;
}

namespace {

using Clock = std::chrono::steady_clock;
constexpr auto kFlushInterval = std::chrono::seconds(1);
constexpr long kClockEveryRows = 64;  // rows between looks at the clock

struct Problem {
  std::string File;
  int Line = 0;
  std::string Column;
  std::string Reason;
};

struct InputFile {
  bool Given = false;
  std::string Path;
  std::string Text;
  RowLayout Layout;
};

// Walks the data rows of a file whose header row has been read into its layout.
template <typename Fn>
void ForEachRow(const InputFile& file, Fn fn) {
  CsvReader reader(file.Text);
  CsvRecord record;
  CsvError error;
  bool malformed = false;
  bool header = true;
  while (reader.Next(record, error, malformed)) {
    if (header) {
      header = false;
      continue;
    }
    fn(record, malformed ? &error : nullptr);
  }
}

// A number in a message, as the file gives it (a line end or tab in it as an escape).
std::string Quoted(const std::string& number) {
  std::string quoted = "\"";
  quoted += TextLine(Cp437ToUtf8(NumberCell(number)));
  quoted += '"';
  return quoted;
}

class Import {
 public:
  Import(ToolIo& io, const GroupPaths& group, const std::string& arg, bool replace, bool wait)
      : io_(io), group_(group), arg_(arg), replace_(replace), wait_(wait) {}

  int Run(InputFile& tapes, InputFile& programs);

 private:
  void Add(const InputFile& file, int line, const std::string& column, const std::string& reason) {
    problems_.push_back({file.Path, line, column, reason});
  }
  void AddMalformed(const InputFile& file, const CsvError& error) {
    Add(file, error.Line, "field " + std::to_string(error.Field), "malformed CSV: " + error.Reason);
  }
  bool ReadHeader(InputFile& file, RecordKind kind);
  // The record of a data row; false once the row's problems are listed.
  bool RowToRecord(const InputFile& file, const CsvRecord& row, const CsvError* error, uint8_t* record);
  void CheckTapes(const InputFile& file);
  void CheckPrograms(const InputFile& file);
  bool InGroup(KeyIndex& index, const std::string& key);
  void StoreTapes(const InputFile& file);
  void StorePrograms(const InputFile& file);
  void RowStored();
  void Flush();

  ToolIo& io_;
  const GroupPaths& group_;
  const std::string& arg_;  // the group as the command line names it
  const bool replace_;
  const bool wait_;
  // Exclusive from before the rows are checked to the end, so that what was checked is
  // what the rows are stored into, and no other program works on the group meanwhile.
  platform::GroupLock lock_;
  bool group_exists_ = false;
  Catalogue cat_;
  std::vector<Problem> problems_;
  std::map<std::string, int> file_tapes_;     // tape number -> line
  std::map<std::string, int> refused_tapes_;  // tape number -> line, of rows refused
  bool unread_tape_rows_ = false;             // rows refused whose number is not known
  std::string tapes_path_;                    // the tapes file, as given
  std::map<std::string, int> file_programs_;  // program key -> line
  std::set<std::string> tapes_with_programs_;
  long rows_stored_ = 0, tapes_stored_ = 0, programs_stored_ = 0;
  long replaced_ = 0;  // rows whose number the group holds already
  Clock::time_point last_flush_;
};

bool Import::ReadHeader(InputFile& file, RecordKind kind) {
  CsvReader reader(file.Text);
  CsvRecord record;
  CsvError error;
  bool malformed = false;
  if (!reader.Next(record, error, malformed)) {
    Add(file, 1, "", "no header row: the file is empty");
    return false;
  }
  if (malformed) {
    AddMalformed(file, error);
    return false;
  }
  std::vector<CellProblem> cells;
  if (!file.Layout.Read(kind, record.Fields, cells)) {
    for (const CellProblem& c : cells) Add(file, record.Line, c.Column, c.Reason);
    return false;
  }
  return true;
}

bool Import::RowToRecord(const InputFile& file, const CsvRecord& row, const CsvError* error, uint8_t* record) {
  if (error != nullptr) {
    AddMalformed(file, *error);
    return false;
  }
  std::vector<CellProblem> cells;
  if (!file.Layout.RowToRecord(row.Fields, record, cells)) {
    for (const CellProblem& c : cells) Add(file, row.Line, c.Column, c.Reason);
    return false;
  }
  return true;
}

bool Import::InGroup(KeyIndex& index, const std::string& key) {
  if (!group_exists_) return false;
  int32_t record_no = 0;
  std::string k = key;
  FindKey(index, record_no, k);
  return StorageOk;
}

void Import::CheckTapes(const InputFile& file) {
  TapeRec tape;
  ForEachRow(file, [&](const CsvRecord& row, const CsvError* error) {
    const size_t problems_before = problems_.size();
    if (!RowToRecord(file, row, error, tape.Bytes)) {
      // The number of a refused row is known when the row has its shape and its number
      // cell is good, so that a program of that tape can be told what became of it.
      bool number_read = error == nullptr && row.Fields.size() == file.Layout.Width();
      for (size_t i = problems_before; i < problems_.size(); ++i)
        if (problems_[i].Column == "TapeNumber") number_read = false;
      if (number_read) {
        refused_tapes_.emplace(tape.TapeNumber(), row.Line);
      } else {
        unread_tape_rows_ = true;
      }
      return;
    }
    const std::string number = tape.TapeNumber();
    auto [it, fresh] = file_tapes_.emplace(number, row.Line);
    if (!fresh) {
      Add(file, row.Line, "TapeNumber", "tape " + Quoted(number) + " is also on line " + std::to_string(it->second));
    } else if (InGroup(cat_.TapeIndex, number)) {
      if (!replace_)
        Add(file, row.Line, "TapeNumber", "tape " + Quoted(number) + " is already in the group (--replace replaces it)");
      ++replaced_;
    }
  });
}

void Import::CheckPrograms(const InputFile& file) {
  ProgRec program;
  ForEachRow(file, [&](const CsvRecord& row, const CsvError* error) {
    if (!RowToRecord(file, row, error, program.Bytes)) return;
    const std::string tape = program.TapeNumber();
    const std::string key = MakeProgramKey(tape, program.ProgramNumber());
    const std::string what = "program " + Quoted(program.ProgramNumber()) + " of tape " + Quoted(tape);
    auto [it, fresh] = file_programs_.emplace(key, row.Line);
    if (!fresh) {
      Add(file, row.Line, "ProgramNumber", what + " is also on line " + std::to_string(it->second));
      return;
    }
    tapes_with_programs_.insert(tape);
    if (file_tapes_.count(tape) == 0 && !InGroup(cat_.TapeIndex, tape)) {
      const auto refused = refused_tapes_.find(tape);
      std::string why = "tape " + Quoted(tape);
      if (refused != refused_tapes_.end()) {
        why += " is not in the group, and its row in " + tapes_path_ + " (line " + std::to_string(refused->second) +
               ") was refused";
      } else if (unread_tape_rows_) {
        why += " is neither in the group nor in a row of " + tapes_path_ + " that could be read";
      } else {
        why += " is neither in the group nor in the tapes file";
      }
      Add(file, row.Line, "TapeNumber", why);
    } else if (InGroup(cat_.ProgramIndex, key)) {
      if (!replace_) Add(file, row.Line, "ProgramNumber", what + " is already in the group (--replace replaces it)");
      ++replaced_;
    }
  });
}

void Import::Flush() {
  // Data files before indexes: an index entry never reaches the disk before its record.
  FlushFile(cat_.TapeFile);
  FlushFile(cat_.ProgramFile);
  FlushIndex(cat_.TapeIndex);
  FlushIndex(cat_.ProgramIndex);
  last_flush_ = Clock::now();
  const ImportFlushRule& rule = TheImportFlushRule();
  if (rule.AfterFlush) rule.AfterFlush(rows_stored_);
}

void Import::RowStored() {
  ++rows_stored_;
  const ImportFlushRule& rule = TheImportFlushRule();
  if (rule.AfterRow) rule.AfterRow(rows_stored_);
  if (rule.EveryRows > 0 && rows_stored_ % rule.EveryRows == 0) {
    Flush();
    return;
  }
  // Held memory is bounded: a file holding its share asks for the flush early.
  if (HeldWritesFull(cat_.TapeFile) || HeldWritesFull(cat_.ProgramFile) || HeldWritesFull(cat_.TapeIndex.DataF) ||
      HeldWritesFull(cat_.ProgramIndex.DataF)) {
    Flush();
    return;
  }
  if (rows_stored_ % kClockEveryRows == 0 && Clock::now() - last_flush_ >= kFlushInterval) Flush();
}

void Import::StoreTapes(const InputFile& file) {
  TapeRec& tape = cat_.CurrentTape;
  std::vector<CellProblem> cells;
  ForEachRow(file, [&](const CsvRecord& row, const CsvError*) {
    file.Layout.RowToRecord(row.Fields, tape.Bytes, cells);
    std::string number = tape.TapeNumber();
    FindKey(cat_.TapeIndex, cat_.TapeRecNo, number);
    if (StorageOk) {
      DeleteKey(cat_.TapeIndex, cat_.TapeRecNo, number);
      DeleteRec(cat_.TapeFile, cat_.TapeRecNo);
      // A replaced tape keeps its programs, unless the file brings programs for it.
      if (tapes_with_programs_.count(number) > 0) DeleteProgramsOfTape(cat_, number);
    }
    AddRec(cat_.TapeFile, cat_.TapeRecNo, tape.Bytes);
    AddKey(cat_.TapeIndex, cat_.TapeRecNo, number);
    ++tapes_stored_;
    RowStored();
  });
}

void Import::StorePrograms(const InputFile& file) {
  ProgRec program;
  std::vector<CellProblem> cells;
  ForEachRow(file, [&](const CsvRecord& row, const CsvError*) {
    file.Layout.RowToRecord(row.Fields, program.Bytes, cells);
    std::string key = MakeProgramKey(program.TapeNumber(), program.ProgramNumber());
    FindKey(cat_.ProgramIndex, cat_.ProgramRecNo, key);
    if (StorageOk) {
      DeleteKey(cat_.ProgramIndex, cat_.ProgramRecNo, key);
      DeleteRec(cat_.ProgramFile, cat_.ProgramRecNo);
    }
    AddRec(cat_.ProgramFile, cat_.ProgramRecNo, program.Bytes);
    AddKey(cat_.ProgramIndex, cat_.ProgramRecNo, key);
    ++programs_stored_;
    RowStored();
  });
}

int Import::Run(InputFile& tapes, InputFile& programs) {
  group_exists_ = GroupExists(group_);
  if (PartOfGroupThere(group_, arg_, io_)) return kExitUsage;
  if (group_exists_) {
    const int locked = TakeGroupLock(lock_, group_, arg_, platform::LockKind::kExclusive, wait_, io_);
    if (locked != kExitOk) return locked;
    if (!OpenGroupFiles(group_, cat_, false, io_)) return kExitUsage;
  }

  // Read and check every row.
  const bool tapes_ok = !tapes.Given || ReadHeader(tapes, RecordKind::kTape);
  const bool programs_ok = !programs.Given || ReadHeader(programs, RecordKind::kProgram);
  tapes_path_ = tapes.Path;
  if (tapes.Given && tapes_ok) CheckTapes(tapes);
  if (programs.Given && programs_ok) {
    if (tapes.Given && !tapes_ok) {
      // Without the tapes of the file, a program's tape cannot be checked.
      Add(programs, 1, "", "not checked further, since the tapes file has no usable header row");
    } else {
      CheckPrograms(programs);
    }
  }
  if (!problems_.empty()) {
    for (const Problem& p : problems_) {
      io_.err << p.File << ":" << p.Line << ": ";
      if (!p.Column.empty()) io_.err << p.Column << ": ";
      io_.err << p.Reason << "\n";
    }
    io_.err << "marltool: import refused: " << problems_.size() << (problems_.size() == 1 ? " problem" : " problems")
            << "; " << group_.name << " was not changed\n";
    LetGoGroupFiles(cat_);
    return kExitNo;
  }

  // Store them.
  if (!group_exists_) {
    // A new group is locked as soon as its tape file exists; one that another program made
    // (or began) while the rows were checked is left alone.
    if (!GroupFilesThere(group_).empty()) {
      io_.err << "marltool: the group " << arg_ << " was made by another program meanwhile; nothing was changed\n";
      return kExitNo;
    }
    SetStorageFatalAdvice("the new group was not made: the files made for it are removed again");
    if (!CreateGroupFiles(group_, cat_, io_)) return kExitUsage;
    const int locked = TakeGroupLock(lock_, group_, arg_, platform::LockKind::kExclusive, wait_, io_);
    if (locked != kExitOk) return locked;
  }
  SetStorageFatalAdvice("the group holds the rows stored up to the last flush; marltool check tells whether it is sound");
  std::optional<HeldWrites> held[4];
  if (TheImportFlushRule().HoldWrites) {
    held[0].emplace(cat_.TapeFile);
    held[1].emplace(cat_.ProgramFile);
    held[2].emplace(cat_.TapeIndex.DataF);
    held[3].emplace(cat_.ProgramIndex.DataF);
  }
  BulkPageCache bulk;  // a bulk job: the indexes it grows stay in memory between flushes
  last_flush_ = Clock::now();
  if (tapes.Given) StoreTapes(tapes);
  if (programs.Given) StorePrograms(programs);
  CloseFile(cat_.TapeFile);
  CloseFile(cat_.ProgramFile);
  CloseIndex(cat_.TapeIndex);
  CloseIndex(cat_.ProgramIndex);
  cat_.FilesOpen = false;
  io_.out << tapes_stored_ << (tapes_stored_ == 1 ? " tape" : " tapes") << " and " << programs_stored_
          << (programs_stored_ == 1 ? " program" : " programs") << " imported into " << group_.name;
  if (replaced_ > 0) io_.out << " (" << replaced_ << " replaced)";
  io_.out << (group_exists_ ? "" : ", a new group") << "\n";
  return kExitOk;
}

}  // namespace

int RunImport(const std::vector<std::string>& args, ToolIo& io) {
  OptionArgs parsed;
  if (!ParseOptionArgs(args, {"--tapes", "--programs"}, {"--replace", "--wait"}, {"GROUP"}, "import", io, parsed))
    return kExitUsage;
  const GroupPaths group = ResolveGroup(parsed.Positional[0]);
  InputFile tapes, programs;
  const bool neither = !parsed.Has("--tapes") && !parsed.Has("--programs");
  tapes.Given = neither || parsed.Has("--tapes");
  programs.Given = neither || parsed.Has("--programs");
  tapes.Path = parsed.Value("--tapes", group.name + "-tapes.csv");
  programs.Path = parsed.Value("--programs", group.name + "-programs.csv");
  for (InputFile* file : {&tapes, &programs}) {
    if (!file->Given) continue;
    const std::string error = ReadWholeHostFile(file->Path, file->Text);
    if (!error.empty()) {
      io.err << "marltool: " << file->Path << ": cannot read: " << error << "\n";
      return kExitUsage;
    }
  }
  StartToolStorage();
  Import import(io, group, parsed.Positional[0], parsed.Has("--replace"), parsed.Has("--wait"));
  return import.Run(tapes, programs);
}
