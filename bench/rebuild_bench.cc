// File > Rebuild Indexes on a group of 10,000 tapes and 100,000 programs (ten to a tape),
// and with the option --million of 10,000 tapes and 1,000,000 programs (a hundred to a
// tape), beside SQLite building unique indexes on the same rows. Each run of ours is the whole
// command: the Select Group window (on a scripted terminal), both old indexes deleted, every
// record read and its key added, both indexes closed. SQLite holds the same records (the
// key as text and the whole record as a blob) in two tables and, in each run, creates
// one unique index on each table's key in one transaction; dropping the indexes between runs
// is not timed. Neither side forces its files to disk (we only close; SQLite runs with
// synchronous=OFF), so both measure the work and the operating system's file cache.
//
// Args: the programs, then 0 when the records lie in the data files in key order, as a
// catalogue that was filled tape by tape, 1 when in a shuffled order, as after years of
// deletions and reused slots. The SQLite rows are inserted in the same order. peak_MiB is how
// far the resident memory of the process rose during the runs (for us the mapped data
// files read count too); for SQLite, cache_MiB is the memory of its page cache at the end.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "catalogue/catalogue.h"
#include "catalogue/records.h"
#include "console/console.h"
#include "convert/convert.h"
#include "forms/forms.h"
#include "platform/process.h"
#include "platform/scripted_terminal.h"
#include "storage/storage.h"
#include "tests/support/catalogue_fixture.h"

#if MARLOVA_HAVE_SQLITE
#include <sqlite3.h>
#endif

namespace {

constexpr int kTapes = 10000;

// The records of the group, in the order they lie in the data files.
struct Group {
  std::vector<TapeRec> Tapes;
  std::vector<ProgRec> Programs;
};

Group MakeGroup(int programs, bool shuffled) {
  const int per_tape = programs / kTapes;
  Group g;
  g.Tapes.reserve(kTapes);
  g.Programs.reserve(static_cast<size_t>(programs));
  for (int t = 1; t <= kTapes; ++t) {
    TapeRec tape;
    tape.SetTapeNumber(NormaliseNumber(std::to_string(t % 10000)));  // 1..9999 and 0
    tape.SetBrand("Sony");
    tape.SetTitle("Tape " + std::to_string(t));
    tape.SetTapeLength(240);
    g.Tapes.push_back(tape);
    for (int p = 1; p <= per_tape; ++p) {
      ProgRec program;
      program.SetTapeNumber(tape.TapeNumber());
      program.SetProgramNumber(NormaliseNumber(std::to_string(p)));
      program.SetTitle("Program " + std::to_string(p) + " of tape " + std::to_string(t));
      program.SetFormat('S');
      program.SetRating('G');
      g.Programs.push_back(program);
    }
  }
  if (shuffled) {
    std::mt19937 rng(1990);
    std::shuffle(g.Tapes.begin(), g.Tapes.end(), rng);
    std::shuffle(g.Programs.begin(), g.Programs.end(), rng);
  }
  return g;
}

// A data file as the storage engine lays it out: the header slot (empty free chain, the
// record size) and the records.
template <typename Rec>
void WriteDataFile(const std::string& path, const std::vector<Rec>& records) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  uint8_t header[Rec::kSize] = {};
  header[0] = header[1] = header[2] = header[3] = 0xFF;  // FreeHead -1
  header[12] = static_cast<uint8_t>(Rec::kSize);
  header[13] = static_cast<uint8_t>(Rec::kSize >> 8);
  out.write(reinterpret_cast<const char*>(header), Rec::kSize);
  for (const Rec& r : records) out.write(reinterpret_cast<const char*>(r.Bytes), Rec::kSize);
}

void BM_RebuildIndexes(benchmark::State& state) {
  const int programs = static_cast<int>(state.range(0));
  BenchDirectory work("rebuild");
  {
    const Group group = MakeGroup(programs, state.range(1) == 1);
    WriteDataFile("MASTER.TDT", group.Tapes);
    WriteDataFile("MASTER.PDT", group.Programs);
  }

  // The group just written goes to disk before the runs, so that its write-back does not
  // run beside them (SQLite's side does the same).
  ::sync();
  platform::ScriptedTerminal* term = StartCatalogueOnScriptedTerminal();

  TransferTally transfers;
  const platform::FileTransferCounts before = platform::TransferCounts();
  StartPeakMemory();
  for (auto _ : state) {
    term->Type("{Enter}{Enter}");  // the Select Group window as it stands: MASTER here
    RebuildIndexes();
  }
  ReportPeakMemory(state);
  transfers.Add(before);
  transfers.Report(state, static_cast<double>(state.iterations()) * (kTapes + programs));

  if (catalogue_fixture::IndexEntriesOnDisk("MASTER.TIX", 4).size() != static_cast<size_t>(kTapes) ||
      catalogue_fixture::IndexEntriesOnDisk("MASTER.PIX", 8).size() != static_cast<size_t>(programs))
    state.SkipWithError("the indexes do not hold every record");
  state.SetItemsProcessed(state.iterations() * (kTapes + programs));
}

#if MARLOVA_HAVE_SQLITE

// One row per record in the order given: its index key as text and the whole record as a
// blob.
template <typename Rec, typename KeyOf>
void InsertRows(sqlite3* db, const char* table, const std::vector<Rec>& records, KeyOf key_of) {
  const std::string sql = std::string("INSERT INTO ") + table + "(k, v) VALUES(?, ?)";
  sqlite3_stmt* insert = nullptr;
  if (sqlite3_prepare_v2(db, sql.c_str(), -1, &insert, nullptr) != SQLITE_OK) std::abort();
  for (const Rec& r : records) {
    const std::string key = key_of(r);
    sqlite3_bind_text(insert, 1, key.data(), static_cast<int>(key.size()), SQLITE_TRANSIENT);
    sqlite3_bind_blob(insert, 2, r.Bytes, Rec::kSize, SQLITE_STATIC);
    if (sqlite3_step(insert) != SQLITE_DONE) std::abort();
    sqlite3_reset(insert);
  }
  sqlite3_finalize(insert);
}

void BM_SqliteCreateIndexes(benchmark::State& state) {
  const int programs = static_cast<int>(state.range(0));
  BenchDirectory work("rebuild");
  sqlite3* db = OpenDatabase("bench.db");
  Exec(db, "PRAGMA synchronous=OFF");
  Exec(db, "CREATE TABLE tapes(k TEXT NOT NULL, v BLOB NOT NULL)");
  Exec(db, "CREATE TABLE programs(k TEXT NOT NULL, v BLOB NOT NULL)");
  {
    const Group group = MakeGroup(programs, state.range(1) == 1);
    Exec(db, "BEGIN");
    InsertRows(db, "tapes", group.Tapes, [](const TapeRec& r) { return r.TapeNumber(); });
    InsertRows(db, "programs", group.Programs,
               [](const ProgRec& r) { return MakeProgramKey(r.TapeNumber(), r.ProgramNumber()); });
    Exec(db, "COMMIT");
  }
  ::sync();

  StartPeakMemory();
  for (auto _ : state) {
    Exec(db, "BEGIN");
    Exec(db, "CREATE UNIQUE INDEX tk ON tapes(k)");
    Exec(db, "CREATE UNIQUE INDEX pk ON programs(k)");
    Exec(db, "COMMIT");
    state.PauseTiming();
    Exec(db, "DROP INDEX tk");
    Exec(db, "DROP INDEX pk");
    state.ResumeTiming();
  }
  ReportPeakMemory(state);
  state.counters["cache_MiB"] = SqliteCacheMiB(db);
  state.SetItemsProcessed(state.iterations() * (kTapes + programs));
  sqlite3_close(db);
}

#endif  // MARLOVA_HAVE_SQLITE

// Ours beside SQLite's for each size and order, so that a filter on the arguments picks
// matching pairs.
void RegisterAll(const std::vector<int>& sizes) {
  for (int programs : sizes)
    for (int shuffled = 0; shuffled <= 1; ++shuffled) {
      benchmark::RegisterBenchmark("BM_RebuildIndexes", BM_RebuildIndexes)
          ->Args({programs, shuffled})
          ->Unit(benchmark::kMillisecond);
#if MARLOVA_HAVE_SQLITE
      benchmark::RegisterBenchmark("BM_SqliteCreateIndexes", BM_SqliteCreateIndexes)
          ->Args({programs, shuffled})
          ->Unit(benchmark::kMillisecond);
#endif
    }
}

}  // namespace

int main(int argc, char** argv) { return RunSizedBenchmarks(argc, argv, {100000}, RegisterAll); }
