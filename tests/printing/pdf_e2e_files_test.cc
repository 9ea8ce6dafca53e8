// The group and the checks of the PDF port's end-to-end run (tests/e2e/pdf_port_e2e.sh),
// both skipped unless MARLOVA_E2E_PDF_DIR names the run's directory:
//   MakeGroup     makes the group REPORTS there: 60 tapes, 330 programs;
//   ReadAsPrinted prints the same four jobs marlova printed (report by tape number, by
//                 title, labels in one and in two columns) into the capture, takes the
//                 control codes out, and compares the text poppler reads from report.pdf,
//                 report-2.pdf, report-3.pdf and report-4.pdf line by line and page by
//                 page; in the label PDFs lines stand 1/8 in and characters 1/17.1 in apart.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "tests/printing/print_test.h"

namespace fs = std::filesystem;

namespace {

const char* PdfRunDir() { return std::getenv("MARLOVA_E2E_PDF_DIR"); }

std::string Output(const std::string& command) {
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
  std::string text;
  if (!pipe) return text;
  char buffer[4096];
  for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe.get())) > 0;) text.append(buffer, n);
  return text;
}

std::string TrimRight(std::string s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

using PageLines = std::vector<std::vector<std::string>>;

// Pages of lines, trailing blanks trimmed, from text with a form feed after each page.
PageLines SplitPages(const std::string& text) {
  PageLines pages(1);
  std::string line;
  auto end_line = [&] {
    pages.back().push_back(TrimRight(line));
    line.clear();
  };
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\f') {
      if (!line.empty()) end_line();
      pages.emplace_back();
    } else if (c == '\n') {
      end_line();
    } else if (c != '\r') {
      line += c;
    }
  }
  if (!line.empty()) end_line();
  if (pages.back().empty()) pages.pop_back();  // nothing after the last form feed
  for (auto& page : pages)
    while (!page.empty() && page.back().empty()) page.pop_back();
  return pages;
}

// The printed text of a byte stream: the control codes of the default PRINTER.CFG taken
// out (ESC W and ESC - with their parameter), CP437 as UTF-8.
std::string PrintedText(const std::string& bytes) {
  static const char* const kUpper[128] = {
      "Ç", "ü", "é", "â", "ä", "à", "å", "ç", "ê", "ë", "è", "ï", "î", "ì", "Ä", "Å", "É", "æ", "Æ", "ô", "ö", "ò",
      "û", "ù", "ÿ", "Ö", "Ü", "¢", "£", "¥", "₧", "ƒ", "á", "í", "ó", "ú", "ñ", "Ñ", "ª", "º", "¿", "⌐", "¬", "½",
      "¼", "¡", "«", "»"};
  std::string text;
  for (size_t i = 0; i < bytes.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(bytes[i]);
    if (c == 27) {
      const char code = i + 1 < bytes.size() ? bytes[i + 1] : 0;
      i += (code == 'W' || code == '-') ? 2 : 1;
    } else if (c == 18 || c == 15) {
      continue;
    } else if (c == '\r') {
      continue;
    } else if (c >= 128) {
      text += kUpper[c - 128] != nullptr ? kUpper[c - 128] : "?";
    } else {
      text += static_cast<char>(c);
    }
  }
  return text;
}

std::vector<TapeRec> Tapes() {
  std::vector<TapeRec> tapes;
  const char* const brands[] = {"Sony", "JVC", "TDK", "Maxell", "BASF"};
  for (int t = 1; t <= 60; ++t) {
    TapeRec tape = cf::MakeTape(std::to_string(t), "Tape " + std::to_string(t) + (t % 7 == 0 ? " Caf\x82 Cr\x8Ame" : ""),
                                brands[t % 5]);
    tape.SetPurchaseMonth(static_cast<int16_t>(1 + t % 12));
    tape.SetPurchaseDay(static_cast<int16_t>(1 + t % 28));
    tape.SetPurchaseYear(static_cast<int16_t>(1985 + t % 6));
    tapes.push_back(tape);
  }
  return tapes;
}

// Five programs a tape, seven on every tenth (a label continues), notes on some.
std::vector<ProgRec> Programs() {
  std::vector<ProgRec> programs;
  const char* const titles[] = {"The Big Sleep", "Casablanca", "M\x84rchen", "Brief Encounter", "Notorious",
                                "Rebecca",       "Vertigo",    "Psycho",    "Les Mis\x82rables", "Metropolis", "Nosferatu"};
  int n = 0;
  for (int t = 1; t <= 60; ++t) {
    const int count = t % 10 == 0 ? 7 : 5;
    for (int k = 1; k <= count; ++k, ++n) {
      ProgramFields f;
      f.Tape = std::to_string(t);
      f.Number = std::to_string(k);
      f.Title = titles[n % 11];
      f.SubTitle = n % 3 == 0 ? "Part " + std::to_string(n % 4 + 1) : "";
      f.Year = static_cast<int16_t>(1950 + n % 40);
      f.Month = static_cast<int16_t>(1 + n % 12);
      f.Day = static_cast<int16_t>(1 + n % 28);
      f.Start = std::to_string(k * 310);
      f.End = std::to_string(k * 310 + 290);
      f.Length = static_cast<int16_t>(90 + n % 60);
      ProgRec p = MakeProgram(f);
      p.SetStar(n % 2 ? "Humphrey Bogart" : "Ingrid Bergman");
      p.SetCategory(n % 4 ? "Drama" : "Film noir");
      p.SetRating("GPMRN"[n % 5]);
      if (n % 4 == 1) p.SetNotes1("Recorded off air, good copy");
      if (n % 8 == 3) p.SetNotes3("Ends before the credits \xae" "sic\xaf");
      programs.push_back(p);
    }
  }
  return programs;
}

class PdfE2eFiles : public PrintTest {};

TEST_F(PdfE2eFiles, MakeGroup) {
  if (PdfRunDir() == nullptr) GTEST_SKIP() << "MARLOVA_E2E_PDF_DIR is not set";
  cf::CreateGroup(std::string(PdfRunDir()) + "/REPORTS", Tapes(), Programs());
}

// Words of a page of a PDF with their left and top edges, in points.
struct Word {
  double x, y;
  std::string text;
};
std::vector<Word> Words(const std::string& pdf, int page) {
  const std::string p = std::to_string(page);
  const std::string xml = Output("pdftotext -bbox -f " + p + " -l " + p + " '" + pdf + "' -");
  std::vector<Word> words;
  const std::regex re(R"re(<word xMin="([-0-9.]+)" yMin="([-0-9.]+)" xMax="[-0-9.]+" yMax="[-0-9.]+">([^<]*)</word>)re");
  for (std::sregex_iterator it(xml.begin(), xml.end(), re), end; it != end; ++it)
    words.push_back({std::stod((*it)[1]), std::stod((*it)[2]), (*it)[3]});
  return words;
}

// The text of every page as it stands on the sheet: each word of pdftotext -bbox put in
// the line and column its box lies at, for a pitch and line spacing in points. Lines are
// counted from the top of the form (the first line of the first page is line 0) and
// columns from the left end of the carriage, a quarter inch in; trailing blank lines and
// blanks are dropped, as in SplitPages.
PageLines TextByPosition(const std::string& pdf, double pitch, double line_pt) {
  const std::string xml = Output("pdftotext -bbox '" + pdf + "' -");
  const std::regex re(R"re(<word xMin="([-0-9.]+)" yMin="([-0-9.]+)" xMax="[-0-9.]+" yMax="[-0-9.]+">([^<]*)</word>)re");
  PageLines pages;
  double first_top = 0;
  bool have_first = false;
  size_t at = 0;
  for (;;) {
    const size_t page_start = xml.find("<page ", at);
    if (page_start == std::string::npos) break;
    const size_t page_end = std::min(xml.find("</page>", page_start), xml.size());
    at = page_end;
    std::vector<std::string> lines;
    const std::string body = xml.substr(page_start, page_end - page_start);
    struct Placed {
      long row, column;
      std::string text;
    };
    std::vector<Placed> placed;
    for (std::sregex_iterator it(body.begin(), body.end(), re), end; it != end; ++it) {
      const double x = std::stod((*it)[1]), y = std::stod((*it)[2]);
      if (!have_first) {
        first_top = y;
        have_first = true;
      }
      placed.push_back({std::lround((y - first_top) / line_pt), std::lround((x - 18.0) / pitch), (*it)[3]});
    }
    // pdftotext lists words in its reading order; the sheet is read left to right.
    std::sort(placed.begin(), placed.end(), [](const Placed& a, const Placed& b) {
      return a.row != b.row ? a.row < b.row : a.column < b.column;
    });
    for (const Placed& w : placed) {
      if (w.row < 0 || w.column < 0 || w.row > 200 || w.column > 200) {
        ADD_FAILURE() << "a word off the form: " << w.text;
        continue;
      }
      if (lines.size() <= static_cast<size_t>(w.row)) lines.resize(w.row + 1);
      // Columns count characters, so UTF-8 sequences are counted as one.
      std::string& text = lines[w.row];
      size_t chars = 0;
      for (char c : text) chars += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
      if (chars > static_cast<size_t>(w.column)) {
        ADD_FAILURE() << "words overlap at line " << w.row << ": " << w.text;
        continue;
      }
      text.append(w.column - chars, ' ');
      text += w.text;
    }
    while (!lines.empty() && lines.back().empty()) lines.pop_back();
    pages.push_back(lines);
  }
  return pages;
}

TEST_F(PdfE2eFiles, ReadAsPrinted) {
  if (PdfRunDir() == nullptr) GTEST_SKIP() << "MARLOVA_E2E_PDF_DIR is not set";
  const std::string dir = PdfRunDir();
  const std::time_t now = std::time(nullptr);
  std::tm today{};
  localtime_r(&now, &today);
  Term().SetNow({today.tm_year + 1900, today.tm_mon + 1, today.tm_mday, 10, 0, 0, 0});
  Catalogue& cat = TheCatalogue();
  cat.GroupPath.clear();
  cat.GroupName = "REPORTS";
  OpenFile(cat.TapeFile, dir + "/REPORTS.TDT", TapeRec::kSize);
  OpenIndex(cat.TapeIndex, dir + "/REPORTS.TIX", 4, false);
  OpenFile(cat.ProgramFile, dir + "/REPORTS.PDT", ProgRec::kSize);
  OpenIndex(cat.ProgramIndex, dir + "/REPORTS.PIX", 8, false);
  cat.FilesOpen = true;

  struct Job {
    const char* pdf;
    void (*print)();
    const char* keys;
    bool ends_in_form_feed;
    double pitch;  // points a column
    double line;   // points a line
    int skip;      // lines of an earlier job in the same capture
  };
  // The labels in one column come after an alignment test label, a job of its own: the
  // codes for condensed print and 8 lines an inch went to the printer in that job.
  const Job jobs[] = {
      {"report.pdf", PrintByTapeNumber, "", true, 6.0, 12.0, 0},
      {"report-2.pdf", PrintByTitle, "", true, 6.0, 12.0, 0},
      {"report-4.pdf", PrintLabelsSingle, "{Enter}nyy", false, 4.2, 9.0, 8},
      {"report-5.pdf", PrintLabelsDouble, "{Enter}nn", false, 4.2, 9.0, 0},
  };
  for (const Job& job : jobs) {
    SCOPED_TRACE(job.pdf);
    Printed().clear();
    Type(job.keys);
    ASSERT_EQ(Run(job.print), -1);
    const std::string& bytes = Printed();
    std::string printed = PrintedText(bytes);
    for (int i = 0; i < job.skip; ++i) printed.erase(0, printed.find('\n') + 1);
    if (!job.ends_in_form_feed) {
      // Labels run on over the forms without a form feed: 88 lines of 1/8 in to 11 in.
      std::string paged;
      int lines = 0;
      for (char c : printed) {
        paged += c;
        if (c == '\n' && ++lines % 88 == 0) paged += '\f';
      }
      printed = paged;
    }
    const PageLines want = SplitPages(printed);
    const PageLines got = TextByPosition(dir + "/out/" + job.pdf, job.pitch, job.line);
    ASSERT_GT(want.size(), 1u);
    if (job.ends_in_form_feed) {
      EXPECT_EQ(bytes.back(), '\f');
      EXPECT_EQ(want.size(), static_cast<size_t>(std::count(bytes.begin(), bytes.end(), '\f'))) << "a page a form feed";
    }
    ASSERT_EQ(got.size(), want.size()) << "pages";
    for (size_t p = 0; p < want.size(); ++p) {
      ASSERT_EQ(got[p], want[p]) << "page " << p + 1;
    }
  }
  EXPECT_FALSE(fs::exists(dir + "/out/report-6.pdf"));
  const PageLines test_label = TextByPosition(dir + "/out/report-3.pdf", 4.2, 9.0);
  EXPECT_EQ(test_label, PageLines(1, std::vector<std::string>(7, std::string(59, 'X'))));

  // The labels: lines 1/8 in (9 pt) apart, characters 1/17.1 in (4.2 pt) apart.
  for (const char* pdf : {"report-4.pdf", "report-5.pdf"}) {
    SCOPED_TRACE(pdf);
    const std::vector<Word> words = Words(dir + "/out/" + pdf, 1);
    ASSERT_GT(words.size(), 100u);
    double top = words[0].y;
    for (const Word& w : words) top = std::min(top, w.y);
    for (const Word& w : words) {
      const double line = (w.y - top) / 9.0;
      const double column = (w.x - 18.0) / (72.0 * 14 / 240);
      EXPECT_NEAR(line, std::round(line), 0.01) << w.text;
      EXPECT_NEAR(column, std::round(column), 0.02) << w.text;
    }
  }
  // Column 2 of the two-column labels: its tape number field from print column 70, the
  // number right-justified in it ("   2": the digit in column 73).
  const std::vector<Word> words = Words(dir + "/out/report-5.pdf", 1);
  const bool second_column = std::any_of(words.begin(), words.end(), [](const Word& w) {
    return w.text == "2" && std::abs(w.x - (18.0 + 72 * 4.2)) < 0.05;
  });
  EXPECT_TRUE(second_column);
}

}  // namespace
