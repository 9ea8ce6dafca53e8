// StorageFatal, the end of the program after a failed disk step: a tone, the report file
// STORAGE.ERR in the current directory, the "Data Storage Error" box, one key, exit code 0.
// No storage file is closed or flushed on the way out, so headers and index pages not yet
// written stay unwritten. A program without a screen has the report go to standard error
// instead of the box, and ends with an exit code of its own.
#include <cstdio>
#include <string>

#include "console/console.h"
#include "platform/host_file.h"
#include "platform/process.h"
#include "platform/terminal.h"
#include "storage/storage.h"
#include "storage/storage_internal.h"

namespace {

// The box: 70 by 5 cells centred on the screen and moved down by 8 rows.
constexpr int kBoxLeft = 40 - 35;
constexpr int kBoxRight = kBoxLeft + 70;
constexpr int kBoxTop = 12 - 2 + 8;
constexpr int kBoxBottom = kBoxTop + 5;
constexpr uint8_t kBoxAttribute = 0x0F;  // bright white on black
constexpr char kBoxTitle[] = " Data Storage Error ";
constexpr size_t kMaxErrorText = 80;

constexpr char kReportName[] = "STORAGE.ERR";
constexpr char kReportWritten[] = "See STORAGE.ERR for more information";
constexpr char kReportFailed[] = "Could not create error file STORAGE.ERR";

// Set by a program without a screen: the report goes to standard error under this name.
bool g_to_standard_error = false;
std::string g_program;
int g_exit_code = 0;
std::string g_advice;

// The operation that failed: the innermost one still in progress; when StorageFatal is
// called outside any operation the most recent inner name is all there is.
const char* FailedOperation(const OperationNames& names) {
  return *names.Innermost != '\0' ? names.Innermost : names.Inner;
}

// Writes the report; false if the file cannot be created, or if writing its lines or
// closing it fails (a full disk would otherwise leave an empty report that the box points
// to). A report that could not be written whole is removed again, so that no file claims
// to be one. The name is the program's own: a link planted there is refused, never written
// through, so what is removed is the file just created.
bool WriteReport(const std::string& error_text, const std::string& file_name, int32_t record_number) {
  platform::HostFile report;
  if (report.CreateFresh(kReportName) != platform::kIoOk) return false;

  platform::DateTime now = platform::HasTerminal() ? platform::Term().Now() : platform::HostNow();
  OperationNames names = CurrentOperationNames();
  const char* failed = FailedOperation(names);

  std::string text;
  auto line = [&text](const std::string& s) { text += s + "\r\n"; };
  line("Data Storage Fatal Error generated at  " + std::to_string(now.hour) + ":" +
       std::to_string(now.minute) + ":" + std::to_string(now.second) + " " + std::to_string(now.month) +
       "/" + std::to_string(now.day) + "/" + std::to_string(now.year));
  line("");
  line("Error " + std::to_string(StorageError) + error_text);
  line("");
  if (!file_name.empty()) {
    line("File: " + file_name);
    line("Record: " + std::to_string(record_number));
  }
  line("");
  line(std::string("Error occured in procedure/function ") + failed);
  if (names.Depth >= 3) line(std::string("As a result from a call to ") + names.Outer);

  size_t done = 0;
  const bool written = report.WriteAt(0, text.data(), text.size(), &done) == platform::kIoOk && done == text.size();
  const bool closed = report.Close() == platform::kIoOk;
  if (written && closed) return true;
  platform::DeleteHostFile(kReportName);
  return false;
}

void ShowBox(const std::string& error_text, const std::string& message) {
  SetTextAttribute(kBoxAttribute);
  SetWindow(kBoxLeft, kBoxTop, kBoxRight, kBoxBottom);
  ClearWindow();
  SetWindow(1, 1, platform::kScreenCols, platform::kScreenRows);
  DrawFrame(kBoxLeft, kBoxTop, kBoxRight, kBoxBottom, DoubleFrame, "");
  // The title's column within the box, counting the left border as 1.
  int title_col = (kBoxRight - kBoxLeft + 1) / 2 - (static_cast<int>(sizeof kBoxTitle - 1)) / 2;
  WriteAt(kBoxLeft + title_col - 1, kBoxTop, kBoxTitle);
  SetWindow(kBoxLeft + 2, kBoxTop + 1, kBoxRight - 2, kBoxBottom - 1);
  WriteAt(2, 2, std::to_string(StorageError) + error_text);
  WriteAt(33 - static_cast<int>(message.size()) / 2, 4, message);
}

[[noreturn]] void ReportOnStandardError(const std::string& error_text, const std::string& file_name,
                                        int32_t record_number, bool written) {
  std::string line = g_program + ": data storage error " + std::to_string(StorageError) + error_text + " in " +
                     FailedOperation(CurrentOperationNames());
  if (!file_name.empty()) line += ", file " + file_name + ", record " + std::to_string(record_number);
  line += written ? "; see STORAGE.ERR" : "; could not create error file STORAGE.ERR";
  line += "\n";
  if (!g_advice.empty()) line += g_program + ": " + g_advice + "\n";
  std::fputs(line.c_str(), stderr);
  std::fflush(stderr);
  platform::ExitProgram(g_exit_code);
}

}  // namespace

void ReportStorageFatalOnStandardError(const std::string& program, int exit_code) {
  g_to_standard_error = true;
  g_program = program;
  g_exit_code = exit_code;
}

void SetStorageFatalAdvice(const std::string& advice) { g_advice = advice; }

void ResetFatalReport() {
  g_to_standard_error = false;
  g_program.clear();
  g_exit_code = 0;
  g_advice.clear();
}

void StorageFatal(const std::string& file_name, int32_t record_number) {
  std::string error_text = StorageErrorText(StorageError);
  if (!error_text.empty()) error_text = ": " + error_text.substr(0, kMaxErrorText);
  if (g_to_standard_error)
    ReportOnStandardError(error_text, file_name, record_number, WriteReport(error_text, file_name, record_number));

  platform::Term().Tone(220, 200, /*alert=*/true);
  bool written = WriteReport(error_text, file_name, record_number);
  ShowBox(error_text, written ? kReportWritten : kReportFailed);
  // A terminating signal while the box waits must not run the shell's flush of the open
  // group: after a failed disk step nothing more is written.
  platform::SetShutdownHook(nullptr);
  WaitKey();

  SetWindow(1, 1, platform::kScreenCols, platform::kScreenRows);
  GotoXY(1, 24);
  LowVideo();
  ClearToEndOfLine();
  platform::ExitProgram(0);
}
