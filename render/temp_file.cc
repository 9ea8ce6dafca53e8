// The temporary file beside its final name.
#include "render/temp_file.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace render {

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
    const int err = errno;
    ::close(fd);
    ::unlink(name.c_str());
    errno = err;
    return nullptr;
  }
  *temp_path = std::move(name);
  return file;
}

}  // namespace render
