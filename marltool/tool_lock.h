// The group lock as marltool's subcommands take it: a subcommand that changes a group holds
// it exclusive for its whole run, one that only reads holds it shared, so that no reader
// sees another program's change half made and no two writers meet. The lock is taken on the
// group's .TDT file; it goes when the handle or the process does.
#pragma once

#include <string>

#include "marltool/group_path.h"
#include "marltool/subcommand.h"
#include "platform/group_lock.h"

// Takes the lock of the group `paths` (named `group` on the command line). Returns kExitOk
// when the subcommand may go on: the lock is held, or the .TDT file does not exist (the
// subcommand then reports the missing file itself). When another program holds a lock that
// excludes this one, `wait` false: a message naming the group on io.err and kExitNo; `wait`
// true: blocks until the lock is free. A lock that cannot be taken for another reason is
// kExitUsage for a writer, and no lock for a reader.
int TakeGroupLock(platform::GroupLock& lock, const GroupPaths& paths, const std::string& group,
                  platform::LockKind kind, bool wait, ToolIo& io);

// The start of a subcommand that only reads: the lock taken shared as above and, when the
// subcommand may go on, the storage engine started with `advice` for its fatal report.
// Returns what TakeGroupLock returns.
int StartGroupRead(platform::GroupLock& lock, const GroupPaths& paths, const std::string& group, bool wait,
                   const std::string& advice, ToolIo& io);
