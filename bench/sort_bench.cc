// The sort facility on the job it exists for: 20,000 program records of 496 bytes ordered
// by upper-cased title, subtitle and date text, as the report by title orders them, with
// the 655,360-byte memory budget (so most pages pass through SOWRK.$$$), beside std::sort
// of the same records held in memory. 1,310 records, which fit in the slots, show the sort
// without the work file. Reports > By Prog Title on a group of 20,000 programs shows the
// whole job: reading the records through the index, the sort, and printing to a file.
#include <benchmark/benchmark.h>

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
#include "platform/process.h"
#include "platform/scripted_terminal.h"
#include "printing/printing.h"
#include "sort/sort.h"
#include "storage/storage.h"
#include "tests/support/catalogue_fixture.h"

namespace {

using RecordBytes = std::array<uint8_t, ProgRec::kSize>;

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

std::string DateText(const uint8_t* rec) {
  std::string text = IntToText(GetInt16(rec, ProgRec::kRecordedYearOffset)) +
                     IntToText(GetInt16(rec, ProgRec::kRecordedMonthOffset)) +
                     IntToText(GetInt16(rec, ProgRec::kRecordedDayOffset));
  return text.substr(0, 10);
}

// Title, then subtitle, both upper-cased, then the date text.
bool SortsBefore(const void* a, const void* b) {
  const auto* x = static_cast<const uint8_t*>(a);
  const auto* y = static_cast<const uint8_t*>(b);
  const std::string tx = UpperText(GetShortString(x, ProgRec::kTitleOffset, ProgRec::kTitleCap));
  const std::string ty = UpperText(GetShortString(y, ProgRec::kTitleOffset, ProgRec::kTitleCap));
  if (tx != ty) return tx < ty;
  const std::string sx = UpperText(GetShortString(x, ProgRec::kSubTitleOffset, ProgRec::kTitleCap));
  const std::string sy = UpperText(GetShortString(y, ProgRec::kSubTitleOffset, ProgRec::kTitleCap));
  if (sx != sy) return sx < sy;
  return DateText(x) < DateText(y);
}

void BM_SortItemsPrograms(benchmark::State& state) {
  BenchDirectory scratch("sort");  // the work file lands in the current directory
  InitSort();
  SetSortMemoryBudget(DefaultSortMemory);
  const std::vector<RecordBytes> records = MakePrograms(static_cast<int>(state.range(0)));
  RecordBytes buffer;
  for (auto _ : state) {
    size_t taken = 0;
    const int result = SortItems(
        ProgRec::kSize,
        [&] {
          for (const RecordBytes& r : records) PutSortItem(r.data());
        },
        SortsBefore,
        [&] {
          while (!SortExhausted() && TakeSortItem(buffer.data())) ++taken;
        });
    if (result != SortOk || taken != records.size()) state.SkipWithError("the sort failed");
    benchmark::DoNotOptimize(buffer);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_SortItemsPrograms)->Arg(1310)->Arg(20000)->Unit(benchmark::kMillisecond);

void BM_StdSortPrograms(benchmark::State& state) {
  const std::vector<RecordBytes> records = MakePrograms(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    state.PauseTiming();
    std::vector<RecordBytes> copy = records;
    state.ResumeTiming();
    std::sort(copy.begin(), copy.end(),
              [](const RecordBytes& a, const RecordBytes& b) { return SortsBefore(a.data(), b.data()); });
    benchmark::DoNotOptimize(copy.data());
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_StdSortPrograms)->Arg(1310)->Arg(20000)->Unit(benchmark::kMillisecond);

// The report by title of a group of 20,000 programs, eight to a tape, printed through
// LPT1 to a file in the scratch directory (emptied between runs), on a scripted terminal.
void BM_PrintByTitle(benchmark::State& state) {
  BenchDirectory scratch("sort");  // the work file lands in the current directory
  StartCatalogueOnScriptedTerminal();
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
  Catalogue& cat = TheCatalogue();
  OpenFile(cat.TapeFile, "MASTER.TDT", TapeRec::kSize);
  OpenIndex(cat.TapeIndex, "MASTER.TIX", 4, false);
  OpenFile(cat.ProgramFile, "MASTER.PDT", ProgRec::kSize);
  OpenIndex(cat.ProgramIndex, "MASTER.PIX", 8, false);
  cat.FilesOpen = true;
  const std::string output = (std::filesystem::current_path() / "report.prn").string();
  setenv("MARLOVA_LPT1", output.c_str(), 1);
  InitPrinting();
  LoadPrinterConfig();

  // Header lines on every page of 55 programs, and the program lines.
  const int pages = (count + 54) / 55;
  const size_t lines = static_cast<size_t>(count) + 6 * pages;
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
  state.SetItemsProcessed(state.iterations() * count);
  InitPrinting();
  unsetenv("MARLOVA_LPT1");
  CloseFile(cat.TapeFile);
  CloseIndex(cat.TapeIndex);
  CloseFile(cat.ProgramFile);
  CloseIndex(cat.ProgramIndex);
  cat.FilesOpen = false;
}
BENCHMARK(BM_PrintByTitle)->Arg(20000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
