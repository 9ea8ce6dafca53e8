// The ESC/P interpreter: a byte-at-a-time state machine over text, control characters and
// ESC codes, and the print head's position on the form.
#include "render/escp_interpreter.h"

namespace render {
namespace {

constexpr uint8_t kEsc = 27;

// Character widths in 1/240 in: 10, 12 and 15 cpi; condensed pica 17.14 cpi, condensed
// elite 20 cpi.
constexpr int kPica = 24;
constexpr int kElite = 20;
constexpr int kFifteen = 16;
constexpr int kCondensedPica = 14;
constexpr int kCondensedElite = 12;

constexpr int kTabColumns = 8;
constexpr int kMaxTabStops = 32;
constexpr int kMaxVerticalTabs = 16;

// Parameter bytes of an ESC code, for the codes this printer family knows; -1 marks a code
// it does not know (skipped as ESC and that one byte). Codes with data after their
// parameters (bit images, tab lists, user characters) say how much in RunEsc.
int ParamCount(uint8_t code) {
  switch (code) {
    case '@': case '0': case '1': case '2': case '4': case '5': case '6': case '7': case '8':
    case '9': case '<': case '=': case '>': case '#': case 'E': case 'F': case 'G': case 'H':
    case 'M': case 'O': case 'P': case 'T': case 'g': case 14: case 15: case 'D': case 'B':
      return 0;
    case '3': case 'A': case 'C': case 'J': case 'N': case 'Q': case 'l': case 'W': case '-':
    case 'S': case 'x': case '!': case 'I': case 'R': case 'U': case 'a': case 'b': case 'i':
    case 'j': case 'k': case 'p': case 'q': case 'r': case 's': case 't': case 'w': case '%':
    case '/': case ' ': case 25:
      return 1;
    case '$': case '\\': case '?': case 'e': case 'f': case 'K': case 'L': case 'Y': case 'Z':
      return 2;
    case '*': case '^': case '&': case ':': case '(':
      return 3;
    default:
      return -1;
  }
}

// "On" for the switch parameters of ESC W, ESC - and the like: 1 or the digit '1'.
bool SwitchOn(uint8_t n) { return (n & 1) != 0; }

int Word(uint8_t low, uint8_t high) { return low + 256 * high; }

}  // namespace

EscpInterpreter::EscpInterpreter(PageSink& sink) : sink_(&sink) { Reset(); }

void EscpInterpreter::NextJob(PageSink& sink) {
  sink_ = &sink;
  pages_done_ = 0;
  page_.Runs.clear();
  page_.Glyphs = 0;
  state_ = State::Text;
  x_ = left_;
  y_ = 0;
}

void EscpInterpreter::Reset() {
  left_ = 0;
  right_ = kCarriageWidth;
  x_ = left_;
  line_spacing_ = 36;
  page_length_ = kDefaultPageLength;
  pitch_ = Pitch::Pica;
  condensed_ = double_width_ = line_double_width_ = false;
  emphasised_ = double_strike_ = italic_ = underline_ = false;
  script_ = ScriptPosition::Normal;
}

int EscpInterpreter::BaseAdvance() const {
  switch (pitch_) {
    case Pitch::Pica: return condensed_ ? kCondensedPica : kPica;
    case Pitch::Elite: return condensed_ ? kCondensedElite : kElite;
    case Pitch::Fifteen: return kFifteen;
  }
  return kPica;
}

int EscpInterpreter::Advance() const {
  return (double_width_ || line_double_width_) ? 2 * BaseAdvance() : BaseAdvance();
}

void EscpInterpreter::Feed(const uint8_t* data, size_t size) {
  for (size_t i = 0; i < size; ++i) TakeByte(data[i]);
}

void EscpInterpreter::TakeByte(uint8_t b) {
  switch (state_) {
    case State::Text:
      if (b == kEsc) {
        state_ = State::EscCode;
      } else if (b < 32) {
        Control(b);
      } else if (b != 127) {
        Print(Cp437Glyph(b));
      }
      return;
    case State::EscCode:
      StartEsc(b);
      return;
    case State::Params:
      params_[params_got_++] = b;
      // ESC C 0 n gives the page length in inches: one byte more.
      if (code_ == 'C' && params_got_ == 1 && b == 0) params_needed_ = 2;
      if (params_got_ >= params_needed_) RunEsc();
      return;
    case State::SkipBytes:
      if (--skip_ == 0) state_ = State::Text;
      return;
    case State::SkipToNul:
      if (b == 0 || --skip_ == 0) state_ = State::Text;
      return;
  }
}

void EscpInterpreter::StartEsc(uint8_t code) {
  code_ = code;
  params_got_ = 0;
  const int count = ParamCount(code);
  if (count <= 0) {
    state_ = State::Text;
    if (count == 0) RunEsc();
    return;
  }
  params_needed_ = count;
  state_ = State::Params;
}

void EscpInterpreter::RunEsc() {
  state_ = State::Text;
  const uint8_t n = params_[0];
  switch (code_) {
    case '@': Reset(); break;
    case '0': line_spacing_ = 27; break;
    case '1': line_spacing_ = 21; break;
    case '2': line_spacing_ = 36; break;
    case '3': line_spacing_ = n; break;
    case 'A': line_spacing_ = 3 * n; break;
    case 'C': {
      const int length = params_needed_ == 2 ? params_[1] * kUnitsPerInchY : n * line_spacing_;
      if (length >= kHeadHeight && length <= 22 * kUnitsPerInchY) page_length_ = length;
      break;
    }
    case 'J': LineFeed(n); break;  // n/216 in, the head stays where it is
    case 'P': pitch_ = Pitch::Pica; break;
    case 'M': pitch_ = Pitch::Elite; break;
    case 'g': pitch_ = Pitch::Fifteen; break;
    case 15: condensed_ = true; break;
    case 14: line_double_width_ = true; break;
    case 'W': double_width_ = SwitchOn(n); break;
    case 'E': emphasised_ = true; break;
    case 'F': emphasised_ = false; break;
    case 'G': double_strike_ = true; break;
    case 'H': double_strike_ = false; break;
    case '4': italic_ = true; break;
    case '5': italic_ = false; break;
    case '-': underline_ = SwitchOn(n); break;
    case 'S': script_ = SwitchOn(n) ? ScriptPosition::Sub : ScriptPosition::Super; break;
    case 'T': script_ = ScriptPosition::Normal; break;
    case '!':
      pitch_ = (n & 1) ? Pitch::Elite : Pitch::Pica;
      condensed_ = (n & 4) != 0;
      emphasised_ = (n & 8) != 0;
      double_strike_ = (n & 16) != 0;
      double_width_ = (n & 32) != 0;
      italic_ = (n & 64) != 0;
      underline_ = (n & 128) != 0;
      break;
    case 'l': {
      const int left = n * BaseAdvance();
      if (left + BaseAdvance() <= right_) left_ = left;
      if (x_ < left_) x_ = left_;
      break;
    }
    case 'Q': {
      const int right = n * BaseAdvance();
      if (right <= kCarriageWidth && right >= left_ + BaseAdvance()) right_ = right;
      break;
    }
    case '$': {
      const int x = left_ + Word(params_[0], params_[1]) * 4;  // 1/60 in
      if (x < right_) x_ = x;
      break;
    }
    case '\\': {
      const int step = static_cast<int16_t>(Word(params_[0], params_[1])) * 2;  // 1/120 in
      const int x = x_ + step;
      if (x >= left_ && x < right_) x_ = x;
      break;
    }
    // Codes with data after their parameters.
    case 'D':  // horizontal tab stops, up to 32, ended by NUL
      skip_ = kMaxTabStops + 1;
      state_ = State::SkipToNul;
      break;
    case 'B':  // vertical tab stops
    case 'b':  // vertical tab stops of a channel, after its number
      skip_ = kMaxVerticalTabs + 1;
      state_ = State::SkipToNul;
      break;
    case 'K': case 'L': case 'Y': case 'Z':
      skip_ = Word(params_[0], params_[1]);
      break;
    case '*': {
      const int columns = Word(params_[1], params_[2]);
      const int bytes_per_column = n >= 64 ? 6 : n >= 32 ? 3 : 1;
      skip_ = static_cast<size_t>(columns) * bytes_per_column;
      break;
    }
    case '^':
      skip_ = 2 * static_cast<size_t>(Word(params_[1], params_[2]));
      break;
    case '&': {
      // ESC & 0 n m: characters n to m, each an attribute byte and 11 columns.
      const int first = params_[1], last = params_[2];
      skip_ = last >= first ? static_cast<size_t>(last - first + 1) * 12 : 0;
      break;
    }
    case '(':
      skip_ = Word(params_[1], params_[2]);
      break;
    default:
      break;  // known and without effect here (ESC x, ESC t, ESC R, ...)
  }
  if (state_ == State::Text && skip_ > 0) state_ = State::SkipBytes;
}

void EscpInterpreter::Control(uint8_t b) {
  switch (b) {
    case 8: {  // BS
      const int back = x_ - Advance();
      if (back >= left_) x_ = back;
      break;
    }
    case 9: Tab(); break;
    case 10: case 11:  // LF; VT without vertical tab stops acts as one
      LineFeed(line_spacing_);
      CarriageReturn();
      break;
    case 12:
      NewPage();
      CarriageReturn();
      line_double_width_ = false;
      break;
    case 13: CarriageReturn(); break;
    case 14: line_double_width_ = true; break;
    case 15: condensed_ = true; break;
    case 18: condensed_ = false; break;
    case 20: line_double_width_ = false; break;
    default: break;  // NUL, BEL, DC1, DC3, CAN and the rest: nothing on paper
  }
}

void EscpInterpreter::Tab() {
  const int advance = BaseAdvance();
  const int column = (x_ - left_) / advance;
  const int next = left_ + (column / kTabColumns + 1) * kTabColumns * advance;
  if (next < right_) x_ = next;
}

void EscpInterpreter::CarriageReturn() { x_ = left_; }

void EscpInterpreter::LineFeed(int distance) {
  line_double_width_ = false;
  y_ += distance;
  if (y_ + kHeadHeight > page_length_) NewPage();
}

void EscpInterpreter::NewPage() {
  sink_->TakePage(page_);
  ++pages_done_;
  page_.Runs.clear();
  page_.Glyphs = 0;
  y_ = 0;
}

void EscpInterpreter::Print(char32_t ch) {
  const int advance = Advance();
  if (x_ + advance > right_) {
    // The line is full: the printer prints it and goes on at the start of the next.
    LineFeed(line_spacing_);
    CarriageReturn();
  }
  if (page_.Glyphs < kMaxGlyphsPerPage) {
    const bool bold = emphasised_ || double_strike_;
    TextRun* run = page_.Runs.empty() ? nullptr : &page_.Runs.back();
    if (run == nullptr || run->Y != y_ || run->Advance != advance || run->Bold != bold || run->Italic != italic_ ||
        run->Underline != underline_ || run->Script != script_ ||
        run->X + advance * static_cast<int>(run->Text.size()) != x_) {
      page_.Runs.emplace_back();
      run = &page_.Runs.back();
      run->X = x_;
      run->Y = y_;
      run->Advance = advance;
      run->Bold = bold;
      run->Italic = italic_;
      run->Underline = underline_;
      run->Script = script_;
    }
    run->Text.push_back(ch);
    ++page_.Glyphs;
  }
  x_ += advance;
}

void EscpInterpreter::Finish() {
  state_ = State::Text;
  if (page_.Glyphs > 0 || pages_done_ == 0) NewPage();
}

}  // namespace render
