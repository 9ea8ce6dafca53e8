// How marltool finds a group named on its command line: the argument is a path and a group
// name, "~/tapes/MASTER", split at its last separator and built into the four file names
// exactly as marlova's Select Group window builds them (the path kept as that window keeps
// it, the DOS-name rules of platform/host_file.h: "\" or "/", drive letters, "~", letter
// case of existing files).
#pragma once

#include <string>
#include <string_view>

struct GroupPaths {
  // The group's path as Select Group keeps it, the GroupPath of a Catalogue: empty (the
  // current directory) or ending with a separator, e.g. "~/tapes/".
  std::string dos_base;
  // DOS names as marlova builds them: dos_base + name + ".TDT" and so on.
  std::string tdt, tix, pdt, pix;
  std::string name;  // the group name, the GroupName of a Catalogue, e.g. MASTER
};

// Builds the names of the group `arg` names. A path before the name is made as Select
// Group makes it (a separator added at the end, and one in front unless it starts with a
// separator, "~" or a drive). `arg` must be well formed: see GroupArgumentProblem.
GroupPaths ResolveGroup(std::string_view arg);

// Empty when `arg` can name a group; otherwise why not, for an error message: no group
// name, a name longer than marlova's 8 characters, or a file name longer than the 66
// characters the storage engine keeps of a name.
std::string GroupArgumentProblem(std::string_view arg);
