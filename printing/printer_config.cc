// LoadPrinterConfig: the printer settings from PRINTER.CFG, then the port opened.
//
// PRINTER.CFG is read as a stream of characters. Each entry starts with a keyword of
// exactly the next 8 characters, line ends included; the entry takes the values it needs
// and the rest of the line after them is skipped. Values are whole numbers, decimal or
// "$" hex with an optional sign, separated by characters of code 32 and below, so they may
// run on over lines; one asked for at the very end of the file reads 0. Later entries
// override earlier ones; END stops the reading, and so does the end of the file, the
// entries read until then taking effect. A line end is LF, CR or CR LF. Only a regular
// file is read, and only up to END: nothing after it is read at all.
//
// A code holds at most 8 bytes: a longer count has all its values read and keeps the first
// 8; a negative count is read as 0.
#include <cstdint>
#include <string>

#include "console/console.h"
#include "platform/host_file.h"
#include "platform/printer_port.h"
#include "printing/printer_state.h"
#include "printing/printing.h"

namespace {

constexpr const char* kConfigName = "PRINTER.CFG";
constexpr int kInvalidNumber = 106;
constexpr int32_t kMaxCodeLength = 8;
// More than any configuration holds: a file that reaches it without an END is not one.
constexpr size_t kMaxConfigBytes = 1024 * 1024;

struct CodeKeyword {
  const char* keyword;  // 8 characters
  std::string PrinterCodes::*code;
};
const CodeKeyword kCodeKeywords[] = {
    {"INITPRT ", &PrinterCodes::INITPRT}, {"LPI6    ", &PrinterCodes::LPI6},
    {"LPI8    ", &PrinterCodes::LPI8},    {"CPI5    ", &PrinterCodes::CPI5},
    {"CPI10   ", &PrinterCodes::CPI10},   {"CPI12   ", &PrinterCodes::CPI12},
    {"CPI17   ", &PrinterCodes::CPI17},   {"BOLDON  ", &PrinterCodes::BOLDON},
    {"BOLDOFF ", &PrinterCodes::BOLDOFF}, {"ULON    ", &PrinterCodes::ULON},
    {"ULOFF   ", &PrinterCodes::ULOFF},
};

bool IsSeparator(char c) { return static_cast<unsigned char>(c) <= 32; }

// Reads the file one character at a time with one character of look-ahead, never more
// than the configuration could need: what follows END is not read at all, and a file that
// runs on past kMaxConfigBytes without one (a huge or endless file) ends the program with
// 106 as a malformed one. A read error ends it with its code.
class ConfigReader {
 public:
  explicit ConfigReader(platform::HostTextStream& in) : in_(in) {}

  bool AtEnd() { return Peek() < 0; }

  // The next 8 characters, whatever they are; fewer at the end of the file.
  std::string Keyword() {
    std::string keyword;
    while (keyword.size() < 8 && !AtEnd()) keyword.push_back(static_cast<char>(Take()));
    return keyword;
  }

  // The next value. Ends the program with 106 when it is not a whole number.
  int32_t Value() {
    while (!AtEnd() && IsSeparator(static_cast<char>(Peek()))) Take();
    if (AtEnd()) return 0;
    std::string text;
    while (!AtEnd() && !IsSeparator(static_cast<char>(Peek()))) text.push_back(static_cast<char>(Take()));
    int32_t value = 0;
    if (!ReadWholeNumber(text, &value)) EndForPrinterFailure(kConfigName, kInvalidNumber);
    return value;
  }

  // Skips the rest of the current line and its line end.
  void SkipLine() {
    while (!AtEnd()) {
      const int c = Take();
      if (c == '\n') return;
      if (c == '\r') {
        if (Peek() == '\n') Take();
        return;
      }
    }
  }

 private:
  int Peek() {
    if (!peeked_) {
      if (const int rc = in_.Get(&next_)) EndForPrinterFailure(kConfigName, rc);
      peeked_ = true;
    }
    return next_;
  }

  int Take() {
    const int c = Peek();
    if (c >= 0) {
      peeked_ = false;
      if (++taken_ > kMaxConfigBytes) EndForPrinterFailure(kConfigName, kInvalidNumber);
    }
    return c;
  }

  platform::HostTextStream& in_;
  int next_ = -1;
  bool peeked_ = false;
  size_t taken_ = 0;
};

void ReadCode(ConfigReader& reader, std::string* code) {
  int32_t count = reader.Value();
  if (count < 0) count = 0;
  code->clear();
  for (int32_t i = 0; i < count; ++i) {
    // Past the end every further value reads 0; none of them would be kept.
    if (i >= kMaxCodeLength && reader.AtEnd()) break;
    const int32_t value = reader.Value();
    if (i < kMaxCodeLength) code->push_back(static_cast<char>(value & 0xFF));
  }
}

void ReadConfig(platform::HostTextStream& in) {
  PrinterState& printer = Printer();
  ConfigReader reader(in);
  while (!reader.AtEnd()) {
    const std::string keyword = reader.Keyword();
    if (keyword == "END     ") return;
    if (keyword == "LPT1    ") {
      printer.Port = 1;
    } else if (keyword == "LPT2    ") {
      printer.Port = 2;
    } else if (keyword == "LPT3    ") {
      printer.Port = 3;
    } else if (keyword == "CSPOOL  ") {
      printer.CloseAfterJob = reader.Value() == 1;
    } else {
      for (const CodeKeyword& entry : kCodeKeywords) {
        if (keyword == entry.keyword) {
          ReadCode(reader, &(printer.Codes.*entry.code));
          break;
        }
      }
    }
    reader.SkipLine();
  }
}

}  // namespace

void LoadPrinterConfig(bool open_port) {
  PrinterState& printer = Printer();
  printer.Codes = DefaultPrinterCodes();
  printer.Port = 1;
  printer.CloseAfterJob = false;

  // Anything but a regular file (a FIFO, a device) counts as a file that cannot be opened.
  platform::HostTextStream file;
  const int rc = file.Open(kConfigName);
  const bool not_openable = rc == platform::kIoFileNotFound || rc == platform::kIoPathNotFound ||
                            rc == platform::kIoTooManyFiles || rc == platform::kIoAccessDenied;
  if (rc == platform::kIoOk) {
    ReadConfig(file);
    if (const int close_rc = file.Close()) EndForPrinterFailure(kConfigName, close_rc);
  } else if (!not_openable) {
    // The file opened but could not be read; one that cannot be opened is no error.
    EndForPrinterFailure(kConfigName, rc);
  }

  printer.Target = platform::PrinterTarget(printer.Port);
  printer.PdfTarget = IsPdfTarget(printer.Target);
  if (!open_port || printer.Capture) return;
  // A PDF port makes its files when a job begins, beside the name it was given.
  if (printer.PdfTarget) {
    if (const int rc = platform::CheckNewFileCanBeMade(printer.Target))
      EndForPrinterFailure(platform::PrinterDeviceName(printer.Port) + " (" + printer.Target + ")", rc);
    return;
  }
  if (const int open_rc = PrinterChannel().Select(printer.Port))
    EndForPrinterFailure(PrinterChannel().Describe(), open_rc);
}
