// marltool rebuild GROUP: File > Rebuild Indexes for scripts.
#include "marltool/commands.h"
#include "marltool/tool_rebuild_view.h"

int RunRebuild(const std::vector<std::string>& args, ToolIo& io) { return RunRebuildOrConvert(args, io, false); }
