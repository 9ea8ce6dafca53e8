// The subcommands of marltool, one per file <name>_command.cc. Each takes the arguments
// after its name and returns an exit code of exit_codes.h.
#pragma once

#include <string>
#include <vector>

#include "marltool/subcommand.h"

int RunCheck(const std::vector<std::string>& args, ToolIo& io);
int RunRebuild(const std::vector<std::string>& args, ToolIo& io);
int RunConvert(const std::vector<std::string>& args, ToolIo& io);
int RunReclaim(const std::vector<std::string>& args, ToolIo& io);
int RunFind(const std::vector<std::string>& args, ToolIo& io);
int RunExport(const std::vector<std::string>& args, ToolIo& io);
int RunImport(const std::vector<std::string>& args, ToolIo& io);
