// Options of marltool's find, export and import.
#include "marltool/option_args.h"

#include <algorithm>

#include "marltool/group_path.h"
#include "marltool/tool.h"

// Sorts a subcommand's arguments into option values, switches and positional arguments in one pass
// from left to right, then checks the count of positionals and that the first can name a group.
// Callers read the result through Has and Value, which look names up with their dashes. Parsing
// adds to the OptionArgs it is given, so that must start empty, and after a failure it may be
// partly filled.
bool OptionArgs::Has(std::string_view name) const {
  return Values.count(std::string(name)) > 0 || std::find(Switches.begin(), Switches.end(), name) != Switches.end();
}

std::string OptionArgs::Value(const std::string& name, const std::string& fallback) const {
  auto it = Values.find(name);
  return it == Values.end() ? fallback : it->second;
}

bool ParseOptionArgs(const std::vector<std::string>& args, const std::vector<std::string>& with_values,
                     const std::vector<std::string>& switches, const std::vector<std::string>& positional_names,
                     std::string_view subcommand, ToolIo& io, OptionArgs& parsed) {
  const std::string see = "; see marltool help " + std::string(subcommand);
  auto listed = [](const std::vector<std::string>& list, const std::string& name) {
    return std::find(list.begin(), list.end(), name) != list.end();
  };
  bool options_end = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (!options_end && arg == "--") {
      options_end = true;
      continue;
    }
    // An empty argument and a lone "-" count as positional, being shorter than two characters.
    if (options_end || arg.size() < 2 || arg[0] != '-') {
      parsed.Positional.push_back(arg);
      continue;
    }
    std::string name = arg;
    std::string value;
    bool has_value = false;
    const size_t eq = arg.find('=');
    if (eq != std::string::npos) {
      name = arg.substr(0, eq);
      value = arg.substr(eq + 1);
      has_value = true;
    }
    if (listed(with_values, name)) {
      if (!has_value) {
        if (i + 1 == args.size()) {
          UsageError(io, name + " needs a value" + see);
          return false;
        }
        // The next argument is the value whatever it looks like: "--tapes --replace" takes
        // "--replace" as the path.
        value = args[++i];
      }
      parsed.Values[name] = value;
    } else if (listed(switches, name) && !has_value) {
      if (!listed(parsed.Switches, name)) parsed.Switches.push_back(name);
    } else {
      UsageError(io, "unknown option " + arg + see);
      return false;
    }
  }
  if (parsed.Positional.size() < positional_names.size()) {
    UsageError(io, "no " + positional_names[parsed.Positional.size()] + " given" + see);
    return false;
  }
  if (parsed.Positional.size() > positional_names.size()) {
    UsageError(io, "unexpected argument " + parsed.Positional[positional_names.size()] + see);
    return false;
  }
  // Positional[0] exists only because the caller names at least one positional.
  const std::string problem = GroupArgumentProblem(parsed.Positional[0]);
  if (!problem.empty()) {
    UsageError(io, parsed.Positional[0] + ": " + problem);
    return false;
  }
  return true;
}
