// The group lock: an flock of a descriptor opened for it alone.
#include "platform/group_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

namespace platform {

GroupLock::~GroupLock() { Release(); }

GroupLock::GroupLock(GroupLock&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), kind_(other.kind_), error_(other.error_) {}

GroupLock& GroupLock::operator=(GroupLock&& other) noexcept {
  if (this != &other) {
    Release();
    fd_ = std::exchange(other.fd_, -1);
    kind_ = other.kind_;
    error_ = other.error_;
  }
  return *this;
}

LockResult GroupLock::Take(const std::string& host_path, LockKind kind, bool wait) {
  Release();
  error_ = 0;
  // O_RDONLY is enough for flock and works on files the user may only read.
  int fd = ::open(host_path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    error_ = errno;
    return LockResult::kFailed;
  }
  int operation = (kind == LockKind::kExclusive ? LOCK_EX : LOCK_SH) | (wait ? 0 : LOCK_NB);
  int rc;
  do {
    rc = ::flock(fd, operation);
  } while (rc != 0 && errno == EINTR);
  if (rc != 0) {
    int err = errno;
    ::close(fd);
    if (err == EWOULDBLOCK) return LockResult::kHeldElsewhere;
    error_ = err;
    return LockResult::kFailed;
  }
  fd_ = fd;
  kind_ = kind;
  return LockResult::kTaken;
}

void GroupLock::Release() {
  if (fd_ < 0) return;
  ::close(fd_);  // closing the only descriptor of this open file drops its flock
  fd_ = -1;
}

}  // namespace platform
