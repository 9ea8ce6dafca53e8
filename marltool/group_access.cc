// The group files of marltool's find, export and import, and the host files they read and
// write.
#include "marltool/group_access.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

#include "platform/host_file.h"
#include "storage/storage.h"

namespace {

std::string Reason(int err) { return std::strerror(err); }

// The text of a storage result code.
std::string CodeText(int code) {
  const std::string text = StorageErrorText(code);
  return text.empty() ? "error " + std::to_string(code) : text;
}

bool Missing(const std::string& dos_name, ToolIo& io) {
  if (platform::HostFileExists(dos_name)) return false;
  io.err << "marltool: " << platform::HostPath(dos_name) << ": no such file\n";
  return true;
}

}  // namespace

bool GroupExists(const GroupPaths& group) { return platform::HostFileExists(group.tdt); }

std::vector<std::string> GroupFilesThere(const GroupPaths& group) {
  std::vector<std::string> there;
  for (const std::string* name : {&group.tdt, &group.tix, &group.pdt, &group.pix})
    if (platform::HostFileExists(*name)) there.push_back(platform::HostPath(*name));
  return there;
}

bool PartOfGroupThere(const GroupPaths& group, const std::string& arg, ToolIo& io) {
  if (GroupExists(group)) return false;
  const std::vector<std::string> there = GroupFilesThere(group);
  if (there.empty()) return false;
  std::string names;
  for (size_t i = 0; i < there.size(); ++i)
    names += (i == 0 ? "" : i + 1 == there.size() ? " and " : ", ") + there[i];
  const std::string tdt = platform::HostPath(group.tdt, false);
  io.err << "marltool: " << group.name << ": the tape data file " << tdt << " is missing, but " << names
         << " of the group " << (there.size() == 1 ? "is" : "are") << " there; nothing was changed\n"
         << "marltool: restore " << tdt << " from a copy and run marltool check " << arg
         << "; import makes a new group only where no file of it is\n";
  return true;
}

bool OpenGroupFiles(const GroupPaths& group, Catalogue& cat, bool read_only, ToolIo& io) {
  if (Missing(group.tdt, io) || Missing(group.tix, io) || Missing(group.pdt, io) || Missing(group.pix, io))
    return false;
  cat.GroupPath = group.dos_base;
  cat.GroupName = group.name;
  cat.ReadOnly = read_only;
  const std::string* failed = &group.tdt;
  OpenFile(cat.TapeFile, group.tdt, TapeRec::kSize, read_only);
  if (StorageOk) {
    failed = &group.tix;
    OpenIndex(cat.TapeIndex, group.tix, kTapeKeyLength, false, read_only);
  }
  if (StorageOk) {
    failed = &group.pdt;
    OpenFile(cat.ProgramFile, group.pdt, ProgRec::kSize, read_only);
  }
  if (StorageOk) {
    failed = &group.pix;
    OpenIndex(cat.ProgramIndex, group.pix, kProgramKeyLength, false, read_only);
  }
  if (!StorageOk) {
    io.err << "marltool: " << platform::HostPath(*failed) << ": cannot open the file: " << CodeText(StorageError)
           << "\n";
    LetGoGroupFiles(cat);
    return false;
  }
  cat.FilesOpen = true;
  return true;
}

bool CreateGroupFiles(const GroupPaths& group, Catalogue& cat, ToolIo& io) {
  cat.GroupPath = group.dos_base;
  cat.GroupName = group.name;
  MakeFile(cat.TapeFile, group.tdt, TapeRec::kSize);
  if (!StorageOk) {
    io.err << "marltool: " << platform::HostPath(group.tdt, false) << ": cannot create the file\n";
    return false;
  }
  MakeIndex(cat.TapeIndex, group.tix, kTapeKeyLength, false);
  MakeFile(cat.ProgramFile, group.pdt, ProgRec::kSize);
  MakeIndex(cat.ProgramIndex, group.pix, kProgramKeyLength, false);
  cat.FilesOpen = true;
  return true;
}

void LetGoGroupFiles(Catalogue& cat) {
  // A handle assigned over drops its cached pages without writing them, and its file.
  cat.TapeIndex = KeyIndex();
  cat.ProgramIndex = KeyIndex();
  cat.TapeFile.File.Close();
  cat.ProgramFile.File.Close();
  cat.FilesOpen = false;
}

std::string ReadWholeHostFile(const std::string& path, std::string& contents) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return Reason(errno);
  contents.clear();
  char buffer[1 << 16];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0) {
      if (errno == EINTR) continue;
      const int err = errno;
      ::close(fd);
      return Reason(err);
    }
    if (n == 0) break;
    contents.append(buffer, static_cast<size_t>(n));
  }
  ::close(fd);
  return {};
}

OutputFile::~OutputFile() {
  if (fd_ >= 0) ::close(fd_);
}

std::string OutputFile::Create(const std::string& path, bool overwrite) {
  path_ = path;
  const int flags = O_WRONLY | O_CREAT | O_CLOEXEC | (overwrite ? O_TRUNC : (O_EXCL | O_NOFOLLOW));
  fd_ = ::open(path.c_str(), flags, 0666);
  if (fd_ < 0) return errno == EEXIST ? "the file exists (--force overwrites it)" : Reason(errno);
  return {};
}

std::string OutputFile::Write(std::string& buffer) {
  size_t done = 0;
  while (done < buffer.size()) {
    const ssize_t n = ::write(fd_, buffer.data() + done, buffer.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return Reason(errno);
    }
    done += static_cast<size_t>(n);
  }
  buffer.clear();
  return {};
}

std::string OutputFile::Close() {
  const int fd = fd_;
  fd_ = -1;
  if (::close(fd) != 0) return Reason(errno);
  return {};
}

void OutputFile::Discard() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  ::unlink(path_.c_str());
}
