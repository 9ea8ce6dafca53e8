// marltool check.
#include "marltool/commands.h"
#include "marltool/exit_codes.h"
#include "marltool/tool.h"

int RunCheck(const std::vector<std::string>& args, ToolIo& io) {
  std::string group;
  std::vector<std::string> seen;
  if (!ParseGroupArgs(args, {"--json"}, "check", io, group, seen)) return kExitUsage;
  return UsageError(io, "check is not built yet");
}
