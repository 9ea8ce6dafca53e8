// How long the catalogue's look-ups take in a large group, driven through a scripted
// terminal as a user would drive them: opening the tape pick list of a group of 20,000
// tapes, opening the program pick list of a tape with 2,000 programs, and Select Tape by
// number in that group. Each should stay well under 100 ms.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "catalogue/catalogue.h"
#include "console/console.h"
#include "forms/forms.h"
#include "platform/process.h"
#include "platform/scripted_terminal.h"
#include "storage/storage.h"
#include "tests/support/catalogue_fixture.h"

namespace {

constexpr int kTapes = 20000;
constexpr int kProgramsOnBigTape = 2000;
constexpr int kBigTape = 9000;

// Tape numbers have four characters, too few for 20,000 in decimal: tape i (0-based) is a
// letter A..T for its thousand followed by three digits, A000 to T999, in key order.
std::string TapeNumber(int i) {
  std::string digits = std::to_string(1000 + i % 1000).substr(1);
  return std::string(1, static_cast<char>('A' + i / 1000)) + digits;
}

platform::ScriptedTerminal* g_term = nullptr;

// Starts the subsystems on a scripted terminal, builds the group once in a temporary
// directory and opens it through File > Open's window.
class LargeGroup {
 public:
  LargeGroup() : dir_("catalogue") {
    g_term = StartCatalogueOnScriptedTerminal();

    std::vector<TapeRec> tapes;
    std::vector<ProgRec> programs;
    for (int t = 0; t < kTapes; ++t) tapes.push_back(catalogue_fixture::MakeTape(TapeNumber(t), "Tape " + std::to_string(t)));
    // The big tape's programs, and a few on every tape around it, so that the list has to
    // find where the tape's programs begin and end.
    for (int t = kBigTape - 50; t <= kBigTape + 50; ++t) {
      const int count = t == kBigTape ? kProgramsOnBigTape : 5;
      for (int p = 1; p <= count; ++p)
        programs.push_back(catalogue_fixture::MakeProgram(TapeNumber(t), std::to_string(p), "Program " + std::to_string(p)));
    }
    catalogue_fixture::CreateGroup("MASTER", tapes, programs);
    g_term->Type("{Enter}{Enter}");
    OpenGroup(TheCatalogue());
  }
  // A fresh terminal now and then, so that the recorded screens do not pile up.
  static void NewTerminal() {
    auto term = std::make_unique<platform::ScriptedTerminal>();
    g_term = term.get();
    platform::SetTerminal(std::move(term));
    platform::Term().Attach(&Screen());
  }

 private:
  BenchDirectory dir_;
};

LargeGroup& Group() {
  static LargeGroup group;
  return group;
}

void Recycle(benchmark::State& state) {
  if (g_term->Shots().size() > 1000) {
    state.PauseTiming();
    LargeGroup::NewTerminal();
    state.ResumeTiming();
  }
}

// The list's last line at the moment the Esc was read, to check that the whole list came in.
bool LastLineShows(const std::string& text) {
  const auto& shots = g_term->Shots();
  return !shots.empty() && shots.back().RowText(20).find(text) != std::string::npos;
}

void BM_OpenTapeList(benchmark::State& state) {
  Catalogue& cat = TheCatalogue();
  Group();
  for (auto _ : state) {
    g_term->Type("{End}{Esc}");
    benchmark::DoNotOptimize(TapeList(cat));
    if (!LastLineShows("T999 Tape 19999")) state.SkipWithError("the list does not end with the last tape");
    Recycle(state);
  }
}
BENCHMARK(BM_OpenTapeList)->Unit(benchmark::kMillisecond);

void BM_OpenProgramList(benchmark::State& state) {
  Catalogue& cat = TheCatalogue();
  Group();
  cat.CurrentTape = catalogue_fixture::MakeTape(TapeNumber(kBigTape));
  for (auto _ : state) {
    g_term->Type("{End}{Esc}");
    const int32_t picked = ProgramList(cat);
    benchmark::DoNotOptimize(picked);
    if (!LastLineShows("2000 Program 2000")) state.SkipWithError("the list does not end with the last program");
    Recycle(state);
  }
}
BENCHMARK(BM_OpenProgramList)->Unit(benchmark::kMillisecond);

void BM_SelectTapeByNumber(benchmark::State& state) {
  Catalogue& cat = TheCatalogue();
  Group();
  int n = 0;
  for (auto _ : state) {
    n = (n + 7919) % kTapes;  // hop through the group
    g_term->Type(TapeNumber(n) + "{Enter}{Enter}");
    SelectTape(TapeSelected, cat);
    if (!TapeSelected) state.SkipWithError("tape not found");
    Recycle(state);
  }
}
BENCHMARK(BM_SelectTapeByNumber)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
