// The printer ports on the host: files, devices and spooler commands behind LPT1 to LPT3,
// a job at a time.
#include "platform/printer_port.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <ctime>

#include "platform/host_file.h"
#include "platform/process.h"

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

constexpr int kPollMs = 10;
constexpr size_t kErrorTailBytes = 4096;  // the part of a command's standard error kept

int g_command_wait_ms = 10000;
int g_stall_ms = 10000;

long long NowMs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<long long>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

void SetNonBlocking(int fd) {
  int flags = ::fcntl(fd, F_GETFL);
  if (flags >= 0) ::fcntl(fd, F_SETFL, flags | O_NONBLOCK);
}

// Commands that had their input closed but had not ended when we stopped waiting; they are
// reaped, without waiting, whenever another command is waited for.
constexpr int kMaxLingering = 16;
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

void Linger(pid_t child) {
  ReapLingering();
  if (g_lingering_count < kMaxLingering) g_lingering[g_lingering_count++] = child;
}

// The last line a command wrote on its standard error, made fit for the screen: line ends
// and trailing blanks dropped, control characters as blanks, bytes outside ASCII as "?".
std::string LastLine(const std::string& text) {
  size_t end = text.size();
  while (end > 0 && static_cast<unsigned char>(text[end - 1]) <= ' ') --end;
  size_t start = text.rfind('\n', end == 0 ? 0 : end - 1);
  start = start == std::string::npos ? 0 : start + 1;
  std::string line = text.substr(start, end - start);
  for (char& c : line) {
    const unsigned char u = static_cast<unsigned char>(c);
    if (u < ' ') c = ' ';
    if (u >= 127) c = '?';
  }
  return line;
}

std::string EndedText(int status) {
  if (WIFEXITED(status)) return "exit status " + std::to_string(WEXITSTATUS(status));
  if (WIFSIGNALED(status)) return "ended by signal " + std::to_string(WTERMSIG(status));
  return "stopped";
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

void SetCommandWaitLimit(int ms) { g_command_wait_ms = ms; }
void SetPrinterStallLimit(int ms) { g_stall_ms = ms; }

PrinterPortChannel::~PrinterPortChannel() { Close(); }

std::string PrinterPortChannel::Describe() const {
  return PrinterDeviceName(port_) + " (" + target_ + ")";
}

int PrinterPortChannel::Select(int port) {
  Close();
  port_ = port;
  target_ = PrinterTarget(port);
  default_target_ = DefaultTarget(port);
  failure_ = {};
  if (default_target_ || IsCommandTarget(target_)) return kIoOk;
  // Opened as the job will open it, without creating anything; non-blocking, so that a
  // FIFO with no reader fails instead of waiting for ever.
  int fd;
  do {
    fd = ::open(target_.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  } while (fd < 0 && errno == EINTR);
  if (fd >= 0) {
    ::close(fd);
    return kIoOk;
  }
  if (errno != ENOENT) return IoCodeFromErrno(errno, kIoDeviceWrite);
  // Missing: the job will create it.
  return CheckNewFileCanBeMade(target_);
}

int CheckNewFileCanBeMade(const std::string& path) {
  const size_t slash = path.rfind('/');
  const std::string dir = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
  if (::access(dir.c_str(), W_OK | X_OK) != 0) {
    // A directory that is not there is a path not found, as for any other file.
    if (errno == ENOENT || errno == ENOTDIR) return kIoPathNotFound;
    return IoCodeFromErrno(errno, kIoDeviceWrite);
  }
  return kIoOk;
}

int PrinterPortChannel::StartJob() {
  if (IsCommandTarget(target_)) return StartCommand(target_.substr(1));
  return OpenFile();
}

int PrinterPortChannel::OpenFile() {
  // Non-blocking, so that a FIFO with no reader fails instead of waiting for ever, and a
  // device that stops taking bytes is waited for with a limit.
  // LPTn.PRN is a name of the program's own: a link planted there is refused, not followed.
  // A port the user names is opened as named, links and all.
  const int own_name = default_target_ ? O_NOFOLLOW : 0;
  int fd;
  do {
    fd = ::open(target_.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | own_name, 0666);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0 && own_name != 0 && errno == ELOOP) return kIoAccessDenied;
  if (fd < 0) return IoCodeFromErrno(errno, kIoDeviceWrite);
  fd_ = fd;
  return kIoOk;
}

int PrinterPortChannel::StartCommand(const std::string& command) {
  int in[2], err[2];
  if (::pipe2(in, O_CLOEXEC) != 0) return IoCodeFromErrno(errno, kIoDeviceWrite);
  if (::pipe2(err, O_CLOEXEC) != 0) {
    const int saved = errno;
    ::close(in[0]);
    ::close(in[1]);
    return IoCodeFromErrno(saved, kIoDeviceWrite);
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in[0], 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, err[1], 2);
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
  sigaddset(&defaults, SIGQUIT);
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
  ::close(in[0]);
  ::close(err[1]);
  if (rc != 0) {
    ::close(in[1]);
    ::close(err[0]);
    return IoCodeFromErrno(rc, kIoDeviceWrite);
  }
  SetNonBlocking(in[1]);
  SetNonBlocking(err[0]);
  fd_ = in[1];
  err_fd_ = err[0];
  child_ = pid;
  errors_.clear();
  return kIoOk;
}

void PrinterPortChannel::DrainErrors() {
  if (err_fd_ < 0) return;
  char buffer[1024];
  for (;;) {
    ssize_t n = ::read(err_fd_, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    errors_.append(buffer, static_cast<size_t>(n));
    if (errors_.size() > kErrorTailBytes) errors_.erase(0, errors_.size() - kErrorTailBytes);
  }
}

int PrinterPortChannel::Write(const void* data, size_t size, size_t* done) {
  *done = 0;
  failure_ = {};
  if (port_ == 0) return kIoNotOpen;
  // The rest of a job whose file or device could not be opened is dropped: the user was
  // told once, and a retry would only ask again for a cause the job cannot mend.
  if (job_lost_) {
    *done = size;
    return kIoOk;
  }
  // A job whose command failed, or could not be started, is begun again at the next
  // write, so that the retry goes to a new run of the command.
  if (!InJob()) {
    if (int rc = StartJob()) {
      if (!IsCommandTarget(target_)) job_lost_ = true;
      return rc;
    }
  }
  PipeSignalGuard guard;
  const char* bytes = static_cast<const char*>(data);
  long long last_progress = NowMs();
  while (*done < size) {
    ssize_t n = ::write(fd_, bytes + *done, size - *done);
    if (n > 0) {
      *done += static_cast<size_t>(n);
      last_progress = NowMs();
      continue;
    }
    if (n < 0 && errno == EINTR) {
      ServicePendingSignal();
      continue;
    }
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      if (int rc = WaitWritable(last_progress)) return rc;
      continue;
    }
    if (n < 0 && errno == EPIPE && child_ >= 0) return CommandStoppedReading();
    if (n == 0) return kIoDeviceWrite;
    const int err = errno;
    if (err == EPIPE) {
      // A FIFO whose reader has gone: the next write opens it anew.
      ::close(fd_);
      fd_ = -1;
    }
    return WriteFailureCode(err);
  }
  DrainErrors();
  return kIoOk;
}

// Waits until the port takes bytes again, reading the command's standard error meanwhile
// (a command blocked on a full error pipe would stop reading) and acting on a terminating
// signal. Returns 0 to try the write again, or 160 after the stall limit without progress.
int PrinterPortChannel::WaitWritable(long long& last_progress) {
  for (;;) {
    const long long waited = NowMs() - last_progress;
    if (waited >= g_stall_ms) return kIoDeviceWrite;
    pollfd p[2] = {{fd_, POLLOUT, 0}, {err_fd_, POLLIN, 0}};
    const int slice = static_cast<int>(std::min<long long>(100, g_stall_ms - waited));
    const int n = ::poll(p, err_fd_ >= 0 ? 2 : 1, slice);
    ServicePendingSignal();
    if (n <= 0) continue;
    if (err_fd_ >= 0 && p[1].revents != 0) DrainErrors();
    if (p[0].revents != 0) return kIoOk;  // writable or hung up: the write tells which
    if (err_fd_ >= 0 && (p[1].revents & (POLLHUP | POLLERR)) != 0) {
      // The command's error pipe has closed, so it will never read again: stop polling it.
      ::close(err_fd_);
      err_fd_ = -1;
    }
  }
}

bool PrinterPortChannel::WaitCommand(int limit_ms, int* status, bool service_signals) {
  ReapLingering();
  const long long start = NowMs();
  for (;;) {
    pid_t done = ::waitpid(child_, status, WNOHANG);
    if (done == child_) {
      DrainErrors();
      return true;
    }
    if (done < 0 && errno != EINTR) {
      *status = 0;
      return true;
    }
    if (NowMs() - start >= limit_ms) return false;
    if (service_signals) ServicePendingSignal();
    if (err_fd_ >= 0) {
      pollfd p{err_fd_, POLLIN, 0};
      if (::poll(&p, 1, kPollMs) > 0) {
        DrainErrors();
        if ((p.revents & POLLIN) == 0) {
          ::close(err_fd_);
          err_fd_ = -1;
        }
      }
    } else {
      const timespec pause = {0, kPollMs * 1000000L};
      ::nanosleep(&pause, nullptr);
    }
  }
}

bool PrinterPortChannel::PipeEmptied() {
  int left = 0;
  if (::ioctl(fd_, FIONREAD, &left) != 0) return true;  // nothing to tell: as before
  long long last_progress = NowMs();
  while (left > 0) {
    // A command that has ended with bytes unread will never read them; it is left to be
    // waited for where its status is told.
    siginfo_t info{};
    if (::waitid(P_PID, static_cast<id_t>(child_), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == child_)
      return false;
    if (NowMs() - last_progress >= g_stall_ms) return false;
    ServicePendingSignal();
    DrainErrors();
    const timespec pause = {0, kPollMs * 1000000L};
    ::nanosleep(&pause, nullptr);
    int now_left = 0;
    if (::ioctl(fd_, FIONREAD, &now_left) != 0) return true;
    if (now_left < left) last_progress = NowMs();
    left = now_left;
  }
  return true;
}

void PrinterPortChannel::CloseEnds() {
  if (fd_ >= 0) ::close(fd_);
  if (err_fd_ >= 0) ::close(err_fd_);
  fd_ = -1;
  err_fd_ = -1;
}

void PrinterPortChannel::NoteFailure(const std::string& what) {
  // What happened goes before the command, so that a long command is what a box cuts.
  failure_.what = PrinterDeviceName(port_) + " failed, " + what + ": " + target_;
  failure_.message = LastLine(errors_);
  errors_.clear();
}

// The command closed its input (ended, or went on without reading): the run is over. It is
// given a moment to end, so that its status and last message can be told; the next write
// starts a new run.
int PrinterPortChannel::CommandStoppedReading() {
  ::close(fd_);
  fd_ = -1;
  int status = 0;
  const bool ended = WaitCommand(kExitWaitMs, &status, true);
  const bool failed = ended && !(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  if (!ended) Linger(child_);
  child_ = -1;
  CloseEnds();
  NoteFailure(failed ? EndedText(status) : "the command stopped reading");
  return kIoDeviceWrite;
}

int PrinterPortChannel::EndJob() {
  failure_ = {};
  job_lost_ = false;
  if (!InJob()) return kIoOk;
  if (child_ < 0) {
    int rc = kIoOk;
    if (::close(fd_) != 0 && errno != EINTR) rc = IoCodeFromErrno(errno, kIoDeviceWrite);
    fd_ = -1;
    return rc;
  }
  // A job smaller than the pipe is taken by the pipe at once, read or not: the command is
  // given the stall limit to read what is left of it. One that reads none of it for that
  // long has stopped reading, and the job is a printer error, not a job printed.
  if (!PipeEmptied()) return CommandStoppedReading();
  // Closing the input ends the job for the command; it is waited for so that a spooler
  // takes one job before the next begins, and so that its status can be told. One that
  // goes on running is left to finish on its own, so that the program never freezes.
  ::close(fd_);
  fd_ = -1;
  int status = 0;
  const bool ended = WaitCommand(g_command_wait_ms, &status, true);
  if (!ended) Linger(child_);
  child_ = -1;
  CloseEnds();
  if (!ended || (WIFEXITED(status) && WEXITSTATUS(status) == 0)) {
    errors_.clear();
    return kIoOk;
  }
  NoteFailure(EndedText(status));
  return kIoDeviceWrite;
}

void PrinterPortChannel::Close() {
  job_lost_ = false;
  if (!InJob()) return;
  if (child_ >= 0) {
    ::close(fd_);
    fd_ = -1;
    int status = 0;
    if (!WaitCommand(kExitWaitMs, &status, false)) Linger(child_);
    child_ = -1;
  }
  CloseEnds();
  errors_.clear();
}

}  // namespace platform
