// marltool convert GROUP: marlconv's conversion for scripts.
#include "marltool/commands.h"
#include "marltool/tool_rebuild_view.h"

int RunConvert(const std::vector<std::string>& args, ToolIo& io) { return RunRebuildOrConvert(args, io, true); }
