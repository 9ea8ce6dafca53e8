// The parallel printer ports LPT1, LPT2 and LPT3 on the host. The environment variable
// MARLOVA_LPTn says where port n prints:
//   a path          a file or device, opened for appending;
//   "|command"      a command run by /bin/sh -c, the printed bytes on its standard input
//                   (for example "|lp -o raw"); its standard output goes to /dev/null, so
//                   that it cannot draw over the screen, and the last lines of its standard
//                   error are kept for the message when it fails.
// Unset or empty, the port prints to the file LPTn.PRN in the current directory, opened for
// appending so that no earlier output is lost.
//
// A port prints a job at a time: the file or device is opened, or the command started, at
// the first byte of a job, and closed (the command's input closed and the command waited
// for) at EndJob, so a spooler gets each job on its own and nothing is opened or created
// until something is printed.
//
// A job whose file or device cannot be opened (a directory the user may not write, a name
// taken by a directory or a link) is lost: the write that tried says why, the rest of the
// job is taken and dropped, and the next job tries again. A command that cannot be started
// is tried again at the next write, as one that fails is.
//
// Writes are handed to the file, device or command at once; nothing is buffered here.
// Failures are PC I/O codes: 101 for a full disk, 160 for a device or command that refuses
// the bytes or takes none for the stall limit (10 s). A command that ends, fails or stops
// reading never ends the program through SIGPIPE: the write or EndJob fails with 160,
// Failure() says what happened, and the next write starts a new run of the command. A
// terminating signal that arrives while a write or EndJob waits ends the program as at a
// key wait.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <string>

namespace platform {

// What a command behind a port did when it failed: a line naming the command and what it
// did ("LPT1 failed, exit status 127: |lp -o raw"), and the last line it wrote on its
// standard error (empty when it wrote none).
struct PrinterFailure {
  std::string what;
  std::string message;
  bool Empty() const { return what.empty(); }
};

class PrinterPortChannel {
 public:
  PrinterPortChannel() = default;
  ~PrinterPortChannel();  // ends a job still open, waiting only briefly for a command
  PrinterPortChannel(const PrinterPortChannel&) = delete;
  PrinterPortChannel& operator=(const PrinterPortChannel&) = delete;

  // Chooses port 1, 2 or 3. A file or device named in MARLOVA_LPTn is checked now, as it
  // will be opened at the first job, and creates nothing: an existing one must open for
  // writing, a missing one needs a directory it can be made in. The unset default and a
  // command are not checked. Returns an I/O code.
  int Select(int port);
  // Writes all of `size` bytes, or fewer when a write fails; *done receives the bytes
  // taken. The first write of a job opens the file or device or starts the command. When
  // the file or device cannot be opened, that write returns the code and the job is lost:
  // later writes take all their bytes and drop them, until EndJob. Returns an I/O code
  // (103 when no port was chosen).
  int Write(const void* data, size_t size, size_t* done);
  // Ends the job: a file or device is closed; a command's input is closed and the command
  // waited for (up to the wait limit, then left to finish on its own). Returns an I/O
  // code: 160 with Failure() set when the command ended with a status other than 0 or was
  // killed. Nothing to do when no byte was written since the last end, nor for a lost job,
  // whose failure its first write told.
  int EndJob();
  // Ends a job still open, as at the end of the program: a command is given a moment
  // (kExitWaitMs) to end and then left. The port stays chosen.
  void Close();
  bool InJob() const { return fd_ >= 0; }

  // Why the last Write or EndJob that returned 160 failed, when a command caused it;
  // emptied by the next Write or EndJob.
  const PrinterFailure& Failure() const { return failure_; }

  // "LPTn" and what it prints to, for messages: "LPT1 (LPT1.PRN)", "LPT2 (|lp -o raw)".
  std::string Describe() const;
  // True when the port prints to the default LPTn.PRN (MARLOVA_LPTn unset or empty).
  bool IsDefaultTarget() const { return default_target_; }

 private:
  int StartJob();
  int OpenFile();
  int StartCommand(const std::string& command);
  int WaitWritable(long long& last_progress_ms);
  void DrainErrors();
  int CommandStoppedReading();
  // Waits while the command reads what is left of the job in the pipe; false when it ends
  // or takes none for the stall limit with bytes still unread.
  bool PipeEmptied();
  // Waits up to `limit_ms` for the command to end; true when it did, with *status set.
  // With `service_signals`, a terminating signal ends the program meanwhile.
  bool WaitCommand(int limit_ms, int* status, bool service_signals);
  void CloseEnds();
  void NoteFailure(const std::string& what);

  int port_ = 0;
  std::string target_;  // the path, or the command with its "|"
  bool default_target_ = false;
  int fd_ = -1;
  bool job_lost_ = false;
  int err_fd_ = -1;  // a command's standard error, read without waiting
  pid_t child_ = -1;
  std::string errors_;  // the tail of a command's standard error
  PrinterFailure failure_;
};

// How long EndJob waits for a command to end after its input was closed before leaving it
// to finish on its own (10,000 ms); tests set a shorter time.
void SetCommandWaitLimit(int ms);
// How long a write waits while the file, device or command takes no byte before it fails
// with 160 (10,000 ms); tests set a shorter time.
void SetPrinterStallLimit(int ms);
// How long Close waits for a command at the end of the program.
constexpr int kExitWaitMs = 1000;

// Whether a new file named `path` could be made now: its directory exists and takes new
// files. Returns an I/O code (3 when the directory is not there); creates nothing.
int CheckNewFileCanBeMade(const std::string& path);

// True when a port's target is a command ("|command"), run afresh for every job.
inline bool IsCommandTarget(const std::string& target) { return !target.empty() && target[0] == '|'; }

// "LPT1", "LPT2" or "LPT3".
std::string PrinterDeviceName(int port);
// Where port n prints, as described above: the value of MARLOVA_LPTn or "LPTn.PRN".
std::string PrinterTarget(int port);

}  // namespace platform
