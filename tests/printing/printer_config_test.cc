// Reading PRINTER.CFG: the port, the eleven control codes and CloseAfterJob, each case a
// file content and the settings it must give; a bad number or an unreadable file ends the
// program with its I/O code and a one-line report, and a port that cannot be opened does
// the same.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/host_file.h"
#include "printing/printing.h"
#include "tests/support/scripted_session.h"

namespace {

// Keeps each test free of port settings from the surrounding environment: the three port variables
// are unset before printing is initialised and again after the test, as a value set by one test
// would otherwise redirect the next one's port.
class PrinterConfigTest : public ScriptedSession {
 protected:
  void SetUp() override {
    ScriptedSession::SetUp();
    for (const char* name : {"MARLOVA_LPT1", "MARLOVA_LPT2", "MARLOVA_LPT3"}) unsetenv(name);
    InitPrinting();
  }
  void TearDown() override {
    // Printing is reset while the session still stands; the base class is torn down last.
    InitPrinting();
    for (const char* name : {"MARLOVA_LPT1", "MARLOVA_LPT2", "MARLOVA_LPT3"}) unsetenv(name);
    ScriptedSession::TearDown();
  }

  // Binary mode keeps CR LF and lone LF just as the case spells them, which matters because the
  // line-end cases depend on the exact bytes. An existing file is replaced, not added to.
  static void WriteConfig(const std::string& text) {
    std::ofstream out("PRINTER.CFG", std::ios::binary | std::ios::trunc);
    out << text;
  }
};

using CodeField = std::string PrinterCodes::*;
// Pairs each keyword with a pointer to its member, so one loop can compare every code in every
// case. A code changed by an entry meant for another one is caught that way too.
const std::pair<const char*, CodeField> kCodes[] = {
    {"INITPRT", &PrinterCodes::INITPRT}, {"LPI6", &PrinterCodes::LPI6},       {"LPI8", &PrinterCodes::LPI8},
    {"CPI5", &PrinterCodes::CPI5},       {"CPI10", &PrinterCodes::CPI10},     {"CPI12", &PrinterCodes::CPI12},
    {"CPI17", &PrinterCodes::CPI17},     {"BOLDON", &PrinterCodes::BOLDON},   {"BOLDOFF", &PrinterCodes::BOLDOFF},
    {"ULON", &PrinterCodes::ULON},       {"ULOFF", &PrinterCodes::ULOFF},
};

// Builds the string byte by byte because several codes hold a 0, at which a string made from a
// plain literal would stop.
std::string Bytes(std::initializer_list<int> values) {
  std::string s;
  for (int v : values) s.push_back(static_cast<char>(v));
  return s;
}

// Written out as numbers instead of being taken from Codes(), so that a changed default fails the
// test. Each name in kCodes needs an entry here: without one the expected code would stay empty.
const std::vector<std::pair<const char*, std::string>> kDefaults = {
    {"INITPRT", Bytes({27, 64})},
    {"LPI6", Bytes({27, 50})},
    {"LPI8", Bytes({27, 48})},
    {"CPI5", Bytes({18, 27, 80, 27, 87, 1})},
    {"CPI10", Bytes({18, 27, 87, 0, 27, 80})},
    {"CPI12", Bytes({18, 27, 87, 0, 27, 77})},
    {"CPI17", Bytes({27, 87, 0, 27, 80, 27, 15})},
    {"BOLDON", Bytes({27, 69})},
    {"BOLDOFF", Bytes({27, 70})},
    {"ULON", Bytes({27, 45, 1})},
    {"ULOFF", Bytes({27, 45, 0})},
};

// One file content and the settings it must give. Codes not listed in changed are still checked,
// against the defaults.
struct ConfigCase {
  const char* name;
  std::optional<std::string> file;  // none: no PRINTER.CFG
  int port;
  bool close_after_job;
  std::vector<std::pair<const char*, std::string>> changed;  // codes that differ from the defaults
};

// The keyword is the next eight characters, line ends included. With "LPT2\r\nLPT3    \r\n" the
// first eight are LPT2, CR, LF and "LP", which is no keyword; the rest of that line, "T3    ", is
// skipped, so both entries are lost and the port stays 1.
TEST_F(PrinterConfigTest, ReadsEachCaseAsTheRulesSay) {
  // END is padded to the eight characters of a keyword, as the other entries are.
  const std::string E = "END     \r\n";
  // Code values are reduced to a byte: 283 is 256 + 27 and -229 is -256 + 27, so both give 27.
  // CSPOOL is not reduced, or 257 would count as 1. A count of 10 keeps eight values but still
  // reads the other two, and the LPT2 on the next line takes effect. Values may cross line ends:
  // ULON takes 27, then 45 and 1 from the next line, and the LPT3 after them is skipped as a
  // remark.
  const ConfigCase cases[] = {
      {"no file", std::nullopt, 1, false, {}},
      {"END only", E, 1, false, {}},
      {"the example line", "CPI12   2 27 77\r\n" + E, 1, false, {{"CPI12", Bytes({27, 77})}}},
      {"every port keyword", "LPT3    \r\n" + E, 3, false, {}},
      {"the README example, remarks after the entries",
       "LPT2     print on port LPT2\nCPI12   2 27 77      the code ESC M\n"
       "CSPOOL  1            close the port after every job\nEND      nothing after this is read\n",
       2, true, {{"CPI12", Bytes({27, 77})}}},
      {"line feeds alone end lines", "LPT2    \nCPI12   1 77\n" + E, 2, false, {{"CPI12", Bytes({77})}}},
      {"keyword not padded loses the next line too", "LPT2\r\nLPT3    \r\n" + E, 1, false, {}},
      {"lower case is not a keyword", "lpt2    \r\nulon    1 1\r\n" + E, 1, false, {}},
      {"unknown, blank and comment lines are skipped",
       "; settings for the office printer\r\n          \r\nFOOBAR  12 13 xx\r\nLPT3    \r\n" + E, 3, false, {}},
      {"an empty line is taken into the next keyword", "\r\nLPT2    \r\nLPT3    \r\n" + E, 3, false, {}},
      {"an empty line loses the entry after it", "\r\nLPT2    \r\n" + E, 1, false, {}},
      {"count 0 empties a code", "BOLDON  0\r\nULOFF   0 27\r\n" + E, 1, false,
       {{"BOLDON", ""}, {"ULOFF", ""}}},
      {"27, +27, $1B, $1b, 283 and -229 all give ESC", "CPI12   6 27 +27 $1B $1b 283 -229\r\n" + E, 1, false,
       {{"CPI12", Bytes({27, 27, 27, 27, 27, 27})}}},
      {"CSPOOL 1", "CSPOOL  1\r\n" + E, 1, true, {}},
      {"CSPOOL 0", "CSPOOL  0\r\n" + E, 1, false, {}},
      {"CSPOOL 2", "CSPOOL  2\r\n" + E, 1, false, {}},
      {"CSPOOL -1", "CSPOOL  -1\r\n" + E, 1, false, {}},
      {"CSPOOL 257 is not 1", "CSPOOL  257\r\n" + E, 1, false, {}},
      {"the last CSPOOL wins (off)", "CSPOOL  1\r\nCSPOOL  2\r\n" + E, 1, false, {}},
      {"the last CSPOOL wins (on)", "CSPOOL  0 1\r\nCSPOOL  $01\r\n" + E, 1, true, {}},
      {"later entries override", "LPT2    \r\nCPI5    1 1\r\nLPT3    \r\nCPI5    1 2\r\n" + E, 3, false,
       {{"CPI5", Bytes({2})}}},
      {"values run on over lines; the rest of that line is skipped",
       "ULON    3\t27\r\n45 1 LPT3    here\r\nLPT2    \r\nLPI8    \r\n\r\n2 27 65 comment\r\n" + E, 2, false,
       {{"ULON", Bytes({27, 45, 1})}, {"LPI8", Bytes({27, 65})}}},
      {"entries after END are never read", "LPT2    \r\n" + E + "CPI12   x y z\r\nLPT3    \r\n", 2, false, {}},
      {"a value at the very end of the file reads 0", "BOLDON  3 27 69", 1, false, {{"BOLDON", Bytes({27, 69, 0})}}},
      {"a count at the very end of the file reads 0", "LPT2    \r\nULON    ", 2, false, {{"ULON", ""}}},
      {"no END: the entries read take effect", "LPT3    \r\nCPI10   1 18\r\n", 3, false, {{"CPI10", Bytes({18})}}},
      {"no END and a short keyword at the end", "LPT2    \r\nEN", 2, false, {}},
      {"a count above 8 reads all its values and keeps 8",
       "INITPRT 10 1 2 3 4 5 6 7 8 9 10\r\nLPT2    \r\n" + E, 2, false,
       {{"INITPRT", Bytes({1, 2, 3, 4, 5, 6, 7, 8})}}},
      {"a negative count reads as 0", "INITPRT -3 1 2 3\r\nLPT2    \r\n" + E, 2, false, {{"INITPRT", ""}}},
  };
  for (const ConfigCase& c : cases) {
    SCOPED_TRACE(c.name);
    // The case without a file must not find the one written by the case before it; removing a file
    // that is not there is no error.
    std::filesystem::remove("PRINTER.CFG");
    if (c.file) WriteConfig(*c.file);
    // Returns the port, the codes and CloseAfterJob to their defaults, so that settings read in
    // one case cannot pass for those of the next.
    InitPrinting();
    // Run gives -1 when the function returns normally, and the exit code when it ends the program.
    // The argument false leaves the port unopened.
    ASSERT_EQ(Run([] { LoadPrinterConfig(false); }), -1);
    EXPECT_EQ(PrinterPort(), c.port);
    EXPECT_EQ(CloseAfterJob(), c.close_after_job);
    for (const auto& [name, field] : kCodes) {
      // Starts from the default and lets the case's own entry replace it; an empty string there
      // means a code that was emptied, not one left out.
      std::string expected;
      for (const auto& [n, bytes] : kDefaults)
        if (std::string(n) == name) expected = bytes;
      for (const auto& [n, bytes] : c.changed)
        if (std::string(n) == name) expected = bytes;
      EXPECT_EQ(Codes().*field, expected) << name;
    }
  }
  EXPECT_FALSE(std::filesystem::exists("LPT1.PRN")) << "no port is opened when asked not to";
}

TEST_F(PrinterConfigTest, ABadNumberEndsTheProgramWith106BeforeAnyPortOpens) {
  // Covers a word in place of a value, a count or a switch, digits followed by a letter, a $
  // without digits, a number too large for 32 bits and a doubled sign.
  const char* files[] = {
      "CPI12   2 27 ESC\r\nEND     \r\n", "CPI12   x\r\n",     "CSPOOL  yes\r\n",
      "LPI6    2 27 50x\r\n",             "CPI12   1 $\r\n",   "CPI12   1 99999999999\r\n",
      "LPT2    \r\nBOLDON  1 --27\r\n",
  };
  for (const char* file : files) {
    SCOPED_TRACE(file);
    WriteConfig(file);
    InitPrinting();
    // The capture is ended right after the run, before the checks, because googletest allows only
    // one stderr capture at a time.
    testing::internal::CaptureStderr();
    const int code = Run([] { LoadPrinterConfig(); });
    const std::string report = testing::internal::GetCapturedStderr();
    EXPECT_EQ(code, 106);
    // The whole text is compared, so a second message would fail the test. The program's name
    // comes from the C library, as it depends on how the test binary is called.
    EXPECT_EQ(report, std::string(program_invocation_short_name) +
                          ": PRINTER.CFG: invalid numeric format (I/O error 106)\n");
    EXPECT_FALSE(std::filesystem::exists("LPT1.PRN"));
  }
}

// A file that cannot be opened gives the defaults; one that opens but cannot be read ends
// the program.
TEST_F(PrinterConfigTest, AnUnreadableFileEndsTheProgramButAnUnopenableOneIsIgnored) {
  // The file asks for LPT2, so port 1 after the failed open shows that nothing was read from it.
  WriteConfig("LPT2    \r\nEND     \r\n");
  platform::InjectFileFault(platform::FileOp::kOpen, 1, platform::kIoAccessDenied);
  EXPECT_EQ(Run([] { LoadPrinterConfig(false); }), -1);
  EXPECT_EQ(PrinterPort(), 1);

  platform::ClearFileFaults();
  // This time the open succeeds and the first read fails, which must give exit code 100 instead of
  // the defaults.
  platform::InjectFileFault(platform::FileOp::kRead, 1, platform::kIoReadShort);
  testing::internal::CaptureStderr();
  const int code = Run([] { LoadPrinterConfig(false); });
  const std::string report = testing::internal::GetCapturedStderr();
  EXPECT_EQ(code, 100);
  EXPECT_NE(report.find(": PRINTER.CFG: disk read error - read past end (I/O error 100)\n"), std::string::npos)
      << report;
}

TEST_F(PrinterConfigTest, APortThatCannotBeOpenedEndsTheProgramNamingIt) {
  struct Case {
    std::string target;
    int code;
  };
  const Case cases[] = {
      {(Dir() / "no-such-dir" / "out.prn").string(), platform::kIoPathNotFound},  // as DOS says it
      {Dir().string(), platform::kIoAccessDenied},  // a directory
      {(Dir() / "no-such-dir" / "out.pdf").string(), platform::kIoPathNotFound},  // each job a PDF made there
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.target);
    // The file selects LPT2 and this variable says where LPT2 prints, so both must be in place
    // before the load. TearDown unsets it.
    setenv("MARLOVA_LPT2", c.target.c_str(), 1);
    WriteConfig("LPT2    \r\nEND     \r\n");
    InitPrinting();
    testing::internal::CaptureStderr();
    // Called without false, so the load goes on to try the port.
    const int code = Run([] { LoadPrinterConfig(); });
    const std::string report = testing::internal::GetCapturedStderr();
    EXPECT_EQ(code, c.code);
    EXPECT_NE(report.find(": LPT2 (" + c.target + "): "), std::string::npos) << report;
    // The code in the message must be the one the program exits with.
    EXPECT_NE(report.find("(I/O error " + std::to_string(c.code) + ")\n"), std::string::npos) << report;
  }
}

}  // namespace

// Only a regular file is read, and only up to END: a link to an endless device and a FIFO
// nobody writes to count as files that cannot be opened (the defaults apply at once), a
// file that runs on past 1 MiB without END is malformed, and what follows an early END is
// never read however large it is.
TEST_F(PrinterConfigTest, OnlyARegularFileIsReadAndOnlyUpToEnd) {
  struct Case {
    const char* name;
    // Makes PRINTER.CFG in the case's own form; the name must be free, as a link or a FIFO cannot
    // be made over an existing entry.
    void (*make)();
    int code;  // -1: returns
    // Compared only when the load returns.
    int port;
  };
  // Opening a FIFO for reading normally waits for a writer, and /dev/zero never ends, so a plain
  // open and read would hang here. The two cases ending in 106 show that the size limit holds both
  // while a remark is skipped and while a value is looked for. The last file is as large, but its
  // END comes first, so LPT3 takes effect.
  const Case cases[] = {
      {"a link to /dev/zero", [] { std::filesystem::create_symlink("/dev/zero", "PRINTER.CFG"); }, -1, 1},
      {"a FIFO", [] { ASSERT_EQ(::mkfifo("PRINTER.CFG", 0600), 0); }, -1, 1},
      {"a directory", [] { std::filesystem::create_directory("PRINTER.CFG"); }, -1, 1},
      {"2 MiB of remarks without END",
       [] { WriteConfig("LPT2    \r\n" + std::string(2 * 1024 * 1024, 'x')); }, 106, 1},
      {"2 MiB of blanks in a code's values",
       [] { WriteConfig("CPI12   2 27" + std::string(2 * 1024 * 1024, ' ') + "77\r\nEND     \r\n"); }, 106, 1},
      {"END, then 2 MiB of anything",
       [] { WriteConfig("LPT3    \r\nEND     \r\n" + std::string(2 * 1024 * 1024, '\x1a')); }, -1, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The entry left by the case before may be a directory; for a link, only the link itself is
    // removed, not its target.
    std::filesystem::remove_all("PRINTER.CFG");
    c.make();
    InitPrinting();
    testing::internal::CaptureStderr();
    const int code = Run([] { LoadPrinterConfig(false); });
    const std::string report = testing::internal::GetCapturedStderr();
    EXPECT_EQ(code, c.code) << report;
    if (c.code == 106) {
      EXPECT_NE(report.find(": PRINTER.CFG: invalid numeric format (I/O error 106)\n"), std::string::npos);
    } else {
      EXPECT_EQ(PrinterPort(), c.port);
    }
  }
  std::filesystem::remove_all("PRINTER.CFG");
}
