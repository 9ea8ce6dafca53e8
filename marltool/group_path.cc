// Group names on marltool's command line, built into file names as Select Group builds them.
#include "marltool/group_path.h"

#include "catalogue/catalogue.h"

namespace {

constexpr size_t kNameCapacity = 8;     // as in the Select Group window
constexpr size_t kFileNameLimit = 66;   // the storage engine keeps this much of a name

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

// Where the name starts: after the last separator, or after a drive ("A:MASTER").
size_t NameStart(std::string_view arg) {
  size_t start = 0;
  if (arg.size() >= 2 && arg[1] == ':') start = 2;
  for (size_t i = 0; i < arg.size(); ++i)
    if (IsSeparator(arg[i])) start = i + 1;
  return start;
}

}  // namespace

GroupPaths ResolveGroup(std::string_view arg) {
  const size_t start = NameStart(arg);
  GroupPaths paths;
  // The path is not cut to Select Group's 30 characters: a longer one names a directory of
  // its own, and cutting it would name another.
  paths.dos_base = NormaliseGroupPath(std::string(arg.substr(0, start)), arg.size() + 2);
  paths.name = std::string(arg.substr(start));
  const std::string stem = paths.dos_base + paths.name;
  paths.tdt = stem + ".TDT";
  paths.tix = stem + ".TIX";
  paths.pdt = stem + ".PDT";
  paths.pix = stem + ".PIX";
  return paths;
}

std::string GroupArgumentProblem(std::string_view arg) {
  const GroupPaths paths = ResolveGroup(arg);
  if (paths.name.empty()) return "no group name after the path";
  if (paths.name.size() > kNameCapacity) return "a group name has at most 8 characters";
  if (paths.tdt.size() > kFileNameLimit)
    return "the path is too long: a group's file names have at most 66 characters";
  return {};
}
