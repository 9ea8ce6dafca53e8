// DOS-style file names on the host. A name such as "C:\TAPES\MASTER.TDT" or "~/tapes/x.tdt"
// becomes a host path here: both separators split directories, a drive letter stands for
// the directory in MARLOVA_DRIVE_<letter> (the root when that is unset), "~" is $HOME, and
// each component that has no exact match is looked for again ignoring letter case, since
// files copied from old disks often arrive in lower case.
#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/host_file.h"

namespace platform {
namespace {

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

bool IsLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

char LowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool SameIgnoringCase(const std::string& a, const char* b) {
  size_t i = 0;
  for (; i < a.size(); ++i) {
    if (b[i] == '\0' || LowerAscii(a[i]) != LowerAscii(b[i])) return false;
  }
  return b[i] == '\0';
}

std::string Join(const std::string& dir, const std::string& name) {
  if (dir.empty()) return name;
  if (dir.back() == '/') return dir + name;
  return dir + "/" + name;
}

bool Exists(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0;
}

// The entry of `dir` whose name equals `name` ignoring case; the alphabetically first one
// when there are several, so the choice does not depend on directory order. Empty if none.
std::string FindIgnoringCase(const std::string& dir, const std::string& name) {
  DIR* d = ::opendir(dir.empty() ? "." : dir.c_str());
  if (d == nullptr) return {};
  std::vector<std::string> matches;
  while (const dirent* entry = ::readdir(d)) {
    if (SameIgnoringCase(name, entry->d_name)) matches.emplace_back(entry->d_name);
  }
  ::closedir(d);
  if (matches.empty()) return {};
  return *std::min_element(matches.begin(), matches.end());
}

// The directory a drive letter stands for.
std::string DriveDirectory(char letter) {
  char upper = static_cast<char>(LowerAscii(letter) - 'a' + 'A');
  std::string variable = std::string("MARLOVA_DRIVE_") + upper;
  const char* value = std::getenv(variable.c_str());
  if (value == nullptr || *value == '\0') return "/";
  return value;
}

std::string HomeDirectory() {
  const char* home = std::getenv("HOME");
  if (home == nullptr || *home == '\0') return "/";
  return home;
}

}  // namespace

std::string HostPath(const std::string& dos_name, bool existing) {
  std::string base;  // empty: relative to the current directory
  size_t pos = 0;
  if (dos_name.size() >= 2 && IsLetter(dos_name[0]) && dos_name[1] == ':') {
    base = DriveDirectory(dos_name[0]);
    pos = 2;
  } else if (!dos_name.empty() && dos_name[0] == '~' &&
             (dos_name.size() == 1 || IsSeparator(dos_name[1]))) {
    base = HomeDirectory();
    pos = 1;
  } else if (!dos_name.empty() && IsSeparator(dos_name[0])) {
    base.assign(1, '/');
  }

  std::vector<std::string> parts;
  while (pos < dos_name.size()) {
    if (IsSeparator(dos_name[pos])) {
      ++pos;
      continue;
    }
    size_t end = pos;
    while (end < dos_name.size() && !IsSeparator(dos_name[end])) ++end;
    parts.push_back(dos_name.substr(pos, end - pos));
    pos = end;
  }

  std::string path = base;
  for (size_t i = 0; i < parts.size(); ++i) {
    const std::string& part = parts[i];
    bool last = i + 1 == parts.size();
    std::string exact = Join(path, part);
    if (part == "." || part == ".." || (last && !existing) || Exists(exact)) {
      path = exact;
      continue;
    }
    std::string found = FindIgnoringCase(path, part);
    path = found.empty() ? exact : Join(path, found);
  }
  return path;
}

}  // namespace platform
