// The temporary file beside its final name.
#include "render/temp_file.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace render {

// Supports replacing a file by rename: one function opens a uniquely named file next to the
// destination, the other finds where a chain of symbolic links ends. They share no state, and a
// caller that must keep links resolves the path first.
std::FILE* CreateTempFileBeside(const std::string& path, std::string* temp_path) {
  std::string name = path + ".XXXXXX";
  const int fd = ::mkostemp(name.data(), O_CLOEXEC);
  if (fd < 0) return nullptr;
  // The temporary name is made private; the finished file gets the mode of a new file.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  ::fchmod(fd, 0666 & ~mask);
  std::FILE* file = ::fdopen(fd, "wb");
  if (file == nullptr) {
    // close and unlink may change errno, so the reason fdopen failed is kept across them.
    const int err = errno;
    ::close(fd);
    ::unlink(name.c_str());
    errno = err;
    return nullptr;
  }
  *temp_path = std::move(name);
  return file;
}

bool FollowLinks(const std::string& path, std::string* target) {
  constexpr int kMaxLinks = 40;
  std::string at = path;
  for (int hops = 0; hops <= kMaxLinks; ++hops) {
    struct stat st;
    if (::lstat(at.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) {
      *target = std::move(at);
      return true;
    }
    std::string link(static_cast<size_t>(st.st_size > 0 ? st.st_size : 255) + 1, '\0');
    // readlink cuts a long target without an error, so a result that fills the buffer is read
    // again at twice the size.
    ssize_t length;
    while ((length = ::readlink(at.c_str(), link.data(), link.size())) >= static_cast<ssize_t>(link.size()))
      link.resize(link.size() * 2);
    if (length < 0) return false;
    link.resize(static_cast<size_t>(length));
    const size_t slash = at.rfind('/');
    // From /a/b/link, the target ../x becomes /a/b/../x.
    at = link.empty() || link[0] == '/' || slash == std::string::npos ? link : at.substr(0, slash + 1) + link;
  }
  errno = ELOOP;
  return false;
}

}  // namespace render
