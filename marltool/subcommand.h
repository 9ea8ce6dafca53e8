// One subcommand of marltool, in the way of git and sqlite3: its name, how it is called,
// a line for `marltool --help`, its whole help text, and the function that runs it. The
// table of all of them, in the order --help lists them, is in subcommands.cc.
#pragma once

#include <ostream>
#include <string>
#include <string_view>
#include <vector>

// Where a subcommand writes: its results to `out`, every error (naming the file and the
// reason) to `err`.
struct ToolIo {
  std::ostream& out;
  std::ostream& err;
};

// Runs a subcommand with the arguments after its name; returns an exit code of
// exit_codes.h.
using SubcommandFn = int (*)(const std::vector<std::string>& args, ToolIo& io);

struct Subcommand {
  std::string_view name;      // "check"
  std::string_view synopsis;  // "check GROUP [--json]"
  std::string_view summary;   // one line for `marltool --help`
  std::string_view help;      // the whole text of `marltool help check` / `check --help`
  SubcommandFn run;
};

// Every subcommand, in help order.
const std::vector<Subcommand>& AllSubcommands();
// The subcommand of that name, or nullptr.
const Subcommand* FindSubcommand(std::string_view name);
