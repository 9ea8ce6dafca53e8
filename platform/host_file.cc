// Host files for the storage engine, the sort's work file and the text files the system
// reads: POSIX descriptors with positioned transfers, every result turned into a PC I/O
// code by the one table below, the fault-injection seam the tests use to reach every
// failure path, and the mapped transfers inside a file's length.
#include "platform/host_file.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <ctime>
#include <exception>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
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

// Milliseconds every operation of a kind waits first (a slow disk, for tests).
int g_delay_ms[static_cast<int>(FileOp::kDelete) + 1] = {};

// Counts one operation of kind `op`; returns the injected code if it is to fail, else 0.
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

// ---- mapped transfers -----------------------------------------------------------------------
//
// A mapped copy runs with g_transfer naming the bytes of the mapping it touches. A file cut
// shorter behind the handle's back makes the copy fault with SIGBUS on the first memory page
// past the new end; the handler puts a page of fresh memory there, notes the fault and lets
// the copy run on, and the transfer then fails. A fault anywhere else belongs to whoever
// handled SIGBUS before: their action is put back and the fault happens again for them.
namespace {

constexpr size_t kMinMapping = size_t{1} << 20;
// Scans of files above kScanFileSize read ahead kAheadSize bytes at a time.
constexpr int64_t kScanFileSize = int64_t{4} << 20;
constexpr size_t kAheadSize = 64 * 1024;
// The most bytes a scan may skip between two reads (the rest of a record it reads a part
// of). Less than an index page, so that reading every other page is no scan.
constexpr int64_t kMaxScanSkip = 512;
// Write-behind starts the write-back of a growing file in chunks of this size: large enough
// that the extra system call costs nothing beside the appends it follows, small enough that
// little is left for the commit.
constexpr int64_t kWriteBehindChunk = int64_t{4} << 20;

FileTransferCounts g_counts;

struct MappedCopy {
  char* Begin;
  char* End;
  volatile std::sig_atomic_t Faulted;
};
MappedCopy* volatile g_transfer = nullptr;
struct sigaction g_previous_bus;
uintptr_t g_page_size = 4096;  // taken when the handler is installed

void OnBusFault(int sig, siginfo_t* info, void*) {
  MappedCopy* t = g_transfer;
  char* at = static_cast<char*>(info->si_addr);
  if (t != nullptr && info->si_code > 0 && at >= t->Begin && at < t->End) {
    const uintptr_t page = g_page_size;
    void* base = reinterpret_cast<void*>(reinterpret_cast<uintptr_t>(at) & ~(page - 1));
    if (::mmap(base, page, PROT_READ | PROT_WRITE, MAP_FIXED | MAP_PRIVATE | MAP_ANONYMOUS, -1, 0) != MAP_FAILED) {
      t->Faulted = 1;
      return;
    }
  }
  ::sigaction(sig, &g_previous_bus, nullptr);
  if (info->si_code <= 0) ::raise(sig);  // sent, not a fault: pass it on
}

// Our handler in place, the one found there kept to pass other faults to. Asked at every
// new mapping, so a handler installed since is chained in turn.
void InstallBusHandler() {
  if (const long page = ::sysconf(_SC_PAGESIZE); page > 0) g_page_size = static_cast<uintptr_t>(page);
  struct sigaction current;
  if (::sigaction(SIGBUS, nullptr, &current) != 0) return;
  if ((current.sa_flags & SA_SIGINFO) != 0 && current.sa_sigaction == OnBusFault) return;
  struct sigaction ours = {};
  ours.sa_sigaction = OnBusFault;
  sigemptyset(&ours.sa_mask);
  ours.sa_flags = SA_SIGINFO;
  if (::sigaction(SIGBUS, &ours, &g_previous_bus) != 0) g_previous_bus = current;
}

// Copies `size` bytes between the mapping and a buffer; false when the file ended under it.
bool CopyMapped(char* to, const char* from, size_t size, char* mapped) {
  MappedCopy copy{mapped, mapped + size, 0};
  g_transfer = &copy;
  std::atomic_signal_fence(std::memory_order_seq_cst);
  std::memcpy(to, from, size);
  std::atomic_signal_fence(std::memory_order_seq_cst);
  g_transfer = nullptr;
  return copy.Faulted == 0;
}

// Reads up to `size` bytes at `offset` with as many preads as it takes, stopping at the
// end of the file: returns 0 or the I/O code of a read that failed; *done says how many
// bytes came.
int ReadFully(int fd, char* bytes, size_t size, int64_t offset, size_t* done) {
  *done = 0;
  while (*done < size) {
    const ssize_t n = ::pread(fd, bytes + *done, size - *done, static_cast<off_t>(offset + static_cast<int64_t>(*done)));
    if (n < 0) {
      if (errno == EINTR) continue;
      return IoCodeFromErrno(errno, kIoReadShort);
    }
    if (n == 0) break;  // end of file: a short transfer
    *done += static_cast<size_t>(n);
  }
  return kIoOk;
}

}  // namespace

HostFile::~HostFile() { Release(); }

HostFile::HostFile(HostFile&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)),
      length_(std::exchange(other.length_, -1)),
      map_(std::exchange(other.map_, nullptr)),
      map_size_(std::exchange(other.map_size_, 0)),
      map_writable_(std::exchange(other.map_writable_, false)),
      last_read_end_(std::exchange(other.last_read_end_, -1)),
      ahead_(std::move(other.ahead_)),
      ahead_start_(std::exchange(other.ahead_start_, 0)),
      ahead_size_(std::exchange(other.ahead_size_, 0)),
      new_name_dir_(std::exchange(other.new_name_dir_, {})),
      max_mapped_(std::exchange(other.max_mapped_, kMaxMappedTransfer)),
      write_behind_(std::exchange(other.write_behind_, false)),
      behind_end_(std::exchange(other.behind_end_, 0)) {}

HostFile& HostFile::operator=(HostFile&& other) noexcept {
  if (this != &other) {
    Release();
    fd_ = std::exchange(other.fd_, -1);
    length_ = std::exchange(other.length_, -1);
    map_ = std::exchange(other.map_, nullptr);
    map_size_ = std::exchange(other.map_size_, 0);
    map_writable_ = std::exchange(other.map_writable_, false);
    last_read_end_ = std::exchange(other.last_read_end_, -1);
    ahead_ = std::move(other.ahead_);
    ahead_start_ = std::exchange(other.ahead_start_, 0);
    ahead_size_ = std::exchange(other.ahead_size_, 0);
    new_name_dir_ = std::exchange(other.new_name_dir_, {});
    max_mapped_ = std::exchange(other.max_mapped_, kMaxMappedTransfer);
    write_behind_ = std::exchange(other.write_behind_, false);
    behind_end_ = std::exchange(other.behind_end_, 0);
  }
  return *this;
}

void HostFile::Release() {
  if (fd_ >= 0) ::close(std::exchange(fd_, -1));
  Unmap();
  length_ = -1;
  new_name_dir_.clear();
  max_mapped_ = kMaxMappedTransfer;
  write_behind_ = false;
  behind_end_ = 0;
}

void HostFile::Unmap() {
  if (map_) ::munmap(std::exchange(map_, nullptr), map_size_);
  map_size_ = 0;
  ahead_size_ = 0;
  last_read_end_ = -1;
}

bool HostFile::ReadAhead(int64_t offset, char* buffer, size_t size) {
  if (size == 0 || size > kMaxMappedTransfer || length_ <= kScanFileSize || offset < 0 ||
      offset > length_ - static_cast<int64_t>(size))
    return false;
  const bool inside = ahead_size_ > 0 && offset >= ahead_start_ &&
                      offset + static_cast<int64_t>(size) <= ahead_start_ + static_cast<int64_t>(ahead_size_);
  if (!inside) {
    // A scan steps forward from where its last read ended, or a little past it when it
    // reads only a part of each record; the skipped bytes are read ahead with the rest.
    if (last_read_end_ < 0 || offset < last_read_end_ || offset - last_read_end_ > kMaxScanSkip) return false;
    const int64_t from = last_read_end_;
    if (!ahead_) ahead_ = std::make_unique<char[]>(kAheadSize);
    const auto want = static_cast<size_t>(std::min<int64_t>(static_cast<int64_t>(kAheadSize), length_ - from));
    size_t got = 0;
    ahead_size_ = 0;
    ++g_counts.AheadFills;
    ReadFully(fd_, ahead_.get(), want, from, &got);  // a failure leaves it short
    if (static_cast<int64_t>(got) < offset - from + static_cast<int64_t>(size))
      return false;  // the host decides what a short read is
    ahead_start_ = from;
    ahead_size_ = got;
  }
  std::memcpy(buffer, ahead_.get() + (offset - ahead_start_), size);
  ++g_counts.AheadReads;
  return true;
}

void HostFile::KeepAheadTrue(int64_t offset, const char* bytes, size_t size, bool complete) {
  if (ahead_size_ == 0) return;
  const int64_t end = offset + static_cast<int64_t>(size);
  const int64_t ahead_end = ahead_start_ + static_cast<int64_t>(ahead_size_);
  if (end <= ahead_start_ || offset >= ahead_end) return;
  if (!complete) {
    ahead_size_ = 0;
    return;
  }
  const int64_t from = std::max(offset, ahead_start_), to = std::min(end, ahead_end);
  std::memcpy(ahead_.get() + (from - ahead_start_), bytes + (from - offset), static_cast<size_t>(to - from));
}

// Asks the host for the length; a file that has become shorter than this handle knew it
// was changed behind its back, and the mapping goes before it can fault.
void HostFile::LearnLength() {
  struct stat st;
  const int64_t known = length_;
  length_ = ::fstat(fd_, &st) == 0 ? static_cast<int64_t>(st.st_size) : -1;
  if (length_ < 0 || length_ < known) Unmap();
}

bool HostFile::Mapped(int64_t offset, size_t size) {
  if (size == 0 || size > max_mapped_ || length_ < 0 || offset < 0 || offset > length_ - static_cast<int64_t>(size)) return false;
  const auto end = static_cast<size_t>(offset) + size;
  if (map_ && end <= map_size_) return true;
  // The mapping reaches well past the present end, so that a growing file is seldom
  // mapped again; only bytes inside the known length are ever touched.
  size_t want = std::max(kMinMapping, map_size_);
  while (want < static_cast<size_t>(length_)) want *= 2;
  void* p;
  if (map_) {
    p = ::mremap(map_, map_size_, want, MREMAP_MAYMOVE);
  } else {
    const int flags = ::fcntl(fd_, F_GETFL);
    if (flags < 0) return false;
    map_writable_ = (flags & O_ACCMODE) != O_RDONLY;
    InstallBusHandler();
    p = ::mmap(nullptr, want, PROT_READ | (map_writable_ ? PROT_WRITE : 0), MAP_SHARED, fd_, 0);
  }
  if (p == MAP_FAILED) {
    Unmap();
    return false;
  }
  ++g_counts.Mappings;
  map_ = static_cast<char*>(p);
  map_size_ = want;
  // A handle that moves large blocks to and fro takes the whole file into its mapping at
  // once, in one call instead of a fault per memory page; where the host cannot, the
  // faults come as the pages are touched.
  if (max_mapped_ > kMaxMappedTransfer && length_ > 0)
    ::madvise(map_, static_cast<size_t>(length_), map_writable_ ? MADV_POPULATE_WRITE : MADV_POPULATE_READ);
  return true;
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

int HostFile::ReadAt(int64_t offset, void* buffer, size_t size, size_t* done) {
  *done = 0;
  if (int fault = TakeFault(FileOp::kRead)) return fault;
  if (fd_ < 0) return kIoNotOpen;
  if (offset < 0) return kIoReadShort;
  auto* bytes = static_cast<char*>(buffer);
  if (ReadAhead(offset, bytes, size)) {
    *done = size;
    last_read_end_ = offset + static_cast<int64_t>(size);
    return kIoOk;
  }
  if (Mapped(offset, size)) {
    ++g_counts.MappedReads;
    if (!CopyMapped(bytes, map_ + offset, size, map_ + offset)) {
      Unmap();
      LearnLength();
      return kIoReadShort;
    }
    *done = size;
    last_read_end_ = offset + static_cast<int64_t>(size);
    return kIoOk;
  }
  ++g_counts.HostReads;
  if (int rc = ReadFully(fd_, bytes, size, offset, done)) return rc;
  const int64_t end = offset + static_cast<int64_t>(*done);
  last_read_end_ = end;
  if (length_ >= 0) {
    if (*done < size && end < length_) {
      LearnLength();  // the file is shorter than this handle knew
    } else if (*done > 0) {
      length_ = std::max(length_, end);  // the file reaches at least this far
    }
  }
  return kIoOk;
}

int HostFile::ReadInParallel(int64_t offset, size_t size, size_t piece, int threads,
                             const std::function<void(int64_t, const char*, size_t)>& visit) {
  if (int fault = TakeFault(FileOp::kRead)) return fault;
  if (fd_ < 0) return kIoNotOpen;
  if (offset < 0) return kIoReadShort;
  if (size == 0) return kIoOk;
  ++g_counts.ParallelReads;
  piece = std::max<size_t>(piece, 1);
  const size_t pieces = (size + piece - 1) / piece;
  const int fd = fd_;
  std::atomic<size_t> next{0};
  std::atomic<int> result{kIoOk};
  std::mutex failure_lock;
  std::exception_ptr failure;
  const auto work = [&] {
    try {
      const std::unique_ptr<char[]> buffer(new char[piece]);
      for (size_t p = next++; p < pieces; p = next++) {
        const int64_t at = offset + static_cast<int64_t>(p * piece);
        const size_t want = std::min(piece, size - p * piece);
        size_t got = 0;
        int code = ReadFully(fd, buffer.get(), want, at, &got);
        if (code == kIoOk && got < want) code = kIoReadShort;
        if (code != kIoOk) {
          int none = kIoOk;
          result.compare_exchange_strong(none, code);
          continue;
        }
        visit(at, buffer.get(), want);
      }
    } catch (...) {
      const std::lock_guard<std::mutex> hold(failure_lock);
      if (!failure) failure = std::current_exception();
      next = pieces;  // the others stop at their next piece
    }
  };
  std::vector<std::thread> helpers;
  const auto wanted = static_cast<size_t>(std::max(threads, 1));
  try {
    while (helpers.size() + 1 < std::min(wanted, pieces)) helpers.emplace_back(work);
  } catch (const std::system_error&) {
    // No more threads to be had: those there do the work.
  }
  work();
  for (std::thread& helper : helpers) helper.join();
  if (failure) std::rethrow_exception(failure);
  if (result != kIoOk) {
    LearnLength();
  } else if (length_ >= 0) {
    length_ = std::max(length_, offset + static_cast<int64_t>(size));
  }
  return result;
}

int HostFile::WriteAt(int64_t offset, const void* buffer, size_t size, size_t* done) {
  *done = 0;
  if (int fault = TakeFault(FileOp::kWrite)) return fault;
  if (fd_ < 0) return kIoNotOpen;
  if (offset < 0) return kIoWriteShort;
  const auto* bytes = static_cast<const char*>(buffer);
  ++g_counts.HostWrites;
  if (Mapped(offset, size) && map_writable_) {
    ++g_counts.MappedWrites;
    if (!CopyMapped(map_ + offset, bytes, size, map_ + offset)) {
      Unmap();
      LearnLength();
      return kIoWriteShort;
    }
    KeepAheadTrue(offset, bytes, size, true);
    *done = size;
    return kIoOk;
  }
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
  KeepAheadTrue(offset, bytes, size, rc == kIoOk && *done == size);
  if (write_behind_ && length_ >= behind_end_ + kWriteBehindChunk) StartWriteBehind();
  return rc;
}

void HostFile::WriteBehind() {
  if (fd_ < 0 || write_behind_) return;
  write_behind_ = true;
  // What the file held before is the business of whoever wrote it.
  behind_end_ = std::max<int64_t>(length_, 0) / kWriteBehindChunk * kWriteBehindChunk;
}

void HostFile::StartWriteBehind() {
  const int64_t end = length_ / kWriteBehindChunk * kWriteBehindChunk;
  // Only a start: a failure here is a failure of the write-back, which Sync reports.
  if (::sync_file_range(fd_, static_cast<off_t>(behind_end_), static_cast<off_t>(end - behind_end_),
                        SYNC_FILE_RANGE_WRITE) == 0)
    ++g_counts.WriteBehinds;
  behind_end_ = end;
}

int HostFile::Length(int64_t* length) {
  *length = 0;
  if (fd_ < 0) return kIoNotOpen;
  struct stat st;
  if (::fstat(fd_, &st) != 0) return IoCodeFromErrno(errno, kIoReadShort);
  *length = static_cast<int64_t>(st.st_size);
  if (*length < length_) Unmap();
  length_ = *length;
  return kIoOk;
}

int HostFile::Truncate(int64_t length) {
  if (fd_ < 0) return kIoNotOpen;
  if (::ftruncate(fd_, static_cast<off_t>(length)) != 0) return IoCodeFromErrno(errno, kIoWriteShort);
  Unmap();  // nothing mapped may reach past the new end
  length_ = length;
  return kIoOk;
}

// The commit: fsync writes the file's dirty pages, those written through the mapping
// included, and its length.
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
