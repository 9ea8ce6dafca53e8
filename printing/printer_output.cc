// The output to the printer: SendLine and SendCodes, which repeat a text until the port has
// taken it, EndPrintJob (which completes the PDF of a job on a PDF port), and the capture and failure seam of the tests.
#include <algorithm>
#include <string>

#include "console/console.h"
#include "printing/printer_state.h"
#include "printing/printing.h"

namespace {

// One write of `bytes` to the printer: to the capture buffer or the port, through an
// injected failure if one is due. Returns the I/O code.
int WriteToPrinter(const std::string& bytes) {
  PrinterState& printer = Printer();
  size_t size = bytes.size();
  int failure = 0;
  if (printer.FailCountdown > 0 && --printer.FailCountdown == 0) {
    failure = printer.FailCode;
    size = std::min(size, printer.FailAfter);
  }
  int rc = 0;
  if (printer.Capture) {
    printer.Captured.append(bytes, 0, size);
  } else if (printer.PdfTarget) {
    rc = PdfJobPort().Write(printer.Target, bytes.data(), size);
  } else {
    size_t done = 0;
    rc = PrinterChannel().Write(bytes.data(), size, &done);
  }
  return failure != 0 ? failure : rc;
}

// Shows a printer failure: a command that failed is named with its last message line,
// anything else is shown by its I/O code.
void ShowPrinterError(int rc) {
  const platform::PrinterFailure& failure = PrinterChannel().Failure();
  if (Printer().Capture || failure.Empty()) {
    ShowIoError(rc);
  } else {
    ShowMessageLines(failure.what, failure.message, 2);
  }
}

bool IsCommandPort() {
  const PrinterState& printer = Printer();
  return !printer.Capture && platform::IsCommandTarget(printer.Target);
}

// Sends `bytes` until the printer takes them all; each failure is shown and the whole text
// is sent again from its beginning. There is no way to abandon it here; a port whose file
// or device cannot be opened takes the rest of its job and drops it once it has said so.
// On a command port each run of the command starts from the printer's defaults: a write
// that begins a new run (the first of a job, or the retry after the command failed or
// stopped reading) is preceded by the settings sent last, unless `bytes` are the settings
// themselves, so that the job prints as set.
void SendUntilTaken(const std::string& bytes, bool settings = false) {
  for (;;) {
    const std::string& last = Printer().Settings;
    if (!settings && !last.empty() && IsCommandPort() && !PrinterChannel().InJob()) SendUntilTaken(last, true);
    const int rc = WriteToPrinter(bytes);
    if (rc == 0) return;
    ShowPrinterError(rc);
  }
}

}  // namespace

void SendLine(const std::string& text) { SendUntilTaken(text + "\r\n"); }

void SendCodes(const std::string& bytes) { SendUntilTaken(bytes); }

void SendPrinterSettings(const std::string& codes) {
  Printer().Settings = codes;
  SendUntilTaken(codes, true);
}

// The port prints a job at a time whatever CloseAfterJob says, so that a spooler gets each
// job on its own; the setting is still counted for the tests.
void EndPrintJob() {
  PrinterState& printer = Printer();
  if (printer.CloseAfterJob) ++printer.Reopens;
  if (printer.PdfTarget && !printer.Capture) {
    // The job's PDF is completed and named; the port itself is never held open.
    if (const int rc = PdfJobPort().EndJob()) ShowIoError(rc);
    return;
  }
  if (printer.Capture) return;
  platform::PrinterPortChannel& channel = PrinterChannel();
  const int rc = channel.EndJob();
  if (rc == 0) return;
  // A command that failed is a printer error, shown; a file or device that cannot be
  // closed ends the program.
  if (!channel.Failure().Empty()) {
    ShowPrinterError(rc);
    return;
  }
  EndForPrinterFailure(channel.Describe(), rc);
}

void CapturePrinterForTest() {
  PrinterChannel().Close();
  Printer().Capture = true;
}

std::string& PrinterBytesForTest() { return Printer().Captured; }

void FailPrinterWriteForTest(int nth, int code, size_t bytes_before_failure) {
  PrinterState& printer = Printer();
  printer.FailCountdown = std::max(nth, 1);
  printer.FailCode = code;
  printer.FailAfter = bytes_before_failure;
}

int PrinterReopensForTest() { return Printer().Reopens; }
