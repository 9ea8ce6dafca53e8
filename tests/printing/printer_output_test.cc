// Output to the printer: where each port prints, the repetition of a line after a printer
// error (shown with ShowIoError), a job at a time (a file opened and a command run per job),
// commands that fail, stop reading or never read, and the capture seam the report tests use.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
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

// Each way a command behind the port can fail names the command and what it did, with the
// last line of its standard error; the run is over, so the next write starts a new one.
// Whether the failure shows at a write or at the job's end depends on when the command
// ends, so either is taken.
TEST_F(PrinterOutputTest, ACommandThatFailsIsNamedWithItsLastMessage) {
  struct Case {
    const char* command;
    const char* what;
    const char* message;
  };
  const Case cases[] = {
      {"|false", "LPT1 failed, exit status 1: |false", ""},
      {"|sh -c 'echo oops >&2; exit 3'", "LPT1 failed, exit status 3: |sh -c 'echo oops >&2; exit 3'", "oops"},
      {"|no-such-spooler -o raw", "LPT1 failed, exit status 127: |no-such-spooler -o raw", "not found"},
      {"|echo first >&2; echo last >&2; kill -9 $$", "LPT1 failed, ended by signal 9: |echo", "last"},
      {"|cat > /dev/null; printf 'a\\nb\\n\\n' >&2; exit 4", "LPT1 failed, exit status 4: |cat", "b"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    setenv("MARLOVA_LPT1", c.command, 1);
    platform::PrinterPortChannel port;
    ASSERT_EQ(port.Select(1), platform::kIoOk);
    size_t done = 0;
    int rc = port.Write("A\r\n", 3, &done);
    if (rc == platform::kIoOk) rc = port.EndJob();
    EXPECT_EQ(rc, platform::kIoDeviceWrite);
    EXPECT_NE(port.Failure().what.find(c.what), std::string::npos) << port.Failure().what;
    EXPECT_NE(port.Failure().message.find(c.message), std::string::npos) << port.Failure().message;
    if (*c.message == '\0') {
      EXPECT_EQ(port.Failure().message, "");
    }
    EXPECT_FALSE(port.InJob());
    EXPECT_EQ(port.EndJob(), platform::kIoOk) << "nothing left to end";
    EXPECT_TRUE(port.Failure().Empty());
  }
}

// Through the printing layer: a command that fails at the end of its job is shown in a box
// naming it and its message, and the program goes on.
TEST_F(PrinterOutputTest, AJobWhoseCommandFailsEndsWithABoxNamingIt) {
  setenv("MARLOVA_LPT1", "|cat > /dev/null; echo 'lp: printer not found' >&2; exit 3", 1);
  ASSERT_EQ(Run([] { LoadPrinterConfig(); }), -1);
  SendLine("REPORT");
  Type("x");
  ASSERT_EQ(Run([] { EndPrintJob(); }), -1);
  ASSERT_EQ(Term().Shots().size(), 1u);
  const std::string box = Term().Shots()[0].Text();
  EXPECT_NE(box.find("LPT1 failed, exit status 3: |cat > /dev/null; echo 'lp: printer not "), std::string::npos)
      << box;
  EXPECT_NE(box.find("lp: printer not found"), std::string::npos) << box;
}

// The command stops reading in the middle of a job: the write fails, the box says so, and
// once a key is pressed the line goes to a new run of the command, which takes it.
TEST_F(PrinterOutputTest, ACommandThatStopsReadingIsShownAndTheLineGoesToANewRun) {
  setenv("MARLOVA_LPT1",
         "|if [ -e started ]; then cat >> out; else touch started; exec 0<&-; touch closed; fi", 1);
  ASSERT_EQ(Run([] { LoadPrinterConfig(); }), -1);
  SendCodes("");  // begins the job: the first run starts
  ASSERT_TRUE(WaitForFile("closed"));
  Type("x");
  ASSERT_EQ(Run([] { SendLine("HELLO"); }), -1);
  ASSERT_EQ(Term().Shots().size(), 1u);
  EXPECT_NE(Term().Shots()[0].Text().find("the command stopped reading"), std::string::npos)
      << Term().Shots()[0].Text();
  SendLine("AGAIN");
  EndPrintJob();
  EXPECT_EQ(ReadFile("out"), "HELLO\r\nAGAIN\r\n");
}

// Every run of a command starts from the printer's defaults, a run begun by the retry in
// the middle of a job too: it is given the job's pitch and line spacing before the line,
// so that the rest of the job prints as set. The first run here takes the job's settings
// and stops reading; the second prints.
TEST_F(PrinterOutputTest, ARunBegunByTheRetryGetsTheJobsSettingsFirst) {
  setenv("MARLOVA_LPT1",
         "|if [ -e started ]; then cat >> out; else touch started; head -c 8 > /dev/null; exec 0<&-; touch closed; fi",
         1);
  ASSERT_EQ(Run([] { LoadPrinterConfig(); }), -1);
  const std::string settings = Codes().CPI12 + Codes().LPI6;
  SendPrinterSettings(settings);
  ASSERT_TRUE(WaitForFile("closed"));
  Type("x");
  ASSERT_EQ(Run([] { SendLine("HELLO"); }), -1);
  ASSERT_EQ(Term().Shots().size(), 1u);
  SendLine("AGAIN");
  EndPrintJob();
  EXPECT_EQ(ReadFile("out"), settings + "HELLO\r\nAGAIN\r\n");
  EXPECT_EQ(Term().KeysLeft(), 0u);
}

// The default LPTn.PRN is neither made nor checked at start-up; a failure to create it is
// a printer error at the job's first write, shown once: the rest of the job is dropped, and
// the next job tries again, so that it prints once the cause is gone (here a directory of
// that name).
TEST_F(PrinterOutputTest, TheDefaultFileIsMadeAtTheFirstJobAndItsFailureIsAPrinterError) {
  fs::create_directory("LPT1.PRN");
  ASSERT_EQ(Run([] { LoadPrinterConfig(); }), -1);
  Type("x");
  ASSERT_EQ(Run([] {
              SendLine("HELLO");
              SendLine("DROPPED");
              EndPrintJob();
            }),
            -1);
  ASSERT_EQ(Term().Shots().size(), 1u);
  EXPECT_NE(Term().Shots()[0].Text().find("File access denied"), std::string::npos) << Term().Shots()[0].Text();
  EXPECT_TRUE(fs::is_empty("LPT1.PRN"));
  Type("y");
  ASSERT_EQ(Run([] { SendLine("NEXT JOB"); }), -1);
  ASSERT_EQ(Term().Shots().size(), 2u) << "the next job tries the port again";
  EndPrintJob();
  fs::remove("LPT1.PRN");
  SendLine("HELLO");
  EndPrintJob();
  EXPECT_EQ(ReadFile("LPT1.PRN"), "HELLO\r\n");
  fs::remove("LPT1.PRN");
  InitPrinting();
  ASSERT_EQ(Run([] { LoadPrinterConfig(); }), -1);
  EXPECT_FALSE(fs::exists("LPT1.PRN")) << "nothing is made before the first job";
  SendLine("HELLO");
  EndPrintJob();
  EXPECT_EQ(ReadFile("LPT1.PRN"), "HELLO\r\n");

  // A file named for the port that does not exist yet passes the start-up check in a
  // directory that takes it, and is made only by the first job.
  setenv("MARLOVA_LPT1", "named.prn", 1);
  InitPrinting();
  ASSERT_EQ(Run([] { LoadPrinterConfig(); }), -1);
  EXPECT_FALSE(fs::exists("named.prn"));
  SendLine("NAMED");
  EndPrintJob();
  EXPECT_EQ(ReadFile("named.prn"), "NAMED\r\n");

  // A named file that can no longer be opened when a job prints ends that job the same way.
  fs::remove("named.prn");
  fs::create_directory("named.prn");
  Type("z");
  ASSERT_EQ(Run([] {
              SendLine("LOST");
              SendLine("LOST TOO");
              EndPrintJob();
            }),
            -1);
  ASSERT_EQ(Term().Shots().size(), 3u);
  EXPECT_NE(Term().Shots()[2].Text().find("File access denied"), std::string::npos) << Term().Shots()[2].Text();
  EXPECT_TRUE(fs::is_empty("named.prn"));
}

// A FIFO whose reader goes away: the write fails with 160, and once a reader is back the
// retry opens the FIFO anew and the bytes reach it.
TEST_F(PrinterOutputTest, AFifoWhoseReaderWentAwayIsOpenedAnewByTheRetry) {
  ASSERT_EQ(mkfifo("printer.fifo", 0600), 0);
  setenv("MARLOVA_LPT1", "printer.fifo", 1);
  int reader = ::open("printer.fifo", O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  platform::PrinterPortChannel port;
  ASSERT_EQ(port.Select(1), platform::kIoOk);
  size_t done = 0;
  ASSERT_EQ(port.Write("A", 1, &done), platform::kIoOk);
  ::close(reader);
  EXPECT_EQ(port.Write("B", 1, &done), platform::kIoDeviceWrite);
  reader = ::open("printer.fifo", O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  EXPECT_EQ(port.Write("C", 1, &done), platform::kIoOk);
  char got[4] = {};
  EXPECT_EQ(::read(reader, got, sizeof got), 1);
  EXPECT_EQ(got[0], 'C');
  EXPECT_EQ(port.EndJob(), platform::kIoOk);
  ::close(reader);
}

// Each job is handed over on its own, whatever CSPOOL says: a file is opened anew by its
// name at each job's first byte, a command is run once per job and its input closed at the
// job's end, and no empty job is sent when the program ends.
TEST_F(PrinterOutputTest, EachJobIsHandedOverOnItsOwn) {
  for (bool spool : {false, true}) {
    SCOPED_TRACE(spool ? "CSPOOL 1" : "no CSPOOL");
    for (const char* name : {"LPT1.PRN", "first.prn", "out", "runs"}) fs::remove(name);
    unsetenv("MARLOVA_LPT1");
    WriteFile("PRINTER.CFG", spool ? "CSPOOL  1\r\nEND     \r\n" : "END     \r\n");
    InitPrinting();
    ASSERT_EQ(Run([] { LoadPrinterConfig(); }), -1);
    SendLine("JOB1");
    fs::rename("LPT1.PRN", "first.prn");
    EndPrintJob();
    SendLine("JOB2");
    EndPrintJob();
    EXPECT_EQ(PrinterReopensForTest(), spool ? 2 : 0);
    EXPECT_EQ(ReadFile("first.prn"), "JOB1\r\n");
    EXPECT_EQ(ReadFile("LPT1.PRN"), "JOB2\r\n");

    setenv("MARLOVA_LPT1", "|echo run >> runs; cat >> out; echo end >> out", 1);
    InitPrinting();
    ASSERT_EQ(Run([] { LoadPrinterConfig(); }), -1);
    EXPECT_FALSE(fs::exists("runs")) << "no command before the first job";
    SendCodes(Codes().CPI12);
    SendLine("JOB1");
    EndPrintJob();
    EXPECT_EQ(ReadFile("out"), Codes().CPI12 + "JOB1\r\nend\n");
    SendCodes("\f");
    SendLine("JOB2");
    EndPrintJob();
    EXPECT_EQ(ReadFile("out"), Codes().CPI12 + "JOB1\r\nend\n\fJOB2\r\nend\n");
    InitPrinting();  // as at the end of the program
    EXPECT_EQ(ReadFile("runs"), "run\nrun\n");
  }
}

// A spooler command that goes on running after its input was closed is waited for only so
// long: the job end returns, the next job starts a fresh command, and nothing is lost.
TEST_F(PrinterOutputTest, ACommandThatKeepsRunningAfterItsJobDoesNotFreezeTheProgram) {
  setenv("MARLOVA_LPT1", "|cat >> out; exec sleep 30", 1);
  InitPrinting();
  platform::SetCommandWaitLimit(200);
  ASSERT_EQ(Run([] { LoadPrinterConfig(); }), -1);
  SendLine("JOB1");
  EndPrintJob();
  SendLine("JOB2");
  EndPrintJob();
  EXPECT_EQ(ReadFile("out"), "JOB1\r\nJOB2\r\n");
  platform::SetCommandWaitLimit(10000);
}

// A command that never reads: once the pipe is full the write waits, and after the stall
// limit without progress it is a printer error shown with its code; the line is sent
// again after the key. A terminating signal that arrives while the write waits ends the
// program as at a key wait: the shutdown hook runs and the exit code is 0, at once.
TEST_F(PrinterOutputTest, ACommandThatNeverReadsIsAPrinterErrorAndDoesNotHoldOffSignals) {
  setenv("MARLOVA_LPT1", "|exec sleep 20", 1);
  platform::SetPrinterStallLimit(300);
  ASSERT_EQ(Run([] { LoadPrinterConfig(); }), -1);
  const std::string big(256 * 1024, 'x');
  Type("x");
  EXPECT_THROW(Run([&] { SendCodes(big); }), platform::ScriptExhausted);
  ASSERT_EQ(Term().Shots().size(), 2u);
  for (const auto& shot : Term().Shots())
    EXPECT_NE(shot.Text().find("Error writing to device"), std::string::npos) << shot.Text();

  platform::SetPrinterStallLimit(60000);
  bool hook_ran = false;
  platform::SetShutdownHook([&] { hook_ran = true; });
  std::thread signal([] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    platform::RaisePendingSignal(SIGTERM);
  });
  const auto start = std::chrono::steady_clock::now();
  const int code = Run([&] { SendCodes(big); });
  const auto waited = std::chrono::steady_clock::now() - start;
  signal.join();
  EXPECT_EQ(code, 0);
  EXPECT_TRUE(hook_ran);
  EXPECT_LT(waited, std::chrono::seconds(2));
  platform::SetShutdownHook(nullptr);
  platform::SetPrinterStallLimit(10000);
}

// A command that never reads a job small enough for the pipe to take at once: at the job's
// end it is given the stall limit to read it, and then the job is a printer error naming
// the command, not a job printed. A command that reads its job and only then lingers is
// left to finish, and its job counts as printed (the case above).
TEST_F(PrinterOutputTest, ASmallJobThatTheCommandNeverReadsIsAPrinterError) {
  setenv("MARLOVA_LPT1", "|exec sleep 20", 1);
  InitPrinting();
  platform::SetPrinterStallLimit(300);
  ASSERT_EQ(Run([] { LoadPrinterConfig(); }), -1);
  SendLine("A SHORT REPORT");
  Type("x");
  ASSERT_EQ(Run([] { EndPrintJob(); }), -1);
  ASSERT_EQ(Term().Shots().size(), 1u);
  EXPECT_NE(Term().Shots()[0].Text().find("the command stopped reading"), std::string::npos)
      << Term().Shots()[0].Text();
  platform::SetPrinterStallLimit(10000);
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
