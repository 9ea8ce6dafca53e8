// The command line of a subcommand that takes options with values (--field title, or
// --field=title) as well as switches (--csv) and positional arguments (GROUP, TEXT).
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "marltool/subcommand.h"

struct OptionArgs {
  std::vector<std::string> Positional;
  std::map<std::string, std::string> Values;  // option -> its value, the last one given
  std::vector<std::string> Switches;          // switches seen

  bool Has(std::string_view name) const;
  // The value of an option, or `fallback` when it was not given.
  std::string Value(const std::string& name, const std::string& fallback) const;
};

// False after a usage error on io.err (an unknown option, a missing value, not exactly
// `positional` positional arguments). The first positional argument must be a GROUP.
bool ParseOptionArgs(const std::vector<std::string>& args, const std::vector<std::string>& with_values,
                     const std::vector<std::string>& switches, const std::vector<std::string>& positional_names,
                     std::string_view subcommand, ToolIo& io, OptionArgs& parsed);
