// The group files of marltool's find, export and import, and the host files they read and
// write.
#include "marltool/group_access.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include "marltool/tool.h"
#include "platform/host_file.h"
#include "storage/storage.h"

namespace {

std::string Reason(int err) { return std::strerror(err); }

bool Missing(const std::string& dos_name, ToolIo& io) {
  if (platform::HostFileExists(dos_name)) return false;
  io.err << "marltool: " << platform::HostPath(dos_name) << ": no such file\n";
  return true;
}

// Files a command has made and not yet finished: the program may end before it takes them
// back (a failed disk step ends it through exit(), which runs no destructor), so they are
// removed at exit.
std::vector<std::string>& Unfinished() {
  static std::vector<std::string> paths;
  return paths;
}

void RemoveUnfinished() {
  for (const std::string& path : Unfinished()) ::unlink(path.c_str());
  Unfinished().clear();
}

void MarkUnfinished(const std::string& path) {
  std::vector<std::string>& paths = Unfinished();  // made before the handler is registered
  static const bool registered = std::atexit(RemoveUnfinished) == 0;
  (void)registered;
  paths.push_back(path);
}

void MarkFinished(const std::string& path) {
  std::vector<std::string>& paths = Unfinished();
  paths.erase(std::remove(paths.begin(), paths.end(), path), paths.end());
}

// Files a command has made, taken back unless kept: removed when the object goes (a failure
// that unwinds) or at exit() when the program ends first.
class MadeFiles {
 public:
  MadeFiles() = default;
  ~MadeFiles() { RemoveAll(); }
  MadeFiles(const MadeFiles&) = delete;
  MadeFiles& operator=(const MadeFiles&) = delete;

  void Add(const std::string& path) {
    paths_.push_back(path);
    MarkUnfinished(path);
  }
  void RemoveAll() {
    for (const std::string& path : paths_) {
      ::unlink(path.c_str());
      MarkFinished(path);
    }
    paths_.clear();
  }
  void Keep() {
    for (const std::string& path : paths_) MarkFinished(path);
    paths_.clear();
  }

 private:
  std::vector<std::string> paths_;
};

// Why a file cannot be made under `path`, when what stands there is no regular file.
std::string InTheWay(const std::string& path) {
  struct stat st;
  if (::lstat(path.c_str(), &st) != 0 || S_ISREG(st.st_mode)) return {};
  if (S_ISDIR(st.st_mode)) return " (a directory is in the way)";
  if (S_ISLNK(st.st_mode)) return " (a symbolic link is in the way)";
  return " (a FIFO or device is in the way)";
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
  const std::string names = NameList(there);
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
    io.err << "marltool: " << platform::HostPath(*failed) << ": cannot open the file: " << IoCodeText(StorageError)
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
  struct Part {
    const std::string& name;
    RecordFile* data;  // a data file of records of `size`, or
    KeyIndex* index;   // an index of keys of `size`
    uint16_t size;
  };
  const Part parts[] = {{group.tdt, &cat.TapeFile, nullptr, TapeRec::kSize},
                        {group.tix, nullptr, &cat.TapeIndex, kTapeKeyLength},
                        {group.pdt, &cat.ProgramFile, nullptr, ProgRec::kSize},
                        {group.pix, nullptr, &cat.ProgramIndex, kProgramKeyLength}};
  MadeFiles made;
  for (const Part& part : parts) {
    // The name is claimed first by the creation MakeFile and MakeIndex make, whose reason
    // can be told here: MakeFile gives none, and MakeIndex ends the program.
    platform::HostFile claim;
    int code = claim.CreateFresh(part.name);
    claim.Close();
    if (code == platform::kIoOk) {
      made.Add(platform::HostPath(part.name));
      if (part.data != nullptr) {
        MakeFile(*part.data, part.name, part.size);
        // MakeFile keeps no code of a creation it could not make; the same one was just
        // allowed, so what refuses it now is taken as a refusal of access.
        if (!StorageOk) code = StorageError != 0 ? StorageError : platform::kIoAccessDenied;
      } else {
        MakeIndex(*part.index, part.name, static_cast<uint8_t>(part.size), false);
      }
    }
    if (code != platform::kIoOk) {
      LetGoGroupFiles(cat);
      made.RemoveAll();
      const std::string path = platform::HostPath(part.name, false);
      io.err << "marltool: " << path << ": cannot create the file: " << IoCodeText(code) << InTheWay(path)
             << "; nothing was changed\n";
      return false;
    }
  }
  made.Keep();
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

OutputFile::~OutputFile() { Discard(); }

std::string OutputFile::Create(const std::string& path, bool overwrite) {
  static const std::string kExists = "the file exists (--force overwrites it)";
  path_ = path;
  struct stat st;
  if (::lstat(path.c_str(), &st) != 0) {
    if (errno != ENOENT) return Reason(errno);
    fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd_ < 0) return errno == EEXIST ? kExists : Reason(errno);
    kind_ = Kind::kMade;
    MarkUnfinished(path_);
    return {};
  }
  if (!overwrite) return kExists;
  if (!S_ISREG(st.st_mode)) {
    fd_ = ::open(path.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
    if (fd_ < 0) return Reason(errno);
    kind_ = Kind::kInPlace;
    return {};
  }
  // A regular file: its replacement is written in the same directory, so that a rename
  // puts it in place at once, and gets the old file's permissions.
  if (::access(path.c_str(), W_OK) != 0) return Reason(errno);
  const size_t slash = path.rfind('/');
  const size_t name = slash == std::string::npos ? 0 : slash + 1;
  temporary_ = path.substr(0, name) + "." + path.substr(name) + ".XXXXXX";
  fd_ = ::mkostemp(temporary_.data(), O_CLOEXEC);
  if (fd_ < 0) {
    const int err = errno;
    temporary_.clear();
    return "cannot make a new file beside it to replace it with: " + Reason(err);
  }
  kind_ = Kind::kReplacement;
  MarkUnfinished(temporary_);
  ::fchmod(fd_, st.st_mode & 07777);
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

std::string OutputFile::Keep() {
  if (kind_ == Kind::kReplacement) {
    if (::rename(temporary_.c_str(), path_.c_str()) != 0) return Reason(errno);
    MarkFinished(temporary_);
  } else if (kind_ == Kind::kMade) {
    MarkFinished(path_);
  }
  kind_ = Kind::kNone;
  return {};
}

void OutputFile::Discard() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  const std::string* made = kind_ == Kind::kMade ? &path_ : kind_ == Kind::kReplacement ? &temporary_ : nullptr;
  if (made != nullptr) {
    ::unlink(made->c_str());
    MarkFinished(*made);
  }
  kind_ = Kind::kNone;
}
