// The storage engine against SQLite on the catalogue's own kind of work: N records of 496
// bytes under 8-character keys added (in random order and in the catalogue's order), looked
// up at random, read in key order and half of them deleted, for N = 10,000 and 100,000, and
// 1,000,000 with the option --million. Our side runs with the 44-page cache of interactive
// work. SQLite keeps the same rows (an 8-character text key and a 488-byte blob, an index on
// the key) in one transaction with synchronous=FULL. Every workload ends with the data on
// disk: FlushFile/FlushIndex for us, COMMIT for SQLite.
//
// A replaced global operator new counts the allocations made while our workloads run; the
// counter "allocs" must stay 0 for lookups, scans and deletes. (Files are mapped, which this
// counter does not see.) The counters mapped_reads, host_reads, writes and mapped_writes
// give the host file transfers per item; peak_MiB is the peak resident memory of the
// benchmark process during the workload (the keys, and for us the mapped file pages
// touched, included); for SQLite, cache_MiB is the memory of the connection's page cache
// at the end, which the resident set does not show when the cache was filled before.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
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

constexpr int kRecordSize = 496;
constexpr int kBlobSize = kRecordSize - 8;

// The benchmark's files live in a directory of their own, removed when the program ends.
void WorkDir() { static BenchDirectory dir("storage"); }

// The keys in the order they are added, and a shuffled order for lookups and deletions.
struct Keys {
  std::vector<std::string> Insert, Probe, Ordered;
};
const Keys& TheKeys(int records) {
  static std::map<int, Keys> made;
  auto found = made.find(records);
  if (found != made.end()) return found->second;
  Keys& k = made[records];
  std::mt19937 rng(42);
  for (int n = 0; n < records; ++n) {
    char text[16];
    std::snprintf(text, sizeof text, "%08u", static_cast<unsigned>(rng() % 100000000u));
    k.Insert.push_back(text);
  }
  std::sort(k.Insert.begin(), k.Insert.end());
  k.Insert.erase(std::unique(k.Insert.begin(), k.Insert.end()), k.Insert.end());
  while (static_cast<int>(k.Insert.size()) < records) {  // top up after duplicates
    char text[16];
    std::snprintf(text, sizeof text, "%07dZ", static_cast<int>(k.Insert.size()));
    k.Insert.push_back(text);
  }
  std::shuffle(k.Insert.begin(), k.Insert.end(), rng);
  k.Probe = k.Insert;
  std::shuffle(k.Probe.begin(), k.Probe.end(), rng);
  // The catalogue's own order: tape after tape, each tape's programs by number; 25 to a
  // tape, or as many as keep the tape numbers to 4 digits.
  const int per_tape = std::max(25, (records + 9998) / 9999);
  for (int n = 0; n < records; ++n) {
    char text[16];
    std::snprintf(text, sizeof text, "%4d%4d", 1 + n / per_tape, 1 + n % per_tape);
    k.Ordered.push_back(text);
  }
  return k;
}

std::vector<uint8_t> MakeRecord(int n) {
  std::vector<uint8_t> rec(kRecordSize, static_cast<uint8_t>('a' + n % 26));
  std::memset(rec.data(), 0, 4);
  return rec;
}

// ---- the storage engine ----------------------------------------------------------------------

void BuildOurs(RecordFile& file, KeyIndex& index, int records, bool in_key_order = false,
               const std::string& stem = "BENCH") {
  const std::vector<std::string>& order = in_key_order ? TheKeys(records).Ordered : TheKeys(records).Insert;
  MakeFile(file, stem + ".PDT", kRecordSize);
  MakeIndex(index, stem + ".PIX", 8, false);
  std::vector<uint8_t> rec = MakeRecord(0);
  std::string key;
  key.reserve(16);
  for (int n = 0; n < records; ++n) {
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

// range(0): records; range(1): 0 random order, 1 the catalogue's order.
void BM_OursAdd(benchmark::State& state) {
  const int records = static_cast<int>(state.range(0));
  WorkDir();
  TheKeys(records);
  InitStorage();
  StartPeakMemory();
  long allocations = 0;
  TransferTally transfers;
  for (auto _ : state) {
    RecordFile file;
    KeyIndex index;
    const long before = g_allocations.load();
    const platform::FileTransferCounts counts = platform::TransferCounts();
    BuildOurs(file, index, records, state.range(1) == 1);
    allocations += g_allocations.load() - before;
    transfers.Add(counts);
    state.PauseTiming();
    CloseIndex(index);
    CloseFile(file);
    // Removed untimed, as SQLite's side removes its database: the next MakeFile then does
    // not pay for truncating the file of this run.
    std::filesystem::remove("BENCH.PDT");
    std::filesystem::remove("BENCH.PIX");
    state.ResumeTiming();
  }
  // MakeFile and MakeIndex name their files (one string each); the records go in without any.
  state.counters["allocs"] = static_cast<double>(allocations) / static_cast<double>(state.iterations());
  transfers.Report(state, static_cast<double>(state.iterations()) * records);
  ReportPeakMemory(state);
  state.SetItemsProcessed(state.iterations() * records);
}

// A built file set shared by the read-only workloads of one size; the files of the size
// before are closed first.
struct OurFiles {
  RecordFile File;
  KeyIndex Index;
  int Records = 0;
};
OurFiles& Built(int records) {
  static OurFiles* files = nullptr;
  if (files != nullptr && files->Records == records) return *files;
  WorkDir();
  if (files != nullptr) {
    CloseIndex(files->Index);
    CloseFile(files->File);
    delete files;
  }
  InitStorage();
  files = new OurFiles;
  files->Records = records;
  BuildOurs(files->File, files->Index, records, false, "BUILT");
  return *files;
}

void BM_OursFind(benchmark::State& state) {
  const int records = static_cast<int>(state.range(0));
  OurFiles& f = Built(records);
  const Keys& keys = TheKeys(records);
  StartPeakMemory();
  std::vector<uint8_t> rec(kRecordSize);
  std::string key;
  key.reserve(16);
  const long before = g_allocations.load();
  TransferTally transfers;
  const platform::FileTransferCounts counts = platform::TransferCounts();
  for (auto _ : state) {
    for (int n = 0; n < records; ++n) {
      int32_t record = 0;
      key = keys.Probe[static_cast<size_t>(n)];
      FindKey(f.Index, record, key);
      if (!StorageOk) state.SkipWithError("key not found");
      GetRec(f.File, record, rec.data());
    }
  }
  CountAllocations(state, before);
  transfers.Add(counts);
  transfers.Report(state, static_cast<double>(state.iterations()) * records);
  ReportPeakMemory(state);
  state.SetItemsProcessed(state.iterations() * records);
}

void BM_OursScan(benchmark::State& state) {
  const int records = static_cast<int>(state.range(0));
  OurFiles& f = Built(records);
  StartPeakMemory();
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
    if (count != records) state.SkipWithError("scan count");
  }
  CountAllocations(state, before);
  transfers.Add(counts);
  transfers.Report(state, static_cast<double>(state.iterations()) * records);
  ReportPeakMemory(state);
  state.SetItemsProcessed(state.iterations() * records);
}

void BM_OursDelete(benchmark::State& state) {
  const int records = static_cast<int>(state.range(0));
  const int deletes = records / 2;
  WorkDir();
  const Keys& keys = TheKeys(records);
  long allocations = 0;
  TransferTally transfers;
  double peak = 0;
  for (auto _ : state) {
    state.PauseTiming();
    InitStorage();
    RecordFile file;
    KeyIndex index;
    BuildOurs(file, index, records);
    StartPeakMemory();
    std::string key;
    key.reserve(16);
    const long before = g_allocations.load();
    const platform::FileTransferCounts counts = platform::TransferCounts();
    state.ResumeTiming();
    for (int n = 0; n < deletes; ++n) {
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
    peak = std::max(peak, PeakMemoryMiB());
    CloseIndex(index);
    CloseFile(file);
    state.ResumeTiming();
  }
  state.counters["allocs"] = static_cast<double>(allocations) / static_cast<double>(state.iterations());
  transfers.Report(state, static_cast<double>(state.iterations()) * deletes);
  state.counters["peak_MiB"] = peak;
  state.SetItemsProcessed(state.iterations() * deletes);
}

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
  sqlite3* db = OpenDatabase("bench.db");
  Exec(db, "PRAGMA synchronous=FULL");
  return db;
}

void BuildSqlite(sqlite3* db, int records, bool in_key_order = false) {
  const std::vector<std::string>& order = in_key_order ? TheKeys(records).Ordered : TheKeys(records).Insert;
  Exec(db, "CREATE TABLE t(k TEXT NOT NULL, v BLOB NOT NULL)");
  Exec(db, "CREATE UNIQUE INDEX tk ON t(k)");
  Exec(db, "BEGIN");
  sqlite3_stmt* insert = Prepare(db, "INSERT INTO t(k, v) VALUES(?, ?)");
  std::vector<uint8_t> blob = MakeRecord(0);
  for (int n = 0; n < records; ++n) {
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
  const int records = static_cast<int>(state.range(0));
  WorkDir();
  TheKeys(records);
  double cache = 0;
  StartPeakMemory();
  for (auto _ : state) {
    state.PauseTiming();
    sqlite3* db = OpenSqlite(true);
    state.ResumeTiming();
    BuildSqlite(db, records, state.range(1) == 1);
    state.PauseTiming();
    cache = std::max(cache, SqliteCacheMiB(db));
    sqlite3_close(db);
    state.ResumeTiming();
  }
  ReportPeakMemory(state);
  state.counters["cache_MiB"] = cache;
  state.SetItemsProcessed(state.iterations() * records);
}

// A built database shared by the read-only workloads of one size.
sqlite3* BuiltSqlite(int records) {
  static sqlite3* db = nullptr;
  static int built = 0;
  if (db != nullptr && built == records) return db;
  WorkDir();
  if (db != nullptr) sqlite3_close(db);
  std::filesystem::remove("built.db");
  db = OpenDatabase("built.db");
  Exec(db, "PRAGMA synchronous=FULL");
  BuildSqlite(db, records);
  built = records;
  return db;
}

void BM_SqliteFind(benchmark::State& state) {
  const int records = static_cast<int>(state.range(0));
  sqlite3* db = BuiltSqlite(records);
  const Keys& keys = TheKeys(records);
  StartPeakMemory();
  sqlite3_stmt* find = Prepare(db, "SELECT rowid, v FROM t WHERE k = ?");
  std::vector<uint8_t> rec(kRecordSize);
  for (auto _ : state) {
    for (int n = 0; n < records; ++n) {
      const std::string& key = keys.Probe[static_cast<size_t>(n)];
      sqlite3_bind_text(find, 1, key.data(), static_cast<int>(key.size()), SQLITE_STATIC);
      if (sqlite3_step(find) != SQLITE_ROW) state.SkipWithError("key not found");
      std::memcpy(rec.data() + 8, sqlite3_column_blob(find, 1), kBlobSize);
      sqlite3_reset(find);
    }
  }
  sqlite3_finalize(find);
  ReportPeakMemory(state);
  state.counters["cache_MiB"] = SqliteCacheMiB(db);
  state.SetItemsProcessed(state.iterations() * records);
}

void BM_SqliteScan(benchmark::State& state) {
  const int records = static_cast<int>(state.range(0));
  sqlite3* db = BuiltSqlite(records);
  StartPeakMemory();
  sqlite3_stmt* scan = Prepare(db, "SELECT k, rowid FROM t ORDER BY k");
  for (auto _ : state) {
    int count = 0;
    while (sqlite3_step(scan) == SQLITE_ROW) {
      benchmark::DoNotOptimize(sqlite3_column_text(scan, 0));
      benchmark::DoNotOptimize(sqlite3_column_int64(scan, 1));
      ++count;
    }
    sqlite3_reset(scan);
    if (count != records) state.SkipWithError("scan count");
  }
  sqlite3_finalize(scan);
  ReportPeakMemory(state);
  state.counters["cache_MiB"] = SqliteCacheMiB(db);
  state.SetItemsProcessed(state.iterations() * records);
}

void BM_SqliteDelete(benchmark::State& state) {
  const int records = static_cast<int>(state.range(0));
  const int deletes = records / 2;
  WorkDir();
  const Keys& keys = TheKeys(records);
  double peak = 0, cache = 0;
  for (auto _ : state) {
    state.PauseTiming();
    sqlite3* db = OpenSqlite(true);
    BuildSqlite(db, records);
    sqlite3_stmt* del = Prepare(db, "DELETE FROM t WHERE k = ?");
    StartPeakMemory();
    state.ResumeTiming();
    Exec(db, "BEGIN");
    for (int n = 0; n < deletes; ++n) {
      const std::string& key = keys.Probe[static_cast<size_t>(n)];
      sqlite3_bind_text(del, 1, key.data(), static_cast<int>(key.size()), SQLITE_STATIC);
      if (sqlite3_step(del) != SQLITE_DONE) std::abort();
      sqlite3_reset(del);
    }
    Exec(db, "COMMIT");
    state.PauseTiming();
    peak = std::max(peak, PeakMemoryMiB());
    cache = std::max(cache, SqliteCacheMiB(db));
    sqlite3_finalize(del);
    sqlite3_close(db);
    state.ResumeTiming();
  }
  state.counters["peak_MiB"] = peak;
  state.counters["cache_MiB"] = cache;
  state.SetItemsProcessed(state.iterations() * deletes);
}

#endif

// Each workload of ours beside SQLite's at each size, so that a filter on the size (or on
// "Add", "Find", ...) picks matching pairs. The iterations fall with the size.
void RegisterAll(const std::vector<int>& sizes) {
  using Fn = void (*)(benchmark::State&);
  struct Workload {
    const char* name;
    Fn ours;
    Fn sqlite;
    int iterations_at_100k;  // scaled for the other sizes
    bool with_order;
  };
#if MARLOVA_HAVE_SQLITE
  const Workload workloads[] = {{"Add", BM_OursAdd, BM_SqliteAdd, 3, true},
                                {"Find", BM_OursFind, BM_SqliteFind, 5, false},
                                {"Scan", BM_OursScan, BM_SqliteScan, 20, false},
                                {"Delete", BM_OursDelete, BM_SqliteDelete, 3, false}};
#else
  const Workload workloads[] = {{"Add", BM_OursAdd, nullptr, 3, true},
                                {"Find", BM_OursFind, nullptr, 5, false},
                                {"Scan", BM_OursScan, nullptr, 20, false},
                                {"Delete", BM_OursDelete, nullptr, 3, false}};
#endif
  for (int size : sizes) {
    const int iterations_scale = size <= 10000 ? 5 : 1;
    for (const Workload& w : workloads) {
      const int iterations = size > 100000 ? 1 : w.iterations_at_100k * iterations_scale;
      for (int order = 0; order <= (w.with_order ? 1 : 0); ++order) {
        for (int side = 0; side < 2; ++side) {
          Fn fn = side == 0 ? w.ours : w.sqlite;
          if (fn == nullptr) continue;
          const std::string name = std::string(side == 0 ? "BM_Ours" : "BM_Sqlite") + w.name;
          auto* b = benchmark::RegisterBenchmark(name.c_str(), fn);
          if (w.with_order) {
            b->Args({size, order});
          } else {
            b->Arg(size);
          }
          b->Unit(benchmark::kMillisecond)->Iterations(iterations);
        }
      }
    }
  }
}

}  // namespace

int main(int argc, char** argv) { return RunSizedBenchmarks(argc, argv, {10000, 100000}, RegisterAll); }
