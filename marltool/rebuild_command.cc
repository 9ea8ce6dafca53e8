// marltool rebuild.
#include "marltool/commands.h"
#include "marltool/exit_codes.h"
#include "marltool/tool.h"

int RunRebuild(const std::vector<std::string>& args, ToolIo& io) {
  std::string group;
  std::vector<std::string> seen;
  if (!ParseGroupArgs(args, {}, "rebuild", io, group, seen)) return kExitUsage;
  return UsageError(io, "rebuild is not built yet");
}
