// marltool convert.
#include "marltool/commands.h"
#include "marltool/exit_codes.h"
#include "marltool/tool.h"

int RunConvert(const std::vector<std::string>& args, ToolIo& io) {
  std::string group;
  std::vector<std::string> seen;
  if (!ParseGroupArgs(args, {}, "convert", io, group, seen)) return kExitUsage;
  return UsageError(io, "convert is not built yet");
}
