// marltool rebuild and convert: the rebuild of File > Rebuild Indexes and marlconv's
// conversion on one group, without the terminal, with the same files out.
#include "marltool/tool_rebuild_view.h"

#include <csignal>

#include "catalogue/catalogue.h"
#include "marltool/cp437_text.h"
#include "marltool/exit_codes.h"
#include "marltool/group_path.h"
#include "marltool/stop_signals_held.h"
#include "marltool/tool.h"
#include "marltool/tool_lock.h"
#include "platform/host_file.h"
#include "platform/process.h"
#include "storage/storage.h"

namespace {

// Both data files must open before anything is changed: the rebuild deletes an old index
// before it opens the data file behind it.
bool DataFilesOpen(const GroupPaths& paths, ToolIo& io) {
  for (const std::string* name : {&paths.tdt, &paths.pdt}) {
    platform::HostFile file;
    const int code = file.Open(*name);
    if (code != platform::kIoOk) {
      UsageError(io, "cannot open " + *name + ": " + IoCodeText(code) + "; nothing was changed");
      return false;
    }
    file.Close();
  }
  return true;
}

}  // namespace

void ToolRebuildView::Stopped(RebuildStop why, const std::string& file_name, int io_code) {
  stop_text_ = "cannot open " + file_name + ": " + IoCodeText(io_code == 0 ? platform::kIoFileNotFound : io_code);
  switch (why) {
    case RebuildStop::kOldIndexUnreadable:
      stop_text_ += "; that index was not rebuilt";
      break;
    case RebuildStop::kNoTapeFile:
    case RebuildStop::kTapeFileLost:
      stop_text_ += "; the tape index is gone and nothing was rebuilt";
      break;
    case RebuildStop::kNoProgramFile:
      stop_text_ += "; only the tape index was rebuilt";
      break;
    case RebuildStop::kFilesUnreadable:
      stop_text_ += "; the indexes were rebuilt but no tape was generated";
      break;
    case RebuildStop::kReadOnly:
      stop_text_ = file_name + " may not be written; nothing was changed";
      break;
  }
}

void ToolRebuildView::EndForOldIndex(const char* action, const std::string& file_name, int io_code) {
  io_.err << "marltool: cannot " << action << " the old index " << file_name << ": " << IoCodeText(io_code)
          << "; mend that and run the command again\n";
  io_.err.flush();
  platform::ExitProgram(kExitUsage);
}

// The line holds the tape number as the record has it, in code page 437: written as the
// panel shows it, every symbol as its glyph, so that each tape stays one line of UTF-8.
void ToolRebuildView::TapeGenerated(const std::string& line) {
  std::string text;
  AppendCp437Glyphs(text, line);
  io_.out << text << "\n";
}

platform::DateTime ToolRebuildView::Today() { return platform::HostNow(); }

int RunRebuildOrConvert(const std::vector<std::string>& args, ToolIo& io, bool convert) {
  // The lines of generated tapes are written while the tape file and its index are being
  // changed. A reader that goes away (a pipe to head or grep -q) must not end the run there
  // with a SIGPIPE: the write fails instead, the run goes on to the end, and the lost
  // output is reported as any standard output that cannot be written.
  std::signal(SIGPIPE, SIG_IGN);
  const char* subcommand = convert ? "convert" : "rebuild";
  std::string group;
  std::vector<std::string> seen;
  if (!ParseGroupArgs(args, {}, subcommand, io, group, seen)) return kExitUsage;
  const GroupPaths paths = ResolveGroup(group);
  platform::GroupLock lock;  // held until the files are closed
  const int locked = TakeGroupLock(lock, paths, group, platform::LockKind::kExclusive, false, io);
  if (locked != kExitOk) return locked;
  StopSignalsHeld held(io);  // until the new indexes and the tapes are written and closed
  if (!DataFilesOpen(paths, io)) return kExitUsage;

  StartToolStorage(std::string(convert ? "the conversion" : "the rebuild") + " of " + group +
                   " stopped part way: run marltool " + subcommand + " " + group + " again once that is mended");
  Catalogue cat;
  cat.GroupPath = paths.dos_base;
  cat.GroupName = paths.name;
  ToolRebuildView view(io);
  BulkPageCache bulk;  // the rebuild and the reconciliation are one bulk job, as in marlconv
  const NumberRule numbers = convert ? NumberRule::kNormalise : NumberRule::kAsStored;
  bool done = RebuildGroupIndexes(cat, numbers, view);
  if (done && convert) {
    ReconcileTapes(cat, view);
    done = view.StopText().empty();
  }
  if (!done) return UsageError(io, view.StopText());
  if (convert) {
    io.out << "Your files are now rebuilt for version 1.1\n";
  } else {
    io.out << "Rebuilt the indexes " << paths.tix << " and " << paths.pix << "\n";
  }
  return kExitOk;
}
