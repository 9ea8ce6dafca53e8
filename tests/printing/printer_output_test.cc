// Output to the printer: where each port prints, the repetition of a line after a printer
// error (shown with ShowIoError), the reopening of the port after a job with CloseAfterJob,
// and the capture seam the report tests use.
#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "platform/host_file.h"
#include "platform/scripted_terminal.h"
#include "platform/printer_port.h"
#include "printing/printing.h"
#include "tests/support/scripted_session.h"

namespace fs = std::filesystem;

namespace {

class PrinterOutputTest : public ScriptedSession {
 protected:
  void SetUp() override {
    ScriptedSession::SetUp();
    ClearPortVariables();
    InitPrinting();
  }
  void TearDown() override {
    InitPrinting();
    ClearPortVariables();
    ScriptedSession::TearDown();
  }

  static void ClearPortVariables() {
    for (const char* name : {"MARLOVA_LPT1", "MARLOVA_LPT2", "MARLOVA_LPT3"}) unsetenv(name);
  }
  static void WriteFile(const std::string& name, const std::string& text) {
    std::ofstream out(name, std::ios::binary | std::ios::trunc);
    out << text;
  }
  static std::string ReadFile(const std::string& name) {
    std::ifstream in(name, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
  }
  // Waits for a command behind a port to reach a point it marks with a file.
  static bool WaitForFile(const std::string& name) {
    for (int n = 0; n < 500 && !fs::exists(name); ++n) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return fs::exists(name);
  }
};

TEST_F(PrinterOutputTest, EachPortPrintsWhereItsVariableSaysAndAppends) {
  struct Case {
    const char* name;
    const char* config;       // PRINTER.CFG, or nullptr for none
    const char* variable;     // the MARLOVA_LPTn to set, or nullptr
    const char* target;       // its value
    const char* output_file;  // where the bytes land
  };
  const Case cases[] = {
      {"no configuration: LPT1.PRN", nullptr, nullptr, nullptr, "LPT1.PRN"},
      {"LPT2 without a variable: LPT2.PRN", "LPT2    \r\nEND     \r\n", nullptr, nullptr, "LPT2.PRN"},
      {"LPT3 with a file named", "LPT3    \r\nEND     \r\n", "MARLOVA_LPT3", "printer3.out", "printer3.out"},
      {"an empty variable is as none", nullptr, "MARLOVA_LPT1", "", "LPT1.PRN"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ClearPortVariables();
    fs::remove("PRINTER.CFG");
    if (c.config) WriteFile("PRINTER.CFG", c.config);
    if (c.variable) setenv(c.variable, c.target, 1);
    WriteFile(c.output_file, "EARLIER\r\n");
    InitPrinting();
    ASSERT_EQ(Run([] { LoadPrinterConfig(); }), -1);
    SendCodes(Codes().CPI12 + Codes().LPI6);
    SendLine("LINE ONE");
    // Handed over at once: the bytes are there before the port is closed.
    EXPECT_EQ(ReadFile(c.output_file), "EARLIER\r\n" + Codes().CPI12 + Codes().LPI6 + "LINE ONE\r\n");
    InitPrinting();
    fs::remove(c.output_file);
  }
}

// A write that fails part-way is shown, and once a key is pressed the whole text is sent
// again: only the part that had gone through appears twice.
TEST_F(PrinterOutputTest, AFailedWriteIsShownAndSentAgainWhole) {
  struct Case {
    const char* name;
    bool capture;
    bool line;  // SendLine, else SendCodes
    int code;
    size_t taken;
    const char* message;
  };
  const Case cases[] = {
      {"disk full on a file port", false, true, 101, 3, "Disk write error - disk is full"},
      {"out of paper, captured", true, true, 159, 0, "Printer is out of paper"},
      {"device error on codes, captured", true, false, 160, 5, "Error writing to device"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove("LPT1.PRN");
    InitPrinting();
    if (c.capture) CapturePrinterForTest();
    ASSERT_EQ(Run([] { LoadPrinterConfig(); }), -1);
    SendLine("BEFORE");
    FailPrinterWriteForTest(1, c.code, c.taken);
    Type("x");
    const std::string text = "HELLO WORLD";
    const size_t shots = Term().Shots().size();
    ASSERT_EQ(Run([&] { c.line ? SendLine(text) : SendCodes(text); }), -1);
    SendLine("AFTER");
    ASSERT_EQ(Term().Shots().size(), shots + 1) << "one message, one key";
    EXPECT_NE(Term().Shots().back().Text().find(c.message), std::string::npos) << Term().Shots().back().Text();
    const std::string end = c.line ? "\r\n" : "";
    const std::string expected = "BEFORE\r\n" + text.substr(0, c.taken) + text + end + "AFTER\r\n";
    EXPECT_EQ(c.capture ? PrinterBytesForTest() : ReadFile("LPT1.PRN"), expected);
  }
  EXPECT_EQ(Term().KeysLeft(), 0u);
}

// A device that refuses every byte keeps the line waiting, message after message.
TEST_F(PrinterOutputTest, ADeviceThatStaysFullKeepsAskingWithItsOwnCode) {
  if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full on this host";
  setenv("MARLOVA_LPT1", "/dev/full", 1);
  ASSERT_EQ(Run([] { LoadPrinterConfig(); }), -1);
  Type("xy");
  EXPECT_THROW(Run([] { SendLine("NEVER TAKEN"); }), platform::ScriptExhausted);
  ASSERT_EQ(Term().Shots().size(), 3u);
  for (const auto& shot : Term().Shots())
    EXPECT_NE(shot.Text().find("Disk write error - disk is full"), std::string::npos) << shot.Text();
}

// The command behind the port stops reading: the write fails with 160 (and the program is
// not ended by SIGPIPE: these tests run with the signal's default action); after the key
// the command is started again and takes the line.
TEST_F(PrinterOutputTest, ACommandThatHasEndedIsReportedAndStartedAgain) {
  setenv("MARLOVA_LPT1",
         "|if [ -e started ]; then cat >> out; else touch started; exec 0<&-; touch closed; fi", 1);
  ASSERT_EQ(Run([] { LoadPrinterConfig(); }), -1);
  ASSERT_TRUE(WaitForFile("closed"));
  Type("x");
  ASSERT_EQ(Run([] { SendLine("HELLO"); }), -1);
  ASSERT_EQ(Term().Shots().size(), 1u);
  EXPECT_NE(Term().Shots()[0].Text().find("Error writing to device"), std::string::npos);
  SendLine("AGAIN");
  InitPrinting();  // ends the command and waits for it
  EXPECT_EQ(ReadFile("out"), "HELLO\r\nAGAIN\r\n");
}

// A command that stopped reading is started again at the next write; when that fails, the
// port stays closed, and every later write tries again and says why, so that a retry
// succeeds once the cause is gone (here the port's variable names another place).
TEST_F(PrinterOutputTest, APortThatCannotBeStartedAgainIsTriedAtEveryWrite) {
  setenv("MARLOVA_LPT1", "|exec 0<&-; touch closed", 1);
  platform::PrinterPortChannel port;
  ASSERT_EQ(port.Open(1), platform::kIoOk);
  ASSERT_TRUE(WaitForFile("closed"));
  size_t done = 0;
  EXPECT_EQ(port.Write("A\r\n", 3, &done), 160);
  setenv("MARLOVA_LPT1", "no-such-directory/out", 1);
  EXPECT_EQ(port.Write("B\r\n", 3, &done), 2);
  EXPECT_EQ(port.Write("B\r\n", 3, &done), 2);
  setenv("MARLOVA_LPT1", "out", 1);
  EXPECT_EQ(port.Write("B\r\n", 3, &done), platform::kIoOk);
  EXPECT_EQ(done, 3u);
  port.Close();
  EXPECT_EQ(ReadFile("out"), "B\r\n");
}

// With CSPOOL 1 the port is closed and opened again after each job: a file is opened anew
// by its name, a command is ended and started again, so each job arrives on its own.
TEST_F(PrinterOutputTest, CloseAfterJobHandsOverEachJob) {
  for (bool spool : {false, true}) {
    SCOPED_TRACE(spool ? "CSPOOL 1" : "no CSPOOL");
    fs::remove("LPT1.PRN");
    fs::remove("first.prn");
    WriteFile("PRINTER.CFG", spool ? "CSPOOL  1\r\nEND     \r\n" : "END     \r\n");
    InitPrinting();
    ASSERT_EQ(Run([] { LoadPrinterConfig(); }), -1);
    SendLine("JOB1");
    fs::rename("LPT1.PRN", "first.prn");
    EndPrintJob();
    SendLine("JOB2");
    EndPrintJob();
    EXPECT_EQ(PrinterReopensForTest(), spool ? 2 : 0);
    if (spool) {
      EXPECT_EQ(ReadFile("first.prn"), "JOB1\r\n");
      EXPECT_EQ(ReadFile("LPT1.PRN"), "JOB2\r\n");
    } else {
      EXPECT_EQ(ReadFile("first.prn"), "JOB1\r\nJOB2\r\n");
      EXPECT_FALSE(fs::exists("LPT1.PRN"));
    }
  }

  setenv("MARLOVA_LPT1", "|cat >> out; echo end >> out", 1);
  WriteFile("PRINTER.CFG", "CSPOOL  1\r\nEND     \r\n");
  InitPrinting();
  ASSERT_EQ(Run([] { LoadPrinterConfig(); }), -1);
  SendLine("JOB1");
  EndPrintJob();
  EXPECT_EQ(ReadFile("out"), "JOB1\r\nend\n");
  SendCodes("\f");
  SendLine("JOB2");
  EndPrintJob();
  EXPECT_EQ(ReadFile("out"), "JOB1\r\nend\n\fJOB2\r\nend\n");
}

// With CSPOOL 1, a port that cannot be opened again at the end of a job ends the program
// as a port that cannot be opened at start-up does: the terminal is given back, one line on
// stderr names the port and what it prints to and gives the code, and the code is the exit
// code. The job itself has reached the old place. Here the port's variable names another
// place between the start and the job's end.
TEST_F(PrinterOutputTest, APortThatCannotBeOpenedAgainAfterAJobEndsTheProgram) {
  const std::string target = (Dir() / "no-such-dir" / "out.prn").string();
  WriteFile("PRINTER.CFG", "CSPOOL  1\r\nEND     \r\n");
  ASSERT_EQ(Run([] { LoadPrinterConfig(); }), -1);
  SendLine("JOB1");
  setenv("MARLOVA_LPT1", target.c_str(), 1);
  ASSERT_FALSE(Term().Restored());
  testing::internal::CaptureStderr();
  const int code = Run([] { EndPrintJob(); });
  const std::string report = testing::internal::GetCapturedStderr();
  EXPECT_EQ(code, platform::kIoFileNotFound);
  EXPECT_TRUE(Term().Restored());
  EXPECT_EQ(report, std::string(program_invocation_short_name) + ": LPT1 (" + target +
                        "): file not found (I/O error 2)\n");
  EXPECT_EQ(ReadFile("LPT1.PRN"), "JOB1\r\n");
}

// A spooler command that goes on running after its input was closed is waited for only so
// long: the job end returns, the next job starts a fresh command, and nothing is lost.
TEST_F(PrinterOutputTest, ACommandThatKeepsRunningAfterItsJobDoesNotFreezeTheProgram) {
  setenv("MARLOVA_LPT1", "|cat >> out; exec sleep 30", 1);
  WriteFile("PRINTER.CFG", "CSPOOL  1\r\nEND     \r\n");
  InitPrinting();
  platform::SetCommandWaitLimit(200);
  ASSERT_EQ(Run([] { LoadPrinterConfig(); }), -1);
  SendLine("JOB1");
  EndPrintJob();
  SendLine("JOB2");
  EndPrintJob();
  EXPECT_EQ(PrinterReopensForTest(), 2);
  EXPECT_EQ(ReadFile("out"), "JOB1\r\nJOB2\r\n");
  InitPrinting();  // the third command, still running, is left to end on its own
  platform::SetCommandWaitLimit(10000);
}

// Capture takes the place of the port: nothing is opened, every byte is kept in order, and
// job ends are counted.
TEST_F(PrinterOutputTest, CaptureKeepsTheWholeByteStream) {
  WriteFile("PRINTER.CFG", "CSPOOL  1\r\nEND     \r\n");
  CapturePrinterForTest();
  ASSERT_EQ(Run([] { LoadPrinterConfig(); }), -1);
  SendCodes(Codes().CPI12);
  SendLine(Codes().BOLDON + "A" + Codes().BOLDOFF);
  SendCodes("\f");
  EndPrintJob();
  EXPECT_EQ(PrinterBytesForTest(), Codes().CPI12 + "\x1B" "EA\x1B" "F\r\n\f");
  EXPECT_EQ(PrinterReopensForTest(), 1);
  EXPECT_FALSE(fs::exists("LPT1.PRN"));
  InitPrinting();
  EXPECT_EQ(PrinterBytesForTest(), "");
}

}  // namespace
