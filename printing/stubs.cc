// Placeholders for printing commands not built yet; each is replaced as it is written.
#include "printing/printing.h"

namespace {
PrinterCodes g_codes;
}
const PrinterCodes& Codes() { return g_codes; }
int PrinterPort() { return 1; }
bool CloseAfterJob() { return false; }
void LoadPrinterConfig(bool) {}
void SendLine(const std::string&) {}
void SendCodes(const std::string&) {}
void EndPrintJob() {}
void PrintByTapeNumber() {}
void PrintByTitle() {}
void PrintTapeLabel(Catalogue&) {}
void PrintLabelsSingle() {}
void PrintLabelsDouble() {}
