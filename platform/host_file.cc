// Host files for the storage engine, the sort's work file and the text files the system
// reads: POSIX descriptors with positioned transfers, every result turned into a PC I/O
// code by the one table below, the fault-injection seam the tests use to reach every
// failure path, and each handle's read cache.
#include "platform/host_file.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <new>
#include <utility>
#include <vector>

namespace platform {
namespace {

// Host errors and the PC I/O codes they become. Errors not listed take the code the
// operation names for itself (a read 100, a write or commit 101, anything else 5).
struct ErrnoCode {
  int err;
  int code;
};
constexpr ErrnoCode kErrnoCodes[] = {
    {ENOENT, kIoFileNotFound},  {ENOTDIR, kIoPathNotFound},  {ENAMETOOLONG, kIoPathNotFound},
    {ELOOP, kIoPathNotFound},   {EMFILE, kIoTooManyFiles},   {ENFILE, kIoTooManyFiles},
    {EACCES, kIoAccessDenied},  {EPERM, kIoAccessDenied},    {EROFS, kIoAccessDenied},
    {EISDIR, kIoAccessDenied},  {ETXTBSY, kIoAccessDenied},  {EEXIST, kIoAccessDenied},
    {EBADF, kIoBadHandle},      {ENOSPC, kIoWriteShort},     {EFBIG, kIoWriteShort},
    {EDQUOT, kIoWriteShort},
};

// Pending injected faults: the `remaining`-th next operation of kind `op` fails with `code`.
struct Fault {
  FileOp op;
  int remaining;
  int code;
};
std::vector<Fault> g_faults;

// Counts one operation of kind `op`; returns the injected code if it is to fail, else 0.
// Milliseconds every operation of a kind waits first (a slow disk, for tests).
int g_delay_ms[static_cast<int>(FileOp::kDelete) + 1] = {};

int TakeFault(FileOp op) {
  if (const int ms = g_delay_ms[static_cast<int>(op)]; ms > 0) {
    timespec pause{ms / 1000, (ms % 1000) * 1000000L};
    while (nanosleep(&pause, &pause) != 0 && errno == EINTR) {
    }
  }
  int code = kIoOk;
  for (size_t i = 0; i < g_faults.size();) {
    if (g_faults[i].op == op && --g_faults[i].remaining == 0) {
      if (code == kIoOk) code = g_faults[i].code;
      g_faults.erase(g_faults.begin() + static_cast<std::ptrdiff_t>(i));
      continue;
    }
    ++i;
  }
  return code;
}

// The code for a failed open, create or delete of `path`. The host says "no such file"
// also when a directory on the way is missing; the PC tells that apart as "path not found".
int NameErrorCode(const std::string& path, int err) {
  if (err == ENOENT) {
    size_t slash = path.find_last_of('/');
    if (slash != std::string::npos && slash > 0) {
      struct stat st;
      std::string dir = path.substr(0, slash);
      if (::stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return kIoPathNotFound;
    }
  }
  return IoCodeFromErrno(err, kIoAccessDenied);
}

int OpenDescriptor(const std::string& dos_name, int flags, int* fd) {
  std::string path = HostPath(dos_name, true);
  int result;
  do {
    result = ::open(path.c_str(), flags | O_CLOEXEC, 0666);
  } while (result < 0 && errno == EINTR);
  if (result < 0) return NameErrorCode(path, errno);
  *fd = result;
  return kIoOk;
}

}  // namespace

int IoCodeFromErrno(int err, int unlisted) {
  for (const ErrnoCode& entry : kErrnoCodes)
    if (entry.err == err) return entry.code;
  return unlisted;
}

int IoCodeFromErrno(int err) { return IoCodeFromErrno(err, kIoAccessDenied); }

// ---- the read cache -------------------------------------------------------------------------
//
// A handle's cache is one anonymous mapping: the bookkeeping below, then the chunk buffers.
// Slot s holds chunk Chunk[s] (file bytes Chunk[s] * kChunkSize onwards) or nothing (-1);
// its first Valid[s] bytes are the file's bytes there as this handle last read them from
// the host or wrote them, and nothing past the file's end is ever held. Chunks are found
// through a hash of chains (Bucket, Next) and replaced least recently used first (Used,
// stamped from Clock). The mapping is made once per open file and touched only where
// chunks are filled, so a small file costs only the pages it uses.
namespace {

constexpr size_t kChunkSize = 64 * 1024;
constexpr int kChunkSlots = 128;
constexpr int64_t kCacheBytes = static_cast<int64_t>(kChunkSize) * kChunkSlots;  // 8 MiB
constexpr int kBuckets = 256;  // a power of two above kChunkSlots

FileTransferCounts g_counts;

}  // namespace

struct HostFile::ReadCache {
  int64_t Chunk[kChunkSlots];
  size_t Valid[kChunkSlots];
  uint64_t Used[kChunkSlots];
  int16_t Next[kChunkSlots];
  int16_t Bucket[kBuckets];
  uint64_t Clock;
  int SlotsInUse;  // slots 0 .. SlotsInUse - 1 have been handed out at least once
  alignas(4096) char Data[kChunkSlots][kChunkSize];

  void Clear() {
    std::fill(std::begin(Chunk), std::end(Chunk), -1);
    std::fill(std::begin(Bucket), std::end(Bucket), static_cast<int16_t>(-1));
    SlotsInUse = 0;
    Clock = 0;
  }

  static int Hash(int64_t chunk) { return static_cast<int>(static_cast<uint64_t>(chunk) & (kBuckets - 1)); }

  int Find(int64_t chunk) const {
    for (int s = Bucket[Hash(chunk)]; s >= 0; s = Next[s])
      if (Chunk[s] == chunk) return s;
    return -1;
  }

  void Remove(int slot) {
    int16_t* link = &Bucket[Hash(Chunk[slot])];
    while (*link != slot) link = &Next[*link];
    *link = Next[slot];
    Chunk[slot] = -1;
  }

  // A slot for `chunk`: an unused one while there are any, else the least recently used.
  int Take(int64_t chunk) {
    int slot;
    if (SlotsInUse < kChunkSlots) {
      slot = SlotsInUse++;
    } else {
      slot = 0;
      for (int s = 1; s < kChunkSlots; ++s)
        if (Chunk[s] < 0 || (Chunk[slot] >= 0 && Used[s] < Used[slot])) slot = s;
      if (Chunk[slot] >= 0) Remove(slot);
    }
    Chunk[slot] = chunk;
    Valid[slot] = 0;
    Used[slot] = ++Clock;
    int16_t& head = Bucket[Hash(chunk)];
    Next[slot] = head;
    head = static_cast<int16_t>(slot);
    return slot;
  }

  void Touch(int slot) { Used[slot] = ++Clock; }
};

HostFile::~HostFile() { Release(); }

HostFile::HostFile(HostFile&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)),
      length_(std::exchange(other.length_, -1)),
      last_read_end_(std::exchange(other.last_read_end_, -1)),
      cache_(std::exchange(other.cache_, nullptr)),
      new_name_dir_(std::exchange(other.new_name_dir_, {})) {}

HostFile& HostFile::operator=(HostFile&& other) noexcept {
  if (this != &other) {
    Release();
    fd_ = std::exchange(other.fd_, -1);
    length_ = std::exchange(other.length_, -1);
    last_read_end_ = std::exchange(other.last_read_end_, -1);
    cache_ = std::exchange(other.cache_, nullptr);
    new_name_dir_ = std::exchange(other.new_name_dir_, {});
  }
  return *this;
}

void HostFile::Release() {
  if (fd_ >= 0) ::close(std::exchange(fd_, -1));
  if (cache_) ::munmap(std::exchange(cache_, nullptr), sizeof(ReadCache));
  length_ = -1;
  last_read_end_ = -1;
  new_name_dir_.clear();
}

void HostFile::ForgetChunks() {
  if (cache_) cache_->Clear();
}

// Asks the host for the length; a file that has become shorter than this handle knew it
// was changed behind its back, so nothing cached is trusted any more.
void HostFile::LearnLength() {
  struct stat st;
  const int64_t known = length_;
  length_ = ::fstat(fd_, &st) == 0 ? static_cast<int64_t>(st.st_size) : -1;
  if (length_ < 0 || length_ < known) ForgetChunks();
}

void HostFile::Created(const std::string& path) {
  length_ = 0;
  const size_t slash = path.find_last_of('/');
  new_name_dir_ = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

int HostFile::Create(const std::string& dos_name) {
  if (int fault = TakeFault(FileOp::kCreate)) return fault;
  Release();
  int rc = OpenDescriptor(dos_name, O_RDWR | O_CREAT | O_TRUNC, &fd_);
  if (rc == kIoOk) Created(HostPath(dos_name, true));
  return rc;
}

int HostFile::CreateFresh(const std::string& dos_name) {
  if (int fault = TakeFault(FileOp::kCreate)) return fault;
  Release();
  // The directories are found as always; the name itself is taken as given unless a
  // regular file matches it ignoring case, which is then the one replaced.
  std::string path = HostPath(dos_name, true);
  const std::string exact = HostPath(dos_name, false);
  struct stat st;
  if (path != exact && (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))) path = exact;
  if (::lstat(path.c_str(), &st) == 0) {
    if (!S_ISREG(st.st_mode)) return kIoAccessDenied;  // a link, a directory, a device
    if (::unlink(path.c_str()) != 0 && errno != ENOENT) return NameErrorCode(path, errno);
  }
  int fd;
  do {
    // Exclusive: a name planted again between the removal and here is refused, not used.
    fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return errno == EEXIST || errno == ELOOP ? kIoAccessDenied : NameErrorCode(path, errno);
  fd_ = fd;
  Created(path);
  return kIoOk;
}

int HostFile::Open(const std::string& dos_name, bool read_only) {
  if (int fault = TakeFault(FileOp::kOpen)) return fault;
  Release();
  int rc = OpenDescriptor(dos_name, read_only ? O_RDONLY : O_RDWR, &fd_);
  if (rc == kIoOk) LearnLength();
  return rc;
}

// Reads chunk `chunk` into `slot` (a new slot when -1) as far as the file goes. Returns the
// slot, or -1 when the host fails or gives less than the file should hold; the caller then
// reads from the host directly, which reports whatever the host reports.
int HostFile::FillChunk(int64_t chunk, int slot) {
  const int64_t start = chunk * static_cast<int64_t>(kChunkSize);
  const size_t want = static_cast<size_t>(std::min<int64_t>(static_cast<int64_t>(kChunkSize), length_ - start));
  if (slot < 0) slot = cache_->Take(chunk);
  char* data = cache_->Data[slot];
  size_t got = 0;
  ++g_counts.ChunkReads;
  while (got < want) {
    ssize_t n = ::pread(fd_, data + got, want - got, static_cast<off_t>(start + static_cast<int64_t>(got)));
    if (n < 0) {
      if (errno == EINTR) continue;
      cache_->Remove(slot);
      return -1;
    }
    if (n == 0) break;
    got += static_cast<size_t>(n);
  }
  if (got < want) {  // someone else cut the file short
    LearnLength();
    ForgetChunks();
    return -1;
  }
  cache_->Valid[slot] = got;
  return slot;
}

// Serves a read that lies inside the known length from cached chunks, filling missing ones
// when that is worth it. Returns false when the read must go to the host as asked; bytes
// already copied into the buffer are then simply overwritten.
bool HostFile::ReadFromCache(int64_t offset, char* buffer, size_t size) {
  const bool may_fill = length_ <= kCacheBytes || offset == last_read_end_;
  if (!cache_) {
    if (!may_fill) return false;
    // Private memory, reserved here and committed page by page as chunks are filled.
    void* p = ::mmap(nullptr, sizeof(ReadCache), PROT_READ | PROT_WRITE,
                     MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (p == MAP_FAILED) return false;
    cache_ = new (p) ReadCache;
    cache_->Clear();
  }
  const int64_t end = offset + static_cast<int64_t>(size);
  for (int64_t pos = offset; pos < end;) {
    const int64_t chunk = pos / static_cast<int64_t>(kChunkSize);
    const size_t in = static_cast<size_t>(pos - chunk * static_cast<int64_t>(kChunkSize));
    const size_t part = static_cast<size_t>(std::min<int64_t>(end - pos, static_cast<int64_t>(kChunkSize - in)));
    int slot = cache_->Find(chunk);
    if (slot < 0 || cache_->Valid[slot] < in + part) {
      if (slot < 0 && !may_fill) return false;
      slot = FillChunk(chunk, slot);
      if (slot < 0 || cache_->Valid[slot] < in + part) return false;
    }
    std::memcpy(buffer + (pos - offset), cache_->Data[slot] + in, part);
    cache_->Touch(slot);
    pos += static_cast<int64_t>(part);
  }
  return true;
}

// After a complete write: the written bytes replace those of every cached chunk they fall
// in. A chunk grows with them when they carry on from its last byte (an append at the end of
// the file); bytes that would leave a gap after it are left to be read from the host.
void HostFile::CopyIntoCache(int64_t offset, const char* bytes, size_t size) {
  const auto chunk_size = static_cast<int64_t>(kChunkSize);
  const int64_t end = offset + static_cast<int64_t>(size);
  for (int64_t chunk = offset / chunk_size; chunk <= (end - 1) / chunk_size; ++chunk) {
    const int slot = cache_->Find(chunk);
    if (slot < 0) continue;
    const int64_t start = chunk * chunk_size;
    const int64_t from = std::max(offset, start);
    const int64_t to = std::min(end, start + chunk_size);
    if (from > start + static_cast<int64_t>(cache_->Valid[slot])) continue;
    std::memcpy(cache_->Data[slot] + (from - start), bytes + (from - offset), static_cast<size_t>(to - from));
    cache_->Valid[slot] = std::max(cache_->Valid[slot], static_cast<size_t>(to - start));
  }
}

// After a failed or short write nobody knows what the host kept: the chunks it touches go.
void HostFile::DropChunks(int64_t offset, size_t size) {
  const auto chunk_size = static_cast<int64_t>(kChunkSize);
  const int64_t last = (offset + static_cast<int64_t>(size) - 1) / chunk_size;
  for (int64_t chunk = offset / chunk_size; chunk <= last; ++chunk) {
    const int slot = cache_->Find(chunk);
    if (slot >= 0) cache_->Remove(slot);
  }
}

int HostFile::ReadAt(int64_t offset, void* buffer, size_t size, size_t* done) {
  *done = 0;
  if (int fault = TakeFault(FileOp::kRead)) return fault;
  if (fd_ < 0) return kIoNotOpen;
  if (offset < 0) return kIoReadShort;
  auto* bytes = static_cast<char*>(buffer);
  if (size > 0 && length_ >= 0 && offset <= length_ - static_cast<int64_t>(size) &&
      ReadFromCache(offset, bytes, size)) {
    ++g_counts.CacheReads;
    *done = size;
    last_read_end_ = offset + static_cast<int64_t>(size);
    return kIoOk;
  }
  ++g_counts.HostReads;
  while (*done < size) {
    ssize_t n = ::pread(fd_, bytes + *done, size - *done, static_cast<off_t>(offset + *done));
    if (n < 0) {
      if (errno == EINTR) continue;
      return IoCodeFromErrno(errno, kIoReadShort);
    }
    if (n == 0) break;  // end of file: a short transfer
    *done += static_cast<size_t>(n);
  }
  const int64_t end = offset + static_cast<int64_t>(*done);
  last_read_end_ = end;
  if (length_ >= 0) {
    if (*done < size && end < length_) {
      LearnLength();  // the file is shorter than this handle knew
    } else {
      length_ = std::max(length_, end);
    }
  }
  return kIoOk;
}

int HostFile::WriteAt(int64_t offset, const void* buffer, size_t size, size_t* done) {
  *done = 0;
  if (int fault = TakeFault(FileOp::kWrite)) return fault;
  if (fd_ < 0) return kIoNotOpen;
  if (offset < 0) return kIoWriteShort;
  const auto* bytes = static_cast<const char*>(buffer);
  ++g_counts.HostWrites;
  int rc = kIoOk;
  while (*done < size) {
    ssize_t n = ::pwrite(fd_, bytes + *done, size - *done, static_cast<off_t>(offset + *done));
    if (n < 0) {
      if (errno == EINTR) continue;
      rc = IoCodeFromErrno(errno, kIoWriteShort);
      break;
    }
    if (n == 0) break;
    *done += static_cast<size_t>(n);
  }
  if (length_ >= 0) length_ = std::max(length_, offset + static_cast<int64_t>(*done));
  if (cache_ && size > 0) {
    if (rc == kIoOk && *done == size) {
      CopyIntoCache(offset, bytes, size);
    } else {
      DropChunks(offset, size);
    }
  }
  return rc;
}

int HostFile::Length(int64_t* length) {
  *length = 0;
  if (fd_ < 0) return kIoNotOpen;
  struct stat st;
  if (::fstat(fd_, &st) != 0) return IoCodeFromErrno(errno, kIoReadShort);
  *length = static_cast<int64_t>(st.st_size);
  if (*length < length_) ForgetChunks();
  length_ = *length;
  return kIoOk;
}

int HostFile::Truncate(int64_t length) {
  if (fd_ < 0) return kIoNotOpen;
  if (::ftruncate(fd_, static_cast<off_t>(length)) != 0) return IoCodeFromErrno(errno, kIoWriteShort);
  ForgetChunks();
  length_ = length;
  return kIoOk;
}

int HostFile::Sync() {
  if (int fault = TakeFault(FileOp::kSync)) return fault;
  if (fd_ < 0) return kIoBadHandle;
  if (::fsync(fd_) != 0) return IoCodeFromErrno(errno, kIoWriteShort);
  if (!new_name_dir_.empty()) {
    // Best effort: a directory that cannot be opened or synced leaves the name to the
    // host's own schedule, as before.
    int dir = ::open(new_name_dir_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
      if (::fsync(dir) == 0) ++g_counts.DirectorySyncs;
      ::close(dir);
    }
    new_name_dir_.clear();
  }
  return kIoOk;
}

int HostFile::Close() {
  int fault = TakeFault(FileOp::kClose);
  if (fd_ < 0) return fault != kIoOk ? fault : kIoBadHandle;
  // The descriptor is released even when closing reports an error, as the host does.
  int result = ::close(std::exchange(fd_, -1));
  const int err = errno;
  Release();
  if (fault != kIoOk) return fault;
  if (result != 0 && err != EINTR) return IoCodeFromErrno(err, kIoWriteShort);
  return kIoOk;
}

FileTransferCounts TransferCounts() { return g_counts; }

int DeleteHostFile(const std::string& dos_name) {
  if (int fault = TakeFault(FileOp::kDelete)) return fault;
  std::string path = HostPath(dos_name, true);
  if (::unlink(path.c_str()) != 0) return NameErrorCode(path, errno);
  return kIoOk;
}

bool HostFileExists(const std::string& dos_name) {
  struct stat st;
  std::string path = HostPath(dos_name, true);
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

int ReadHostTextFile(const std::string& dos_name, std::string* contents) {
  contents->clear();
  if (int fault = TakeFault(FileOp::kOpen)) return fault;
  std::string path = HostPath(dos_name, true);
  int fd;
  do {
    fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return NameErrorCode(path, errno);
  int rc = TakeFault(FileOp::kRead);
  char chunk[4096];
  while (rc == kIoOk) {
    ssize_t n = ::read(fd, chunk, sizeof chunk);
    if (n < 0) {
      if (errno == EINTR) continue;
      rc = IoCodeFromErrno(errno, kIoReadShort);
    } else if (n == 0) {
      break;
    } else {
      contents->append(chunk, static_cast<size_t>(n));
    }
  }
  ::close(fd);
  return rc;
}

HostTextStream::~HostTextStream() {
  if (fd_ >= 0) ::close(fd_);
}

int HostTextStream::Open(const std::string& dos_name) {
  if (fd_ >= 0) Close();
  have_ = next_ = 0;
  at_end_ = false;
  if (int fault = TakeFault(FileOp::kOpen)) return fault;
  std::string path = HostPath(dos_name, true);
  int fd;
  do {
    // Not blocking while opening: a FIFO without a writer would otherwise wait for ever.
    fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return NameErrorCode(path, errno);
  struct stat st;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return kIoAccessDenied;
  }
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  fd_ = fd;
  return kIoOk;
}

int HostTextStream::Get(int* c) {
  *c = -1;
  if (fd_ < 0) return kIoNotOpen;
  if (next_ == have_) {
    if (at_end_) return kIoOk;
    if (int fault = TakeFault(FileOp::kRead)) return fault;
    ssize_t n;
    do {
      n = ::read(fd_, buffer_, kBufferSize);
    } while (n < 0 && errno == EINTR);
    if (n < 0) return IoCodeFromErrno(errno, kIoReadShort);
    have_ = static_cast<size_t>(n);
    next_ = 0;
    if (n == 0) {
      at_end_ = true;
      return kIoOk;
    }
  }
  *c = buffer_[next_++];
  return kIoOk;
}

int HostTextStream::Close() {
  int fault = TakeFault(FileOp::kClose);
  if (fd_ < 0) return fault != kIoOk ? fault : kIoBadHandle;
  const int result = ::close(std::exchange(fd_, -1));
  const int err = errno;
  if (fault != kIoOk) return fault;
  if (result != 0 && err != EINTR) return IoCodeFromErrno(err, kIoReadShort);
  return kIoOk;
}

void InjectFileFault(FileOp op, int nth, int code) {
  if (nth < 1) nth = 1;
  g_faults.push_back(Fault{op, nth, code});
}

void ClearFileFaults() {
  g_faults.clear();
  for (int& ms : g_delay_ms) ms = 0;
}

void DelayFileOps(FileOp op, int ms) { g_delay_ms[static_cast<int>(op)] = ms; }

}  // namespace platform
