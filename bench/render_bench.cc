// Rendering print jobs to PDF: Reports > By Tape Number of a group of 100,000 programs,
// printed by marlova to a file, then turned into a PDF by marlprint, beside the route for
// plain text a user has without it, enscript piped into Ghostscript's ps2pdf, on the same
// lines with the control codes taken out, in the same run. Both run as programs, so both
// counts include starting them. Reported: pages, seconds and pages per second of each, the
// ratio of our time to theirs (goal: at most 1.0), and marlprint's peak resident memory,
// which stays the same for 10,000 programs and for 100,000 because each page is written as
// soon as it is finished.
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "catalogue/catalogue.h"
#include "catalogue/records.h"
#include "printing/printing.h"
#include "storage/storage.h"
#include "tests/support/catalogue_fixture.h"

extern char** environ;

namespace {

namespace cf = catalogue_fixture;

// Eight programs a tape with every field the report prints, notes on every third.
void MakeGroup(int count) {
  static const char* const kTitles[] = {"The Big Sleep", "Casablanca", "Brief Encounter", "Notorious",
                                        "Rebecca", "Vertigo", "Psycho", "Metropolis", "Nosferatu"};
  std::vector<TapeRec> tapes;
  std::vector<ProgRec> programs;
  for (int t = 1; t <= (count + 7) / 8; ++t) {
    TapeRec tape = cf::MakeTape(std::to_string(t), "Tape " + std::to_string(t), "Sony");
    tape.SetPurchaseMonth(static_cast<int16_t>(1 + t % 12));
    tape.SetPurchaseDay(static_cast<int16_t>(1 + t % 28));
    tape.SetPurchaseYear(1989);
    tapes.push_back(tape);
  }
  for (int n = 0; n < count; ++n) {
    ProgRec p = cf::MakeProgram(std::to_string(1 + n / 8), std::to_string(1 + n % 8), kTitles[n % 9]);
    p.SetSubTitle(n % 2 ? "Part " + std::to_string(n % 5) : "");
    p.SetStartPosition(std::to_string(n % 8 * 250));
    p.SetEndPosition(std::to_string(n % 8 * 250 + 240));
    p.SetLength(static_cast<int16_t>(90 + n % 40));
    p.SetRecordedYear(static_cast<int16_t>(1960 + n % 30));
    p.SetRecordedMonth(static_cast<int16_t>(1 + n % 12));
    p.SetRecordedDay(static_cast<int16_t>(1 + n % 28));
    p.SetCategory("Drama");
    p.SetStar("Ingrid Bergman");
    p.SetCoStar("Humphrey Bogart");
    if (n % 3 == 0) p.SetNotes1("Recorded off air, good copy");
    programs.push_back(p);
  }
  cf::CreateGroup("MASTER", tapes, programs);
}

// The report printed by marlova's own code through LPT1 into report.prn.
void PrintReport() {
  cf::OpenGroupFiles("MASTER");
  const std::string output = (std::filesystem::current_path() / "report.prn").string();
  setenv("MARLOVA_LPT1", output.c_str(), 1);
  InitPrinting();
  LoadPrinterConfig();
  PrintByTapeNumber();
  InitPrinting();
  unsetenv("MARLOVA_LPT1");
  cf::CloseGroupFiles();
}

// The report's lines without the control codes, form feeds kept: what a user would give a
// text formatter.
size_t WritePlainText(const std::string& from, const std::string& to) {
  std::ifstream in(from, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::string text;
  text.reserve(bytes.size());
  for (size_t i = 0; i < bytes.size(); ++i) {
    const char c = bytes[i];
    if (c == 27) {
      const char code = i + 1 < bytes.size() ? bytes[i + 1] : 0;
      i += (code == 'W' || code == '-') ? 2 : 1;
    } else if (c != 18 && c != 15 && c != '\r') {
      text += c;
    }
  }
  std::ofstream(to, std::ios::binary) << text;
  return static_cast<size_t>(std::count(text.begin(), text.end(), '\f'));
}

struct RunResult {
  double seconds = 0;
  long peak_kb = 0;
  int status = -1;
};

// Runs a program and waits for it: wall time and exit status.
RunResult Run(std::vector<std::string> args) {
  RunResult result;
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  const auto start = std::chrono::steady_clock::now();
  pid_t pid = -1;
  if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return result;
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) return result;
  result.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

void BM_ReportByTapeNumberToPdf(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  BenchDirectory scratch("render-" + std::to_string(count));
  StartCatalogueOnScriptedTerminal();
  MakeGroup(count);
  PrintReport();
  const double pages = static_cast<double>(WritePlainText("report.prn", "report.txt"));

  RunResult ours, theirs;
  for (auto _ : state) {
    // GNU time measures marlprint's own peak: a process started from this one would count
    // the benchmark's memory at the start as its own.
    ours = Run({"/usr/bin/time", "-f", "%M", "-o", "ours.rss", MARLPRINT_BIN, "--pdf", "ours.pdf", "report.prn"});
    std::ifstream("ours.rss") >> ours.peak_kb;
    theirs = Run({"/bin/sh", "-c", "enscript -q -B -f Courier9 --lines-per-page=66 -p - report.txt | ps2pdf - theirs.pdf"});
    if (ours.status != 0 || theirs.status != 0) state.SkipWithError("a renderer failed");
  }
  state.counters["pages"] = pages;
  state.counters["ours_s"] = ours.seconds;
  state.counters["theirs_s"] = theirs.seconds;
  state.counters["ours_pages_per_s"] = pages / ours.seconds;
  state.counters["theirs_pages_per_s"] = pages / theirs.seconds;
  state.counters["ratio_ours_to_theirs"] = ours.seconds / theirs.seconds;
  state.counters["ours_peak_rss_mb"] = static_cast<double>(ours.peak_kb) / 1024.0;
  state.counters["prn_mb"] = static_cast<double>(std::filesystem::file_size("report.prn")) / 1048576.0;
}
BENCHMARK(BM_ReportByTapeNumberToPdf)->Arg(10000)->Arg(100000)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
