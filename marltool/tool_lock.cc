// Taking a group's lock for a marltool subcommand.
#include "marltool/tool_lock.h"

#include <cerrno>
#include <cstring>

#include "marltool/exit_codes.h"
#include "marltool/tool.h"
#include "platform/host_file.h"

// Turns one lock attempt into an exit code; kExitOk can also mean that no lock is held, which
// lock.Held() tells apart.
int TakeGroupLock(platform::GroupLock& lock, const GroupPaths& paths, const std::string& group,
                  platform::LockKind kind, bool wait, ToolIo& io) {
  const bool writer = kind == platform::LockKind::kExclusive;
  // Take opens its path as given, so the DOS-style name is resolved to a host path first.
  switch (lock.Take(platform::HostPath(paths.tdt), kind, wait)) {
    case platform::LockResult::kTaken:
      return kExitOk;
    case platform::LockResult::kHeldElsewhere:
      io.err << "marltool: the group " << group
             << (writer ? " is open in another program; nothing was changed\n"
                        : " is being changed by another program; try again later, or with --wait\n");
      return kExitNo;
    case platform::LockResult::kFailed:
      break;
  }
  // Only kFailed gets here, with Error() holding the errno of the open or flock: on EACCES a
  // reader goes on unlocked and a writer stops.
  if (lock.Error() == ENOENT || !writer) return kExitOk;
  return UsageError(io, "cannot lock " + paths.tdt + ": " + std::strerror(lock.Error()) + "; nothing was changed");
}

int StartGroupRead(platform::GroupLock& lock, const GroupPaths& paths, const std::string& group, bool wait,
                   const std::string& advice, ToolIo& io) {
  const int locked = TakeGroupLock(lock, paths, group, platform::LockKind::kShared, wait, io);
  // Started only once the lock is settled, so a refused reader leaves without starting storage.
  if (locked == kExitOk) StartToolStorage(advice);
  return locked;
}
