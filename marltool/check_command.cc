// marltool check GROUP [--json]: verifies a group's four files, reports every problem with
// a summary and advice, and writes nothing.
#include <algorithm>

#include "catalogue/group_check.h"
#include "marltool/check_report.h"
#include "marltool/commands.h"
#include "marltool/exit_codes.h"
#include "marltool/group_path.h"
#include "marltool/tool.h"
#include "marltool/tool_lock.h"
#include "storage/storage.h"

int RunCheck(const std::vector<std::string>& args, ToolIo& io) {
  std::string group;
  std::vector<std::string> seen;
  if (!ParseGroupArgs(args, {"--json", "--wait"}, "check", io, group, seen)) return kExitUsage;
  const bool json = std::find(seen.begin(), seen.end(), "--json") != seen.end();
  const bool wait = std::find(seen.begin(), seen.end(), "--wait") != seen.end();
  const GroupPaths paths = ResolveGroup(group);
  platform::GroupLock lock;  // shared: no change of another program is seen half made
  const int locked = StartGroupRead(lock, paths, group, wait, "nothing was changed", io);
  if (locked != kExitOk) return locked;

  CheckReport report(group);
  const GroupCheckSummary summary =
      CheckGroupFiles(GroupFileNames{paths.tdt, paths.tix, paths.pdt, paths.pix},
                      [&report](const FileProblem& problem) { report.Add(problem); });
  if (!summary.UnreadableFile.empty()) {
    return UsageError(io, "cannot read " + summary.UnreadableFile + ": " + IoCodeText(summary.IoCode));
  }
  if (json) {
    report.WriteJson(io.out, summary.Tapes, summary.Programs);
  } else {
    report.WriteText(io.out, summary.Tapes, summary.Programs);
  }
  return report.Count() == 0 ? kExitOk : kExitNo;
}
