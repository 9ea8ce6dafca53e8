// The printer state, its defaults and its reset.
#include "printing/printer_state.h"

#include <cerrno>
#include <cctype>
#include <cstdio>

#include "console/console.h"
#include "platform/process.h"
#include "platform/terminal.h"

namespace {
// Built during static initialisation, so no other file's static initialiser may rely on Printer()
// or Codes().
PrinterState g_printer;
}

PrinterState& Printer() { return g_printer; }

platform::PrinterPortChannel& PrinterChannel() {
  // Never destroyed before the program ends: a command behind the port is waited for at
  // exit, so the last job reaches the spooler.
  static platform::PrinterPortChannel channel;
  return channel;
}

PdfPort& PdfJobPort() {
  static PdfPort port;
  return port;
}

PrinterCodes DefaultPrinterCodes() {
  PrinterCodes c;
  c.INITPRT = "\x1B\x40";
  c.LPI6 = "\x1B\x32";
  c.LPI8 = "\x1B\x30";
  c.CPI5 = std::string("\x12\x1B\x50\x1B\x57\x01", 6);
  // The length is given because the code holds a NUL: built from the literal alone, the string
  // would stop after 3 of its 6 bytes.
  c.CPI10 = std::string("\x12\x1B\x57\x00\x1B\x50", 6);
  c.CPI12 = std::string("\x12\x1B\x57\x00\x1B\x4D", 6);
  c.CPI17 = std::string("\x1B\x57\x00\x1B\x50\x1B\x0F", 7);
  // E is itself a hex digit, so typed plainly after \x1B it would be read as part of that escape;
  // F in BOLDOFF is the same.
  c.BOLDON = "\x1B\x45";
  c.BOLDOFF = "\x1B\x46";
  c.ULON = "\x1B\x2D\x01";
  c.ULOFF = std::string("\x1B\x2D\x00", 3);
  return c;
}

// The channel and the PDF port live outside g_printer, so each is put back by its own call; the
// assignment then resets settings, capture and failure countdown together.
void InitPrinting() {
  PrinterChannel().Close();
  PdfJobPort().Reset();
  g_printer = PrinterState();
}

void EndForPrinterFailure(const std::string& what, int code) {
  if (platform::HasTerminal()) platform::Term().Restore();
  int kind = 0;
  std::string text = IoErrorText(code, &kind);
  // The text follows a colon, hence the small first letter. The cast matters because tolower is
  // undefined for negative char values.
  if (!text.empty()) text[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(text[0])));
  std::fprintf(stderr, "%s: %s: %s (I/O error %d)\n", program_invocation_short_name, what.c_str(), text.c_str(),
               code);
  std::fflush(stderr);
  platform::ExitProgram(code);
}

const PrinterCodes& Codes() { return g_printer.Codes; }
int PrinterPort() { return g_printer.Port; }
bool CloseAfterJob() { return g_printer.CloseAfterJob; }
