// Numbers and codes into words and back: the sentences ShowIoError shows for I/O and
// storage codes, repeated characters, 16-bit numbers as text and text as numbers, upper
// case, and today's date as the reports print it (month/day/year, blank-padded).
#include <cstdio>
#include <string>

#include "console/console_state.h"

namespace {

struct IoErrorEntry {
  int Code;
  const char* Text;
  // Passed on by ShowIoError to ShowMessage as its second argument; a code with no entry here gets
  // 2.
  int Kind;
};

// Searched from the top by IoErrorText, so the order of entries is free, but with a repeated code
// only the first would be found.
constexpr IoErrorEntry kIoErrors[] = {
    {1, "Invalid DOS Function", 2},
    {2, "File not found", 1},
    {3, "Path not found", 1},
    {4, "Too many open files", 2},
    {5, "File access denied", 1},
    {6, "Invalid file handle", 2},
    {12, "Invalid file access code", 2},
    {15, "Invalid driver number", 1},
    {16, "Cannot remove current directory", 1},
    {17, "Cannot remname across drives", 1},
    {100, "Disk read error - read past end", 1},
    {101, "Disk write error - disk is full", 1},
    {102, "File has not been assigned", 2},
    {103, "File is not open", 1},
    {104, "You can't read an output file", 1},
    {105, "You can't write to an input file", 1},
    {106, "Invalid numeric format", 1},
    {150, "Disk is write protected", 1},
    {151, "Device is not recognized", 1},
    {152, "Drive is not ready", 1},
    {153, "Unrecognized DOS command", 1},
    {154, "CRC error in data", 2},
    {155, "Bad drive request structure length", 2},
    {156, "Disk seek error", 2},
    {157, "Unknown media type", 2},
    {158, "Sector not found", 2},
    {159, "Printer is out of paper", 1},
    {160, "Error writing to device", 1},
    {161, "Error reading from device", 1},
    {162, "Hardware failure", 2},
    {1000, "Access: Record size is too large", 2},
    {1001, "Access: Record size is too small", 2},
    {1002, "Access: Incorrect key length", 2},
    {1003, "Access: Record size does not match", 2},
    {1004, "Access: Index file has wrong key or page size", 2},
    {1005, "Access: Insufficient memory for page stack", 2},
};

constexpr int kMaxTextLength = 255;

// Returns -1 for a character that is no hex digit. Decimal callers must also reject 10 to 15, as
// ReadWholeNumber does by comparing with its base.
int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

}  // namespace

// A linear search of the table; kind may be null when the caller wants only the sentence.
std::string IoErrorText(int code, int* kind) {
  for (const IoErrorEntry& e : kIoErrors) {
    if (e.Code == code) {
      if (kind) *kind = e.Kind;
      return e.Text;
    }
  }
  if (kind) *kind = 2;
  return "Undefined error number: " + IntToText(static_cast<int16_t>(code));
}

void ShowIoError(int code) {
  int kind = 2;
  const std::string text = IoErrorText(code, &kind);
  ShowMessage(text, kind);
}

// Counts beyond a text's 255 characters are cut to 255.
std::string RepeatChar(char c, int count) {
  // A negative count must stop here, because the cast to size_t would turn it into a huge length.
  if (count <= 0) return {};
  return std::string(static_cast<size_t>(count > kMaxTextLength ? kMaxTextLength : count), c);
}

std::string IntToText(int16_t value) { return std::to_string(value).substr(0, 5); }

// Accepts leading blanks, one optional sign, then an optional $ for hexadecimal, so "-$10" gives
// -16. Anything after the digits, even a blank, makes it fail. *value is written only on success,
// and value may be null.
bool ReadWholeNumber(std::string_view text, int32_t* value) {
  size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  const bool hex = i < text.size() && text[i] == '$';
  if (hex) ++i;
  const int base = hex ? 16 : 10;
  // The magnitude may reach 2^31 for a negative number.
  const long long limit = negative ? 2147483648LL : 2147483647LL;
  long long magnitude = 0;
  const size_t first_digit = i;
  for (; i < text.size(); ++i) {
    const int d = HexDigit(text[i]);
    if (d < 0 || d >= base) return false;
    magnitude = magnitude * base + d;
    // Tested after each digit, so magnitude never exceeds 2^31 before the next multiplication and
    // long long cannot overflow, however long the text is.
    if (magnitude > limit) return false;
  }
  // Refuses an empty or blank text, a lone sign and a lone $.
  if (i == first_digit) return false;
  if (value) *value = static_cast<int32_t>(negative ? -magnitude : magnitude);
  return true;
}

// Keeps the low 16 bits of the number as a signed value: "40000" gives -25536 and "65536" gives 0.
// Unreadable text also gives 0, so a caller who must tell the two apart needs ReadWholeNumber.
int16_t TextToInt(std::string_view text) {
  int32_t value = 0;
  if (!ReadWholeNumber(text, &value)) return 0;
  return static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint32_t>(value) & 0xFFFF));
}

// Changes only a to z, leaving other codes such as accented letters as they are, and cuts the text
// to 255 characters.
std::string UpperText(std::string_view text) {
  std::string upper(text.substr(0, kMaxTextLength));
  for (char& c : upper)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return upper;
}

std::string TodayText() {
  const platform::DateTime now = platform::Term().Now();
  char text[16];
  // The remainders hold the fields to 2, 2 and 4 digits, so 5 March 2024 gives " 3/ 5/2024", ten
  // characters that fit the buffer.
  std::snprintf(text, sizeof text, "%2d/%2d/%4d", now.month % 100, now.day % 100, now.year % 10000);
  return text;
}
