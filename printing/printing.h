// Printing: the printer configuration and the one output channel to the printer port,
// the two reports and the tape labels.
#pragma once

#include <cstdint>
#include <string>

struct Catalogue;

// Control codes of the printer, each 0 to 8 bytes.
struct PrinterCodes {
  std::string INITPRT, LPI6, LPI8, CPI5, CPI10, CPI12, CPI17, BOLDON, BOLDOFF, ULON, ULOFF;
};
const PrinterCodes& Codes();
int PrinterPort();     // 1, 2 or 3
bool CloseAfterJob();

// Reads PRINTER.CFG (defaults when it cannot be opened) and, when `open_port` is set, opens
// the printer port. A bad number in the file or a port that cannot be opened ends the
// program before the screen is painted: one line on standard error naming the file or
// device and the I/O code, and that code as the exit code.
void LoadPrinterConfig(bool open_port = true);

void SendLine(const std::string& text);   // text and CR LF, repeated until the port takes it
void SendCodes(const std::string& bytes); // bytes without a line end, likewise
void EndPrintJob();

// ---- reports and labels ---------------------------------------------------------------------
void PrintByTapeNumber();
void PrintByTitle();
void PrintTapeLabel(Catalogue& cat);
void PrintLabelsSingle();
void PrintLabelsDouble();
