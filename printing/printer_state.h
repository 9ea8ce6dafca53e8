// The process-wide printer state, in one place: the settings LoadPrinterConfig fills (the
// port, CloseAfterJob and the eleven control codes), the output channel to the port, and
// the capture and failure seam of the tests. InitPrinting puts it all back to the start.
#pragma once

#include <cstddef>
#include <string>

#include "platform/printer_port.h"
#include "printing/pdf_port.h"
#include "printing/printing.h"

// The codes as the printer expects them without PRINTER.CFG (Epson ESC/P).
PrinterCodes DefaultPrinterCodes();

struct PrinterState {
  PrinterCodes Codes = DefaultPrinterCodes();
  int Port = 1;
  bool CloseAfterJob = false;
  // The port prints each job into a PDF of its own (its target ends in ".pdf").
  bool PdfTarget = false;
  std::string Target;
  // The pitch and line-spacing codes sent last.
  std::string Settings;

  // Test seam.
  bool Capture = false;
  std::string Captured;
  int FailCountdown = 0;  // writes left until the failing one; 0 when none is set
  int FailCode = 0;
  size_t FailAfter = 0;
  int Reopens = 0;
};

PrinterState& Printer();
// The one output channel, open on the port from start-up to the end of the program.
platform::PrinterPortChannel& PrinterChannel();
// The job being rendered when the port prints to PDF files.
PdfPort& PdfJobPort();

// Ends the program because the printer configuration or port failed: restores the
// terminal if one is in use, writes "<program>: <what>: <text of the code> (I/O error
// <code>)" on standard error and exits with the code.
[[noreturn]] void EndForPrinterFailure(const std::string& what, int code);
