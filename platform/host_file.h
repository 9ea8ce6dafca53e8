// Files on the host, named the DOS way. Every file the system opens, creates or deletes
// goes through here: both "\" and "/" separate directories; "X:" at the front stands for
// the directory named by the environment variable MARLOVA_DRIVE_X, or for the root
// directory when that is not set; an existing file or directory that has no exact match is
// looked for again ignoring letter case, directory by directory. New files get the name as
// given.
//
// Results are the PC's I/O codes (0 success, 2 no such file, 3 no such directory, 4 too many
// open files, 5 access denied or read-only, 6 bad handle, 100 short read, 101 short write or
// disk full); the one table that maps host errors to them is in host_file.cc.
//
// A fault-injection seam lets tests make the n-th operation of a kind fail with a chosen
// code, so that every fatal path can be reached.
//
// Read cache. Each open HostFile keeps its own cache of the file in aligned 64 KiB chunks,
// at most 8 MiB of them, mapped at the first read that wants one and released by Close,
// Create, Open, the destructor and an assignment over the handle (a move carries it to the
// new handle); the least recently used chunk makes room for a new one.
// A missing chunk is read in one piece when the whole file fits into the cache or when the
// read carries on where the last one on this handle ended (a scan, which gets read-ahead
// that way); any other read of a larger file goes to the host as asked. Writes are never
// held back: every WriteAt reaches the host (pwrite) before it returns, exactly as asked,
// and only then are the bytes copied into the chunks they fall in. The handle keeps the
// file's length (taken at Open, 0 after Create, extended by its writes); a read that would
// reach past it goes straight to the host, so short reads at the end of the file stay what
// they were. Fault injection counts every ReadAt and WriteAt, served from the cache or not.
//
// The cache of a handle sees the handle's own writes, not those made through another
// handle or another process: one file is written through one handle at a time. Handles
// that only read may be open beside the writer, each reading the file as the host has it
// through a cache of its own; a handle that already cached a region someone else changed
// keeps the old bytes until it is closed or opened again. Length() asks the host afresh and
// drops the cache if the file has become shorter.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace platform {

constexpr int kIoOk = 0;
constexpr int kIoFileNotFound = 2;
constexpr int kIoPathNotFound = 3;
constexpr int kIoTooManyFiles = 4;
constexpr int kIoAccessDenied = 5;
constexpr int kIoBadHandle = 6;
constexpr int kIoReadShort = 100;
constexpr int kIoWriteShort = 101;
constexpr int kIoNotOpen = 103;
constexpr int kIoDeviceWrite = 160;

// Maps an errno value to an I/O code; an error the table does not list gives `unlisted`
// (5 for the one-argument form).
int IoCodeFromErrno(int err);
int IoCodeFromErrno(int err, int unlisted);

// The host path for a DOS-style name. When `existing` is true, components without an exact
// match are looked up ignoring case.
std::string HostPath(const std::string& dos_name, bool existing = true);

class HostFile {
 public:
  HostFile() = default;
  ~HostFile();
  HostFile(const HostFile&) = delete;
  HostFile& operator=(const HostFile&) = delete;
  HostFile(HostFile&& other) noexcept;
  HostFile& operator=(HostFile&& other) noexcept;

  int Create(const std::string& dos_name);  // create or truncate, read-write
  // Creates a file under a name the program chose itself (a report, a work file, a group's
  // new files), read-write. A symbolic link under that name is never followed: it makes the
  // creation fail with 5, and the case-blind lookup of the name never picks one. A regular
  // file already there is removed and created anew, never truncated in place; anything
  // else there (a directory, a FIFO) is refused with 5.
  int CreateFresh(const std::string& dos_name);
  // An existing file, read-write, or for reading only (a group the user may not change).
  int Open(const std::string& dos_name, bool read_only = false);
  // Positioned transfers; *done receives the bytes moved. A transfer that moves fewer bytes
  // than asked returns 0 with *done short; callers decide what that means.
  int ReadAt(int64_t offset, void* buffer, size_t size, size_t* done);
  int WriteAt(int64_t offset, const void* buffer, size_t size, size_t* done);
  int Length(int64_t* length);
  // Cuts the file to `length` bytes (a write that a full disk cut short, taken back).
  int Truncate(int64_t length);
  // Data and length reach the disk; the file stays open. The first Sync after Create also
  // commits the directory that holds the new name, so a file reported saved is found again.
  int Sync();
  int Close();  // closing a file that is not open gives 6
  bool IsOpen() const { return fd_ >= 0; }

 private:
  struct ReadCache;

  void Release();  // closes the descriptor, if any, and unmaps the cache
  void Created(const std::string& path);  // the state of a handle on a file just created
  void ForgetChunks();
  void LearnLength();
  bool ReadFromCache(int64_t offset, char* buffer, size_t size);
  int FillChunk(int64_t chunk, int slot);
  void CopyIntoCache(int64_t offset, const char* bytes, size_t size);
  void DropChunks(int64_t offset, size_t size);

  int fd_ = -1;
  int64_t length_ = -1;          // the file's length as far as this handle knows; -1 unknown
  int64_t last_read_end_ = -1;   // where the last read on this handle ended
  ReadCache* cache_ = nullptr;   // mapped at the first read that fills a chunk
  std::string new_name_dir_;     // set by Create until a Sync commits the directory
};

// Transfers since the program started, counted over all handles, for benchmarks: reads
// served from a cache, chunks read from the host to fill one, reads passed to the host as
// asked, writes, and directories committed for new names.
struct FileTransferCounts {
  long CacheReads = 0;
  long ChunkReads = 0;
  long HostReads = 0;
  long HostWrites = 0;
  long DirectorySyncs = 0;
};
FileTransferCounts TransferCounts();

int DeleteHostFile(const std::string& dos_name);
bool HostFileExists(const std::string& dos_name);
// Reads a whole text file. Returns an I/O code.
int ReadHostTextFile(const std::string& dos_name, std::string* contents);

// A text file read as a stream of characters, a buffer at a time, for a reader that stops
// where it has read enough. Only a regular file is opened: a FIFO, a device or a directory
// under the name is refused with 5, like a file that cannot be opened, so that a reader
// never waits on one nor reads one without end. The name is looked up as HostPath does
// and a link is followed (the file is the user's).
class HostTextStream {
 public:
  HostTextStream() = default;
  ~HostTextStream();
  HostTextStream(const HostTextStream&) = delete;
  HostTextStream& operator=(const HostTextStream&) = delete;

  int Open(const std::string& dos_name);
  // The next character (0 to 255) in *c, or -1 at the end of the file. Returns an I/O code.
  int Get(int* c);
  int Close();  // closing a stream that is not open gives 6

 private:
  static constexpr size_t kBufferSize = 4096;
  int fd_ = -1;
  unsigned char buffer_[kBufferSize];
  size_t have_ = 0;  // bytes in the buffer
  size_t next_ = 0;  // the next of them to hand out
  bool at_end_ = false;
};

// Fault injection: the n-th (1-based, counted from this call) operation of the kind fails
// with `code`. Counters are per kind; ClearFileFaults removes every pending fault.
enum class FileOp { kCreate, kOpen, kRead, kWrite, kSync, kClose, kDelete };
void InjectFileFault(FileOp op, int nth, int code);
// Every later operation of the kind first waits `ms` milliseconds, as on a slow disk.
void DelayFileOps(FileOp op, int ms);
// Removes every pending fault and delay.
void ClearFileFaults();

}  // namespace platform
