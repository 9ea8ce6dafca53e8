// The ESC/P interpreter: the bytes a program sent to a 1990 nine-pin dot-matrix printer in
// text mode, turned into pages of positioned text runs. It models continuous paper 8.5 in
// wide with a carriage of 8 in (80 columns at 10 cpi, 96 at 12, 137 at 17.1) and 11 in
// forms; printable bytes are code page 437 characters. Drawing the pages is someone else's
// job (page_drawer.h): this file knows nothing of fonts or output formats.
//
// Bytes may arrive in pieces of any size; a code split over two Feed calls is taken as one.
// Whatever the bytes, the interpreter neither crashes, hangs nor grows without bound: a page
// keeps at most kMaxGlyphsPerPage characters (more printing over a full page is dropped),
// and a page is handed to the sink as soon as the paper leaves it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace render {

// Horizontal positions in 1/240 in from the left end of the carriage, vertical positions in
// 1/216 in from the top of the form: the finest steps of the codes this printer takes.
constexpr int kUnitsPerInchX = 240;
constexpr int kUnitsPerInchY = 216;
constexpr int kCarriageWidth = 8 * kUnitsPerInchX;   // 8 in of print line
constexpr int kDefaultPageLength = 11 * kUnitsPerInchY;
// Height of the print head's nine pins: a line whose top lies less than this above the
// bottom of the form no longer fits on it.
constexpr int kHeadHeight = 24;
constexpr size_t kMaxGlyphsPerPage = 200000;

enum class ScriptPosition : uint8_t { Normal, Super, Sub };

// Characters printed side by side in one style: the first one's left edge at X, the top
// of their line at Y, each Advance wide.
struct TextRun {
  int X = 0;
  int Y = 0;
  int Advance = 0;
  bool Bold = false;       // emphasised or double-strike
  bool Italic = false;
  bool Underline = false;
  ScriptPosition Script = ScriptPosition::Normal;
  std::u32string Text;     // Unicode forms of the printed CP437 characters
};

struct Page {
  std::vector<TextRun> Runs;
  size_t Glyphs = 0;
};

// Takes each page as it is finished.
class PageSink {
 public:
  virtual ~PageSink() = default;
  virtual void TakePage(const Page& page) = 0;
};

class EscpInterpreter {
 public:
  explicit EscpInterpreter(PageSink& sink);

  void Feed(const uint8_t* data, size_t size);
  void Feed(std::string_view bytes) { Feed(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()); }
  // The end of the job: hands over the page in the printer unless nothing was printed on it
  // (a stream that ends in a form feed has ejected its last page already). A job that
  // printed nothing at all still gives one blank page.
  void Finish();
  // After Finish: the next job on the same printer, its pages going to `sink`. It starts
  // on a new form with the settings the last job left (pitch, spacing, styles, margins),
  // as a printer keeps them until it is told otherwise or switched off.
  void NextJob(PageSink& sink);

  int PagesDone() const { return pages_done_; }

 private:
  enum class State : uint8_t { Text, EscCode, Params, SkipBytes, SkipToNul };
  enum class Pitch : uint8_t { Pica, Elite, Fifteen };

  void Reset();
  void TakeByte(uint8_t b);
  void Control(uint8_t b);
  void StartEsc(uint8_t code);
  void RunEsc();
  void Print(char32_t ch);
  void CarriageReturn();
  void LineFeed(int distance);
  void NewPage();
  void Tab();
  int Advance() const;   // width of one character in the current pitch and width
  int BaseAdvance() const;  // the same without double width, for margins
  void SetScript(uint8_t n);

  PageSink* sink_;
  Page page_;
  int pages_done_ = 0;

  State state_ = State::Text;
  uint8_t code_ = 0;
  uint8_t params_[3] = {};
  int params_needed_ = 0;
  int params_got_ = 0;
  size_t skip_ = 0;

  int x_ = 0;
  int y_ = 0;
  int left_ = 0;
  int right_ = kCarriageWidth;
  int line_spacing_ = 36;
  int page_length_ = kDefaultPageLength;
  Pitch pitch_ = Pitch::Pica;
  bool condensed_ = false;
  bool double_width_ = false;       // ESC W 1
  bool line_double_width_ = false;  // SO, until the line ends
  bool emphasised_ = false;
  bool double_strike_ = false;
  bool italic_ = false;
  bool underline_ = false;
  ScriptPosition script_ = ScriptPosition::Normal;
};

// The Unicode form of a printable CP437 byte (32 to 255 but 127).
char32_t Cp437Glyph(uint8_t ch);

}  // namespace render
