// The parallel printer ports LPT1, LPT2 and LPT3 on the host. The environment variable
// MARLOVA_LPTn says where port n prints:
//   a path          a file or device, opened for appending;
//   "|command"      a command run by /bin/sh -c, the printed bytes on its standard input
//                   (for example "|lp -o raw"); its own output goes to /dev/null, so that
//                   it cannot draw over the screen (redirect inside the command to keep it).
// Unset or empty, the port prints to the file LPTn.PRN in the current directory, opened for
// appending so that no earlier output is lost.
//
// Writes are handed to the file, device or command at once; nothing is buffered here.
// Failures are PC I/O codes: 101 for a full disk, 160 for a device or command that refuses
// the bytes. A command that has ended never ends the program through SIGPIPE; the write
// fails with 160 and the next write starts the command again, so a printing job can go on
// once the cause is mended.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <string>

namespace platform {

class PrinterPortChannel {
 public:
  PrinterPortChannel() = default;
  ~PrinterPortChannel();  // closes, waiting for a command to finish its job
  PrinterPortChannel(const PrinterPortChannel&) = delete;
  PrinterPortChannel& operator=(const PrinterPortChannel&) = delete;

  // Opens port 1, 2 or 3 for output. Returns an I/O code.
  int Open(int port);
  // Writes all of `size` bytes, or fewer when a write fails; *done receives the bytes
  // taken. Returns an I/O code (103 when the channel is not open).
  int Write(const void* data, size_t size, size_t* done);
  // Closes the file or device; for a command, closes its input and waits for it to end
  // (a command that goes on running is not waited for past the limit below).
  // Returns an I/O code; a command's own exit status is not a failure of the port.
  int Close();
  bool IsOpen() const { return fd_ >= 0; }

  // "LPTn" and what it prints to, for messages: "LPT1 (LPT1.PRN)", "LPT2 (|lp -o raw)".
  std::string Describe() const;

 private:
  int StartCommand(const std::string& command);

  int port_ = 0;
  std::string target_;  // the path, or the command with its "|"
  int fd_ = -1;
  pid_t child_ = -1;
  bool broken_ = false;  // the command stopped reading; start it again before writing
};

// How long Close waits for a command to end after its input was closed before leaving it
// to finish on its own (10,000 ms); tests set a shorter time.
void SetCommandWaitLimit(int ms);

// "LPT1", "LPT2" or "LPT3".
std::string PrinterDeviceName(int port);
// Where port n prints, as described above: the value of MARLOVA_LPTn or "LPTn.PRN".
std::string PrinterTarget(int port);

}  // namespace platform
