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
// Mapped transfers. A read or write of at most 16 KiB (of any size on a handle that asks for
// it with MapLargeTransfers) that lies wholly inside the file's length as the handle knows it
// (taken at Open, 0 after Create, extended by its own writes) is a copy through a shared
// mapping of the file, made at the first such transfer and grown as the file grows; any
// other transfer, an append that grows the file above all, is an ordinary pread or pwrite,
// so the file only ever grows by whole writes. A mapped write is in the kernel's page cache
// when WriteAt returns: every reader sees it at once, it outlives the process,
// and Sync (fsync) takes it to the disk with the rest. A file that another process has cut
// shorter than the handle knows makes a mapped transfer fault; the fault is caught and the
// transfer fails with 100 (read) or 101 (write), the mapping is dropped and the length asked
// again. (Bytes of the last, partly used memory page past the new end read as zeros.)
//
// A scan of a file larger than 4 MiB (small reads, each starting where the last one on the
// handle ended, or at most 512 bytes past it: a scan reading a part of each record) reads ahead
// instead: 64 KiB at a time with pread into a buffer of the handle,
// which the handle's own writes keep true. That costs less than mapping the whole file page
// by page for one pass.
//
// Write-behind. A handle asked to (WriteBehind) starts the disk writes of a file that grows
// by appends as it grows: each time its length passes another 4 MiB, the host is told to
// begin writing the whole 4 MiB just completed, without waiting for it. The bytes written
// and the moments they are in the page cache stay the same; a later Sync then finds less
// left to do. Errors of those writes come back from the Sync, as any write-back error does.
//
// Handles that only read may be open beside the writer: they map the same page cache, so
// they see its writes in place (bytes a scan has read ahead excepted, until it moves on);
// what it appends they read with pread until they learn the new length. Length() asks the
// host afresh and drops the mapping if the file has become shorter. Fault injection counts
// every ReadAt and WriteAt, mapped or not.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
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
  // Reads [offset, offset + size) in pieces of `piece` bytes (the last one shorter), on up
  // to `threads` threads at once, this one among them, and hands each piece to
  // `visit(piece_offset, bytes, length)` on the thread that read it, in no particular order:
  // a pass over a large file goes as fast as the host copies on several processors. `visit`
  // must be safe to run on several threads at once, must not keep the pointer and must not
  // use this handle. The reads are plain preads that leave the mapping and the read-ahead
  // alone. Returns the I/O code: 100 when the file ends before `offset + size` (the pieces
  // that could be read are visited all the same). An exception thrown by `visit` stops the
  // reading and is thrown again here once every thread has stopped. Counted as one read.
  int ReadInParallel(int64_t offset, size_t size, size_t piece, int threads,
                     const std::function<void(int64_t, const char*, size_t)>& visit);
  int Length(int64_t* length);
  // Cuts the file to `length` bytes (a write that a full disk cut short, taken back).
  int Truncate(int64_t length);
  // Data and length reach the disk; the file stays open. The first Sync after Create also
  // commits the directory that holds the new name, so a file reported saved is found again.
  int Sync();
  int Close();  // closing a file that is not open gives 6
  bool IsOpen() const { return fd_ >= 0; }
  // For a handle that moves the same large blocks to and fro many times (the sort's work
  // file): transfers of any size inside the file's length then go through the mapping,
  // whose page faults are paid once while each block is copied many times. Appends stay
  // ordinary writes. Holds until the handle is closed or opens another file.
  void MapLargeTransfers() { max_mapped_ = SIZE_MAX; }
  // Turns write-behind on for this handle until it is closed.
  void WriteBehind();

 private:
  void Release();  // closes the descriptor, if any, and unmaps the file
  void Unmap();
  void Created(const std::string& path);  // the state of a handle on a file just created
  void LearnLength();
  // True when [offset, offset + size) lies inside the known length and the mapping covers
  // it (mapping or growing it when needed).
  bool Mapped(int64_t offset, size_t size);
  // Serves a read of a scan from the read-ahead buffer, filling it when the scan has moved
  // past it. False when the read is no such read or the host gives too little.
  bool ReadAhead(int64_t offset, char* buffer, size_t size);
  // The bytes of a complete write replace those read ahead; after a failed one the buffer
  // is no longer trusted.
  void KeepAheadTrue(int64_t offset, const char* bytes, size_t size, bool complete);
  // Starts the disk writes of the whole chunks the file has grown by since the last start.
  void StartWriteBehind();

  int fd_ = -1;
  int64_t length_ = -1;          // the file's length as far as this handle knows; -1 unknown
  char* map_ = nullptr;          // the shared mapping of the file's first map_size_ bytes
  size_t map_size_ = 0;
  bool map_writable_ = false;    // the descriptor was opened for writing
  int64_t last_read_end_ = -1;   // where the last read on this handle ended
  std::unique_ptr<char[]> ahead_;  // bytes ahead_start_ .. + ahead_size_ of the file
  int64_t ahead_start_ = 0;
  size_t ahead_size_ = 0;
  std::string new_name_dir_;     // set by Create until a Sync commits the directory
  // Larger transfers cost less as one pread or pwrite than as a page fault per memory page,
  // unless the handle asks otherwise (MapLargeTransfers).
  static constexpr size_t kMaxMappedTransfer = 16 * 1024;
  size_t max_mapped_ = kMaxMappedTransfer;  // the largest transfer made through the mapping
  bool write_behind_ = false;
  int64_t behind_end_ = 0;       // write-back has been started for the bytes before this
};

// Transfers since the program started, counted over all handles, for benchmarks and tests:
// reads copied from a mapping, reads of scans, parallel passes, reads passed to the host as
// asked (pread), writes of either kind and the mapped ones among them, mappings made or
// grown, directories committed for new names, and write-backs started early.
struct FileTransferCounts {
  long MappedReads = 0;
  long AheadReads = 0;  // reads of a scan served from the read-ahead buffer
  long AheadFills = 0;  // preads that filled it
  long ParallelReads = 0;  // passes of ReadInParallel
  long HostReads = 0;
  long HostWrites = 0;
  long MappedWrites = 0;
  long Mappings = 0;
  long DirectorySyncs = 0;
  long WriteBehinds = 0;  // write-backs started by write-behind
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
