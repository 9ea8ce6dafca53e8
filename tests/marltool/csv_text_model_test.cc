// marltool's CSV as text, against a plain model of what its help and manual page promise:
// seeded random groups (every byte value in every text, length bytes above the capacity,
// garbage after each length and in the reserved tail, numbers not yet four wide, integers
// at both ends of their range, dates that are no dates, letters and flags of any value,
// deleted records, empty groups and groups of one record) are exported and each file must
// be the model's byte for byte; CSV the model writes, in the forms a spreadsheet may save it
// (CR LF or LF, the last line end left off, every field quoted, a byte order mark, columns
// in another order or left out, empty lines between rows), is imported into a fresh group
// and every record must be the model's, in file order; rows spoilt on purpose must be
// refused with the model's list of lines and columns; and find must print what the model's
// matcher finds, with its exit code.
//
// The model, field by field (offsets and capacities as the records lay them out):
//   - a text is its length byte's characters (a length byte above the capacity reads as the
//     capacity), each code page 437 byte written as its Unicode character: the letters and
//     signs of the code page, the screen symbols for the control codes 1 to 31 and 127,
//     except that tab, line feed and carriage return stay themselves and 0 is U+2400;
//   - the tape and program numbers lose the blanks in front; import makes them four wide;
//   - integers in decimal; the flags (RecordedPM, Keep) as the byte's number; Format and
//     Rating as their character, empty for a zero byte;
//   - a date YYYY-MM-DD with each part zero-padded to its width (a negative part as its
//     plain number, "1990--1-05"), empty for 0/0/0; a time HH:MM likewise, empty for 0:00;
//   - RFC 4180: fields joined by commas, quoted (quotes doubled) only when they hold a
//     comma, a quote, CR or LF or begin or end with a blank (which a spreadsheet would
//     otherwise trim), every line ended by CR LF, no byte order mark, a header row
//     of the field names;
//   - find compares the searched field's Unicode text with the search text, letters of
//     ASCII, Latin-1 and Greek folded to lower case; its table shows the control codes as
//     their screen symbols (0 as a blank), columns two blanks apart, each as wide as its
//     widest cell, numbers and lengths to the right, trailing blanks cut; --csv gives the
//     same cells as export; nothing found prints nothing, a line on standard error and
//     exit code 1;
//   - import stores the rows in file order, and refuses a file with a bad row listing
//     each bad row once, at the line where its record starts, with the column and the
//     reason, and the records after a malformed one read as they are.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "catalogue/records.h"
#include "marltool/exit_codes.h"
#include "tests/marltool/group_contents.h"
#include "tests/marltool/tool_fixture.h"

namespace {

using CsvTextModelTest = ToolTest;

// ---- code page 437 ---------------------------------------------------------------------
// Each byte's Unicode character as the screen shows it.
constexpr char32_t kCp437[256] = {
    0x0000, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022, 0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640,
    0x266A, 0x266B, 0x263C, 0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8, 0x2191, 0x2193,
    0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC, ' ',    '!',    '"',    '#',    '$',    '%',    '&',
    '\'',   '(',    ')',    '*',    '+',    ',',    '-',    '.',    '/',    '0',    '1',    '2',    '3',
    '4',    '5',    '6',    '7',    '8',    '9',    ':',    ';',    '<',    '=',    '>',    '?',    '@',
    'A',    'B',    'C',    'D',    'E',    'F',    'G',    'H',    'I',    'J',    'K',    'L',    'M',
    'N',    'O',    'P',    'Q',    'R',    'S',    'T',    'U',    'V',    'W',    'X',    'Y',    'Z',
    '[',    '\\',   ']',    '^',    '_',    '`',    'a',    'b',    'c',    'd',    'e',    'f',    'g',
    'h',    'i',    'j',    'k',    'l',    'm',    'n',    'o',    'p',    'q',    'r',    's',    't',
    'u',    'v',    'w',    'x',    'y',    'z',    '{',    '|',    '}',    '~',    0x2302, 0x00C7, 0x00FC,
    0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4,
    0x00C5, 0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9, 0x00FF, 0x00D6, 0x00DC, 0x00A2,
    0x00A3, 0x00A5, 0x20A7, 0x0192, 0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA, 0x00BF,
    0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB, 0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561,
    0x2562, 0x2556, 0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510, 0x2514, 0x2534, 0x252C,
    0x251C, 0x2500, 0x253C, 0x255E, 0x255F, 0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B, 0x256A, 0x2518, 0x250C, 0x2588, 0x2584,
    0x258C, 0x2590, 0x2580, 0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4, 0x03A6, 0x0398,
    0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229, 0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7,
    0x2248, 0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0};

// The character a byte is written as in CSV: tab, line feed and carriage return themselves,
// 0 as U+2400, every other byte its screen character.
char32_t CsvChar(uint8_t b) {
  if (b == 9 || b == 10 || b == 13) return b;
  return b == 0 ? char32_t{0x2400} : kCp437[b];
}
// The character a byte shows as in find's table: 0 as a blank.
char32_t TableChar(uint8_t b) { return b == 0 ? char32_t{' '} : kCp437[b]; }

void AppendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}
std::string Utf8(const std::u32string& text) {
  std::string out;
  for (char32_t c : text) AppendUtf8(out, c);
  return out;
}
std::u32string CsvText(const std::string& bytes) {
  std::u32string out;
  for (char b : bytes) out += CsvChar(static_cast<uint8_t>(b));
  return out;
}
std::u32string TableText(const std::string& bytes) {
  std::u32string out;
  for (char b : bytes) out += TableChar(static_cast<uint8_t>(b));
  return out;
}

// Lower case of the letters of ASCII, Latin-1 and Greek.
char32_t Fold(char32_t c) {
  if (c >= 'A' && c <= 'Z') return c + 32;
  if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return c + 32;
  if (c >= 0x391 && c <= 0x3A9 && c != 0x3A2) return c + 32;
  return c;
}
// The other case of a letter, for making search texts (the letter itself when none).
char32_t OtherCase(char32_t c) {
  if (Fold(c) != c) return Fold(c);
  if ((c >= 'a' && c <= 'z') || (c >= 0xE0 && c <= 0xFE && c != 0xF7) || (c >= 0x3B1 && c <= 0x3C9 && c != 0x3C2))
    return c - 32;
  return c;
}
bool Holds(const std::u32string& field, const std::u32string& text) {
  std::u32string f, t;
  for (char32_t c : field) f += Fold(c);
  for (char32_t c : text) t += Fold(c);
  return f.find(t) != std::u32string::npos;
}

// ---- the records as the files lay them out -------------------------------------------------
struct Text {
  const char* Name;
  int Offset, Cap;
};
constexpr Text kTapeNumber{"TapeNumber", 4, 4}, kBrand{"Brand", 9, 10}, kTapeTitle{"Title", 28, 30};
constexpr int kPurchaseYear = 20, kPurchaseMonth = 22, kPurchaseDay = 24, kTapeLength = 26;
constexpr Text kProgTapeNumber{"TapeNumber", 4, 4}, kProgramNumber{"ProgramNumber", 9, 4},
    kStartPosition{"StartPosition", 14, 4}, kEndPosition{"EndPosition", 19, 4}, kTitle{"Title", 27, 30},
    kSubTitle{"SubTitle", 58, 30}, kCategory{"Category", 101, 15}, kStar{"Star", 117, 30},
    kCoStar{"CoStar", 148, 30}, kGuests1{"Guests1", 179, 30}, kGuests2{"Guests2", 210, 30},
    kNotes1{"Notes1", 241, 70}, kNotes2{"Notes2", 312, 70}, kNotes3{"Notes3", 383, 70};
constexpr int kFormat = 24, kLength = 25, kRecordedYear = 89, kRecordedMonth = 91, kRecordedDay = 93,
              kRecordedHour = 95, kRecordedMinute = 97, kRecordedPM = 99, kRating = 100, kKeep = 454;

std::string TextOf(const uint8_t* rec, const Text& f) {
  const int len = std::min<int>(rec[f.Offset], f.Cap);
  return std::string(reinterpret_cast<const char*>(rec + f.Offset + 1), static_cast<size_t>(len));
}
void PutText(uint8_t* rec, const Text& f, const std::string& text) {
  rec[f.Offset] = static_cast<uint8_t>(text.size());
  for (size_t i = 0; i < text.size(); ++i) rec[f.Offset + 1 + i] = static_cast<uint8_t>(text[i]);
}
int IntOf(const uint8_t* rec, int at) { return static_cast<int16_t>(rec[at] | rec[at + 1] << 8); }
void PutInt(uint8_t* rec, int at, int v) {
  rec[at] = static_cast<uint8_t>(v & 0xFF);
  rec[at + 1] = static_cast<uint8_t>((v >> 8) & 0xFF);
}
std::string FourWide(const std::string& n) { return n.size() < 4 ? std::string(4 - n.size(), ' ') + n : n; }

// A number as a message shows it: a tab, line end or other control character of it as an
// escape, so that the message stays on its line.
std::string Shown(const std::string& text) {
  std::string out;
  for (const char c : text) {
    if (c == '\t') {
      out += "\\t";
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\r') {
      out += "\\r";
    } else if (static_cast<uint8_t>(c) < 0x20 || c == 0x7f) {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\x%02x", static_cast<unsigned>(static_cast<uint8_t>(c)));
      out += escape;
    } else {
      out += c;
    }
  }
  return out;
}

std::string WithoutLeadingBlanks(const std::string& n) {
  const size_t at = n.find_first_not_of(' ');
  return at == std::string::npos ? "" : n.substr(at);
}

// ---- the cells ---------------------------------------------------------------------------
// A part of a date or time: zero-padded to its width, a negative one as its plain number.
std::string Padded(int v, int width) {
  if (v < 0) return std::to_string(v);
  char buf[16];
  std::snprintf(buf, sizeof buf, "%0*d", width, v);
  return buf;
}
std::string DateCell(const uint8_t* rec, int year_at, int month_at, int day_at) {
  const int y = IntOf(rec, year_at), m = IntOf(rec, month_at), d = IntOf(rec, day_at);
  if (y == 0 && m == 0 && d == 0) return "";
  return Padded(y, 4) + "-" + Padded(m, 2) + "-" + Padded(d, 2);
}
std::string TimeCell(const uint8_t* rec) {
  const int h = IntOf(rec, kRecordedHour), m = IntOf(rec, kRecordedMinute);
  if (h == 0 && m == 0) return "";
  return Padded(h, 2) + ":" + Padded(m, 2);
}
std::string TextCell(const uint8_t* rec, const Text& f) { return Utf8(CsvText(TextOf(rec, f))); }
std::string NumberCell(const uint8_t* rec, const Text& f) { return Utf8(CsvText(WithoutLeadingBlanks(TextOf(rec, f)))); }
std::string LetterCell(uint8_t b) { return b == 0 ? "" : Utf8(std::u32string(1, CsvChar(b))); }

const std::vector<std::string> kTapeColumns = {"TapeNumber", "Brand", "PurchaseDate", "TapeLength", "Title"};
const std::vector<std::string> kProgramColumns = {
    "TapeNumber", "ProgramNumber", "StartPosition", "EndPosition", "Format", "Length",   "Title",
    "SubTitle",   "RecordedDate",  "RecordedTime",  "RecordedPM",  "Rating", "Category", "Star",
    "CoStar",     "Guests1",       "Guests2",       "Notes1",      "Notes2", "Notes3",   "Keep"};

std::vector<std::string> TapeCells(const TapeRec& t) {
  const uint8_t* r = t.Bytes;
  return {NumberCell(r, kTapeNumber), TextCell(r, kBrand),
          DateCell(r, kPurchaseYear, kPurchaseMonth, kPurchaseDay), std::to_string(IntOf(r, kTapeLength)),
          TextCell(r, kTapeTitle)};
}
std::vector<std::string> ProgramCells(const ProgRec& p) {
  const uint8_t* r = p.Bytes;
  return {NumberCell(r, kProgTapeNumber),
          NumberCell(r, kProgramNumber),
          TextCell(r, kStartPosition),
          TextCell(r, kEndPosition),
          LetterCell(r[kFormat]),
          std::to_string(IntOf(r, kLength)),
          TextCell(r, kTitle),
          TextCell(r, kSubTitle),
          DateCell(r, kRecordedYear, kRecordedMonth, kRecordedDay),
          TimeCell(r),
          std::to_string(r[kRecordedPM]),
          LetterCell(r[kRating]),
          TextCell(r, kCategory),
          TextCell(r, kStar),
          TextCell(r, kCoStar),
          TextCell(r, kGuests1),
          TextCell(r, kGuests2),
          TextCell(r, kNotes1),
          TextCell(r, kNotes2),
          TextCell(r, kNotes3),
          std::to_string(r[kKeep])};
}

// ---- RFC 4180 ----------------------------------------------------------------------------
struct CsvForm {
  std::string LineEnd = "\r\n";
  bool QuoteAll = false, Bom = false, LastLineEnd = true, EmptyLines = false;
};
std::string Field(const std::string& cell, bool quote_all) {
  const bool blank_end = !cell.empty() && (cell.front() == ' ' || cell.back() == ' ');
  if (!quote_all && !blank_end && cell.find_first_of(",\"\r\n") == std::string::npos) return cell;
  std::string out = "\"";
  for (char c : cell) out += c == '"' ? std::string("\"\"") : std::string(1, c);
  return out + "\"";
}
std::string Line(const std::vector<std::string>& cells, bool quote_all) {
  std::string out;
  for (size_t i = 0; i < cells.size(); ++i) {
    if (i) out += ',';
    out += Field(cells[i], quote_all);
  }
  return out;
}
std::string Csv(const std::vector<std::vector<std::string>>& rows, const CsvForm& form = {}) {
  std::string out = form.Bom ? "\xEF\xBB\xBF" : "";
  for (size_t i = 0; i < rows.size(); ++i) {
    out += Line(rows[i], form.QuoteAll);
    if (i + 1 < rows.size() || form.LastLineEnd) out += form.LineEnd;
    if (form.EmptyLines && i + 1 < rows.size() && i % 3 == 1) out += form.LineEnd;
  }
  return out;
}

// ---- find ----------------------------------------------------------------------------------
// The table: columns two blanks apart, each as wide as its widest cell (header included),
// right-aligned where `right` says, trailing blanks cut.
std::string Table(const std::vector<std::vector<std::u32string>>& rows, const std::vector<bool>& right) {
  std::vector<size_t> width(right.size(), 0);
  for (const auto& row : rows)
    for (size_t i = 0; i < row.size(); ++i) width[i] = std::max(width[i], row[i].size());
  std::string out;
  for (const auto& row : rows) {
    std::u32string line;
    for (size_t i = 0; i < row.size(); ++i) {
      const std::u32string pad(width[i] - row[i].size(), ' ');
      if (i) line += U"  ";
      line += right[i] ? pad + row[i] : row[i] + pad;
    }
    while (!line.empty() && line.back() == ' ') line.pop_back();
    out += Utf8(line) + "\n";
  }
  return out;
}
std::u32string Ascii(const std::string& s) { return std::u32string(s.begin(), s.end()); }

struct FindQuery {
  std::string Text;   // UTF-8
  std::string Field;  // "" for the default
  std::string Tape;   // "" for none
  bool AsCsv = false;
};

// The fields a --field searches, of a program.
std::vector<Text> SearchedFields(const std::string& field) {
  if (field == "" || field == "title") return {kTitle};
  if (field == "subtitle") return {kSubTitle};
  if (field == "star") return {kStar};
  if (field == "costar") return {kCoStar};
  if (field == "guests") return {kGuests1, kGuests2};
  if (field == "category") return {kCategory};
  if (field == "notes") return {kNotes1, kNotes2, kNotes3};
  return {kTitle, kSubTitle, kStar, kCoStar, kGuests1, kGuests2, kCategory, kNotes1, kNotes2, kNotes3};
}

std::u32string DecodeUtf8(const std::string& s) {
  std::u32string out;
  for (size_t i = 0; i < s.size();) {
    const auto b = static_cast<uint8_t>(s[i]);
    const int n = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
    char32_t c = n == 1 ? b : b & (0x3F >> (n - 1));
    for (int k = 1; k < n; ++k) c = c << 6 | (static_cast<uint8_t>(s[i + k]) & 0x3F);
    out += c;
    i += static_cast<size_t>(n);
  }
  return out;
}

// Whether a stored tape number is the one --tape names (both made four wide).
bool SameTape(const std::string& stored, const std::string& typed) {
  std::u32string want = DecodeUtf8(typed);
  if (want.size() < 4) want.insert(0, 4 - want.size(), U' ');
  return CsvText(FourWide(stored)) == want;
}

struct FindResult {
  int Code;
  std::string Out, Err;
};

// What find prints, from the records in index order.
FindResult ModelFind(const std::string& group, const std::vector<TapeRec>& tapes,
                     const std::vector<ProgRec>& programs, const FindQuery& q) {
  const std::u32string text = DecodeUtf8(q.Text);
  const bool of_tapes = q.Field == "tape";
  std::vector<std::vector<std::string>> csv;
  std::vector<std::vector<std::u32string>> table;
  if (of_tapes) {
    csv.push_back({"TapeNumber", "Title", "Brand", "TapeLength", "PurchaseDate"});
    table.push_back({U"Tape", U"Title", U"Brand", U"Length", U"Purchased"});
    for (const TapeRec& t : tapes) {
      const uint8_t* r = t.Bytes;
      if (!q.Tape.empty() && !SameTape(TextOf(r, kTapeNumber), q.Tape)) continue;
      if (!Holds(CsvText(TextOf(r, kTapeTitle)), text)) continue;
      const std::vector<std::string> c = TapeCells(t);
      csv.push_back({c[0], c[4], c[1], c[3], c[2]});
      table.push_back({TableText(WithoutLeadingBlanks(TextOf(r, kTapeNumber))), TableText(TextOf(r, kTapeTitle)),
                       TableText(TextOf(r, kBrand)), Ascii(c[3]), Ascii(c[2])});
    }
  } else {
    csv.push_back({"TapeNumber", "ProgramNumber", "Title", "SubTitle", "Star", "Length", "RecordedDate"});
    table.push_back({U"Tape", U"Program", U"Title", U"SubTitle", U"Star", U"Length", U"Recorded"});
    for (const ProgRec& p : programs) {
      const uint8_t* r = p.Bytes;
      if (!q.Tape.empty() && !SameTape(TextOf(r, kProgTapeNumber), q.Tape)) continue;
      bool found = false;
      for (const Text& f : SearchedFields(q.Field)) found = found || Holds(CsvText(TextOf(r, f)), text);
      if (!found) continue;
      const std::vector<std::string> c = ProgramCells(p);
      csv.push_back({c[0], c[1], c[6], c[7], c[13], c[5], c[8]});
      table.push_back({TableText(WithoutLeadingBlanks(TextOf(r, kProgTapeNumber))),
                       TableText(WithoutLeadingBlanks(TextOf(r, kProgramNumber))), TableText(TextOf(r, kTitle)),
                       TableText(TextOf(r, kSubTitle)), TableText(TextOf(r, kStar)), Ascii(c[5]), Ascii(c[8])});
    }
  }
  if (csv.size() == 1)
    return {kExitNo, "", "marltool: no " + std::string(of_tapes ? "tape title" : "program") + " in " + group + " holds \"" +
                             q.Text + "\"\n"};
  if (q.AsCsv) return {kExitOk, Csv(csv), ""};
  return {kExitOk,
          Table(table, of_tapes ? std::vector<bool>{true, false, false, true, false}
                                : std::vector<bool>{true, true, false, false, false, true, false}),
          ""};
}

// ---- random groups --------------------------------------------------------------------------
class GroupMaker {
 public:
  explicit GroupMaker(uint32_t seed) : rng_(seed) {}
  unsigned Pick(unsigned n) { return static_cast<unsigned>(rng_() % n); }

  // A byte of text: plain letters and the CSV's own signs often, any byte else.
  uint8_t Char() {
    static const std::string kPlain = "aeiouXYZ019 ,\"\r\n\t\x82\x90\x84\x8e\xe4\xe5\xe8\xed";
    return static_cast<uint8_t>(Pick(2) ? kPlain[Pick(static_cast<unsigned>(kPlain.size()))] : Pick(256));
  }
  // A text field: empty, full or any length between, now and then a length byte above the
  // capacity; the bytes after the length stay garbage.
  void Text(uint8_t* rec, const ::Text& f) {
    const unsigned pick = Pick(6);
    const int len = pick == 0 ? 0 : pick == 1 ? f.Cap : static_cast<int>(Pick(f.Cap + 1));
    for (int i = 0; i < len; ++i) rec[f.Offset + 1 + i] = Char();
    rec[f.Offset] = static_cast<uint8_t>(len == f.Cap && Pick(4) == 0 ? f.Cap + 1 + Pick(200) : len);
  }
  // A number four wide, of digits and letters mostly, blanks in front or among them.
  std::string Number() {
    std::string n(4, ' ');
    for (unsigned i = Pick(5); i < 4; ++i) {
      const unsigned pick = Pick(12);
      n[i] = pick < 8 ? "0123456789AB"[Pick(12)] : pick < 10 ? ' ' : static_cast<char>(Char());
    }
    return n;
  }
  // As an old file may store a number: with some of its blanks in front left off.
  void StoreNumber(uint8_t* rec, const ::Text& f, const std::string& four_wide, bool converted) {
    size_t lead = four_wide.find_first_not_of(' ');
    if (lead == std::string::npos) lead = 4;
    PutText(rec, f, four_wide.substr(converted ? 0 : Pick(static_cast<unsigned>(lead + 1))));
  }
  int Int() {
    static const int kEnds[] = {-32768, -32767, -1, 0, 1, 2, 9, 10, 12, 13, 28, 29, 30, 31, 99, 100, 999, 1000,
                                1899, 1900, 1999, 2000, 9999, 10000, 32766, 32767};
    return Pick(3) ? kEnds[Pick(sizeof kEnds / sizeof kEnds[0])] : static_cast<int16_t>(rng_());
  }
  // A date: often a real one, often nothing, else any parts.
  void Date(uint8_t* rec, int y, int m, int d) {
    const unsigned pick = Pick(4);
    if (pick == 0) return PutInt(rec, y, 0), PutInt(rec, m, 0), PutInt(rec, d, 0);
    if (pick == 1) return PutInt(rec, y, 1 + Pick(9999)), PutInt(rec, m, 1 + Pick(12)), PutInt(rec, d, 1 + Pick(28));
    PutInt(rec, y, Int()), PutInt(rec, m, Int()), PutInt(rec, d, Int());
  }
  template <typename Rec>
  Rec Garbage() {
    Rec rec;
    for (uint8_t& b : rec.Bytes) b = static_cast<uint8_t>(rng_());
    rec.Bytes[0] = rec.Bytes[1] = rec.Bytes[2] = rec.Bytes[3] = 0;
    return rec;
  }
  TapeRec Tape(const std::string& number, bool converted) {
    TapeRec t = Garbage<TapeRec>();
    StoreNumber(t.Bytes, kTapeNumber, number, converted);
    Text(t.Bytes, kBrand);
    Text(t.Bytes, kTapeTitle);
    Date(t.Bytes, kPurchaseYear, kPurchaseMonth, kPurchaseDay);
    PutInt(t.Bytes, kTapeLength, Int());
    return t;
  }
  uint8_t Letter() { return static_cast<uint8_t>(Pick(3) ? "SLE GPMRXN\0"[Pick(11)] : Pick(256)); }
  uint8_t Flag() { return static_cast<uint8_t>(Pick(3) ? Pick(2) : Pick(256)); }
  ProgRec Program(const std::string& tape, const std::string& number, bool converted) {
    ProgRec p = Garbage<ProgRec>();
    StoreNumber(p.Bytes, kProgTapeNumber, tape, converted);
    StoreNumber(p.Bytes, kProgramNumber, number, converted);
    for (const ::Text& f : {kStartPosition, kEndPosition, kTitle, kSubTitle, kCategory, kStar, kCoStar, kGuests1,
                            kGuests2, kNotes1, kNotes2, kNotes3})
      Text(p.Bytes, f);
    p.Bytes[kFormat] = Letter();
    p.Bytes[kRating] = Letter();
    PutInt(p.Bytes, kLength, Int());
    Date(p.Bytes, kRecordedYear, kRecordedMonth, kRecordedDay);
    if (Pick(3)) {
      PutInt(p.Bytes, kRecordedHour, Pick(3) ? 0 : static_cast<int>(Pick(24)));
      PutInt(p.Bytes, kRecordedMinute, Pick(3) ? 0 : static_cast<int>(Pick(60)));
    } else {
      PutInt(p.Bytes, kRecordedHour, Int());
      PutInt(p.Bytes, kRecordedMinute, Int());
    }
    p.Bytes[kRecordedPM] = Flag();
    p.Bytes[kKeep] = Flag();
    return p;
  }

 private:
  std::mt19937 rng_;
};

// A group in the records' index order.
struct ModelGroup {
  std::map<std::string, TapeRec> Tapes;     // by key
  std::map<std::string, ProgRec> Programs;  // by key
  std::vector<TapeRec> TapeList() const {
    std::vector<TapeRec> out;
    for (const auto& [k, t] : Tapes) out.push_back(t);
    return out;
  }
  std::vector<ProgRec> ProgramList() const {
    std::vector<ProgRec> out;
    for (const auto& [k, p] : Programs) out.push_back(p);
    return out;
  }
};

// Stores `tape_count` tapes and `program_count` programs of random content in a new group
// `stem` in a random order of keys, deleting some again; with `converted`, every number is
// four wide, else some are shorter as old files hold them. Returns the records in use.
ModelGroup MakeGroup(GroupMaker& make, const std::string& stem, int tape_count, int program_count, bool converted) {
  ModelGroup group;
  RecordFile tape_file, program_file;
  KeyIndex tape_index, program_index;
  MakeFile(tape_file, stem + ".TDT", TapeRec::kSize);
  MakeIndex(tape_index, stem + ".TIX", 4, false);
  MakeFile(program_file, stem + ".PDT", ProgRec::kSize);
  MakeIndex(program_index, stem + ".PIX", 8, false);
  std::vector<std::string> numbers;
  std::set<std::string> four_wide;
  for (int i = 0; i < tape_count; ++i) {
    const std::string number = make.Number();
    TapeRec tape = make.Tape(number, converted);
    std::string key = tape.TapeNumber();
    if (group.Tapes.count(key) || four_wide.count(number)) continue;
    int32_t n = 0;
    AddRec(tape_file, n, tape.Bytes);
    AddKey(tape_index, n, key);
    if (make.Pick(8) == 0) {
      DeleteKey(tape_index, n, key);
      DeleteRec(tape_file, n);
      continue;
    }
    group.Tapes[key] = tape;
    four_wide.insert(number);
    numbers.push_back(number);
  }
  std::set<std::string> program_four_wide;
  for (int i = 0; i < program_count && !numbers.empty(); ++i) {
    const std::string tape_number = make.Pick(10) ? numbers[make.Pick(static_cast<unsigned>(numbers.size()))] : make.Number();
    const std::string number = make.Number();
    ProgRec program = make.Program(tape_number, number, converted);
    std::string key = MakeProgramKey(program.TapeNumber(), program.ProgramNumber());
    if (group.Programs.count(key) || program_four_wide.count(tape_number + number)) continue;
    int32_t n = 0;
    AddRec(program_file, n, program.Bytes);
    AddKey(program_index, n, key);
    if (make.Pick(8) == 0) {
      DeleteKey(program_index, n, key);
      DeleteRec(program_file, n);
      continue;
    }
    group.Programs[key] = program;
    program_four_wide.insert(tape_number + number);
  }
  CloseFile(tape_file);
  CloseIndex(tape_index);
  CloseFile(program_file);
  CloseIndex(program_index);
  return group;
}

std::string ExportedTapes(const ModelGroup& g) {
  std::vector<std::vector<std::string>> rows{kTapeColumns};
  for (const TapeRec& t : g.TapeList()) rows.push_back(TapeCells(t));
  return Csv(rows);
}
std::string ExportedPrograms(const ModelGroup& g) {
  std::vector<std::vector<std::string>> rows{kProgramColumns};
  for (const ProgRec& p : g.ProgramList()) rows.push_back(ProgramCells(p));
  return Csv(rows);
}

// Where two texts part, for a failure message.
std::string FirstDifference(const std::string& want, const std::string& got) {
  size_t at = 0;
  while (at < want.size() && at < got.size() && want[at] == got[at]) ++at;
  const size_t from = at < 40 ? 0 : at - 40;
  return "at byte " + std::to_string(at) + "\n  model: \"" + want.substr(from, 100) + "\"\n  build: \"" +
         got.substr(from, 100) + "\"";
}

void RemoveGroup(const std::string& stem) {
  for (const char* ext : {".TDT", ".TIX", ".PDT", ".PIX"}) std::filesystem::remove(stem + ext);
}

// ---- export ----------------------------------------------------------------------------------
TEST_F(CsvTextModelTest, ExportWritesTheModelsFilesByteForByte) {
  struct Size {
    int Tapes, Programs;
  };
  for (uint32_t seed = 1; seed <= 6; ++seed) {
    GroupMaker make(seed);
    for (const Size size : {Size{0, 0}, Size{1, 0}, Size{1, 1}, Size{60, 250}}) {
      for (bool converted : {true, false}) {
        SCOPED_TRACE("seed " + std::to_string(seed) + ", " + std::to_string(size.Tapes) + " tapes, " +
                     std::to_string(size.Programs) + " programs" + (converted ? "" : ", not converted"));
        const ModelGroup group = MakeGroup(make, "G", size.Tapes, size.Programs, converted);
        const ToolRun run = Tool({"export", "G", "--force"});
        ASSERT_EQ(run.code, kExitOk) << run.err;
        const std::string tapes = Read("G-tapes.csv"), programs = Read("G-programs.csv");
        ASSERT_TRUE(tapes == ExportedTapes(group)) << FirstDifference(ExportedTapes(group), tapes);
        ASSERT_TRUE(programs == ExportedPrograms(group)) << FirstDifference(ExportedPrograms(group), programs);
        RemoveGroup("G");
      }
    }
  }
}

// ---- import ----------------------------------------------------------------------------------
// The record import makes of a record's row: zero-filled, every field as the row gives it,
// the numbers four wide; a field whose column the file leaves out stays zero.
TapeRec ImportedTape(const TapeRec& t, const std::set<std::string>& left_out) {
  TapeRec r;
  const uint8_t* b = t.Bytes;
  PutText(r.Bytes, kTapeNumber, FourWide(TextOf(b, kTapeNumber)));
  if (!left_out.count("Brand")) PutText(r.Bytes, kBrand, TextOf(b, kBrand));
  if (!left_out.count("Title")) PutText(r.Bytes, kTapeTitle, TextOf(b, kTapeTitle));
  if (!left_out.count("TapeLength")) PutInt(r.Bytes, kTapeLength, IntOf(b, kTapeLength));
  if (!left_out.count("PurchaseDate"))
    for (int at : {kPurchaseYear, kPurchaseMonth, kPurchaseDay}) PutInt(r.Bytes, at, IntOf(b, at));
  return r;
}
ProgRec ImportedProgram(const ProgRec& p, const std::set<std::string>& left_out) {
  ProgRec r;
  const uint8_t* b = p.Bytes;
  PutText(r.Bytes, kProgTapeNumber, FourWide(TextOf(b, kProgTapeNumber)));
  PutText(r.Bytes, kProgramNumber, FourWide(TextOf(b, kProgramNumber)));
  for (const Text& f : {kStartPosition, kEndPosition, kTitle, kSubTitle, kCategory, kStar, kCoStar, kGuests1,
                        kGuests2, kNotes1, kNotes2, kNotes3})
    if (!left_out.count(f.Name)) PutText(r.Bytes, f, TextOf(b, f));
  struct Byte {
    const char* Column;
    int At;
  };
  for (const Byte& f : {Byte{"Format", kFormat}, Byte{"Rating", kRating}, Byte{"RecordedPM", kRecordedPM},
                        Byte{"Keep", kKeep}})
    if (!left_out.count(f.Column)) r.Bytes[f.At] = b[f.At];
  if (!left_out.count("Length")) PutInt(r.Bytes, kLength, IntOf(b, kLength));
  if (!left_out.count("RecordedDate"))
    for (int at : {kRecordedYear, kRecordedMonth, kRecordedDay}) PutInt(r.Bytes, at, IntOf(b, at));
  if (!left_out.count("RecordedTime"))
    for (int at : {kRecordedHour, kRecordedMinute}) PutInt(r.Bytes, at, IntOf(b, at));
  return r;
}

// Rows of the given columns (in that order) of each record's cells.
std::vector<std::vector<std::string>> RowsOf(const std::vector<std::string>& all, const std::vector<std::string>& columns,
                                             const std::vector<std::vector<std::string>>& cells) {
  std::vector<std::vector<std::string>> rows{columns};
  for (const auto& c : cells) {
    std::vector<std::string> row;
    for (const std::string& name : columns)
      row.push_back(c[static_cast<size_t>(std::find(all.begin(), all.end(), name) - all.begin())]);
    rows.push_back(row);
  }
  return rows;
}

// The columns a spreadsheet may have left: all of them, in any order, some left out but
// the numbers.
std::vector<std::string> SomeColumns(GroupMaker& make, const std::vector<std::string>& all, int numbers) {
  std::vector<std::string> columns(all.begin(), all.begin() + numbers);
  for (size_t i = static_cast<size_t>(numbers); i < all.size(); ++i)
    if (make.Pick(4)) columns.push_back(all[i]);
  for (size_t i = columns.size(); i > 1; --i) std::swap(columns[i - 1], columns[make.Pick(static_cast<unsigned>(i))]);
  return columns;
}
std::set<std::string> LeftOut(const std::vector<std::string>& all, const std::vector<std::string>& columns) {
  std::set<std::string> out(all.begin(), all.end());
  for (const std::string& c : columns) out.erase(c);
  return out;
}
std::string Counted(size_t n, const std::string& what) {
  return std::to_string(n) + " " + what + (n == 1 ? "" : "s");
}

TEST_F(CsvTextModelTest, ImportReadsTheModelsTextInEveryFormASpreadsheetSaves) {
  struct Size {
    int Tapes, Programs;
  };
  int run_number = 0;
  for (uint32_t seed = 11; seed <= 16; ++seed) {
    GroupMaker make(seed);
    for (const Size size : {Size{0, 0}, Size{1, 0}, Size{1, 1}, Size{50, 200}}) {
      const ModelGroup group = MakeGroup(make, "SRC", size.Tapes, size.Programs, make.Pick(2));
      RemoveGroup("SRC");
      // Rows in a random order of the records (a file need not follow the index), the
      // programs only of tapes the file brings.
      std::vector<TapeRec> tapes = group.TapeList();
      std::vector<ProgRec> programs;
      std::set<std::string> numbers;
      for (const TapeRec& t : tapes) numbers.insert(FourWide(TextOf(t.Bytes, kTapeNumber)));
      for (const ProgRec& p : group.ProgramList())
        if (numbers.count(FourWide(TextOf(p.Bytes, kProgTapeNumber)))) programs.push_back(p);
      for (size_t i = tapes.size(); i > 1; --i) std::swap(tapes[i - 1], tapes[make.Pick(static_cast<unsigned>(i))]);
      for (size_t i = programs.size(); i > 1; --i)
        std::swap(programs[i - 1], programs[make.Pick(static_cast<unsigned>(i))]);

      CsvForm form;
      form.LineEnd = make.Pick(2) ? "\r\n" : "\n";
      form.QuoteAll = make.Pick(3) == 0;
      form.Bom = make.Pick(3) == 0;
      form.LastLineEnd = make.Pick(4) != 0;
      form.EmptyLines = make.Pick(3) == 0;
      const std::vector<std::string> tape_columns = SomeColumns(make, kTapeColumns, 1),
                                     program_columns = SomeColumns(make, kProgramColumns, 2);
      std::vector<std::vector<std::string>> tape_cells, program_cells;
      for (const TapeRec& t : tapes) tape_cells.push_back(TapeCells(t));
      for (const ProgRec& p : programs) program_cells.push_back(ProgramCells(p));
      Write("t.csv", Csv(RowsOf(kTapeColumns, tape_columns, tape_cells), form));
      Write("p.csv", Csv(RowsOf(kProgramColumns, program_columns, program_cells), form));

      const std::string name = "NEW" + std::to_string(++run_number);
      SCOPED_TRACE("seed " + std::to_string(seed) + ", " + name + ", line end " +
                   (form.LineEnd == "\n" ? "LF" : "CR LF") + (form.QuoteAll ? ", all quoted" : "") +
                   (form.Bom ? ", BOM" : "") + (form.LastLineEnd ? "" : ", no last line end") +
                   (form.EmptyLines ? ", empty lines" : ""));
      const ToolRun run = Tool({"import", name, "--tapes", "t.csv", "--programs", "p.csv"});
      ASSERT_EQ(run.code, kExitOk) << run.err;
      EXPECT_EQ(run.out, Counted(tapes.size(), "tape") + " and " + Counted(programs.size(), "program") +
                             " imported into " + name + ", a new group\n");
      ASSERT_TRUE(SoundGroup(name));

      // Every record in file order, slot by slot, and under its key.
      const std::set<std::string> tapes_left_out = LeftOut(kTapeColumns, tape_columns),
                                  programs_left_out = LeftOut(kProgramColumns, program_columns);
      const std::vector<uint8_t> tdt = cf::FileBytes(name + ".TDT"), pdt = cf::FileBytes(name + ".PDT");
      const std::vector<int32_t> tape_slots = cf::RecordsInUseOnDisk(name + ".TDT"),
                                 program_slots = cf::RecordsInUseOnDisk(name + ".PDT");
      ASSERT_EQ(tape_slots.size(), tapes.size());
      ASSERT_EQ(program_slots.size(), programs.size());
      for (size_t i = 0; i < tapes.size(); ++i)
        ASSERT_TRUE(cf::SameRecord(ImportedTape(tapes[i], tapes_left_out), cf::RecordOf<TapeRec>(tdt, tape_slots[i])))
            << "tape row " << i + 1;
      for (size_t i = 0; i < programs.size(); ++i)
        ASSERT_TRUE(cf::SameRecord(ImportedProgram(programs[i], programs_left_out),
                                   cf::RecordOf<ProgRec>(pdt, program_slots[i])))
            << "program row " << i + 1;
      const GroupContents contents = ReadGroupContents(name);
      ASSERT_EQ(contents.Tapes.size(), tapes.size());
      ASSERT_EQ(contents.Programs.size(), programs.size());
    }
  }
}

// Rows spoilt on purpose, one fault a row, and what import must say of each.
TEST_F(CsvTextModelTest, ImportRefusesTheModelsSpoiltRowsWithTheirLinesAndColumns) {
  for (uint32_t seed = 21; seed <= 26; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    GroupMaker make(seed);
    const ModelGroup group = MakeGroup(make, "SRC", 40, 160, true);
    RemoveGroup("SRC");
    std::vector<std::vector<std::string>> tape_rows{kTapeColumns}, program_rows{kProgramColumns};
    for (const TapeRec& t : group.TapeList()) tape_rows.push_back(TapeCells(t));
    std::set<std::string> numbers;
    for (const TapeRec& t : group.TapeList()) numbers.insert(FourWide(TextOf(t.Bytes, kTapeNumber)));
    for (const ProgRec& p : group.ProgramList())
      if (numbers.count(FourWide(TextOf(p.Bytes, kProgTapeNumber)))) program_rows.push_back(ProgramCells(p));

    // Each problem as import words it, by file and row. A tape row refused for a cell
    // brings no tape, so its programs name a refused row; one that cannot be read at all
    // (malformed, or short of fields) or whose number is spoilt leaves its programs with
    // an unknown tape.
    const std::string kQuoteMark = "#QUOTE#";  // written as a bare quote inside the field
    std::map<size_t, std::string> tape_problems, program_problems;
    std::map<std::string, size_t> refused_tape_rows;  // number -> row
    auto spoil = [&](std::vector<std::vector<std::string>>& rows, size_t row,
                     std::map<size_t, std::string>& problems, const std::vector<std::string>& columns) {
      std::vector<std::string>& cells = rows[row];
      const std::string number = cells[0];
      const unsigned kind = make.Pick(6);
      const size_t text_column = std::find(columns.begin(), columns.end(), "Title") - columns.begin();
      const size_t int_column =
          std::find(columns.begin(), columns.end(), columns.size() == 5 ? "TapeLength" : "Length") - columns.begin();
      bool refused = true;
      if (kind == 0) {
        cells[int_column] = make.Pick(2) ? "32768" : "1x";
        problems[row] = columns[int_column] + ": \"" + cells[int_column] + "\" is not a whole number from -32768 to 32767";
      } else if (kind == 1) {
        cells[text_column] = Utf8(std::u32string(31, U'\u00e9'));
        problems[row] = "Title: 31 characters, more than the 30 the field holds";
      } else if (kind == 2) {
        cells[text_column] = "a\u0100";
        problems[row] = "Title: the character U+0100 \"\u0100\" has no code page 437 form";
      } else if (kind == 3) {
        cells.pop_back();
        problems[row] = std::to_string(cells.size()) + " fields, but the header row has " + std::to_string(columns.size());
        refused = false;
      } else if (kind == 4) {
        cells[0] = "12345";
        problems[row] = "TapeNumber: 5 characters, more than the 4 the field holds";
        refused = false;
      } else {
        cells[text_column] = "a" + kQuoteMark + "b";
        problems[row] = "field " + std::to_string(text_column + 1) +
                        ": malformed CSV: a quote inside a field that does not start with one";
        refused = false;
      }
      if (refused && columns.size() == kTapeColumns.size()) refused_tape_rows[FourWide(number)] = row;
    };
    for (size_t row = 1; row < tape_rows.size(); ++row)
      if (make.Pick(6) == 0) spoil(tape_rows, row, tape_problems, kTapeColumns);
    std::set<std::string> readable;
    for (size_t row = 1; row < tape_rows.size(); ++row)
      if (!tape_problems.count(row)) readable.insert(FourWide(tape_rows[row][0]));
    std::map<size_t, size_t> program_tape_rows;  // program row -> refused tape row
    for (size_t row = 1; row < program_rows.size(); ++row) {
      const std::string tape = FourWide(program_rows[row][0]);
      if (refused_tape_rows.count(tape))
        program_tape_rows[row] = refused_tape_rows[tape];
      else if (!readable.count(tape))
        program_problems[row] = "TapeNumber: tape \"" + Shown(program_rows[row][0]) +
                                "\" is neither in the group nor in a row of t.csv that could be read";
      else if (make.Pick(8) == 0)
        spoil(program_rows, row, program_problems, kProgramColumns);
    }
    std::vector<size_t> tape_lines;  // of each tape row
    // The file, with the physical line each row starts on.
    auto write = [&](const std::string& file, const std::vector<std::vector<std::string>>& rows,
                     const std::map<size_t, std::string>& problems, std::string& report) {
      std::string text;
      for (size_t row = 0; row < rows.size(); ++row) {
        const size_t line = 1 + static_cast<size_t>(std::count(text.begin(), text.end(), '\n'));
        std::string cells = Line(rows[row], false);
        if (const size_t mark = cells.find(kQuoteMark); mark != std::string::npos) cells.replace(mark, kQuoteMark.size(), "\"");
        text += cells + "\r\n";
        if (file == "t.csv") tape_lines.push_back(line);
        std::string problem = problems.count(row) ? problems.at(row) : "";
        if (file == "p.csv" && program_tape_rows.count(row))
          problem = "TapeNumber: tape \"" + Shown(rows[row][0]) + "\" is not in the group, and its row in t.csv (line " +
                    std::to_string(tape_lines[program_tape_rows.at(row)]) + ") was refused";
        if (!problem.empty()) report += file + ":" + std::to_string(line) + ": " + problem + "\n";
      }
      Write(file, text);
    };
    std::string report;
    write("t.csv", tape_rows, tape_problems, report);
    write("p.csv", program_rows, program_problems, report);
    const size_t count = tape_problems.size() + program_problems.size() + program_tape_rows.size();
    if (count == 0) continue;
    const ToolRun run = Tool({"import", "NEW", "--tapes", "t.csv", "--programs", "p.csv"});
    EXPECT_EQ(run.code, kExitNo);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, report + "marltool: import refused: " + Counted(count, "problem") + "; NEW was not changed\n");
    for (const char* ext : {".TDT", ".TIX", ".PDT", ".PIX"}) EXPECT_FALSE(std::filesystem::exists("NEW" + std::string(ext)));
  }
}

// ---- find ---------------------------------------------------------------------------------------
TEST_F(CsvTextModelTest, FindPrintsWhatTheModelsMatcherFinds) {
  static const char* const kFields[] = {"", "title", "subtitle", "star", "costar", "guests",
                                        "category", "notes", "any", "tape"};
  for (uint32_t seed = 31; seed <= 36; ++seed) {
    GroupMaker make(seed);
    for (const int size : {0, 1, 40}) {
      const bool converted = make.Pick(2);
      const ModelGroup group = MakeGroup(make, "G", size, size * 4, converted);
      const std::vector<TapeRec> tapes = group.TapeList();
      const std::vector<ProgRec> programs = group.ProgramList();
      for (int step = 0; step < 150; ++step) {
        FindQuery q;
        q.Field = kFields[make.Pick(10)];
        const unsigned how = make.Pick(20);
        std::u32string text;
        if (how < 11 && !programs.empty()) {
          // A piece of a field, its letters in either case.
          std::u32string field;
          if (q.Field == "tape")
            field = CsvText(TextOf(tapes[make.Pick(static_cast<unsigned>(tapes.size()))].Bytes, kTapeTitle));
          else {
            const std::vector<Text> fields = SearchedFields(q.Field);
            field = CsvText(TextOf(programs[make.Pick(static_cast<unsigned>(programs.size()))].Bytes,
                                   fields[make.Pick(static_cast<unsigned>(fields.size()))]));
          }
          if (!field.empty()) {
            const size_t from = make.Pick(static_cast<unsigned>(field.size()));
            text = field.substr(from, 1 + make.Pick(static_cast<unsigned>(std::min<size_t>(6, field.size() - from))));
          }
          for (char32_t& c : text)
            if (make.Pick(2)) c = OtherCase(c);
        } else if (how < 17) {
          for (unsigned n = 1 + make.Pick(3); n > 0; --n) text += CsvChar(make.Char());
        }
        q.Text = Utf8(text);
        if (!q.Text.empty() && q.Text[0] == '-') q.Text.insert(0, "x");  // not taken for an option
        if (make.Pick(4) == 0 && !tapes.empty()) {
          const std::string n = TextOf(tapes[make.Pick(static_cast<unsigned>(tapes.size()))].Bytes, kTapeNumber);
          q.Tape = Utf8(CsvText(make.Pick(2) ? WithoutLeadingBlanks(n) : n));
        }
        q.AsCsv = make.Pick(2);
        std::vector<std::string> args{"find", "G", q.Text};
        if (!q.Field.empty()) args.insert(args.end(), {"--field", q.Field});
        if (!q.Tape.empty() && DecodeUtf8(q.Tape).find_first_not_of(U' ') != std::u32string::npos)
          args.insert(args.end(), {"--tape", q.Tape});
        else
          q.Tape.clear();
        if (q.AsCsv) args.push_back("--csv");
        SCOPED_TRACE("seed " + std::to_string(seed) + ", size " + std::to_string(size) + ", step " +
                     std::to_string(step) + ": find \"" + q.Text + "\" --field \"" + q.Field + "\" --tape \"" +
                     q.Tape + "\"" + (q.AsCsv ? " --csv" : ""));
        const FindResult want = ModelFind("G", tapes, programs, q);
        const ToolRun run = Tool(args);
        ASSERT_EQ(run.code, want.Code) << run.err << run.out;
        ASSERT_TRUE(run.out == want.Out) << FirstDifference(want.Out, run.out);
        ASSERT_EQ(run.err, want.Err);
      }
      RemoveGroup("G");
    }
  }
}

}  // namespace
