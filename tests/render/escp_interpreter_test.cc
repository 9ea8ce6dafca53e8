// The ESC/P interpreter on small hand-made streams: where each code puts the characters
// and in what style, how lines wrap and pages end, and that codes it does not know are
// skipped with their parameters.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/cp437.h"
#include "render/escp_interpreter.h"

namespace {

using render::EscpInterpreter;
using render::Page;
using render::ScriptPosition;
using render::TextRun;

// Collects finished pages in the order the interpreter hands them over. Each one is copied, so the
// tests can go on reading it after the callback has returned.
struct Pages : render::PageSink {
  std::vector<Page> pages;
  void TakePage(const Page& page) override { pages.push_back(page); }
};

// Feeds the whole stream in one call. Finish comes before the pages are read because a last page
// that no form feed has closed is delivered only then; even an empty stream gives one blank page.
std::vector<Page> Interpret(const std::string& bytes) {
  Pages sink;
  EscpInterpreter interpreter(sink);
  interpreter.Feed(bytes);
  interpreter.Finish();
  return sink.pages;
}

// The runs as "X,Y,Advance,flags:text", flags B bold, I italic, U underline, ^ super, _ sub.
std::string Describe(const TextRun& run) {
  std::string text;
  // Code points from 128 up become '?', so a layout shows how many such characters were printed
  // but not which; the code page test compares the glyphs themselves.
  for (char32_t ch : run.Text) text += ch < 128 ? static_cast<char>(ch) : '?';
  std::string flags;
  if (run.Bold) flags += 'B';
  if (run.Italic) flags += 'I';
  if (run.Underline) flags += 'U';
  if (run.Script == ScriptPosition::Super) flags += '^';
  if (run.Script == ScriptPosition::Sub) flags += '_';
  return std::to_string(run.X) + "," + std::to_string(run.Y) + "," + std::to_string(run.Advance) + "," + flags + ":" +
         text;
}

// Every run of every page, pages separated by "|".
std::string Layout(const std::string& bytes) {
  std::string out;
  for (const Page& page : Interpret(bytes)) {
    // The separator depends on the text so far being non-empty. That holds after a blank page too,
    // because such a page is written as "(blank)" and not as nothing.
    if (!out.empty()) out += " | ";
    std::string runs;
    for (const TextRun& run : page.Runs) runs += (runs.empty() ? "" : " ") + Describe(run);
    out += runs.empty() ? "(blank)" : runs;
  }
  return out;
}

// A std::string, so that + joins it to literals. Keeping it apart also stops a following hex digit
// from being read as part of the escape, as the E of ESC E would be in "\x1bE".
const std::string ESC = "\x1b";
// Builds parameters that may hold a zero byte. A string made from a plain literal would end at the
// NUL and lose it.
std::string Bytes(std::initializer_list<int> values) {
  std::string s;
  for (int v : values) s.push_back(static_cast<char>(v));
  return s;
}

TEST(EscpInterpreter, EachCodeHasItsEffect) {
  struct Case {
    const char* what;
    std::string bytes;
    const char* layout;
  };
  // X and Advance count 1/240 inch, Y counts 1/216 inch. Pica at 10 cpi is 240/10 = 24, elite
  // 240/12 = 20, and a line at 6 lpi is 216/6 = 36. ESC A 10 gives 10/72 inch = 30, and a left
  // margin of 5 pica columns gives X = 120. Literals such as "\x0f" "AB" are split because the hex
  // escape would otherwise take in the letters after it.
  const Case cases[] = {
      {"pica by default, CR LF at 1/6 in", "AB\r\nC", "0,0,24,:AB 0,36,24,:C"},
      {"LF alone also returns the carriage", "AB\nC", "0,0,24,:AB 0,36,24,:C"},
      {"CR alone prints over the line", "AB\rC", "0,0,24,:AB 0,0,24,:C"},
      {"elite, ESC M", ESC + "MAB", "0,0,20,:AB"},
      {"15 cpi, ESC g", ESC + "gA", "0,0,16,:A"},
      {"condensed pica, SI", "\x0f" "AB", "0,0,14,:AB"},
      {"condensed pica, ESC SI", ESC + "\x0f" "A", "0,0,14,:A"},
      {"condensed elite", ESC + "M\x0f" "A", "0,0,12,:A"},
      {"DC2 ends condensed", "\x0f" "A\x12" "B", "0,0,14,:A 14,0,24,:B"},
      {"ESC P back to pica", ESC + "MA" + ESC + "PB", "0,0,20,:A 20,0,24,:B"},
      {"double width, ESC W 1 and ESC W 0", ESC + "W\x01" "A" + ESC + Bytes({'W', 0}) + "B", "0,0,48,:A 48,0,24,:B"},
      {"double width, ESC W '1'", ESC + "W1A", "0,0,48,:A"},
      {"SO lasts to the end of the line", "\x0e" "A\r\nB", "0,0,48,:A 0,36,24,:B"},
      {"DC4 ends SO", "\x0e" "A\x14" "B", "0,0,48,:A 48,0,24,:B"},
      {"8 lpi, ESC 0", ESC + "0A\r\nB\r\nC", "0,0,24,:A 0,27,24,:B 0,54,24,:C"},
      {"6 lpi again, ESC 2", ESC + "0" + ESC + "2A\r\nB", "0,0,24,:A 0,36,24,:B"},
      {"7/72 in, ESC 1", ESC + "1A\r\nB", "0,0,24,:A 0,21,24,:B"},
      {"n/216 in, ESC 3 n", ESC + "3\x14" "A\r\nB", "0,0,24,:A 0,20,24,:B"},
      {"n/72 in, ESC A n", ESC + "A\x0a" "A\r\nB", "0,0,24,:A 0,30,24,:B"},
      {"bold, ESC E and ESC F", "a" + ESC + "Eb" + ESC + "Fc", "0,0,24,:a 24,0,24,B:b 48,0,24,:c"},
      {"double-strike drawn bold, ESC G and ESC H", ESC + "Gb" + ESC + "Hc", "0,0,24,B:b 24,0,24,:c"},
      {"italic, ESC 4 and ESC 5", ESC + "4i" + ESC + "5r", "0,0,24,I:i 24,0,24,:r"},
      {"underline, ESC - 1 and ESC - 0, spaces too", "x" + ESC + "-\x01" "a b" + ESC + Bytes({'-', 0}) + "c",
       "0,0,24,:x 24,0,24,U:a b 96,0,24,:c"},
      {"superscript and subscript, ESC S, ESC T", ESC + Bytes({'S', 0}) + "2" + ESC + "S\x01" "3" + ESC + "T4",
       "0,0,24,^:2 24,0,24,_:3 48,0,24,:4"},
      {"ESC ! master select: elite, emphasised, underline", ESC + "!" + Bytes({1 | 8 | 128}) + "A",
       "0,0,20,BU:A"},
      {"ESC @ resets pitch, style and spacing", ESC + "M" + ESC + "E" + ESC + "0A" + ESC + "@\r\nB\r\nC",
       "0,0,20,B:A 0,36,24,:B 0,72,24,:C"},
      {"tab stops every 8 columns", "A\tB\tC", "0,0,24,:A 192,0,24,:B 384,0,24,:C"},
      {"tab stops in the current pitch", ESC + "M\tB", "160,0,20,:B"},
      {"backspace prints over", "AB\b_", "0,0,24,:AB 24,0,24,:_"},
      {"backspace stops at the margin", "\b\bA", "0,0,24,:A"},
      {"left margin, ESC l n", ESC + "l\x05" "A\r\nB", "120,0,24,:A 120,36,24,:B"},
      {"right margin, ESC Q n, wraps", ESC + "Q\x03" "ABCD", "0,0,24,:ABC 0,36,24,:D"},
      {"ESC x n is taken and ignored", ESC + "x\x01" "A", "0,0,24,:A"},
      {"ESC J n feeds n/216 in without a return", "AB" + ESC + "J\x10" "C", "0,0,24,:AB 48,16,24,:C"},
      {"code page 437 above 127", "\xc9\xcd\x82", "0,0,24,:???"},
      {"control characters without a meaning print nothing", Bytes({'A', 0, 7, 17, 19, 24, 127, 'B'}),
       "0,0,24,:AB"},
  };
  for (const Case& c : cases) EXPECT_EQ(Layout(c.bytes), c.layout) << c.what;
}

TEST(EscpInterpreter, LinesWrapAtTheCarriageWidthOfEachPitch) {
  struct Case {
    const char* what;
    std::string codes;
    int columns;
    int advance;
  };
  // The line is 8 inches, or 1920 units, wide: 80 x 24, 96 x 20 and 40 x 48 fill it exactly. At
  // advance 14, 137 characters take 1918 units and one more would need 1932, so the rest of the
  // line stays empty.
  const Case cases[] = {
      {"10 cpi", "", 80, 24},
      {"12 cpi", ESC + "M", 96, 20},
      {"17.1 cpi", "\x0f", 137, 14},
      {"5 cpi", ESC + "W\x01", 40, 48},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The x's fill the line to its last column, so y is the first character that no longer fits.
    // It must move to the next line together with z, in the same pitch.
    const std::vector<Page> pages = Interpret(c.codes + std::string(c.columns, 'x') + "yz");
    ASSERT_EQ(pages.size(), 1u);
    ASSERT_EQ(pages[0].Runs.size(), 2u);
    EXPECT_EQ(pages[0].Runs[0].Text.size(), static_cast<size_t>(c.columns));
    EXPECT_EQ(pages[0].Runs[0].Advance, c.advance);
    EXPECT_EQ(Describe(pages[0].Runs[1]), "0,36," + std::to_string(c.advance) + ",:yz");
  }
}

TEST(EscpInterpreter, PagesEndAtFormFeedsAndAtThePageLength) {
  struct Case {
    const char* what;
    std::string bytes;
    const char* layout;
  };
  std::string sixty_seven;
  for (int i = 1; i <= 67; ++i) sixty_seven += (i == 67 ? "L" : "x") + std::string("\r\n");
  std::string eighty_nine = ESC + "0";
  for (int i = 1; i <= 89; ++i) eighty_nine += (i == 89 ? "L" : "") + std::string("\r\n");
  // For the length in inches, ESC C 0 1 makes a page of 216 units. Seven feeds of 27 put A at 189,
  // and the eighth reaches 216, so B starts the next page.
  const Case cases[] = {
      {"nothing printed: one blank page", "", "(blank)"},
      {"codes only: one blank page", ESC + "@" + ESC + "M", "(blank)"},
      {"a form feed ends the page and returns the carriage", "AB\x0c" "C", "0,0,24,:AB | 0,0,24,:C"},
      {"a stream ending in a form feed has no page after it", "A\r\n\x0c", "0,0,24,:A"},
      {"FF CR LF: the next page starts one line down", "A\x0c\r\nB\x0c", "0,0,24,:A | 0,36,24,:B"},
      {"a form feed on an empty page ejects a blank sheet", "\x0c\x0c" "A", "(blank) | (blank) | 0,0,24,:A"},
      {"page length ESC C n in lines", ESC + "C\x02" "A\r\nB\r\nC", "0,0,24,:A 0,36,24,:B | 0,0,24,:C"},
      {"page length ESC C 0 n in inches", ESC + "0" + ESC + Bytes({'C', 0, 1}) + "\r\n\r\n\r\n\r\n\r\n\r\n\r\nA\r\nB",
       "0,189,24,:A | 0,0,24,:B"},
  };
  for (const Case& c : cases) EXPECT_EQ(Layout(c.bytes), c.layout) << c.what;

  // Checked apart from the table because a layout of 66 runs would be too long to write out.
  std::vector<Page> pages = Interpret(sixty_seven);
  ASSERT_EQ(pages.size(), 2u) << "67 lines at 6 lpi";
  EXPECT_EQ(pages[0].Runs.size(), 66u);
  EXPECT_EQ(Describe(pages[1].Runs[0]), "0,0,24,:L");
  pages = Interpret(eighty_nine);
  ASSERT_EQ(pages.size(), 2u) << "89 lines at 8 lpi";
  EXPECT_EQ(Describe(pages[1].Runs[0]), "0,0,24,:L");
}

TEST(EscpInterpreter, UnknownCodesAreSkippedWithTheirParameters) {
  struct Case {
    const char* what;
    std::string bytes;
  };
  // Each stream must leave a plain A at the origin. Skipping too few bytes would print or act on
  // the data, as with the 10 in ESC ( U, which read as a line feed would move A down; skipping too
  // many would swallow the A. ESC K 3 0 takes 3 bytes, ESC * 33 2 0 takes 2 x 3 = 6.
  const Case cases[] = {
      {"an unknown code: ESC and one byte", ESC + "~A"},
      {"ESC ESC", ESC + ESC + "A"},
      {"bit image ESC K n1 n2 and its columns", ESC + "K" + Bytes({3, 0}) + "xyzA"},
      {"bit image ESC * m n1 n2, three bytes a column", ESC + "*" + Bytes({33, 2, 0}) + "xyzuvwA"},
      {"tab stops ESC D ... NUL", ESC + "D" + Bytes({8, 16, 24, 0}) + "A"},
      {"user characters ESC & 0 n m", ESC + "&" + Bytes({0, 'a', 'a'}) + std::string(12, 'q') + "A"},
      {"ESC ( c n1 n2 data", ESC + "(U" + Bytes({1, 0, 10}) + "A"},
      {"two parameter bytes, ESC e", ESC + "e" + Bytes({0, 5}) + "A"},
      {"an ESC left at the end does nothing", "A" + ESC},
  };
  for (const Case& c : cases) EXPECT_EQ(Layout(c.bytes), "0,0,24,:A") << c.what;
}

TEST(EscpInterpreter, BytesFedOneAtATimeGiveTheSamePages) {
  // Mixes styles, a bit image, a form feed and a page length in inches, so that single-byte
  // feeding cuts through codes, parameters, counts and image data. The interpreter must keep a
  // half-read code from one Feed to the next.
  const std::string stream = ESC + "@" + ESC + "M" + ESC + "E" + "HEAD" + ESC + "F\r\n" + ESC + "-\x01" + "under" + ESC +
                             Bytes({'-', 0}) + ESC + "K" + Bytes({2, 0, 'z', 'z'}) + "\x0c" + ESC + "C" + Bytes({0, 2}) +
                             "\xb3 box\r\n";
  Pages whole, pieces;
  EscpInterpreter a(whole), b(pieces);
  a.Feed(stream);
  for (char ch : stream) b.Feed(std::string(1, ch));
  a.Finish();
  b.Finish();
  // The sizes are asserted first because the loops index both results by the counts of the first.
  ASSERT_EQ(whole.pages.size(), pieces.pages.size());
  for (size_t p = 0; p < whole.pages.size(); ++p) {
    ASSERT_EQ(whole.pages[p].Runs.size(), pieces.pages[p].Runs.size());
    for (size_t r = 0; r < whole.pages[p].Runs.size(); ++r)
      EXPECT_EQ(Describe(whole.pages[p].Runs[r]), Describe(pieces.pages[p].Runs[r]));
  }
}

// The printer shows code page 437 with the same glyphs as the screen.
TEST(EscpInterpreter, CodePage437MatchesTheScreensGlyphs) {
  // The counter is an int because a uint8_t would wrap to 0 before reaching 256 and the loop would
  // never end.
  for (int ch = 32; ch < 256; ++ch) {
    if (ch == 127) continue;
    EXPECT_EQ(render::Cp437Glyph(static_cast<uint8_t>(ch)), platform::Cp437ToUnicode(static_cast<uint8_t>(ch)))
        << "code " << ch;
  }
  // The loop above only compares two tables with each other, so an error shared by both would
  // pass. These bytes are checked against written-out characters.
  const std::vector<Page> pages = Interpret("\xc9\xcd\xbb\xb3\x82\x81\x84\xe1\x9c");
  ASSERT_EQ(pages[0].Runs.size(), 1u);
  EXPECT_EQ(pages[0].Runs[0].Text, U"╔═╗│éüäß£");
}

// Printing over the same spot for ever keeps the page's size bounded.
TEST(EscpInterpreter, APageKeepsABoundedNumberOfCharacters) {
  Pages sink;
  EscpInterpreter interpreter(sink);
  // The backspace returns to column 0 after every X, so no line wraps and no page fills up; only
  // the glyph limit can stop the growth.
  const std::string overprint = "X\b";
  for (size_t i = 0; i < render::kMaxGlyphsPerPage + 1000; ++i) interpreter.Feed(overprint);
  interpreter.Finish();
  // The 1000 characters over the limit are dropped. They neither open a second page nor count in
  // Glyphs.
  ASSERT_EQ(sink.pages.size(), 1u);
  EXPECT_EQ(sink.pages[0].Glyphs, render::kMaxGlyphsPerPage);
}

}  // namespace
