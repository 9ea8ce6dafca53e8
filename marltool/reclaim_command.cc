// marltool reclaim GROUP: puts the slots of a group's data files that are free but on no
// free chain (a delete stopped between its write of the slot and the flush of the header
// leaves them so) back on their file's chain, as DeleteRec puts a slot there, so that new
// records reuse their space. It runs only on a group in which check finds nothing else
// wrong, and holds the group's lock exclusive, as every subcommand that writes does.
#include <string>
#include <vector>

#include "catalogue/catalogue.h"
#include "catalogue/group_check.h"
#include "marltool/commands.h"
#include "marltool/exit_codes.h"
#include "marltool/group_path.h"
#include "marltool/stop_signals_held.h"
#include "marltool/tool.h"
#include "marltool/tool_lock.h"
#include "platform/host_file.h"
#include "storage/storage.h"

namespace {

// One data file of the group and the slots of it to put back, in slot order.
struct LostSlots {
  const std::string& Name;
  uint16_t RecordSize;
  std::vector<int32_t> Slots;
  RecordFile File;
};

// What check found besides the slots off the chain: how many problems, and the first.
struct OtherProblems {
  long Count = 0;
  std::string First;
};

}  // namespace

int RunReclaim(const std::vector<std::string>& args, ToolIo& io) {
  std::string group;
  std::vector<std::string> seen;
  if (!ParseGroupArgs(args, {}, "reclaim", io, group, seen)) return kExitUsage;
  const GroupPaths paths = ResolveGroup(group);
  platform::GroupLock lock;  // held until the files are closed
  const int locked = TakeGroupLock(lock, paths, group, platform::LockKind::kExclusive, false, io);
  if (locked != kExitOk) return locked;
  StopSignalsHeld held(io);  // until the slots and the headers that chain them are written
  StartToolStorage("the slots of a file whose header was not written are still off its free chain, and no record "
                   "was changed: run marltool reclaim " + group + " again once that is mended");

  LostSlots files[] = {{paths.tdt, TapeRec::kSize, {}, {}}, {paths.pdt, ProgRec::kSize, {}, {}}};
  OtherProblems others;
  const GroupCheckSummary summary =
      CheckGroupFiles(GroupFileNames{paths.tdt, paths.tix, paths.pdt, paths.pix}, [&](const FileProblem& problem) {
        if (problem.Fix == Remedy::kReclaimSlots) {
          for (LostSlots& file : files)
            if (file.Name == problem.File) file.Slots.push_back(problem.Slot);
          return;
        }
        if (others.Count++ == 0) others.First = problem.File + ": " + problem.What;
      });
  if (!summary.UnreadableFile.empty())
    return UsageError(io, "cannot read " + summary.UnreadableFile + ": " + IoCodeText(summary.IoCode) +
                              "; nothing was changed");
  if (others.Count > 0) {
    io.err << "marltool: reclaim refused: " << group << " has " << others.Count
           << (others.Count == 1 ? " problem" : " problems")
           << " that putting slots back on a free chain does not mend (the first: " << others.First
           << "); marltool check " << group << " lists them and what mends them; nothing was changed\n";
    return kExitNo;
  }
  if (files[0].Slots.empty() && files[1].Slots.empty()) {
    io.out << group << ": every free slot is on its free chain; nothing was changed\n";
    return kExitOk;
  }

  // Every file to change is opened for writing before any is changed.
  for (LostSlots& file : files) {
    if (file.Slots.empty()) continue;
    OpenFile(file.File, file.Name, file.RecordSize);
    if (!StorageOk) {
      const int code = StorageError;
      for (LostSlots& opened : files) opened.File.File.Close();  // nothing written
      if (code == platform::kIoAccessDenied) return UsageError(io, file.Name + " may not be written; nothing was changed");
      return UsageError(io, "cannot open " + file.Name + ": " + IoCodeText(code) + "; nothing was changed");
    }
  }
  // The slots reach the file first; the chain that holds them, with the header at the flush.
  for (LostSlots& file : files) {
    if (file.Slots.empty()) continue;
    for (int32_t slot : file.Slots) DeleteRec(file.File, slot);
    FlushFile(file.File);
    CloseFile(file.File);
    const size_t count = file.Slots.size();
    io.out << "Put " << count << (count == 1 ? " slot" : " slots") << " of " << file.Name
           << " back on its free chain\n";
  }
  return kExitOk;
}
