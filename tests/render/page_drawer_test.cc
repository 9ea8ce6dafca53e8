// Drawing pages: the PDF's text and fonts as poppler reads them, character positions at
// each pitch and line spacing, the sheet sizes, PNG pixels for the styles and glyphs, and
// marlprint's command line.
#include <cairo.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "render/escp_interpreter.h"
#include "render/page_drawer.h"

namespace fs = std::filesystem;

namespace {

const std::string ESC = "\x1b";

class Scratch {
 public:
  Scratch() : dir_(fs::temp_directory_path() / ("marlova-render-test-" + std::to_string(::getpid()))) {
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  ~Scratch() { fs::remove_all(dir_); }
  fs::path operator/(const std::string& name) const { return dir_ / name; }

 private:
  fs::path dir_;
};

// Output and exit status of a shell command.
struct Ran {
  std::string out;
  int status = -1;
};
Ran Shell(const std::string& command) {
  Ran ran;
  FILE* pipe = popen((command + " 2>&1").c_str(), "r");
  if (pipe == nullptr) return ran;
  char buffer[4096];
  for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) ran.out.append(buffer, n);
  const int status = pclose(pipe);
  ran.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return ran;
}

std::string Quote(const fs::path& path) { return "'" + path.string() + "'"; }

void WriteFile(const fs::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

// The stream rendered into a PDF file.
void RenderPdf(const std::string& bytes, const fs::path& pdf, render::Paper paper = render::Paper::Letter) {
  std::ofstream out(pdf, std::ios::binary);
  render::PdfWriter writer(paper, [&](const unsigned char* data, size_t size) {
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    return static_cast<bool>(out);
  });
  render::EscpInterpreter interpreter(writer);
  interpreter.Feed(bytes);
  interpreter.Finish();
  ASSERT_TRUE(writer.Finish()) << writer.Error();
}

struct Word {
  double x_min, y_min, x_max;
  std::string text;
};
// The words of page 1 with their boxes (points), as pdftotext -bbox gives them.
std::vector<Word> Words(const fs::path& pdf) {
  const Ran ran = Shell("pdftotext -bbox -f 1 -l 1 " + Quote(pdf) + " -");
  std::vector<Word> words;
  const std::regex word_re(R"re(<word xMin="([-0-9.]+)" yMin="([-0-9.]+)" xMax="([-0-9.]+)" yMax="[-0-9.]+">([^<]*)</word>)re");
  for (std::sregex_iterator it(ran.out.begin(), ran.out.end(), word_re), end; it != end; ++it)
    words.push_back({std::stod((*it)[1]), std::stod((*it)[2]), std::stod((*it)[3]), (*it)[4]});
  // Line by line, left to right (pdftotext lists columns apart).
  std::sort(words.begin(), words.end(), [](const Word& a, const Word& b) {
    return std::abs(a.y_min - b.y_min) > 0.5 ? a.y_min < b.y_min : a.x_min < b.x_min;
  });
  return words;
}

TEST(PdfDrawing, TextIsSelectableWithTheRightGlyphsAndTheFacesEmbedded) {
  Scratch dir;
  const fs::path pdf = dir / "t.pdf";
  RenderPdf("\xc9\xcd\xcd\xbb caf\x82 na\xa4v \x81" "ber \x9c" "5\r\n" + ESC + "Ebold" + ESC + "F " + ESC + "4italic" + ESC +
                "E both" + ESC + "5" + ESC + "F\r\n\xc0\xc4\xd9 \xb0\xb1\xb2\xdb\r\n",
            pdf);
  const std::string text = Shell("pdftotext -layout " + Quote(pdf) + " -").out;
  EXPECT_NE(text.find("╔══╗ café nañv über £5\n"), std::string::npos) << text;
  EXPECT_NE(text.find("bold italic both\n"), std::string::npos) << text;
  EXPECT_NE(text.find("└─┘ ░▒▓█\n"), std::string::npos) << text;
  const std::string fonts = Shell("pdffonts " + Quote(pdf)).out;
  for (const char* face : {"DejaVuSansMono ", "DejaVuSansMono-Bold ", "DejaVuSansMono-Oblique ", "DejaVuSansMono-BoldOblique "}) {
    const std::regex embedded_subset(std::string("\\+") + face + ".* yes +yes +yes");
    EXPECT_TRUE(std::regex_search(fonts, embedded_subset)) << face << "\n" << fonts;
  }
}

// Columns stay where the printer put them: each word starts at its column times the pitch,
// and lines are the line spacing apart.
TEST(PdfDrawing, CharactersStandAtTheirColumnsAndLines) {
  struct Case {
    const char* what;
    std::string codes;
    double column_pt;  // width of one column in points
    double line_pt;    // line spacing in points
  };
  const Case cases[] = {
      {"10 cpi, 6 lpi", ESC + "2", 7.2, 12.0},
      {"12 cpi", ESC + "M", 6.0, 12.0},
      {"17.1 cpi, 8 lpi", ESC + "0\x0f", 72.0 / (240.0 / 14), 9.0},
      {"5 cpi", ESC + "W1", 14.4, 12.0},
  };
  Scratch dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path pdf = dir / "p.pdf";
    std::string stream = c.codes;
    for (int line = 0; line < 4; ++line) stream += std::string(line * 3, ' ') + "ab  cd" + std::string(20, ' ') + "ef\r\n";
    RenderPdf(stream, pdf);
    const std::vector<Word> words = Words(pdf);
    ASSERT_EQ(words.size(), 12u);
    for (int line = 0; line < 4; ++line) {
      const Word* w = &words[line * 3];
      const int columns[3] = {line * 3, line * 3 + 4, line * 3 + 26};
      for (int i = 0; i < 3; ++i) {
        EXPECT_NEAR(w[i].x_min - words[0].x_min, columns[i] * c.column_pt, 0.1) << w[i].text;
        EXPECT_NEAR(w[i].x_max - w[i].x_min, 2 * c.column_pt, 0.1) << w[i].text;
        EXPECT_NEAR(w[i].y_min - words[0].y_min, line * c.line_pt, 0.1) << w[i].text;
      }
    }
  }
  // The carriage starts a quarter inch in, the first line at the top of the form.
  const fs::path pdf = dir / "q.pdf";
  RenderPdf("ab", pdf);
  const std::vector<Word> words = Words(pdf);
  ASSERT_EQ(words.size(), 1u);
  EXPECT_NEAR(words[0].x_min, 18.0, 0.05);
  EXPECT_LT(words[0].y_min, 3.0);
}

TEST(PdfDrawing, TheSheetIsLetterOrA4WithTheSameLines) {
  Scratch dir;
  std::string stream;
  for (int line = 1; line <= 70; ++line) stream += "line " + std::to_string(line) + std::string(70, '.') + "end\r\n";
  RenderPdf(stream, dir / "letter.pdf");
  RenderPdf(stream, dir / "a4.pdf", render::Paper::A4);
  const std::string letter = Shell("pdfinfo " + Quote(dir / "letter.pdf")).out;
  const std::string a4 = Shell("pdfinfo " + Quote(dir / "a4.pdf")).out;
  EXPECT_TRUE(std::regex_search(letter, std::regex("Page size: +612 x 792 pts"))) << letter;
  EXPECT_TRUE(std::regex_search(letter, std::regex("Pages: +2\n"))) << letter;
  EXPECT_TRUE(std::regex_search(a4, std::regex("Page size: +595.276 x 841.89 pts"))) << a4;
  EXPECT_TRUE(std::regex_search(a4, std::regex("Pages: +2\n"))) << a4;
  EXPECT_EQ(Shell("pdftotext -layout " + Quote(dir / "letter.pdf") + " -").out,
            Shell("pdftotext -layout " + Quote(dir / "a4.pdf") + " -").out);
}

// ---- PNG ---------------------------------------------------------------------------------

constexpr int kDpi = 144;

class PngPage {
 public:
  explicit PngPage(const std::string& bytes) {
    render::PngWriter writer(render::Paper::Letter, kDpi, dir_ / "" / "");
    render::EscpInterpreter interpreter(writer);
    interpreter.Feed(bytes);
    interpreter.Finish();
    EXPECT_FALSE(writer.Failed()) << writer.Error();
    surface_ = cairo_image_surface_create_from_png((dir_ / render::PngPageName(1)).c_str());
  }
  ~PngPage() { cairo_surface_destroy(surface_); }
  int Width() const { return cairo_image_surface_get_width(surface_); }
  int Height() const { return cairo_image_surface_get_height(surface_); }
  // Dark pixels in the box of columns [c0, c1) at `column_pt` a column, points y0 to y1
  // below the top of the form.
  int Ink(double x0_pt, double x1_pt, double y0_pt, double y1_pt) const {
    const unsigned char* data = cairo_image_surface_get_data(surface_);
    const int stride = cairo_image_surface_get_stride(surface_);
    const double s = kDpi / 72.0;
    int dark = 0;
    for (int y = static_cast<int>(y0_pt * s); y < static_cast<int>(y1_pt * s); ++y)
      for (int x = static_cast<int>((18 + x0_pt) * s); x < static_cast<int>((18 + x1_pt) * s); ++x) {
        const uint32_t pixel = *reinterpret_cast<const uint32_t*>(data + y * stride + x * 4);
        if ((pixel & 0xFF) < 128) ++dark;
      }
    return dark;
  }

 private:
  Scratch dir_;
  cairo_surface_t* surface_ = nullptr;
};

TEST(PngDrawing, StylesAndGlyphsShowInThePixels) {
  {
    PngPage page("x");
    EXPECT_EQ(page.Width(), 1224);
    EXPECT_EQ(page.Height(), 1584);
    EXPECT_EQ(page.Ink(7.2, 600, 0, 780), 0) << "nothing but the x";
    EXPECT_GT(page.Ink(0, 7.2, 0, 12), 0);
  }
  {
    // A full block fills most of its cell; a light shade a quarter of it or so.
    PngPage page("\xdb\xb0");
    const double cell = 7.2 * 9;
    EXPECT_GT(page.Ink(0, 7.2, 0, 9), 0.8 * cell * 4);
    EXPECT_LT(page.Ink(7.2, 14.4, 0, 9), 0.5 * cell * 4);
  }
  {
    // Underline is a rule under every column, spaces included.
    PngPage page("    " + ESC + "-1" + "    " + ESC + "-0" + "    ");
    EXPECT_EQ(page.Ink(0, 28.8, 10, 12), 0);
    EXPECT_GT(page.Ink(28.8, 57.6, 10, 12), 40);
    EXPECT_EQ(page.Ink(57.6, 86.4, 10, 12), 0);
  }
  {
    // Bold and double-strike put down more ink than the regular face, in the same columns.
    PngPage page("WWWW\r\n" + ESC + "EWWWW" + ESC + "F\r\n" + ESC + "GWWWW\r\n");
    const int regular = page.Ink(0, 28.8, 0, 12);
    EXPECT_GT(page.Ink(0, 28.8, 12, 24), regular * 9 / 8);
    EXPECT_GT(page.Ink(0, 28.8, 24, 36), regular * 9 / 8);
    EXPECT_EQ(page.Ink(28.8, 200, 0, 36), 0);
  }
  {
    // Double width: two W spread over four columns; condensed: four in 4 x 4.2 points.
    PngPage page(ESC + "W1WW" + ESC + "W0\r\n\x0fWWWW\r\n");
    EXPECT_GT(page.Ink(21.6, 28.8, 0, 12), 0);
    EXPECT_EQ(page.Ink(28.8, 100, 0, 12), 0);
    EXPECT_GT(page.Ink(12.6, 16.8, 12, 24), 0);
    EXPECT_EQ(page.Ink(16.8, 100, 12, 24), 0);
  }
  {
    // Italic leans: its top is further right than the upright face's.
    PngPage page("l\r\n" + ESC + "4l");
    const int upright_right = page.Ink(3.6, 7.2, 0, 3);
    const int italic_right = page.Ink(3.6, 7.2, 12, 15);
    EXPECT_GT(italic_right, upright_right);
  }
}

// The tallest and deepest characters (accented capitals, the halves of the integral, box
// drawing, descenders, the underscore) stand wholly on the sheet on the first line of a
// form and on the last line of a full page, at every line spacing: drawn there they put
// down the same ink as on the second line, and the PDF's text boxes lie inside the page.
// The last line of a full page is the lowest whose top still leaves the print head's 8 pt
// above the bottom of the form; one more line feed starts the next page. A line's band,
// from the faces' tallest character to their deepest, is 11.92 pt at the 10 pt face; the
// last line stands the spacing times its number below the first, less the raise that ends
// its band at the bottom edge: none at 6 lpi (its top 12 pt above the edge), 2.92 pt at
// 8 lpi (9 pt above), and at most the band less the head's 8 pt, 3.92 pt, where the top is
// just 8 pt above it. (The image rounds each line's glyphs to whole pixels, so the same
// text draws the same pixels on any line.)
TEST(PngDrawing, TheFirstAndLastLinesOfAFormLieWithinTheSheet) {
  const std::string tall = "\x8e\x8f\x90\x99\x9a\xa5\xf4\xf5\xb3\xba\xdb\xb1 gjpqy_ \xc9\xcd\xbb";
  const auto InkOf = [](const std::string& bytes) {
    PngPage page(bytes);
    return page.Ink(-18, 594, 0, 792);
  };
  struct Spacing {
    const char* what;
    std::string codes;
    int pitch;      // in 1/216 in
    double raised;  // how far the last line is raised, in points
  };
  const Spacing spacings[] = {
      {"6 lpi, 66 lines", ESC + "2", 36, 0.0},
      {"8 lpi, 88 lines", ESC + "0", 27, 2.92},
      {"7/72 in, the last line 8 pt above the bottom", ESC + "1", 21, 3.92},
      {"42/216 in", ESC + "3*", 42, 3.92},
      {"8/72 in", ESC + "A\x08", 24, 3.92},
      {"1/72 in, lines over each other", ESC + "3\x03", 3, 3.92},
  };
  for (const Spacing& c : spacings) {
    SCOPED_TRACE(c.what);
    const int last = (render::kDefaultPageLength - render::kHeadHeight) / c.pitch;  // line feeds before it
    const int second_line = InkOf(c.codes + "\r\n" + tall);
    ASSERT_GT(second_line, 0);
    EXPECT_EQ(InkOf(c.codes + tall), second_line) << "first line";
    EXPECT_EQ(InkOf(c.codes + std::string(last, '\n') + tall), second_line) << "last line";
    EXPECT_EQ(InkOf(c.codes + std::string(last + 1, '\n') + tall), 0) << "a line more is on the next page";

    Scratch dir;  // after the images, whose scratch directory is the same
    RenderPdf(c.codes + tall + "\r\n" + std::string(last - 1, '\n') + tall, dir / "p.pdf");
    const Ran ran = Shell("pdftotext -bbox " + Quote(dir / "p.pdf") + " -");
    const std::regex word_re(R"re(<word xMin="[-0-9.]+" yMin="([-0-9.]+)" xMax="[-0-9.]+" yMax="([-0-9.]+)">)re");
    std::vector<double> tops;
    for (std::sregex_iterator it(ran.out.begin(), ran.out.end(), word_re), end; it != end; ++it) {
      tops.push_back(std::stod((*it)[1]));
      EXPECT_GE(std::stod((*it)[1]), 0.0) << it->str();
      EXPECT_LE(std::stod((*it)[2]), 792.0) << it->str();
    }
    ASSERT_EQ(tops.size(), 6u) << ran.out;
    std::sort(tops.begin(), tops.end());
    EXPECT_NEAR(tops.back() - tops.front(), last * c.pitch / 3.0 - c.raised, 0.01);
  }
}

// ---- marlprint ---------------------------------------------------------------------------

const std::string kMarlprint = MARLPRINT_BIN;

TEST(Marlprint, WritesAPdfOrPngPagesFromAFileOrStandardInput) {
  Scratch dir;
  WriteFile(dir / "LPT1.PRN", "PAGE ONE\r\n\x0c" "PAGE TWO \x82\r\n\x0c");
  Ran ran = Shell(kMarlprint + " --pdf " + Quote(dir / "out.pdf") + " " + Quote(dir / "LPT1.PRN"));
  ASSERT_EQ(ran.status, 0) << ran.out;
  EXPECT_EQ(ran.out, "");
  EXPECT_EQ(Shell("pdftotext -layout " + Quote(dir / "out.pdf") + " -").out, "PAGE ONE\n\fPAGE TWO é\n\f");

  ran = Shell(kMarlprint + " < " + Quote(dir / "LPT1.PRN") + " | pdftotext -layout - -");
  EXPECT_EQ(ran.out, "PAGE ONE\n\fPAGE TWO é\n\f");

  // Nothing in, nothing out on standard output (a spooler pipe without a job); a file
  // still gets its one blank page.
  ran = Shell(kMarlprint + " < /dev/null | wc -c");
  EXPECT_EQ(ran.out, "0\n");
  ASSERT_EQ(Shell(kMarlprint + " --pdf " + Quote(dir / "empty.pdf") + " < /dev/null").status, 0);
  EXPECT_TRUE(std::regex_search(Shell("pdfinfo " + Quote(dir / "empty.pdf")).out, std::regex("Pages: +1\n")));

  ran = Shell("cat " + Quote(dir / "LPT1.PRN") + " | " + kMarlprint + " --paper a4 --pdf " + Quote(dir / "a4.pdf") + " -");
  ASSERT_EQ(ran.status, 0) << ran.out;
  EXPECT_NE(Shell("pdfinfo " + Quote(dir / "a4.pdf")).out.find("(A4)"), std::string::npos);

  ran = Shell(kMarlprint + " --png " + Quote(dir / "pages") + " --dpi 50 " + Quote(dir / "LPT1.PRN"));
  ASSERT_EQ(ran.status, 0) << ran.out;
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir / "pages")) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"page-0001.png", "page-0002.png"}));
  EXPECT_NE(Shell("file " + Quote(dir / "pages/page-0001.png")).out.find("425 x 550"), std::string::npos);
}

// The names in a directory, sorted.
std::vector<std::string> Listing(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

std::string Contents(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Width x height of a PNG image, as "425 x 550".
std::string PngSize(const fs::path& path) {
  cairo_surface_t* image = cairo_image_surface_create_from_png(path.c_str());
  const std::string size = std::to_string(cairo_image_surface_get_width(image)) + " x " +
                           std::to_string(cairo_image_surface_get_height(image));
  cairo_surface_destroy(image);
  return size;
}

// A PNG directory holds the pages of the last run only: pages of an earlier, longer run
// are removed, files of other names are not, and a page is whole or as it was.
TEST(Marlprint, APngDirectoryHoldsThePagesOfTheLastRunOnly) {
  Scratch dir;
  const fs::path pages = dir / "pages";
  WriteFile(dir / "four.prn", "ONE\x0cTWO\x0cTHREE\x0c" "FOUR\x0c");
  WriteFile(dir / "two.prn", "UNO\x0c" "DUE\x0c");
  Ran ran = Shell(kMarlprint + " --png " + Quote(pages) + " --dpi 50 " + Quote(dir / "four.prn"));
  ASSERT_EQ(ran.status, 0) << ran.out;
  // Files a run never names: not pages of this naming, or not files.
  const std::vector<std::string> others = {"cover.png", "page-0003.txt", "page-3.png", "page-00003.png",
                                           "page-0003.png.keep"};
  for (const std::string& name : others) WriteFile(pages / name, "MINE");
  fs::create_directory(pages / "page-0005.png");

  ran = Shell(kMarlprint + " --png " + Quote(pages) + " --dpi 20 " + Quote(dir / "two.prn"));
  ASSERT_EQ(ran.status, 0) << ran.out;
  std::vector<std::string> want = others;
  want.insert(want.end(), {"page-0001.png", "page-0002.png", "page-0005.png"});
  std::sort(want.begin(), want.end());
  EXPECT_EQ(Listing(pages), want);
  for (const std::string& name : others) EXPECT_EQ(Contents(pages / name), "MINE") << name;
  EXPECT_TRUE(fs::is_directory(pages / "page-0005.png"));
  EXPECT_EQ(PngSize(pages / "page-0001.png"), "170 x 220");
  EXPECT_EQ(PngSize(pages / "page-0002.png"), "170 x 220");

  // A run whose writes fail (the file size limit, its signal ignored) leaves each page as
  // it was and no file of its own behind.
  const std::string first = Contents(pages / "page-0001.png");
  ran = Shell("trap '' XFSZ; ulimit -f 1; " + kMarlprint + " --png " + Quote(pages) + " --dpi 600 " +
              Quote(dir / "four.prn"));
  EXPECT_EQ(ran.status, 1) << ran.out;
  EXPECT_NE(ran.out.find("page-0001.png"), std::string::npos) << ran.out;
  EXPECT_EQ(Listing(pages), want);
  EXPECT_TRUE(Contents(pages / "page-0001.png") == first) << "page 1 changed";
}

// --pdf through a symbolic link writes the file the link leads to and keeps the link.
TEST(Marlprint, APdfNamedThroughALinkReplacesTheLinksTarget) {
  struct Case {
    const char* what;
    std::string link;    // made in the scratch directory
    std::string points;  // what the link holds
    std::string target;  // the file that takes the PDF
    bool target_exists;
  };
  const Case cases[] = {
      {"a link to a file in another directory", "link.pdf", "real/target.pdf", "real/target.pdf", true},
      {"a relative link from within a directory", "sub/link.pdf", "../real/target.pdf", "real/target.pdf", true},
      {"a link to a link", "outer.pdf", "sub/link.pdf", "real/target.pdf", true},
      {"a link to a file not yet there", "new.pdf", "real/new-target.pdf", "real/new-target.pdf", false},
  };
  Scratch dir;
  WriteFile(dir / "in.prn", "THROUGH THE LINK\r\n");
  fs::create_directories(dir / "real");
  fs::create_directories(dir / "sub");
  fs::create_symlink("../real/target.pdf", dir / "sub/link.pdf");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (!fs::is_symlink(dir / c.link)) fs::create_symlink(c.points, dir / c.link);
    if (c.target_exists) WriteFile(dir / c.target, "EARLIER");
    const Ran ran = Shell(kMarlprint + " --pdf " + Quote(dir / c.link) + " " + Quote(dir / "in.prn"));
    ASSERT_EQ(ran.status, 0) << ran.out;
    ASSERT_TRUE(fs::is_symlink(dir / c.link));
    EXPECT_EQ(fs::read_symlink(dir / c.link).string(), c.points);
    EXPECT_EQ(Shell("pdftotext -layout " + Quote(dir / c.target) + " -").out, "THROUGH THE LINK\n\f");
  }
  EXPECT_TRUE(fs::is_symlink(dir / "sub/link.pdf"));
  EXPECT_EQ(Listing(dir / "real"), (std::vector<std::string>{"new-target.pdf", "target.pdf"}));
  EXPECT_EQ(Listing(dir / "sub"), (std::vector<std::string>{"link.pdf"}));
  EXPECT_EQ(Listing(dir / ""), (std::vector<std::string>{"in.prn", "link.pdf", "new.pdf", "outer.pdf", "real", "sub"}));
}

TEST(Marlprint, SaysWhatIsWrongWithANonZeroStatus) {
  Scratch dir;
  WriteFile(dir / "in.prn", "TEXT\r\n");
  std::string big;
  for (int i = 0; i < 3000; ++i) big += "LINE " + std::to_string(i) + "\r\n";
  WriteFile(dir / "big.prn", big);
  fs::create_symlink("loop-b.pdf", dir / "loop-a.pdf");
  fs::create_symlink("loop-a.pdf", dir / "loop-b.pdf");
  struct Case {
    const char* what;
    std::string args;
    int status;
    const char* message;
  };
  const Case cases[] = {
      {"unreadable input", Quote(dir / "missing.prn") + " --pdf " + Quote(dir / "x.pdf"), 1,
       "missing.prn: No such file or directory"},
      {"a directory as input", Quote(dir / "") + " --pdf " + Quote(dir / "x.pdf"), 1, "Is a directory"},
      {"unwritable output", "--pdf " + Quote(dir / "no/such/dir/x.pdf") + " " + Quote(dir / "in.prn"), 1,
       "x.pdf: No such file or directory"},
      {"a PNG directory that cannot be made", "--png " + Quote(dir / "no/such") + " " + Quote(dir / "in.prn"), 1,
       "no/such: No such file or directory"},
      {"a full device", "--pdf /dev/full " + Quote(dir / "in.prn"), 1, "/dev/full: No space left on device"},
      {"a loop of links", "--pdf " + Quote(dir / "loop-a.pdf") + " " + Quote(dir / "in.prn"), 1,
       "loop-a.pdf: Too many levels of symbolic links"},
      {"an unknown option", "--colour " + Quote(dir / "in.prn"), 2, "unknown option: --colour"},
      {"an unknown paper", "--paper b5 --pdf " + Quote(dir / "x.pdf"), 2, "unknown paper: b5"},
      {"a dpi out of range", "--dpi 5 --png " + Quote(dir / "p"), 2, "--dpi takes a whole number from 10 to 1200"},
      {"a value missing", "--pdf", 2, "--pdf needs a value"},
      {"two outputs", "--pdf a.pdf --png p", 2, "cannot be given together"},
      {"two inputs", "a b --pdf " + Quote(dir / "x.pdf"), 2, "only one input file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Ran ran = Shell(kMarlprint + " " + c.args + " < /dev/null");
    EXPECT_EQ(ran.status, c.status) << ran.out;
    EXPECT_NE(ran.out.find(c.message), std::string::npos) << ran.out;
    EXPECT_FALSE(fs::exists(dir / "x.pdf"));
  }
  EXPECT_TRUE(fs::is_character_file("/dev/full")) << "a device written to is never removed";
  EXPECT_EQ(fs::read_symlink(dir / "loop-a.pdf"), "loop-b.pdf") << "a loop of links is left as it was";

  // A failed run leaves a file of an earlier run as it was.
  WriteFile(dir / "old.pdf", "EARLIER");
  const Ran failed = Shell("ulimit -f 1; " + kMarlprint + " --pdf " + Quote(dir / "old.pdf") + " " + Quote(dir / "big.prn"));
  EXPECT_NE(failed.status, 0);
  std::ifstream old(dir / "old.pdf");
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(old), {}), "EARLIER");

  Ran ran = Shell(kMarlprint + " --help");
  EXPECT_EQ(ran.status, 0);
  EXPECT_EQ(ran.out.rfind("Usage: marlprint [--pdf OUT.pdf | --png DIR] [--paper letter|a4] [--dpi N] [FILE]\n", 0), 0u);
  ran = Shell(kMarlprint + " --version");
  EXPECT_EQ(ran.status, 0);
  EXPECT_EQ(ran.out, "marlprint (Marlova) Version 1.1\n");
  // Standard output a terminal: the PDF is not poured onto it.
  if (Shell("command -v script").status == 0) {
    ran = Shell("script -qec '" + kMarlprint + " " + (dir / "in.prn").string() + "' /dev/null");
    EXPECT_NE(ran.out.find("standard output is a terminal"), std::string::npos) << ran.out;
  }
}

}  // namespace
