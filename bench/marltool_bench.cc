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
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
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
  sqlite3* db = nullptr;
  if (sqlite3_open("bench.db", &db) != SQLITE_OK) std::abort();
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

}  // namespace

BENCHMARK_MAIN();
