// Host files for the storage engine, the sort's work file and the text files the system
// reads: POSIX descriptors with positioned transfers, every result turned into a PC I/O
// code by the one table below, and the fault-injection seam the tests use to reach every
// failure path.
#include "platform/host_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>
#include <vector>

namespace platform {
namespace {

// Host errors and the PC I/O codes they become. Errors not listed take the code the
// operation names for itself (a read 100, a write or commit 101, anything else 5).
struct ErrnoCode {
  int err;
  int code;
};
constexpr ErrnoCode kErrnoCodes[] = {
    {ENOENT, kIoFileNotFound},  {ENOTDIR, kIoPathNotFound},  {ENAMETOOLONG, kIoPathNotFound},
    {ELOOP, kIoPathNotFound},   {EMFILE, kIoTooManyFiles},   {ENFILE, kIoTooManyFiles},
    {EACCES, kIoAccessDenied},  {EPERM, kIoAccessDenied},    {EROFS, kIoAccessDenied},
    {EISDIR, kIoAccessDenied},  {ETXTBSY, kIoAccessDenied},  {EEXIST, kIoAccessDenied},
    {EBADF, kIoBadHandle},      {ENOSPC, kIoWriteShort},     {EFBIG, kIoWriteShort},
    {EDQUOT, kIoWriteShort},
};

// Pending injected faults: the `remaining`-th next operation of kind `op` fails with `code`.
struct Fault {
  FileOp op;
  int remaining;
  int code;
};
std::vector<Fault> g_faults;

// Counts one operation of kind `op`; returns the injected code if it is to fail, else 0.
int TakeFault(FileOp op) {
  int code = kIoOk;
  for (size_t i = 0; i < g_faults.size();) {
    if (g_faults[i].op == op && --g_faults[i].remaining == 0) {
      if (code == kIoOk) code = g_faults[i].code;
      g_faults.erase(g_faults.begin() + static_cast<std::ptrdiff_t>(i));
      continue;
    }
    ++i;
  }
  return code;
}

// The code for a failed open, create or delete of `path`. The host says "no such file"
// also when a directory on the way is missing; the PC tells that apart as "path not found".
int NameErrorCode(const std::string& path, int err) {
  if (err == ENOENT) {
    size_t slash = path.find_last_of('/');
    if (slash != std::string::npos && slash > 0) {
      struct stat st;
      std::string dir = path.substr(0, slash);
      if (::stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return kIoPathNotFound;
    }
  }
  return IoCodeFromErrno(err, kIoAccessDenied);
}

int OpenDescriptor(const std::string& dos_name, int flags, int* fd) {
  std::string path = HostPath(dos_name, true);
  int result;
  do {
    result = ::open(path.c_str(), flags | O_CLOEXEC, 0666);
  } while (result < 0 && errno == EINTR);
  if (result < 0) return NameErrorCode(path, errno);
  *fd = result;
  return kIoOk;
}

}  // namespace

int IoCodeFromErrno(int err, int unlisted) {
  for (const ErrnoCode& entry : kErrnoCodes)
    if (entry.err == err) return entry.code;
  return unlisted;
}

int IoCodeFromErrno(int err) { return IoCodeFromErrno(err, kIoAccessDenied); }

HostFile::~HostFile() {
  if (fd_ >= 0) ::close(fd_);
}

HostFile::HostFile(HostFile&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

HostFile& HostFile::operator=(HostFile&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

int HostFile::Create(const std::string& dos_name) {
  if (int fault = TakeFault(FileOp::kCreate)) return fault;
  if (fd_ >= 0) ::close(std::exchange(fd_, -1));
  return OpenDescriptor(dos_name, O_RDWR | O_CREAT | O_TRUNC, &fd_);
}

int HostFile::Open(const std::string& dos_name) {
  if (int fault = TakeFault(FileOp::kOpen)) return fault;
  if (fd_ >= 0) ::close(std::exchange(fd_, -1));
  return OpenDescriptor(dos_name, O_RDWR, &fd_);
}

int HostFile::ReadAt(int64_t offset, void* buffer, size_t size, size_t* done) {
  *done = 0;
  if (int fault = TakeFault(FileOp::kRead)) return fault;
  if (fd_ < 0) return kIoNotOpen;
  if (offset < 0) return kIoReadShort;
  auto* bytes = static_cast<char*>(buffer);
  while (*done < size) {
    ssize_t n = ::pread(fd_, bytes + *done, size - *done, static_cast<off_t>(offset + *done));
    if (n < 0) {
      if (errno == EINTR) continue;
      return IoCodeFromErrno(errno, kIoReadShort);
    }
    if (n == 0) break;  // end of file: a short transfer
    *done += static_cast<size_t>(n);
  }
  return kIoOk;
}

int HostFile::WriteAt(int64_t offset, const void* buffer, size_t size, size_t* done) {
  *done = 0;
  if (int fault = TakeFault(FileOp::kWrite)) return fault;
  if (fd_ < 0) return kIoNotOpen;
  if (offset < 0) return kIoWriteShort;
  const auto* bytes = static_cast<const char*>(buffer);
  while (*done < size) {
    ssize_t n = ::pwrite(fd_, bytes + *done, size - *done, static_cast<off_t>(offset + *done));
    if (n < 0) {
      if (errno == EINTR) continue;
      return IoCodeFromErrno(errno, kIoWriteShort);
    }
    if (n == 0) break;
    *done += static_cast<size_t>(n);
  }
  return kIoOk;
}

int HostFile::Length(int64_t* length) {
  *length = 0;
  if (fd_ < 0) return kIoNotOpen;
  struct stat st;
  if (::fstat(fd_, &st) != 0) return IoCodeFromErrno(errno, kIoReadShort);
  *length = static_cast<int64_t>(st.st_size);
  return kIoOk;
}

int HostFile::Sync() {
  if (int fault = TakeFault(FileOp::kSync)) return fault;
  if (fd_ < 0) return kIoBadHandle;
  if (::fsync(fd_) != 0) return IoCodeFromErrno(errno, kIoWriteShort);
  return kIoOk;
}

int HostFile::Close() {
  int fault = TakeFault(FileOp::kClose);
  if (fd_ < 0) return fault != kIoOk ? fault : kIoBadHandle;
  // The descriptor is released even when closing reports an error, as the host does.
  int result = ::close(std::exchange(fd_, -1));
  if (fault != kIoOk) return fault;
  if (result != 0 && errno != EINTR) return IoCodeFromErrno(errno, kIoWriteShort);
  return kIoOk;
}

int DeleteHostFile(const std::string& dos_name) {
  if (int fault = TakeFault(FileOp::kDelete)) return fault;
  std::string path = HostPath(dos_name, true);
  if (::unlink(path.c_str()) != 0) return NameErrorCode(path, errno);
  return kIoOk;
}

bool HostFileExists(const std::string& dos_name) {
  struct stat st;
  std::string path = HostPath(dos_name, true);
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

int ReadHostTextFile(const std::string& dos_name, std::string* contents) {
  contents->clear();
  if (int fault = TakeFault(FileOp::kOpen)) return fault;
  std::string path = HostPath(dos_name, true);
  int fd;
  do {
    fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return NameErrorCode(path, errno);
  int rc = TakeFault(FileOp::kRead);
  char chunk[4096];
  while (rc == kIoOk) {
    ssize_t n = ::read(fd, chunk, sizeof chunk);
    if (n < 0) {
      if (errno == EINTR) continue;
      rc = IoCodeFromErrno(errno, kIoReadShort);
    } else if (n == 0) {
      break;
    } else {
      contents->append(chunk, static_cast<size_t>(n));
    }
  }
  ::close(fd);
  return rc;
}

void InjectFileFault(FileOp op, int nth, int code) {
  if (nth < 1) nth = 1;
  g_faults.push_back(Fault{op, nth, code});
}

void ClearFileFaults() { g_faults.clear(); }

}  // namespace platform
