// The storage engine against SQLite on the catalogue's own kind of work: 100,000 records of
// 496 bytes under 8-character keys added, looked up at random, read in key order and half
// of them deleted. SQLite keeps the same rows (an 8-character text key and a 488-byte blob,
// an index on the key) in one transaction with synchronous=FULL. Every workload ends with
// the data on disk: FlushFile/FlushIndex for us, COMMIT for SQLite.
//
// A replaced global operator new counts the allocations made while our workloads run; the
// counter "allocs" must stay 0. (The host files' read caches are mapped memory, one mapping
// per open file at its first cached read, which this counter does not see.) The counters
// cache_reads, chunk_reads, host_reads and host_writes give the host file transfers per item.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <new>
#include <random>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "storage/storage.h"

#if MARLOVA_HAVE_SQLITE
#include <sqlite3.h>
#endif

namespace {
std::atomic<long> g_allocations{0};
// Kept out of line so that the compiler does not pair the free with the new it can see.
[[gnu::noinline]] void* Allocate(size_t size) { return std::malloc(size ? size : 1); }
[[gnu::noinline]] void Release(void* p) { std::free(p); }
}  // namespace

void* operator new(size_t size) {
  g_allocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = Allocate(size)) return p;
  throw std::bad_alloc();
}
void* operator new[](size_t size) {
  g_allocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = Allocate(size)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { Release(p); }
void operator delete(void* p, size_t) noexcept { Release(p); }
void operator delete[](void* p) noexcept { Release(p); }
void operator delete[](void* p, size_t) noexcept { Release(p); }

namespace {

constexpr int kRecords = 100000;
constexpr int kDeletes = 50000;
constexpr int kRecordSize = 496;
constexpr int kBlobSize = kRecordSize - 8;

// The benchmark's files live in a directory of their own, removed when the program ends.
void WorkDir() { static BenchDirectory dir("storage"); }

// The keys in the order they are added, and a shuffled order for lookups and deletions.
struct Keys {
  std::vector<std::string> Insert, Probe, Ordered;
};
const Keys& TheKeys() {
  static const Keys keys = [] {
    Keys k;
    std::mt19937 rng(42);
    for (int n = 0; n < kRecords; ++n) {
      char text[16];
      std::snprintf(text, sizeof text, "%08u", static_cast<unsigned>(rng() % 100000000u));
      k.Insert.push_back(text);
    }
    std::sort(k.Insert.begin(), k.Insert.end());
    k.Insert.erase(std::unique(k.Insert.begin(), k.Insert.end()), k.Insert.end());
    while (static_cast<int>(k.Insert.size()) < kRecords) {  // top up after duplicates
      char text[16];
      std::snprintf(text, sizeof text, "%07dZ", static_cast<int>(k.Insert.size()));
      k.Insert.push_back(text);
    }
    std::shuffle(k.Insert.begin(), k.Insert.end(), rng);
    k.Probe = k.Insert;
    std::shuffle(k.Probe.begin(), k.Probe.end(), rng);
    // The catalogue's own order: tape after tape, each tape's programs by number.
    for (int n = 0; n < kRecords; ++n) {
      char text[16];
      std::snprintf(text, sizeof text, "%4d%4d", 1 + n / 25, 1 + n % 25);
      k.Ordered.push_back(text);
    }
    return k;
  }();
  return keys;
}

std::vector<uint8_t> MakeRecord(int n) {
  std::vector<uint8_t> rec(kRecordSize, static_cast<uint8_t>('a' + n % 26));
  std::memset(rec.data(), 0, 4);
  return rec;
}

// ---- the storage engine ----------------------------------------------------------------------

void BuildOurs(RecordFile& file, KeyIndex& index, bool in_key_order = false) {
  const std::vector<std::string>& order = in_key_order ? TheKeys().Ordered : TheKeys().Insert;
  MakeFile(file, "BENCH.PDT", kRecordSize);
  MakeIndex(index, "BENCH.PIX", 8, false);
  std::vector<uint8_t> rec = MakeRecord(0);
  std::string key;
  key.reserve(16);
  for (int n = 0; n < kRecords; ++n) {
    int32_t record = 0;
    rec[4] = static_cast<uint8_t>(n);
    AddRec(file, record, rec.data());
    key = order[static_cast<size_t>(n)];
    AddKey(index, record, key);
  }
  FlushFile(file);
  FlushIndex(index);
}

void CountAllocations(benchmark::State& state, long before) {
  state.counters["allocs"] = static_cast<double>(g_allocations.load() - before);
}

void BM_OursAdd(benchmark::State& state) {
  WorkDir();
  TheKeys();
  InitStorage();
  long allocations = 0;
  TransferTally transfers;
  for (auto _ : state) {
    RecordFile file;
    KeyIndex index;
    const long before = g_allocations.load();
    const platform::FileTransferCounts counts = platform::TransferCounts();
    BuildOurs(file, index, state.range(0) == 1);
    allocations += g_allocations.load() - before;
    transfers.Add(counts);
    state.PauseTiming();
    CloseIndex(index);
    CloseFile(file);
    state.ResumeTiming();
  }
  // MakeFile and MakeIndex name their files (one string each); the records go in without any.
  state.counters["allocs"] = static_cast<double>(allocations) / static_cast<double>(state.iterations());
  transfers.Report(state, static_cast<double>(state.iterations()) * kRecords);
  state.SetItemsProcessed(state.iterations() * kRecords);
}

// A built file set shared by the read-only workloads.
struct OurFiles {
  RecordFile File;
  KeyIndex Index;
};
OurFiles& Built() {
  static OurFiles* files = [] {
    WorkDir();
    InitStorage();
    auto* f = new OurFiles;
    BuildOurs(f->File, f->Index);
    return f;
  }();
  return *files;
}

void BM_OursFind(benchmark::State& state) {
  OurFiles& f = Built();
  const Keys& keys = TheKeys();
  std::vector<uint8_t> rec(kRecordSize);
  std::string key;
  key.reserve(16);
  const long before = g_allocations.load();
  TransferTally transfers;
  const platform::FileTransferCounts counts = platform::TransferCounts();
  for (auto _ : state) {
    for (int n = 0; n < kRecords; ++n) {
      int32_t record = 0;
      key = keys.Probe[static_cast<size_t>(n)];
      FindKey(f.Index, record, key);
      if (!StorageOk) state.SkipWithError("key not found");
      GetRec(f.File, record, rec.data());
    }
  }
  CountAllocations(state, before);
  transfers.Add(counts);
  transfers.Report(state, static_cast<double>(state.iterations()) * kRecords);
  state.SetItemsProcessed(state.iterations() * kRecords);
}

void BM_OursScan(benchmark::State& state) {
  OurFiles& f = Built();
  std::string key;
  key.reserve(16);
  const long before = g_allocations.load();
  TransferTally transfers;
  const platform::FileTransferCounts counts = platform::TransferCounts();
  for (auto _ : state) {
    int count = 0;
    int32_t record = 0;
    RewindIndex(f.Index);
    for (NextKey(f.Index, record, key); StorageOk; NextKey(f.Index, record, key)) ++count;
    if (count != kRecords) state.SkipWithError("scan count");
  }
  CountAllocations(state, before);
  transfers.Add(counts);
  transfers.Report(state, static_cast<double>(state.iterations()) * kRecords);
  state.SetItemsProcessed(state.iterations() * kRecords);
}

void BM_OursDelete(benchmark::State& state) {
  WorkDir();
  const Keys& keys = TheKeys();
  long allocations = 0;
  TransferTally transfers;
  for (auto _ : state) {
    state.PauseTiming();
    InitStorage();
    RecordFile file;
    KeyIndex index;
    BuildOurs(file, index);
    std::string key;
    key.reserve(16);
    const long before = g_allocations.load();
    const platform::FileTransferCounts counts = platform::TransferCounts();
    state.ResumeTiming();
    for (int n = 0; n < kDeletes; ++n) {
      int32_t record = 0;
      key = keys.Probe[static_cast<size_t>(n)];
      DeleteKey(index, record, key);
      if (!StorageOk) state.SkipWithError("key not found");
      DeleteRec(file, record);
    }
    FlushFile(file);
    FlushIndex(index);
    state.PauseTiming();
    allocations += g_allocations.load() - before;
    transfers.Add(counts);
    CloseIndex(index);
    CloseFile(file);
    state.ResumeTiming();
  }
  state.counters["allocs"] = static_cast<double>(allocations) / static_cast<double>(state.iterations());
  transfers.Report(state, static_cast<double>(state.iterations()) * kDeletes);
  state.SetItemsProcessed(state.iterations() * kDeletes);
}

// Argument 0: keys in random order; 1: in the catalogue's order (as the rebuild adds them).
BENCHMARK(BM_OursAdd)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_OursFind)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_OursScan)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_OursDelete)->Unit(benchmark::kMillisecond)->Iterations(3);

// ---- SQLite ----------------------------------------------------------------------------------

#if MARLOVA_HAVE_SQLITE

sqlite3_stmt* Prepare(sqlite3* db, const char* sql) {
  sqlite3_stmt* stmt = nullptr;
  if (sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr) != SQLITE_OK) std::abort();
  return stmt;
}

sqlite3* OpenSqlite(bool fresh) {
  if (fresh) {
    std::filesystem::remove("bench.db");
    std::filesystem::remove("bench.db-journal");
  }
  sqlite3* db = nullptr;
  if (sqlite3_open("bench.db", &db) != SQLITE_OK) std::abort();
  Exec(db, "PRAGMA synchronous=FULL");
  return db;
}

void BuildSqlite(sqlite3* db, bool in_key_order = false) {
  const std::vector<std::string>& order = in_key_order ? TheKeys().Ordered : TheKeys().Insert;
  Exec(db, "CREATE TABLE t(k TEXT NOT NULL, v BLOB NOT NULL)");
  Exec(db, "CREATE UNIQUE INDEX tk ON t(k)");
  Exec(db, "BEGIN");
  sqlite3_stmt* insert = Prepare(db, "INSERT INTO t(k, v) VALUES(?, ?)");
  std::vector<uint8_t> blob = MakeRecord(0);
  for (int n = 0; n < kRecords; ++n) {
    const std::string& key = order[static_cast<size_t>(n)];
    blob[4] = static_cast<uint8_t>(n);
    sqlite3_bind_text(insert, 1, key.data(), static_cast<int>(key.size()), SQLITE_STATIC);
    sqlite3_bind_blob(insert, 2, blob.data() + 8, kBlobSize, SQLITE_STATIC);
    if (sqlite3_step(insert) != SQLITE_DONE) std::abort();
    sqlite3_reset(insert);
  }
  sqlite3_finalize(insert);
  Exec(db, "COMMIT");
}

void BM_SqliteAdd(benchmark::State& state) {
  WorkDir();
  TheKeys();
  for (auto _ : state) {
    state.PauseTiming();
    sqlite3* db = OpenSqlite(true);
    state.ResumeTiming();
    BuildSqlite(db, state.range(0) == 1);
    state.PauseTiming();
    sqlite3_close(db);
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * kRecords);
}

sqlite3* BuiltSqlite() {
  static sqlite3* db = [] {
    WorkDir();
    std::filesystem::remove("built.db");
    sqlite3* d = nullptr;
    if (sqlite3_open("built.db", &d) != SQLITE_OK) std::abort();
    Exec(d, "PRAGMA synchronous=FULL");
    BuildSqlite(d);
    return d;
  }();
  return db;
}

void BM_SqliteFind(benchmark::State& state) {
  sqlite3* db = BuiltSqlite();
  const Keys& keys = TheKeys();
  sqlite3_stmt* find = Prepare(db, "SELECT rowid, v FROM t WHERE k = ?");
  std::vector<uint8_t> rec(kRecordSize);
  for (auto _ : state) {
    for (int n = 0; n < kRecords; ++n) {
      const std::string& key = keys.Probe[static_cast<size_t>(n)];
      sqlite3_bind_text(find, 1, key.data(), static_cast<int>(key.size()), SQLITE_STATIC);
      if (sqlite3_step(find) != SQLITE_ROW) state.SkipWithError("key not found");
      std::memcpy(rec.data() + 8, sqlite3_column_blob(find, 1), kBlobSize);
      sqlite3_reset(find);
    }
  }
  sqlite3_finalize(find);
  state.SetItemsProcessed(state.iterations() * kRecords);
}

void BM_SqliteScan(benchmark::State& state) {
  sqlite3* db = BuiltSqlite();
  sqlite3_stmt* scan = Prepare(db, "SELECT k, rowid FROM t ORDER BY k");
  for (auto _ : state) {
    int count = 0;
    while (sqlite3_step(scan) == SQLITE_ROW) {
      benchmark::DoNotOptimize(sqlite3_column_text(scan, 0));
      benchmark::DoNotOptimize(sqlite3_column_int64(scan, 1));
      ++count;
    }
    sqlite3_reset(scan);
    if (count != kRecords) state.SkipWithError("scan count");
  }
  sqlite3_finalize(scan);
  state.SetItemsProcessed(state.iterations() * kRecords);
}

void BM_SqliteDelete(benchmark::State& state) {
  WorkDir();
  const Keys& keys = TheKeys();
  for (auto _ : state) {
    state.PauseTiming();
    sqlite3* db = OpenSqlite(true);
    BuildSqlite(db);
    sqlite3_stmt* del = Prepare(db, "DELETE FROM t WHERE k = ?");
    state.ResumeTiming();
    Exec(db, "BEGIN");
    for (int n = 0; n < kDeletes; ++n) {
      const std::string& key = keys.Probe[static_cast<size_t>(n)];
      sqlite3_bind_text(del, 1, key.data(), static_cast<int>(key.size()), SQLITE_STATIC);
      if (sqlite3_step(del) != SQLITE_DONE) std::abort();
      sqlite3_reset(del);
    }
    Exec(db, "COMMIT");
    state.PauseTiming();
    sqlite3_finalize(del);
    sqlite3_close(db);
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * kDeletes);
}

BENCHMARK(BM_SqliteAdd)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_SqliteFind)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_SqliteScan)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_SqliteDelete)->Unit(benchmark::kMillisecond)->Iterations(3);

#endif

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
