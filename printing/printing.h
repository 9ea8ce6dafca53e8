// Printing: the printer configuration and the one output channel to the printer port,
// the two reports and the tape labels.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

struct Catalogue;
struct ProgRec;

// Control codes of the printer, each 0 to 8 bytes.
struct PrinterCodes {
  std::string INITPRT, LPI6, LPI8, CPI5, CPI10, CPI12, CPI17, BOLDON, BOLDOFF, ULON, ULOFF;
};
const PrinterCodes& Codes();
int PrinterPort();     // 1, 2 or 3
bool CloseAfterJob();

// Reads PRINTER.CFG (defaults when it cannot be opened) and, when `open_port` is set,
// chooses the printer port, which opens at the first byte of each job. A bad number in the
// file, or a file or device named for the port that cannot be opened, ends the program
// before the screen is painted: one line on standard error naming the file or device and
// the I/O code, and that code as the exit code; for a port that prints to PDF files, the
// directory they are made in must be there and take new files. The default LPTn.PRN is not
// checked: a failure to create it is a printer error when something is printed, shown once,
// and the rest of that job is dropped.
void LoadPrinterConfig(bool open_port = true);

void SendLine(const std::string& text);   // text and CR LF, repeated until the port takes it
void SendCodes(const std::string& bytes); // bytes without a line end, likewise
// Sends the codes that set the pitch and line spacing of a job (CPI12 followed by LPI6, and
// the like) through SendCodes. A port that runs a command starts every job from the
// printer's default settings, since each job is a run of the command of its own: there a
// job that begins with anything else is preceded by the settings sent last, so that the
// labels after an alignment test label, a job of its own, still print as set; so is the
// new run a retry begins when the command failed or stopped reading in the middle of a job.
void SendPrinterSettings(const std::string& codes);
// Ends a print job: the port is closed (a command's input closed and the command waited
// for), so that a spooler gets one job at a time; the next job opens it again at its first
// byte. A command that failed is shown as a printer error naming it.
void EndPrintJob();

// Puts every printer setting back to its default (LPT1, the default codes, CloseAfterJob
// off), closes the port, and ends capture and injected failures, so that a test starts
// from a clean state.
void InitPrinting();

// ---- test seam --------------------------------------------------------------------------
// Report tests compare the whole byte stream the printer received:
//     InitPrinting(); CapturePrinterForTest();
//     PrintByTitle();  // ...
//     EXPECT_EQ(PrinterBytesForTest(), expected);
// With capture on, no port is opened (LoadPrinterConfig reads PRINTER.CFG but leaves the
// port alone) and every byte the printer accepts is appended to PrinterBytesForTest().
// Capture lasts until InitPrinting.
void CapturePrinterForTest();
std::string& PrinterBytesForTest();
// The nth write to the printer from this call on (1-based) takes only its first
// `bytes_before_failure` bytes and fails with I/O code `code`; SendLine and SendCodes show
// the code with ShowIoError, wait for a key and send the whole text again. Each attempt of
// SendLine or SendCodes is one write. Works with capture and with a real port.
void FailPrinterWriteForTest(int nth, int code, size_t bytes_before_failure = 0);
// Jobs EndPrintJob has ended with CloseAfterJob on since InitPrinting (capture included).
int PrinterReopensForTest();

// ---- reports and labels ---------------------------------------------------------------------
void PrintByTapeNumber();
void PrintByTitle();
// The order of the report by title: true when `a` sorts before `b` on the upper-cased title,
// then the upper-cased subtitle, then the recording date as year, month and day written
// without padding (so 12/01/1990 comes before 05/03/1990). Equal keys give false.
bool ProgramSortsBefore(const ProgRec& a, const ProgRec& b);
// The same order on two records' bytes (ProgRec::kSize each), as the sort is given it.
bool ProgramBytesSortBefore(const void* a, const void* b);
void PrintTapeLabel(Catalogue& cat);
void PrintLabelsSingle();
void PrintLabelsDouble();
