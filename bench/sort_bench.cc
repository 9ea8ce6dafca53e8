// The sort facility on the job it exists for: program records of 496 bytes ordered by the
// report by title's own comparison (upper-cased title, subtitle, date text). With the
// 655,360-byte budget (most pages pass through SOWRK.$$$ beyond 1,310 records) beside GNU
// sort -S 640K on the same keys, one line per record, started once per run and timed from
// its start to its end like ours; with the large budget (every record in memory) beside
// std::sort of the same records with the same comparison. Reports > By Prog Title on a
// group of 20,000 programs shows the whole job at either budget: reading the records
// through the index, the sort, and printing to a file. peak_MiB is how far the resident
// memory rose during the runs (pages of the mapped work file included); for GNU sort it is
// its largest resident set, measured by GNU time. page_transfers counts the work file's
// page reads and writes per sort, transfer_MiB the bytes they move. BM_WorkFileInput is
// the least any sort at 640 KiB must spend on the file alone: the pages the input leaves
// in the work file, written once to a fresh SOWRK.$$$ in the current directory, and its
// deletion, with no sort at all.
#include <benchmark/benchmark.h>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "catalogue/catalogue.h"
#include "catalogue/records.h"
#include "console/console.h"
#include "forms/forms.h"
#include "platform/host_file.h"
#include "platform/process.h"
#include "platform/scripted_terminal.h"
#include "printing/printing.h"
#include "sort/sort.h"
#include "storage/storage.h"
#include "tests/support/catalogue_fixture.h"

namespace {

using RecordBytes = std::array<uint8_t, ProgRec::kSize>;

// The page size the 640 KiB budget gives: 508 blocks of 128 bytes.
constexpr double kPageBytesAt640K = 65024;

std::vector<RecordBytes> MakePrograms(int count) {
  static const char* const kWords[] = {"the", "Night", "of", "STAR", "river", "Return", "a", "Last",
                                       "journey", "CITY", "lost", "Dream", "garden", "Winter", "blue", "Empire"};
  std::mt19937 rng(1990);
  std::vector<RecordBytes> records(count);
  for (int n = 0; n < count; ++n) {
    ProgRec rec;
    std::string title, subtitle;
    for (int w = 0, words = 1 + static_cast<int>(rng() % 4); w < words; ++w)
      title += std::string(w ? " " : "") + kWords[rng() % 16];
    for (int w = 0, words = static_cast<int>(rng() % 3); w < words; ++w)
      subtitle += std::string(w ? " " : "") + kWords[rng() % 16];
    rec.SetTitle(title);
    rec.SetSubTitle(subtitle);
    rec.SetRecordedYear(static_cast<int16_t>(1980 + rng() % 12));
    rec.SetRecordedMonth(static_cast<int16_t>(1 + rng() % 12));
    rec.SetRecordedDay(static_cast<int16_t>(1 + rng() % 28));
    rec.SetTapeNumber(std::to_string(1 + n / 8));
    std::memcpy(records[n].data(), rec.Bytes, ProgRec::kSize);
  }
  return records;
}

// The key of a record as one line for GNU sort: upper-cased title, upper-cased subtitle and
// date text, each ended by a byte below every character in them, so that whole lines
// compared byte by byte order as the report does (a proper prefix first).
std::string KeyLine(const uint8_t* rec) {
  std::string text = IntToText(GetInt16(rec, ProgRec::kRecordedYearOffset)) +
                     IntToText(GetInt16(rec, ProgRec::kRecordedMonthOffset)) +
                     IntToText(GetInt16(rec, ProgRec::kRecordedDayOffset));
  return UpperText(GetShortString(rec, ProgRec::kTitleOffset, ProgRec::kTitleCap)) + '\x01' +
         UpperText(GetShortString(rec, ProgRec::kSubTitleOffset, ProgRec::kTitleCap)) + '\x01' + text.substr(0, 10) +
         '\n';
}

// range(0): records; range(1): 0 the 640 KiB budget, 1 the large one.
void BM_SortItemsPrograms(benchmark::State& state) {
  BenchDirectory scratch("sort");  // the work file lands in the current directory
  InitSort();
  SetSortMemoryBudget(state.range(1) == 0 ? DefaultSortMemory : LargeSortMemory);
  const std::vector<RecordBytes> records = MakePrograms(static_cast<int>(state.range(0)));
  RecordBytes buffer;
  const platform::FileTransferCounts before = platform::TransferCounts();
  StartPeakMemory();
  for (auto _ : state) {
    size_t taken = 0;
    const int result = SortItems(
        ProgRec::kSize,
        [&] {
          for (const RecordBytes& r : records) PutSortItem(r.data());
        },
        ProgramBytesSortBefore,
        [&] {
          while (!SortExhausted() && TakeSortItem(buffer.data())) ++taken;
        });
    if (result != SortOk || taken != records.size()) state.SkipWithError("the sort failed");
    benchmark::DoNotOptimize(buffer);
  }
  ReportPeakMemory(state);
  // The work file's page transfers of one sort (reads and writes of whole pages, which at
  // the 640 KiB budget are 65,024 bytes each), and the bytes they move.
  TransferTally transfers;
  transfers.Add(before);
  const double pages = static_cast<double>(transfers.Sum.MappedReads + transfers.Sum.HostReads + transfers.Sum.HostWrites) /
                       static_cast<double>(state.iterations());
  state.counters["page_transfers"] = pages;
  if (state.range(1) == 0) state.counters["transfer_MiB"] = pages * kPageBytesAt640K / (1024.0 * 1024.0);
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

// The page writes that the input of range(0) program records makes at the 640 KiB budget
// (131 records to a page; every page but the last, partly filled one, which stays in its
// slot), each an append as in the input, then the file closed and deleted.
void BM_WorkFileInput(benchmark::State& state) {
  BenchDirectory scratch("sort");
  constexpr int kPerPage = 131;
  const int pages = (static_cast<int>(state.range(0)) + kPerPage - 1) / kPerPage;
  std::vector<uint8_t> page(static_cast<size_t>(kPageBytesAt640K), 0x41);
  for (auto _ : state) {
    platform::HostFile file;
    if (file.CreateFresh("SOWRK.$$$") != 0) {
      state.SkipWithError("no work file");
      break;
    }
    for (int p = 0; p + 1 < pages; ++p) {
      size_t done = 0;
      if (file.WriteAt(static_cast<int64_t>(p) * page.size(), page.data(), page.size(), &done) != 0) {
        state.SkipWithError("write failed");
        break;
      }
    }
    file.Close();
    platform::DeleteHostFile("SOWRK.$$$");
  }
  state.counters["pages"] = std::max(0, pages - 1);
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

// GNU sort with a 640 KiB buffer on the records' key lines, in the C locale.
void BM_GnuSortKeys(benchmark::State& state) {
  BenchDirectory scratch("gnusort");
  const std::vector<RecordBytes> records = MakePrograms(static_cast<int>(state.range(0)));
  {
    std::ofstream keys("keys.txt", std::ios::binary);
    for (const RecordBytes& r : records) keys << KeyLine(r.data());
  }
  char arg0[] = "sort", arg1[] = "-S", arg2[] = "640K", arg3[] = "-o", arg4[] = "sorted.txt", arg5[] = "keys.txt";
  char* const args[] = {arg0, arg1, arg2, arg3, arg4, arg5, nullptr};
  std::vector<std::string> env_text = {"LC_ALL=C", "TMPDIR=" + std::filesystem::current_path().string(),
                                       "PATH=/usr/bin:/bin"};
  std::vector<char*> env;
  for (std::string& e : env_text) env.push_back(e.data());
  env.push_back(nullptr);
  auto run = [&](char* const* argv) {
    pid_t pid = 0;
    if (::posix_spawnp(&pid, argv[0], nullptr, nullptr, argv, env.data()) != 0) return false;
    int status = 0;
    return ::waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
  };
  for (auto _ : state) {
    if (!run(args)) {
      state.SkipWithError("sort failed");
      break;
    }
  }
  // The peak comes from one more run, untimed, under GNU time: a child started from here
  // shares this process's memory until it starts sort, and the kernel would count that
  // memory in the child's peak.
  char time0[] = "/usr/bin/time", time1[] = "-f", time2[] = "%M", time3[] = "-o", time4[] = "sort.rss";
  char* const timed_args[] = {time0, time1, time2, time3, time4, arg0, arg1, arg2, arg3, arg4, arg5, nullptr};
  long peak_kib = -1;
  if (run(timed_args)) std::ifstream("sort.rss") >> peak_kib;
  state.counters["peak_MiB"] = peak_kib < 0 ? -1.0 : static_cast<double>(peak_kib) / 1024.0;
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

// std::sort of the records in memory with the report's comparison.
void BM_StdSortPrograms(benchmark::State& state) {
  const std::vector<RecordBytes> records = MakePrograms(static_cast<int>(state.range(0)));
  std::vector<RecordBytes> copy;
  copy.reserve(records.size());
  StartPeakMemory();
  for (auto _ : state) {
    state.PauseTiming();
    copy = records;
    state.ResumeTiming();
    std::sort(copy.begin(), copy.end(),
              [](const RecordBytes& a, const RecordBytes& b) { return ProgramBytesSortBefore(a.data(), b.data()); });
    benchmark::DoNotOptimize(copy.data());
  }
  ReportPeakMemory(state);
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

// The report by title of a group of 20,000 programs, eight to a tape, printed through
// LPT1 to a file in the scratch directory (emptied between runs), on a scripted terminal.
// range(1): 0 the 640 KiB budget, 1 the large one.
void BM_PrintByTitle(benchmark::State& state) {
  BenchDirectory scratch("sort");  // the work file lands in the current directory
  StartCatalogueOnScriptedTerminal();
  SetSortMemoryBudget(state.range(1) == 0 ? DefaultSortMemory : LargeSortMemory);
  const int count = static_cast<int>(state.range(0));
  const std::vector<RecordBytes> records = MakePrograms(count);
  std::vector<TapeRec> tapes;
  std::vector<ProgRec> programs;
  for (int t = 1; t <= (count + 7) / 8; ++t) tapes.push_back(catalogue_fixture::MakeTape(std::to_string(t)));
  for (int n = 0; n < count; ++n) {
    ProgRec p;
    std::memcpy(p.Bytes, records[n].data(), ProgRec::kSize);
    p.SetTapeNumber(NormaliseNumber(std::to_string(1 + n / 8)));
    p.SetProgramNumber(NormaliseNumber(std::to_string(1 + n % 8)));
    p.SetStartPosition(std::to_string(n % 8 * 250));
    programs.push_back(p);
  }
  catalogue_fixture::CreateGroup("MASTER", tapes, programs);
  catalogue_fixture::OpenGroupFiles("MASTER");
  const std::string output = (std::filesystem::current_path() / "report.prn").string();
  setenv("MARLOVA_LPT1", output.c_str(), 1);
  InitPrinting();
  LoadPrinterConfig();

  // Header lines on every page of 55 programs, and the program lines.
  const int pages = (count + 54) / 55;
  const size_t lines = static_cast<size_t>(count) + 6 * pages;
  StartPeakMemory();
  for (auto _ : state) {
    PrintByTitle();
    state.PauseTiming();
    std::ifstream in(output, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (static_cast<size_t>(std::count(bytes.begin(), bytes.end(), '\n')) != lines)
      state.SkipWithError("the report does not hold every program");
    std::filesystem::resize_file(output, 0);
    state.ResumeTiming();
  }
  ReportPeakMemory(state);
  state.SetItemsProcessed(state.iterations() * count);
  InitPrinting();
  unsetenv("MARLOVA_LPT1");
  catalogue_fixture::CloseGroupFiles();
}
// Each pair side by side: 640 KiB against GNU sort, the large budget against std::sort.
// GNU sort runs as a child, whose time this process does not see as its own: its runs are
// counted by the clock on the wall.
BENCHMARK(BM_SortItemsPrograms)->Args({1310, 0})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GnuSortKeys)->Arg(1310)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SortItemsPrograms)->Args({20000, 0})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GnuSortKeys)->Arg(20000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_WorkFileInput)->Arg(20000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SortItemsPrograms)->Args({32767, 0})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GnuSortKeys)->Arg(32767)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SortItemsPrograms)->Args({20000, 1})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StdSortPrograms)->Arg(20000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SortItemsPrograms)->Args({32767, 1})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StdSortPrograms)->Arg(32767)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PrintByTitle)->Args({20000, 0})->Args({20000, 1})->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
