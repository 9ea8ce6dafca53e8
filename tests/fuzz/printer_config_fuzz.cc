// Fuzzes the reading of PRINTER.CFG: the input is the file. Reading it either gives
// settings within their bounds (a port of 1 to 3, codes of at most 8 bytes) or ends the
// program with 106 for a malformed number; it never crashes, reads past its buffers or
// waits. The port itself is not opened.
#include <cstdint>
#include <string>

#include "printing/printing.h"
#include "tests/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::StartInput();
  InitPrinting();
  fuzz::WriteWholeFile("PRINTER.CFG", std::string(reinterpret_cast<const char*>(data), size));
  int exit_code = -1;
  try {
    LoadPrinterConfig(false);
  } catch (const platform::ProgramExit& e) {
    exit_code = e.code;
  }
  FUZZ_CHECK(exit_code == -1 || exit_code == 106, "a malformed file ends with 106, nothing else");
  if (exit_code == -1) {
    FUZZ_CHECK(PrinterPort() >= 1 && PrinterPort() <= 3, "the port is 1, 2 or 3");
    const PrinterCodes& codes = Codes();
    for (const std::string* code : {&codes.INITPRT, &codes.LPI6, &codes.LPI8, &codes.CPI5, &codes.CPI10,
                                    &codes.CPI12, &codes.CPI17, &codes.BOLDON, &codes.BOLDOFF, &codes.ULON,
                                    &codes.ULOFF})
      FUZZ_CHECK(code->size() <= 8, "a code holds at most 8 bytes");
  }
  return 0;
}
