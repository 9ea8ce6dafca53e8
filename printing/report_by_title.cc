// Reports > By Prog Title: one line per program of the open group, ordered by upper-cased
// title, then upper-cased subtitle, then a date text, with the tape, program number and
// start position where it is found. The programs are read whole into the sort facility and
// printed from its output routine, 55 to a page. Esc is noticed after every line.
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <string>

#include "catalogue/catalogue.h"
#include "console/console.h"
#include "forms/forms.h"
#include "printing/print_fields.h"
#include "printing/print_job.h"
#include "printing/printing.h"
#include "sort/sort.h"
#include "storage/storage.h"

namespace {

constexpr int kLastLineOfPage = 60;  // header and 55 program lines

// The state of one run of the report; the sort's routines reach it through g_job.
struct TitleJob {
  Catalogue* Cat = nullptr;
  ProgRec Program;
  std::string ProgramKey;
  int32_t ProgramRecNo = 0;
  int Page = 0;
  int Lines = 0;
};

TitleJob* g_job = nullptr;

std::string SortMessage(int code) {
  switch (code) {
    case SortNoMemory: return "Not enough memory available for sort";
    case SortBadItemSize: return "Item Length is invalid";
    case SortTooManyItems: return "Too many records to sort";
    case SortWriteFailed: return "Disk is full or damaged - Can't write sort work file";
    case SortReadFailed: return "Disk is damaged - Can't read sort work file";
    case SortCreateFailed: return "Can't access work disk for sort work file";
    default: return "Undefined error number: " + IntToText(static_cast<int16_t>(code));
  }
}

// A whole number as IntToText writes it (sign, digits, at most 5 characters) at `out`;
// returns its length.
int PutNumberText(int16_t value, char* out) {
  char digits[6];
  int len = 0;
  auto u = static_cast<unsigned>(value < 0 ? -static_cast<int>(value) : value);
  do {
    digits[len++] = static_cast<char>('0' + u % 10);
    u /= 10;
  } while (u != 0);
  int n = 0;
  if (value < 0) out[n++] = '-';
  while (len > 0 && n < 5) out[n++] = digits[--len];
  return n;
}

// Year, month and day without padding, joined and cut to 10: 3 May 1990 gives 199053, and
// 1 December 1990 gives 1990121, which sorts before it. Written into `text` (10 characters
// of room); returns the length.
int DateText(const uint8_t* p, char* text) {
  char joined[15];
  int n = PutNumberText(GetInt16(p, ProgRec::kRecordedYearOffset), joined);
  n += PutNumberText(GetInt16(p, ProgRec::kRecordedMonthOffset), joined + n);
  n += PutNumberText(GetInt16(p, ProgRec::kRecordedDayOffset), joined + n);
  n = std::min(n, 10);
  std::memcpy(text, joined, static_cast<size_t>(n));
  return n;
}

// Compares two short strings of records as their upper-cased texts: character codes,
// unsigned, a proper prefix first. Negative, zero or positive.
int CompareUpperCased(const uint8_t* a, const uint8_t* b, int offset, int capacity) {
  const int a_len = std::min<int>(a[offset], capacity);
  const int b_len = std::min<int>(b[offset], capacity);
  const auto upper = [](uint8_t c) { return c >= 'a' && c <= 'z' ? c - 'a' + 'A' : int{c}; };
  for (int i = 1; i <= std::min(a_len, b_len); ++i) {
    const int x = upper(a[offset + i]), y = upper(b[offset + i]);
    if (x != y) return x - y;
  }
  return a_len - b_len;
}

// The order of the report on the records' bytes, so that the sort's items need no copy and
// a comparison builds no string.
bool RecordSortsBefore(const uint8_t* a, const uint8_t* b) {
  if (const int c = CompareUpperCased(a, b, ProgRec::kTitleOffset, ProgRec::kTitleCap)) return c < 0;
  if (const int c = CompareUpperCased(a, b, ProgRec::kSubTitleOffset, ProgRec::kTitleCap)) return c < 0;
  char x[10], y[10];
  const int x_len = DateText(a, x), y_len = DateText(b, y);
  const int c = std::memcmp(x, y, static_cast<size_t>(std::min(x_len, y_len)));
  return c != 0 ? c < 0 : x_len < y_len;
}

void StartPage(TitleJob& job) {
  ++job.Page;
  if (job.Page > 1) SendCodes("\f");
  job.Lines = 0;
  const PrinterCodes& codes = Codes();
  const std::string header[6] = {
      "        Date: " + RightJustify(TodayText(), 10) + "             Marlova                                " +
          "Page " + RightJustify(job.Page, 2),
      "        Group: " + job.Cat->GroupName,
      " ",
      std::string(81, ' ') + "Tape Prog Start",
      "        " + codes.ULON + "Program Title                  " + "Episode/Subtitle               Date       " +
          "Nbr  Nbr  Pos" + codes.ULOFF,
      " ",
  };
  for (const std::string& line : header) {
    SendLine(line);
    ++job.Lines;
  }
}

std::string ProgramLine(const ProgRec& p) {
  return "        " + PadTo(p.Title(), 31) + PadTo(p.SubTitle(), 31) + TwoDigit(p.RecordedMonth()) + "/" +
         TwoDigit(p.RecordedDay()) + "/" + FourDigit(p.RecordedYear()) + " " + RightJustify(p.TapeNumber(), 4) +
         " " + RightJustify(p.ProgramNumber(), 4) + " " + RightJustify(p.StartPosition(), 4);
}

// The programs of the group as the index lists them, counted without reading one, up to
// one more than the sort can hold.
int32_t CountPrograms(TitleJob& job) {
  int32_t count = 0;
  RewindIndex(job.Cat->ProgramIndex);
  for (NextKey(job.Cat->ProgramIndex, job.ProgramRecNo, job.ProgramKey); StorageOk && count <= MaxSortItems;
       NextKey(job.Cat->ProgramIndex, job.ProgramRecNo, job.ProgramKey))
    ++count;
  return count;
}

// A group with more programs than the sort can hold is refused before any program is read.
void ReadAllPrograms() {
  TitleJob& job = *g_job;
  ShowStatus({"", "Please relax while I read the programs", "", "", ""}, 0);
  if (!SortHasRoomFor(CountPrograms(job))) {
    HideStatus();
    return;
  }
  job.ProgramKey.clear();
  SearchKey(job.Cat->ProgramIndex, job.ProgramRecNo, job.ProgramKey);
  while (StorageOk) {
    GetProgramOfKey(*job.Cat, job.ProgramRecNo, job.ProgramKey, job.Program);
    PutSortItem(job.Program.Bytes);
    NextKey(job.Cat->ProgramIndex, job.ProgramRecNo, job.ProgramKey);
  }
  HideStatus();
}

void PrintSortedPrograms() {
  TitleJob& job = *g_job;
  ShowJobStatus("Now we are ready to print!", "Press ESC to stop printing");
  job.Page = 0;
  job.Lines = 0;
  SendCodes(Codes().CPI12 + Codes().LPI6);
  for (;;) {
    if (SortExhausted()) break;
    if (!TakeSortItem(job.Program.Bytes)) break;
    if (job.Page == 0 || job.Lines > kLastLineOfPage) StartPage(job);
    SendLine(ProgramLine(job.Program));
    ++job.Lines;
    if (EscPressed()) break;
  }
  SendCodes("\f");
  HideStatus();
}

}  // namespace

bool ProgramSortsBefore(const ProgRec& a, const ProgRec& b) { return RecordSortsBefore(a.Bytes, b.Bytes); }

bool ProgramBytesSortBefore(const void* a, const void* b) {
  return RecordSortsBefore(static_cast<const uint8_t*>(a), static_cast<const uint8_t*>(b));
}

void PrintByTitle() {
  Catalogue& cat = TheCatalogue();
  if (!FilesOpenForPrinting(cat)) return;
  TitleJob job;
  job.Cat = &cat;
  g_job = &job;
  const int result = SortItems(ProgRec::kSize, ReadAllPrograms, ProgramBytesSortBefore, PrintSortedPrograms);
  g_job = nullptr;
  if (result > 0) ShowMessage(SortMessage(result), 2);
  EndPrintJob();
}
