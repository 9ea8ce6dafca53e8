// Reports > By Prog Title: one line per program of the open group, ordered by upper-cased
// title, then upper-cased subtitle, then a date text, with the tape, program number and
// start position where it is found. The programs are read whole into the sort facility and
// printed from its output routine, 55 to a page. Esc is noticed after every line.
#include <algorithm>
#include <array>
#include <bit>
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

// The two digits of 0 to 99, the first in the high byte.
constexpr std::array<uint16_t, 100> kTwoDigits = [] {
  std::array<uint16_t, 100> t{};
  for (int n = 0; n < 100; ++n) t[n] = static_cast<uint16_t>(('0' + n / 10) << 8 | ('0' + n % 10));
  return t;
}();

// A whole number as IntToText writes it (sign, digits, at most 5 characters), its first
// character in the most significant byte used; *len receives its length.
uint64_t NumberTextBytes(int16_t value, int* len) {
  const auto u = static_cast<unsigned>(value < 0 ? -static_cast<int>(value) : value);
  uint64_t text;
  int n;
  if (u < 10) {
    text = '0' + u;
    n = 1;
  } else if (u < 100) {
    text = kTwoDigits[u];
    n = 2;
  } else if (u < 10000) {
    text = static_cast<uint64_t>(kTwoDigits[u / 100]) << 16 | kTwoDigits[u % 100];
    n = 4;
    if (u < 1000) {
      text &= 0xFFFFFF;
      n = 3;
    }
  } else {
    text = static_cast<uint64_t>('0' + u / 10000) << 32 | static_cast<uint64_t>(kTwoDigits[u / 100 % 100]) << 16 |
           kTwoDigits[u % 100];
    n = 5;
  }
  if (value < 0) {
    if (n == 5) {  // "-" and five digits: the last one is cut
      text >>= 8;
      n = 4;
    }
    text |= static_cast<uint64_t>('-') << (8 * n++);
  }
  *len = n;
  return text;
}

// The date text as one number: year, month and day without padding, joined and cut to 10
// characters (3 May 1990 gives 199053, 1 December 1990 gives 1990121, which sorts before
// it), first character in the most significant byte and zeros after the last. No
// character of the text is zero, so these numbers order as the texts do, a proper prefix
// first, and no text is written out for a comparison.
unsigned __int128 DateTextKey(const uint8_t* p) {
  unsigned __int128 key = 0;
  int total = 0;
  for (const int offset : {ProgRec::kRecordedYearOffset, ProgRec::kRecordedMonthOffset, ProgRec::kRecordedDayOffset}) {
    int len = 0;
    const uint64_t text = NumberTextBytes(GetInt16(p, offset), &len);
    key = (key << (8 * len)) | text;
    total += len;
  }
  if (total > 10) {
    key >>= 8 * (total - 10);
    total = 10;
  }
  return key << (8 * (16 - total));
}

// Eight characters upper-cased at once: each byte 'a' to 'z' loses bit 5, every other byte
// (those above 127 included) stays as it is.
uint64_t UpperCased8(uint64_t x) {
  constexpr uint64_t kOnes = 0x0101010101010101ULL, kHigh = 0x8080808080808080ULL;
  const uint64_t low7 = x & ~kHigh;
  const uint64_t from_a = low7 + (0x80 - 'a') * kOnes;     // high bit set where low7 >= 'a'
  const uint64_t past_z = low7 + (0x80 - 'z' - 1) * kOnes;  // high bit set where low7 > 'z'
  const uint64_t lower = from_a & ~past_z & ~x & kHigh;
  return x ^ (lower >> 2);
}

// Eight bytes of a record as a number whose most significant byte is the first of them.
uint64_t Load8(const uint8_t* p) {
  uint64_t v;
  std::memcpy(&v, p, sizeof v);
  if constexpr (std::endian::native == std::endian::little) v = __builtin_bswap64(v);
  return v;
}

// Compares two short strings of records as their upper-cased texts: character codes,
// unsigned, a proper prefix first. Negative, zero or positive. Eight characters are
// compared at a time and upper-cased only where they differ as they are; the bytes past
// the shorter length are masked out (whatever is left there in the record), so the loads
// may reach up to 8 bytes past the field's capacity, which the callers' fields allow.
int CompareUpperCased(const uint8_t* a, const uint8_t* b, int offset, int capacity) {
  const int a_len = std::min<int>(a[offset], capacity);
  const int b_len = std::min<int>(b[offset], capacity);
  const int n = std::min(a_len, b_len);
  const uint8_t* x = a + offset + 1;
  const uint8_t* y = b + offset + 1;
  for (int i = 0; i < n; i += 8) {
    uint64_t u = Load8(x + i), v = Load8(y + i);
    if (n - i < 8) {
      const uint64_t keep = ~uint64_t{0} << (8 * (8 - (n - i)));
      u &= keep;
      v &= keep;
    }
    if (u == v) continue;
    u = UpperCased8(u);
    v = UpperCased8(v);
    if (u != v) return u < v ? -1 : 1;
  }
  return a_len - b_len;
}

// Both texts' loads stay inside the record.
static_assert(ProgRec::kSubTitleOffset + 1 + (ProgRec::kTitleCap + 7) / 8 * 8 <= ProgRec::kSize);
static_assert(ProgRec::kTitleOffset + 1 + (ProgRec::kTitleCap + 7) / 8 * 8 <= ProgRec::kSize);

// The order of the report on the records' bytes, so that the sort's items need no copy and
// a comparison builds no string.
bool RecordSortsBefore(const uint8_t* a, const uint8_t* b) {
  if (const int c = CompareUpperCased(a, b, ProgRec::kTitleOffset, ProgRec::kTitleCap)) return c < 0;
  if (const int c = CompareUpperCased(a, b, ProgRec::kSubTitleOffset, ProgRec::kTitleCap)) return c < 0;
  return DateTextKey(a) < DateTextKey(b);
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
  SendPrinterSettings(Codes().CPI12 + Codes().LPI6);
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
  if (!FilesOpenForPrinting(cat, FilesNeeded::kPrograms)) return;
  TitleJob job;
  job.Cat = &cat;
  g_job = &job;
  const int result = SortItems(ProgRec::kSize, ReadAllPrograms, ProgramBytesSortBefore, PrintSortedPrograms);
  g_job = nullptr;
  if (result > 0) ShowMessage(SortMessage(result), 2);
  EndPrintJob();
}
