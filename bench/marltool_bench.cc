// marltool check beside SQLite's PRAGMA integrity_check, on 10,000 tapes with 10 programs
// each (100,000 programs) and with 100 each (1,000,000 programs). Our side: the two data
// files written as the storage engine lays them out, in key order as a catalogue filled
// tape by tape, and both indexes made by marltool rebuild; each run is the whole of
// `marltool check MASTER`. SQLite's side holds the same records (the key as text, the
// whole record as a blob) in two tables with a unique index on each key, and each run is
// PRAGMA integrity_check. Both read from the operating system's file cache.
//
// Memory: after the timed runs one more run of each is made in a child process, and the
// child's peak resident size is reported as peak_rss_mb (the parent keeps no records in
// memory, so the figure is that of the check).
//
// And marltool find, export and import on a group of 10,000 tapes and 100,000 programs (ten
// to a tape), each beside SQLite doing the same job on the same rows in the same run:
//   - find: ours looks for titles holding "star" (one in ten does) in one pass over the
//     program file, puts the matches in index order and writes the table; SQLite runs the
//     LIKE query in the order of its unique index and steps through every row of the
//     result. Twice: in process (our subcommand called,
//     the query through libsqlite3 on an open database), and as whole programs (the
//     marltool program, the sqlite3 program printing the rows), each writing to /dev/null;
//   - export: ours writes both CSV files; the sqlite3 program writes the same two tables
//     with .mode csv and .output;
//   - import: ours adds both files to a new group (created, checked in full, flushed at the
//     end); the sqlite3 program runs .import of both files into tables with a unique index
//     on the key, in a new database made from an empty one with the tables.
// ours/SQLite = the time of ours divided by SQLite's; the goal is at most 1.0. The sqlite3
// program runs as a process of its own, so its times include a start of a few milliseconds.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "catalogue/records.h"
#include "marltool/exit_codes.h"
#include "marltool/tool.h"
#include "platform/process.h"
#include "platform/terminal.h"
#include "storage/storage.h"
#include "tests/support/catalogue_fixture.h"

#if MARLOVA_HAVE_SQLITE
#include <sqlite3.h>
#endif

namespace {

constexpr int kTapes = 10000;

TapeRec Tape(int t) {
  TapeRec tape;
  tape.SetTapeNumber(NormaliseNumber(std::to_string(t % 10000)));  // 1..9999 and 0
  tape.SetBrand("Sony");
  tape.SetTitle("Tape " + std::to_string(t));
  tape.SetTapeLength(240);
  return tape;
}

ProgRec Program(int t, int p) {
  ProgRec program;
  program.SetTapeNumber(NormaliseNumber(std::to_string(t % 10000)));
  program.SetProgramNumber(NormaliseNumber(std::to_string(p)));
  program.SetTitle("Program " + std::to_string(p) + " of tape " + std::to_string(t));
  program.SetFormat('S');
  program.SetRating('G');
  return program;
}

// Every record of the group in file order, handed to `tape` and `program` one by one.
void EachRecord(int per_tape, const std::function<void(const TapeRec&)>& tape,
                const std::function<void(const ProgRec&)>& program) {
  for (int t = 1; t <= kTapes; ++t) tape(Tape(t));
  for (int t = 1; t <= kTapes; ++t)
    for (int p = 1; p <= per_tape; ++p) program(Program(t, p));
}

template <int Size>
void WriteHeader(std::ofstream& out) {
  uint8_t header[Size] = {};
  header[0] = header[1] = header[2] = header[3] = 0xFF;  // FreeHead -1
  header[12] = static_cast<uint8_t>(Size);
  header[13] = static_cast<uint8_t>(Size >> 8);
  out.write(reinterpret_cast<const char*>(header), Size);
}

int RunTool(const std::vector<std::string>& args) {
  std::ostringstream out, err;
  ToolIo io{out, err};
  return RunMarltool(args, io);
}

// Runs `job` once in a child process; returns the child's peak resident size in MiB.
double PeakRssOfChild(const std::function<void()>& job) {
  std::fflush(nullptr);
  const pid_t pid = ::fork();
  if (pid == 0) {
    job();
    ::_exit(0);
  }
  int status = 0;
  struct rusage usage {};
  if (pid < 0 || ::wait4(pid, &status, 0, &usage) != pid) return -1;
  return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

void BM_MarltoolCheck(benchmark::State& state) {
  const int per_tape = static_cast<int>(state.range(0));
  BenchDirectory work("marltool");
  platform::SetTerminal(nullptr);
  {
    std::ofstream tdt("MASTER.TDT", std::ios::binary), pdt("MASTER.PDT", std::ios::binary);
    WriteHeader<TapeRec::kSize>(tdt);
    WriteHeader<ProgRec::kSize>(pdt);
    EachRecord(
        per_tape, [&](const TapeRec& r) { tdt.write(reinterpret_cast<const char*>(r.Bytes), TapeRec::kSize); },
        [&](const ProgRec& r) { pdt.write(reinterpret_cast<const char*>(r.Bytes), ProgRec::kSize); });
  }
  if (RunTool({"rebuild", "MASTER"}) != kExitOk) {
    state.SkipWithError("marltool rebuild failed");
    return;
  }
  for (auto _ : state) {
    if (RunTool({"check", "MASTER"}) != kExitOk) state.SkipWithError("the group is not sound");
  }
  state.counters["programs"] = static_cast<double>(kTapes) * per_tape;
  state.counters["peak_rss_mb"] = PeakRssOfChild([] { RunTool({"check", "MASTER"}); });
  state.SetItemsProcessed(state.iterations() * (kTapes + static_cast<int64_t>(kTapes) * per_tape));
}
BENCHMARK(BM_MarltoolCheck)->Arg(10)->Arg(100)->Unit(benchmark::kMillisecond)->UseRealTime();

#if MARLOVA_HAVE_SQLITE

std::string IntegrityCheck(sqlite3* db) {
  sqlite3_stmt* statement = nullptr;
  if (sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &statement, nullptr) != SQLITE_OK) std::abort();
  std::string result;
  while (sqlite3_step(statement) == SQLITE_ROW)
    result += reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
  sqlite3_finalize(statement);
  return result;
}

void BM_SqliteIntegrityCheck(benchmark::State& state) {
  const int per_tape = static_cast<int>(state.range(0));
  BenchDirectory work("marltool");
  sqlite3* db = OpenDatabase("bench.db");
  Exec(db, "PRAGMA synchronous=OFF");
  Exec(db, "PRAGMA journal_mode=OFF");
  Exec(db, "CREATE TABLE tapes(k TEXT NOT NULL, v BLOB NOT NULL)");
  Exec(db, "CREATE TABLE programs(k TEXT NOT NULL, v BLOB NOT NULL)");
  Exec(db, "CREATE UNIQUE INDEX tk ON tapes(k)");
  Exec(db, "CREATE UNIQUE INDEX pk ON programs(k)");
  sqlite3_stmt* tape_insert = nullptr;
  sqlite3_stmt* program_insert = nullptr;
  if (sqlite3_prepare_v2(db, "INSERT INTO tapes(k, v) VALUES(?, ?)", -1, &tape_insert, nullptr) != SQLITE_OK ||
      sqlite3_prepare_v2(db, "INSERT INTO programs(k, v) VALUES(?, ?)", -1, &program_insert, nullptr) != SQLITE_OK)
    std::abort();
  auto insert = [](sqlite3_stmt* statement, const std::string& key, const uint8_t* bytes, int size) {
    sqlite3_bind_text(statement, 1, key.data(), static_cast<int>(key.size()), SQLITE_TRANSIENT);
    sqlite3_bind_blob(statement, 2, bytes, size, SQLITE_TRANSIENT);
    if (sqlite3_step(statement) != SQLITE_DONE) std::abort();
    sqlite3_reset(statement);
  };
  Exec(db, "BEGIN");
  EachRecord(
      per_tape, [&](const TapeRec& r) { insert(tape_insert, r.TapeNumber(), r.Bytes, TapeRec::kSize); },
      [&](const ProgRec& r) {
        insert(program_insert, MakeProgramKey(r.TapeNumber(), r.ProgramNumber()), r.Bytes, ProgRec::kSize);
      });
  Exec(db, "COMMIT");
  sqlite3_finalize(tape_insert);
  sqlite3_finalize(program_insert);

  for (auto _ : state) {
    if (IntegrityCheck(db) != "ok") state.SkipWithError("integrity_check did not say ok");
  }
  state.counters["programs"] = static_cast<double>(kTapes) * per_tape;
  state.counters["peak_rss_mb"] = PeakRssOfChild([] {
    sqlite3* child = nullptr;
    if (sqlite3_open("bench.db", &child) != SQLITE_OK) return;
    IntegrityCheck(child);
    sqlite3_close(child);
  });
  state.SetItemsProcessed(state.iterations() * (kTapes + static_cast<int64_t>(kTapes) * per_tape));
  sqlite3_close(db);
}
BENCHMARK(BM_SqliteIntegrityCheck)->Arg(10)->Arg(100)->Unit(benchmark::kMillisecond)->UseRealTime();

#endif  // MARLOVA_HAVE_SQLITE

// ---- find, export and import ----------------------------------------------------------

namespace transfer {


constexpr int kTapes = 10000;
constexpr int kProgramsPerTape = 10;
constexpr int kPrograms = kTapes * kProgramsPerTape;

void MakeGroup(const std::string& stem) {
  StartToolStorage();
  std::vector<TapeRec> tapes;
  std::vector<ProgRec> programs;
  for (int t = 1; t <= kTapes; ++t) {
    TapeRec tape;
    tape.SetTapeNumber(NormaliseNumber(std::to_string(t % 10000)));
    tape.SetBrand("Sony");
    tape.SetTitle("Tape " + std::to_string(t));
    tape.SetTapeLength(240);
    tape.SetPurchaseYear(1990);
    tape.SetPurchaseMonth(static_cast<int16_t>(1 + t % 12));
    tape.SetPurchaseDay(static_cast<int16_t>(1 + t % 28));
    tapes.push_back(tape);
    for (int p = 1; p <= kProgramsPerTape; ++p) {
      ProgRec program;
      program.SetTapeNumber(tape.TapeNumber());
      program.SetProgramNumber(NormaliseNumber(std::to_string(p)));
      program.SetTitle(p == 3 ? "Star Trek " + std::to_string(t) : "Program " + std::to_string(p) + " of tape " +
                                                                        std::to_string(t));
      program.SetSubTitle("Episode " + std::to_string(p));
      program.SetStar("Somebody Famous");
      program.SetStartPosition("0000");
      program.SetEndPosition("0120");
      program.SetLength(120);
      program.SetRecordedYear(1991);
      program.SetRecordedMonth(static_cast<int16_t>(1 + p % 12));
      program.SetRecordedDay(static_cast<int16_t>(1 + t % 28));
      program.SetRecordedHour(8);
      program.SetRecordedMinute(30);
      program.SetRecordedPM(true);
      program.SetFormat('S');
      program.SetRating('G');
      program.SetCategory("Science fiction");
      program.SetNotes1("Recorded off the air, with adverts");
      programs.push_back(program);
    }
  }
  catalogue_fixture::CreateGroup(stem, tapes, programs);
}

int Marltool(const std::vector<std::string>& args) {
  std::ostringstream out, err;
  ToolIo io{out, err};
  const int code = RunMarltool(args, io);
  if (code != 0) std::fprintf(stderr, "marltool %s: %s", args[0].c_str(), err.str().c_str());
  return code;
}

// A directory of the benchmark with the group BENCH and its two CSV files in it.
class BenchFiles {
 public:
  BenchFiles() : dir_("marltool") {
    MakeGroup("BENCH");
    if (Marltool({"export", "BENCH"}) != 0) std::abort();
  }

 private:
  BenchDirectory dir_;
};

bool HaveSqliteProgram() { return std::system("sqlite3 -version > /dev/null 2>&1") == 0; }

void Run(const std::string& command) {
  if (std::system(command.c_str()) != 0) {
    std::fprintf(stderr, "failed: %s\n", command.c_str());
    std::abort();
  }
}

// The empty tables (every column of the CSV files, numbers as integers so that the key
// order is that of the numbers) and their unique indexes.
constexpr const char* kSchema =
    "CREATE TABLE tapes(TapeNumber INTEGER, Brand TEXT, PurchaseDate TEXT, TapeLength INTEGER, Title TEXT);"
    "CREATE UNIQUE INDEX tapes_key ON tapes(TapeNumber);"
    "CREATE TABLE programs(TapeNumber INTEGER, ProgramNumber INTEGER, StartPosition TEXT, EndPosition TEXT,"
    " Format TEXT, Length INTEGER, Title TEXT, SubTitle TEXT, RecordedDate TEXT, RecordedTime TEXT,"
    " RecordedPM INTEGER, Rating TEXT, Category TEXT, Star TEXT, CoStar TEXT, Guests1 TEXT, Guests2 TEXT,"
    " Notes1 TEXT, Notes2 TEXT, Notes3 TEXT, Keep INTEGER);"
    "CREATE UNIQUE INDEX programs_key ON programs(TapeNumber, ProgramNumber);";

constexpr const char* kSqliteImport =
    "sqlite3 bench.db '.import --csv --skip 1 BENCH-tapes.csv tapes' "
    "'.import --csv --skip 1 BENCH-programs.csv programs'";

void MakeEmptyDatabase(const std::string& name) {
  std::filesystem::remove(name);
  Run("sqlite3 " + name + " '" + std::string(kSchema) + "'");
}

void MakeFullDatabase() {
  MakeEmptyDatabase("bench.db");
  Run(kSqliteImport);
}

// ---- find ----------------------------------------------------------------------------------

void BM_FindOurs(benchmark::State& state) {
  BenchFiles files;
  for (auto _ : state)
    if (Marltool({"find", "BENCH", "star"}) != 0) state.SkipWithError("find found nothing");
  state.SetItemsProcessed(state.iterations() * kPrograms);
}
BENCHMARK(BM_FindOurs)->Unit(benchmark::kMillisecond);

void BM_FindOursProgram(benchmark::State& state) {
  BenchFiles files;
  for (auto _ : state) Run(std::string(MARLTOOL_PROGRAM) + " find BENCH star > /dev/null");
  state.SetItemsProcessed(state.iterations() * kPrograms);
}
BENCHMARK(BM_FindOursProgram)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_FindSqliteProgram(benchmark::State& state) {
  if (!HaveSqliteProgram()) return state.SkipWithError("no sqlite3 program");
  BenchFiles files;
  MakeFullDatabase();
  for (auto _ : state)
    Run("sqlite3 bench.db \"SELECT TapeNumber, ProgramNumber, Title, SubTitle, Star, Length, RecordedDate"
        " FROM programs WHERE Title LIKE '%star%' ORDER BY TapeNumber, ProgramNumber\" > /dev/null");
  state.SetItemsProcessed(state.iterations() * kPrograms);
}
BENCHMARK(BM_FindSqliteProgram)->Unit(benchmark::kMillisecond)->UseRealTime();

#if MARLOVA_HAVE_SQLITE
void BM_FindSqliteLike(benchmark::State& state) {
  if (!HaveSqliteProgram()) return state.SkipWithError("no sqlite3 program");
  BenchFiles files;
  MakeFullDatabase();
  sqlite3* db = OpenDatabase("bench.db");
  sqlite3_stmt* query = nullptr;
  if (sqlite3_prepare_v2(db,
                         "SELECT TapeNumber, ProgramNumber, Title, SubTitle, Star, Length, RecordedDate FROM programs"
                         " WHERE Title LIKE '%star%' ORDER BY TapeNumber, ProgramNumber",
                         -1, &query, nullptr) != SQLITE_OK)
    std::abort();
  long rows = 0;
  for (auto _ : state) {
    while (sqlite3_step(query) == SQLITE_ROW) {
      for (int c = 0; c < 7; ++c) benchmark::DoNotOptimize(sqlite3_column_text(query, c));
      ++rows;
    }
    sqlite3_reset(query);
  }
  if (rows != static_cast<long>(state.iterations()) * kTapes) state.SkipWithError("not one match per tape");
  sqlite3_finalize(query);
  sqlite3_close(db);
  state.SetItemsProcessed(state.iterations() * kPrograms);
}
BENCHMARK(BM_FindSqliteLike)->Unit(benchmark::kMillisecond);
#endif

// ---- export --------------------------------------------------------------------------------

void BM_ExportOurs(benchmark::State& state) {
  BenchFiles files;
  for (auto _ : state)
    if (Marltool({"export", "BENCH", "--tapes", "out-t.csv", "--programs", "out-p.csv", "--force"}) != 0)
      state.SkipWithError("export failed");
  state.SetItemsProcessed(state.iterations() * (kTapes + kPrograms));
}
BENCHMARK(BM_ExportOurs)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ExportSqliteModeCsv(benchmark::State& state) {
  if (!HaveSqliteProgram()) return state.SkipWithError("no sqlite3 program");
  BenchFiles files;
  MakeFullDatabase();
  for (auto _ : state)
    Run("sqlite3 bench.db '.headers on' '.mode csv' '.output out-t.csv' "
        "'SELECT * FROM tapes ORDER BY TapeNumber' '.output out-p.csv' "
        "'SELECT * FROM programs ORDER BY TapeNumber, ProgramNumber'");
  state.SetItemsProcessed(state.iterations() * (kTapes + kPrograms));
}
BENCHMARK(BM_ExportSqliteModeCsv)->Unit(benchmark::kMillisecond)->UseRealTime();

// ---- import --------------------------------------------------------------------------------

void BM_ImportOurs(benchmark::State& state) {
  BenchFiles files;
  for (auto _ : state) {
    state.PauseTiming();
    for (const char* ext : {".TDT", ".TIX", ".PDT", ".PIX"}) std::filesystem::remove(std::string("NEW") + ext);
    state.ResumeTiming();
    if (Marltool({"import", "NEW", "--tapes", "BENCH-tapes.csv", "--programs", "BENCH-programs.csv"}) != 0)
      state.SkipWithError("import failed");
  }
  if (catalogue_fixture::IndexEntriesOnDisk("NEW.PIX", 8).size() != static_cast<size_t>(kPrograms))
    state.SkipWithError("the import did not store every program");
  state.SetItemsProcessed(state.iterations() * (kTapes + kPrograms));
}
BENCHMARK(BM_ImportOurs)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ImportSqliteDotImport(benchmark::State& state) {
  if (!HaveSqliteProgram()) return state.SkipWithError("no sqlite3 program");
  BenchFiles files;
  MakeEmptyDatabase("empty.db");
  for (auto _ : state) {
    state.PauseTiming();
    std::filesystem::copy_file("empty.db", "bench.db", std::filesystem::copy_options::overwrite_existing);
    state.ResumeTiming();
    Run(kSqliteImport);
  }
  state.SetItemsProcessed(state.iterations() * (kTapes + kPrograms));
}
BENCHMARK(BM_ImportSqliteDotImport)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace transfer

}  // namespace

BENCHMARK_MAIN();
