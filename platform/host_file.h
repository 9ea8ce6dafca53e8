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
  int Open(const std::string& dos_name);    // existing file, read-write
  // Positioned transfers; *done receives the bytes moved. A transfer that moves fewer bytes
  // than asked returns 0 with *done short; callers decide what that means.
  int ReadAt(int64_t offset, void* buffer, size_t size, size_t* done);
  int WriteAt(int64_t offset, const void* buffer, size_t size, size_t* done);
  int Length(int64_t* length);
  int Sync();   // data and length reach the disk; the file stays open
  int Close();  // closing a file that is not open gives 6
  bool IsOpen() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
};

int DeleteHostFile(const std::string& dos_name);
bool HostFileExists(const std::string& dos_name);
// Reads a whole text file. Returns an I/O code.
int ReadHostTextFile(const std::string& dos_name, std::string* contents);

// Fault injection: the n-th (1-based, counted from this call) operation of the kind fails
// with `code`. Counters are per kind; ClearFileFaults removes every pending fault.
enum class FileOp { kCreate, kOpen, kRead, kWrite, kSync, kClose, kDelete };
void InjectFileFault(FileOp op, int nth, int code);
void ClearFileFaults();

}  // namespace platform
