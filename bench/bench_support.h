// What the benchmarks share: a directory of their own for the files they write, the
// catalogue started on a scripted terminal as marlova starts it, the host file transfers per
// item of a workload, and SQLite statements that must succeed.
#pragma once

#include <benchmark/benchmark.h>
#include <malloc.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "catalogue/catalogue.h"
#include "console/console.h"
#include "forms/forms.h"
#include "platform/host_file.h"
#include "platform/process.h"
#include "platform/scripted_terminal.h"
#include "sort/sort.h"
#include "storage/storage.h"

#if MARLOVA_HAVE_SQLITE
#include <sqlite3.h>
#endif

// A directory under the temporary directory, made the current one while it lives; when it
// goes, the old current directory comes back and the directory is removed with its files.
class BenchDirectory {
 public:
  explicit BenchDirectory(const std::string& name)
      : old_(std::filesystem::current_path()),
        dir_(std::filesystem::temp_directory_path() / ("marlova-" + name + "-bench-" + std::to_string(::getpid()))) {
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
    std::filesystem::current_path(dir_);
  }
  ~BenchDirectory() {
    std::filesystem::current_path(old_);
    std::filesystem::remove_all(dir_);
  }
  BenchDirectory(const BenchDirectory&) = delete;
  BenchDirectory& operator=(const BenchDirectory&) = delete;

 private:
  std::filesystem::path old_, dir_;
};

// Console, forms, storage, sort and catalogue started on a fresh scripted terminal, with the
// forms made for the group MASTER and the main screen drawn. Returns the terminal.
inline platform::ScriptedTerminal* StartCatalogueOnScriptedTerminal() {
  auto terminal = std::make_unique<platform::ScriptedTerminal>();
  platform::ScriptedTerminal* term = terminal.get();
  platform::SetTerminal(std::move(terminal));
  platform::TrapExit(true);
  InitConsole();
  InitForms();
  InitStorage();
  InitSort();
  InitCatalogueModule();
  BuildForms("", "MASTER");
  DrawMainScreen();
  return term;
}

// Host file transfers of a workload, reported per item: reads copied from a file's mapping,
// reads of scans served from read-ahead, reads passed to the host (pread), writes of either
// kind and the mapped ones among them.
struct TransferTally {
  platform::FileTransferCounts Sum;
  // Adds what was transferred since `before` was taken.
  void Add(const platform::FileTransferCounts& before) {
    const platform::FileTransferCounts now = platform::TransferCounts();
    Sum.MappedReads += now.MappedReads - before.MappedReads;
    Sum.AheadReads += now.AheadReads - before.AheadReads;
    Sum.HostReads += now.HostReads - before.HostReads;
    Sum.HostWrites += now.HostWrites - before.HostWrites;
    Sum.MappedWrites += now.MappedWrites - before.MappedWrites;
  }
  void Report(benchmark::State& state, double items) const {
    state.counters["mapped_reads"] = static_cast<double>(Sum.MappedReads) / items;
    state.counters["ahead_reads"] = static_cast<double>(Sum.AheadReads) / items;
    state.counters["host_reads"] = static_cast<double>(Sum.HostReads) / items;
    state.counters["writes"] = static_cast<double>(Sum.HostWrites) / items;
    state.counters["mapped_writes"] = static_cast<double>(Sum.MappedWrites) / items;
  }
};

// Peak memory of a workload: how far the resident set of the process (VmHWM) rose above
// what was resident when StartPeakMemory was called. Pages of mapped files that the
// workload touched count too. The heap's free memory goes back to the system first, so
// that a workload reusing what an earlier one freed is seen to need it.
inline double StatusMiB(const char* field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  const size_t length = std::strlen(field);
  while (std::getline(status, line))
    if (line.compare(0, length, field) == 0) return std::stod(line.substr(length)) / 1024.0;
  return 0;
}
inline double& PeakMemoryBase() {
  static double base = 0;
  return base;
}
inline void StartPeakMemory() {
  ::malloc_trim(0);
  std::ofstream("/proc/self/clear_refs") << "5";
  PeakMemoryBase() = StatusMiB("VmRSS:");
}
inline double PeakMemoryMiB() { return StatusMiB("VmHWM:") - PeakMemoryBase(); }
inline void ReportPeakMemory(benchmark::State& state) { state.counters["peak_MiB"] = PeakMemoryMiB(); }

#if MARLOVA_HAVE_SQLITE
// The memory of a connection's page cache, which grows as pages are read and does not
// shrink while the connection is open: at the end of a workload, its peak. The resident
// set does not show a cache that was filled before the workload began.
inline double SqliteCacheMiB(sqlite3* db) {
  int current = 0, highwater = 0;
  if (sqlite3_db_status(db, SQLITE_DBSTATUS_CACHE_USED, &current, &highwater, 0) != SQLITE_OK) return -1;
  return static_cast<double>(current) / (1024.0 * 1024.0);
}
#endif

// Takes the option `name` out of the command line; true when it was there. Options of our
// own go before benchmark::Initialize sees the rest.
inline bool TakeOption(int* argc, char** argv, const char* name) {
  for (int i = 1; i < *argc; ++i) {
    if (std::strcmp(argv[i], name) != 0) continue;
    for (int j = i; j + 1 < *argc; ++j) argv[j] = argv[j + 1];
    --*argc;
    return true;
  }
  return false;
}

// The main of a benchmark program whose workloads come in sizes: `sizes`, and a million
// too with --million, are given to `register_all`; then the benchmarks run as
// BENCHMARK_MAIN runs them.
inline int RunSizedBenchmarks(int argc, char** argv, std::vector<int> sizes,
                              void (*register_all)(const std::vector<int>&)) {
  if (TakeOption(&argc, argv, "--million")) sizes.push_back(1000000);
  register_all(sizes);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}

#if MARLOVA_HAVE_SQLITE
// Opens the SQLite database `path`, creating it when it is not there; a failure ends the
// benchmark program.
inline sqlite3* OpenDatabase(const char* path) {
  sqlite3* db = nullptr;
  if (sqlite3_open(path, &db) != SQLITE_OK) std::abort();
  return db;
}

// Runs SQL that must succeed; a failure ends the benchmark program.
inline void Exec(sqlite3* db, const char* sql) {
  char* error = nullptr;
  if (sqlite3_exec(db, sql, nullptr, nullptr, &error) != SQLITE_OK) {
    std::fprintf(stderr, "sqlite: %s: %s\n", sql, error ? error : "?");
    std::abort();
  }
}
#endif
