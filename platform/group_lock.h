// An advisory lock on a group, taken on its tape data file, so that two programs never
// change one group at once. A writer takes it exclusive; a reader that must not see another
// program's change half made takes it shared. The lock is an flock of a descriptor of its
// own, so it belongs to this handle alone (a second handle in the same process is refused
// as another program would be) and the kernel drops it when the process ends, however it
// ends. Nothing is created: the file must exist.
#pragma once

#include <string>

namespace platform {

enum class LockKind { kShared, kExclusive };

enum class LockResult {
  kTaken,          // this handle holds the lock
  kHeldElsewhere,  // another handle or program holds a lock that excludes this one
  kFailed,         // the file could not be opened or locked; Error() says why
};

class GroupLock {
 public:
  GroupLock() = default;
  ~GroupLock();
  GroupLock(const GroupLock&) = delete;
  GroupLock& operator=(const GroupLock&) = delete;
  GroupLock(GroupLock&& other) noexcept;
  GroupLock& operator=(GroupLock&& other) noexcept;

  // Locks the existing file at `host_path` (a host path, links followed). Without `wait`
  // a lock held elsewhere gives kHeldElsewhere at once; with it, the call blocks until the
  // lock is free. A lock this handle already holds is released first.
  LockResult Take(const std::string& host_path, LockKind kind, bool wait = false);

  // Drops the lock; does nothing when none is held.
  void Release();

  bool Held() const { return fd_ >= 0; }
  LockKind Kind() const { return kind_; }
  // The errno of the last kFailed.
  int Error() const { return error_; }

 private:
  int fd_ = -1;
  LockKind kind_ = LockKind::kShared;
  int error_ = 0;
};

}  // namespace platform
