// The PDF printer port: one PDF per job under the first free NAME.pdf, NAME-2.pdf, ...,
// nothing overwritten, no file for a job that printed nothing, and failures to make or
// write the file shown with ShowIoError, leaving no partial PDF and no temporary file.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <signal.h>
#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "printing/pdf_port.h"
#include "printing/printing.h"
#include "tests/support/scripted_session.h"

namespace fs = std::filesystem;

namespace {

std::string ReadFile(const fs::path& name) {
  std::ifstream in(name, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The text of a PDF as pdftotext reads it, or "(unreadable)".
std::string PdfText(const fs::path& pdf) {
  const std::string command = "pdftotext -layout '" + pdf.string() + "' - 2>/dev/null";
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
  if (!pipe) return "(unreadable)";
  std::string text;
  char buffer[4096];
  for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe.get())) > 0;) text.append(buffer, n);
  return text;
}

// The words of page 1 with the left edge of each and, from the second line on, how far
// below the line before it: "AB 18.0 CD 30.6 EF 18.0 +9.0".
std::string PdfWords(const fs::path& pdf) {
  const std::string command = "pdftotext -bbox -f 1 -l 1 '" + pdf.string() + "' - 2>/dev/null";
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
  std::string xml;
  char buffer[4096];
  for (size_t n; pipe && (n = std::fread(buffer, 1, sizeof buffer, pipe.get())) > 0;) xml.append(buffer, n);
  const std::regex re(R"re(<word xMin="([-0-9.]+)" yMin="([-0-9.]+)" xMax="[-0-9.]+" yMax="[-0-9.]+">([^<]*)</word>)re");
  std::string out;
  double last_y = 0;
  bool first = true;
  for (std::sregex_iterator it(xml.begin(), xml.end(), re), end; it != end; ++it) {
    char text[64];
    const double y = std::stod((*it)[2]);
    std::snprintf(text, sizeof text, "%s%s %.1f", out.empty() ? "" : " ", std::string((*it)[3]).c_str(),
                  std::stod((*it)[1]));
    out += text;
    if (!first && y != last_y) {
      std::snprintf(text, sizeof text, " +%.1f", y - last_y);
      out += text;
    }
    first = false;
    last_y = y;
  }
  return out;
}

std::vector<std::string> FilesIn(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

class PdfPortTest : public ScriptedSession {
 protected:
  void SetUp() override {
    ScriptedSession::SetUp();
    unsetenv("MARLOVA_LPT1");
    InitPrinting();
  }
  void TearDown() override {
    InitPrinting();
    unsetenv("MARLOVA_LPT1");
    ScriptedSession::TearDown();
  }
  void UsePort(const std::string& target) {
    setenv("MARLOVA_LPT1", target.c_str(), 1);
    InitPrinting();
    ASSERT_EQ(Run([] { LoadPrinterConfig(); }), -1);
  }
  void PrintJob(const std::string& line) {
    ASSERT_EQ(Run([&] {
                SendCodes("\x1b" "E");
                SendLine(line);
                SendCodes("\x0c");
                EndPrintJob();
              }),
              -1);
  }
};

TEST(PdfTarget, IsAPathEndingInPdf) {
  EXPECT_TRUE(IsPdfTarget("report.pdf"));
  EXPECT_TRUE(IsPdfTarget("/tmp/out/REPORT.PDF"));
  EXPECT_FALSE(IsPdfTarget("|marlprint > x.pdf"));
  EXPECT_FALSE(IsPdfTarget("LPT1.PRN"));
  EXPECT_FALSE(IsPdfTarget("dir/.pdf"));
  EXPECT_FALSE(IsPdfTarget(".pdf"));
  EXPECT_EQ(PdfJobName("out/report.pdf", 1), "out/report.pdf");
  EXPECT_EQ(PdfJobName("out/report.pdf", 12), "out/report-12.pdf");
}

TEST_F(PdfPortTest, EachJobGetsAFileOfItsOwnAndNoneIsOverwritten) {
  fs::create_directory("out");
  std::ofstream("out/report-3.pdf") << "NOT OURS";
  UsePort("out/report.pdf");

  PrintJob("FIRST JOB");
  ASSERT_TRUE(fs::exists("out/report.pdf"));
  const std::string first = ReadFile("out/report.pdf");
  EXPECT_NE(PdfText("out/report.pdf").find("FIRST JOB"), std::string::npos);
  const mode_t mask = ::umask(0);
  ::umask(mask);
  EXPECT_EQ(fs::status("out/report.pdf").permissions(), static_cast<fs::perms>(0666 & ~mask))
      << "the mode of any new file of the user's, not the temporary file's private one";

  PrintJob("SECOND JOB");
  PrintJob("THIRD JOB");
  EXPECT_EQ(ReadFile("out/report.pdf"), first) << "the first job's file is left as it was";
  EXPECT_NE(PdfText("out/report-2.pdf").find("SECOND JOB"), std::string::npos);
  EXPECT_EQ(ReadFile("out/report-3.pdf"), "NOT OURS");
  EXPECT_NE(PdfText("out/report-4.pdf").find("THIRD JOB"), std::string::npos);

  // A job that printed nothing (a sort that failed) makes no file.
  ASSERT_EQ(Run([] { EndPrintJob(); }), -1);
  EXPECT_EQ(FilesIn("out"), (std::vector<std::string>{"report-2.pdf", "report-3.pdf", "report-4.pdf", "report.pdf"}));
  EXPECT_FALSE(fs::exists("LPT1.PRN"));
  EXPECT_TRUE(Term().Shots().empty()) << "no message";
}

// The printer keeps its settings from job to job: the labels after an alignment test label
// (a job of its own) are still condensed at 8 lines an inch. InitPrinting switches it off.
TEST_F(PdfPortTest, ThePrinterKeepsItsSettingsFromJobToJob) {
  fs::create_directory("out");
  UsePort("out/labels.pdf");
  const std::string condensed_8_lpi("\x1bW\0\x1bP\x1b\x0f\x1b\x30", 9);
  ASSERT_EQ(Run([&] {
              SendCodes(condensed_8_lpi);
              SendLine("TEST LABEL");
              EndPrintJob();
              SendLine("AB CD");
              SendLine("EF");
              EndPrintJob();
            }),
            -1);
  const std::string second = PdfWords("out/labels-2.pdf");
  EXPECT_NE(second.find("AB 18.0 CD 30.6 EF 18.0 +9.0"), std::string::npos) << second;
  InitPrinting();
  UsePort("out/labels.pdf");
  PrintJob("AB CD");
  const std::string third = PdfWords("out/labels-3.pdf");
  EXPECT_NE(third.find("AB 18.0 CD 39.6"), std::string::npos) << third;
}

// The directory was there at start and is gone when a job prints: the job's first line
// shows "Path not found" once and the rest of the job is dropped, so that the command ends
// instead of asking again at every key; the next job, with the directory back, goes
// through. (A directory missing at start ends the program there, as a port that cannot be
// opened does.)
TEST_F(PdfPortTest, AMissingDirectoryIsShownOnceAndTheNextJobTriesAgain) {
  fs::create_directory("missing");
  UsePort("missing/report.pdf");
  fs::remove("missing");
  Type("x");
  ASSERT_EQ(Run([] {
              SendLine("LOST LINE ONE");
              SendLine("LOST LINE TWO");
              EndPrintJob();
            }),
            -1);
  ASSERT_EQ(Term().Shots().size(), 1u);
  EXPECT_NE(Term().Shots()[0].Text().find("Path not found"), std::string::npos) << Term().Shots()[0].Text();
  EXPECT_EQ(Term().KeysLeft(), 0u);
  EXPECT_FALSE(fs::exists("missing"));

  fs::create_directory("missing");
  PrintJob("NOW IT PRINTS");
  const std::string text = PdfText("missing/report.pdf");
  EXPECT_NE(text.find("NOW IT PRINTS"), std::string::npos);
  EXPECT_EQ(text.find("LOST LINE"), std::string::npos);
  EXPECT_EQ(FilesIn("missing"), (std::vector<std::string>{"report.pdf"}));
}

// The disk fills while the PDF is written: the error is shown once, at the write where it
// happened (a long job, whose pages reach the disk as they are done) or at the job's end (a
// short one, whose PDF is written out there); the rest of the job is taken and dropped,
// and neither a partial PDF nor the temporary file is left behind. The next job, with room
// again, prints.
TEST_F(PdfPortTest, AFailedWriteShowsTheErrorOnceAndLeavesNoFile) {
  struct Case {
    const char* what;
    int lines;
  };
  const Case cases[] = {{"a short job fails at its end", 1}, {"a long job fails as it prints", 20000}};
  fs::create_directory("out");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    UsePort("out/report.pdf");
    rlimit old_limit{};
    getrlimit(RLIMIT_FSIZE, &old_limit);
    auto old_handler = signal(SIGXFSZ, SIG_IGN);
    rlimit small = old_limit;
    small.rlim_cur = 2000;
    setrlimit(RLIMIT_FSIZE, &small);
    Type("x");
    const size_t shots = Term().Shots().size();
    const int rc = Run([&] {
      for (int i = 0; i < c.lines; ++i) SendLine("TOO BIG FOR THE DISK " + std::to_string(i));
      EndPrintJob();
    });
    setrlimit(RLIMIT_FSIZE, &old_limit);
    signal(SIGXFSZ, old_handler);
    ASSERT_EQ(rc, -1);
    ASSERT_EQ(Term().Shots().size(), shots + 1) << "one message";
    EXPECT_NE(Term().Shots().back().Text().find("Disk write error - disk is full"), std::string::npos)
        << Term().Shots().back().Text();
    EXPECT_TRUE(FilesIn("out").empty());
  }
  PrintJob("ROOM AGAIN");
  EXPECT_NE(PdfText("out/report.pdf").find("ROOM AGAIN"), std::string::npos);
}

}  // namespace
