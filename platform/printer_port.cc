// The printer ports on the host: files, devices and spooler commands behind LPT1 to LPT3.
#include "platform/printer_port.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <ctime>

#include "platform/host_file.h"

extern char** environ;

namespace platform {
namespace {

// Blocks SIGPIPE for the life of the object, so that a write to a command that has ended
// fails with EPIPE instead of ending the program whatever the signal's disposition; a
// SIGPIPE raised meanwhile is taken off the pending set before the mask is restored.
class PipeSignalGuard {
 public:
  PipeSignalGuard() {
    sigemptyset(&pipe_);
    sigaddset(&pipe_, SIGPIPE);
    sigset_t pending;
    sigemptyset(&pending);
    sigpending(&pending);
    was_pending_ = sigismember(&pending, SIGPIPE) == 1;
    pthread_sigmask(SIG_BLOCK, &pipe_, &old_mask_);
  }
  ~PipeSignalGuard() {
    if (!was_pending_) {
      sigset_t pending;
      sigemptyset(&pending);
      sigpending(&pending);
      if (sigismember(&pending, SIGPIPE) == 1) {
        const timespec no_wait = {0, 0};
        while (sigtimedwait(&pipe_, nullptr, &no_wait) < 0 && errno == EINTR) {
        }
      }
    }
    pthread_sigmask(SIG_SETMASK, &old_mask_, nullptr);
  }
  PipeSignalGuard(const PipeSignalGuard&) = delete;
  PipeSignalGuard& operator=(const PipeSignalGuard&) = delete;

 private:
  sigset_t pipe_;
  sigset_t old_mask_;
  bool was_pending_ = false;
};

// A write that fails: a full disk is 101 as for any file, anything else the device's 160.
int WriteFailureCode(int err) { return IoCodeFromErrno(err, kIoDeviceWrite); }

// Commands that had their input closed but had not ended when we stopped waiting; they are
// reaped, without waiting, whenever another command is waited for.
constexpr int kMaxLingering = 16;
int g_command_wait_ms = 10000;
pid_t g_lingering[kMaxLingering];
int g_lingering_count = 0;

void ReapLingering() {
  int kept = 0;
  for (int i = 0; i < g_lingering_count; ++i) {
    int status = 0;
    pid_t done = ::waitpid(g_lingering[i], &status, WNOHANG);
    if (done == 0) g_lingering[kept++] = g_lingering[i];
  }
  g_lingering_count = kept;
}

// Waits for a command whose input was just closed, so that a spooler takes one job before
// the next begins; a command that goes on running after its input ended is given ten
// seconds (g_command_wait_ms), then left to finish on its own, so that the program never
// freezes on it.
void WaitForCommand(pid_t child) {
  ReapLingering();
  constexpr int kPollMs = 10;
  for (int waited = 0; waited < g_command_wait_ms; waited += kPollMs) {
    int status = 0;
    pid_t done = ::waitpid(child, &status, WNOHANG);
    if (done == child || (done < 0 && errno != EINTR)) return;
    const timespec pause = {0, kPollMs * 1000000L};
    ::nanosleep(&pause, nullptr);
  }
  if (g_lingering_count < kMaxLingering) g_lingering[g_lingering_count++] = child;
}

}  // namespace

std::string PrinterDeviceName(int port) { return "LPT" + std::to_string(port); }

namespace {

// True when MARLOVA_LPTn is unset or empty, so that the port prints to LPTn.PRN.
bool DefaultTarget(int port) {
  const char* value = std::getenv(("MARLOVA_" + PrinterDeviceName(port)).c_str());
  return value == nullptr || *value == '\0';
}

}  // namespace

std::string PrinterTarget(int port) {
  if (DefaultTarget(port)) return PrinterDeviceName(port) + ".PRN";
  return std::getenv(("MARLOVA_" + PrinterDeviceName(port)).c_str());
}

PrinterPortChannel::~PrinterPortChannel() { Close(); }

std::string PrinterPortChannel::Describe() const {
  return PrinterDeviceName(port_) + " (" + target_ + ")";
}

int PrinterPortChannel::Open(int port) {
  if (IsOpen()) Close();
  port_ = port;
  target_ = PrinterTarget(port);
  broken_ = false;
  if (target_[0] == '|') return StartCommand(target_.substr(1));
  // Non-blocking only while opening, so that a FIFO with no reader fails instead of
  // waiting for ever.
  // LPTn.PRN is a name of the program's own: a link planted there is refused, not followed.
  // A port the user names is opened as named, links and all.
  const int own_name = DefaultTarget(port) ? O_NOFOLLOW : 0;
  int fd;
  do {
    fd = ::open(target_.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | own_name, 0666);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0 && own_name != 0 && errno == ELOOP) return kIoAccessDenied;
  if (fd < 0) return IoCodeFromErrno(errno, kIoDeviceWrite);
  int flags = ::fcntl(fd, F_GETFL);
  if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  fd_ = fd;
  return kIoOk;
}

int PrinterPortChannel::StartCommand(const std::string& command) {
  int ends[2];
  if (::pipe2(ends, O_CLOEXEC) != 0) return IoCodeFromErrno(errno, kIoDeviceWrite);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, ends[0], 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  // The command starts with the signals as a shell expects them, whatever this program
  // ignores or blocks.
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  sigset_t none, defaults;
  sigemptyset(&none);
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  sigaddset(&defaults, SIGINT);
  sigaddset(&defaults, SIGTERM);
  sigaddset(&defaults, SIGHUP);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setsigdefault(&attr, &defaults);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  char sh[] = "/bin/sh", dash_c[] = "-c";
  std::string text = command;
  char* argv[] = {sh, dash_c, text.data(), nullptr};
  pid_t pid = -1;
  int rc = posix_spawn(&pid, "/bin/sh", &actions, &attr, argv, environ);
  posix_spawnattr_destroy(&attr);
  posix_spawn_file_actions_destroy(&actions);
  ::close(ends[0]);
  if (rc != 0) {
    ::close(ends[1]);
    return IoCodeFromErrno(rc, kIoDeviceWrite);
  }
  fd_ = ends[1];
  child_ = pid;
  return kIoOk;
}

int PrinterPortChannel::Write(const void* data, size_t size, size_t* done) {
  *done = 0;
  if (broken_ && child_ >= 0) {
    // The command stopped reading at the last write: end it and start it again.
    Close();
  }
  if (!IsOpen()) {
    // A port that could not be opened again (after a job end or a command that stopped
    // reading) is tried again at every write, so that a retry can succeed once the cause
    // is gone, and meanwhile says why it fails.
    if (port_ == 0) return kIoNotOpen;
    if (int rc = Open(port_)) return rc;
  }
  PipeSignalGuard guard;
  const char* bytes = static_cast<const char*>(data);
  while (*done < size) {
    ssize_t n = ::write(fd_, bytes + *done, size - *done);
    if (n < 0) {
      if (errno == EINTR) continue;
      if (errno == EPIPE) broken_ = true;
      return WriteFailureCode(errno);
    }
    if (n == 0) return kIoDeviceWrite;
    *done += static_cast<size_t>(n);
  }
  return kIoOk;
}

void SetCommandWaitLimit(int ms) { g_command_wait_ms = ms; }

int PrinterPortChannel::Close() {
  if (!IsOpen()) return kIoOk;
  int rc = kIoOk;
  if (::close(fd_) != 0 && errno != EINTR) rc = IoCodeFromErrno(errno, kIoDeviceWrite);
  fd_ = -1;
  if (child_ >= 0) {
    WaitForCommand(child_);
    child_ = -1;
  }
  broken_ = false;
  return rc;
}

}  // namespace platform
