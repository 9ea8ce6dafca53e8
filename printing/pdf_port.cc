// The PDF printer port: a job's bytes through the ESC/P renderer into a temporary file,
// then the file named after the first free NAME.pdf, NAME-2.pdf, ...
#include "printing/pdf_port.h"

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <cerrno>
#include <cctype>

#include "platform/host_file.h"
#include "platform/printer_port.h"
#include "render/escp_interpreter.h"
#include "render/page_drawer.h"
#include "render/temp_file.h"

namespace {

constexpr int kMaxJobNumber = 99999;
constexpr size_t kFileBuffer = 64 * 1024;

int WriteFailureCode(int err) { return platform::IoCodeFromErrno(err, platform::kIoDeviceWrite); }

// Gives `from` the name `to` unless `to` exists. Returns 0, or the errno (EEXIST when taken).
int RenameNoReplace(const std::string& from, const std::string& to) {
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
  if (errno != EINVAL && errno != ENOSYS) return errno;
  // A file system without the flag: a hard link fails just as well on a name taken.
  if (::link(from.c_str(), to.c_str()) != 0) return errno;
  ::unlink(from.c_str());
  return 0;
}

}  // namespace

bool IsPdfTarget(const std::string& target) {
  if (platform::IsCommandTarget(target) || target.size() < 5) return false;
  std::string ending = target.substr(target.size() - 4);
  for (char& c : ending) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return ending == ".pdf" && target[target.size() - 5] != '/';
}

std::string PdfJobName(const std::string& target, int n) {
  if (n <= 1) return target;
  const std::string stem = target.substr(0, target.size() - 4);
  return stem + "-" + std::to_string(n) + target.substr(target.size() - 4);
}

PdfPort::PdfPort() = default;

PdfPort::~PdfPort() { Reset(); }

int PdfPort::Start(const std::string& target) {
  target_ = target;
  file_ = render::CreateTempFileBeside(target, &temp_path_);
  if (file_ == nullptr) {
    const int err = errno;
    // The file is being made: a name that is not found is a directory that is missing.
    return err == ENOENT ? platform::kIoPathNotFound : WriteFailureCode(err);
  }
  std::setvbuf(file_, nullptr, _IOFBF, kFileBuffer);
  write_errno_ = 0;
  writer_ = std::make_unique<render::PdfWriter>(render::Paper::Letter, [this](const unsigned char* data, size_t size) {
    if (std::fwrite(data, 1, size, file_) == size) return true;
    write_errno_ = errno != 0 ? errno : EIO;
    return false;
  });
  if (interpreter_) {
    interpreter_->NextJob(*writer_);
  } else {
    interpreter_ = std::make_unique<render::EscpInterpreter>(*writer_);
  }
  return platform::kIoOk;
}

int PdfPort::Write(const std::string& target, const char* data, size_t size) {
  if (job_failed_) return platform::kIoOk;  // the job is lost already; its failure was shown
  if (file_ == nullptr) {
    // A job whose file cannot be made (its directory gone) is lost after its first line has
    // said why, as a write that fails loses it: asking again at every key would hold the
    // command until the directory came back.
    if (const int rc = Start(target)) {
      job_failed_ = true;
      return rc;
    }
  }
  interpreter_->Feed(reinterpret_cast<const uint8_t*>(data), size);
  if (writer_->Failed()) {
    const int code = write_errno_ != 0 ? WriteFailureCode(write_errno_) : platform::kIoDeviceWrite;
    Drop();
    job_failed_ = true;
    return code;
  }
  return platform::kIoOk;
}

int PdfPort::EndJob() {
  if (job_failed_) {
    job_failed_ = false;
    return platform::kIoOk;
  }
  if (file_ == nullptr) return platform::kIoOk;
  interpreter_->Finish();
  bool ok = writer_->Finish();
  if (std::fflush(file_) != 0 && write_errno_ == 0) write_errno_ = errno;
  if (::fsync(::fileno(file_)) != 0 && write_errno_ == 0 && errno != EINVAL) write_errno_ = errno;
  if (std::fclose(file_) != 0 && write_errno_ == 0) write_errno_ = errno;
  file_ = nullptr;
  writer_.reset();
  if (!ok || write_errno_ != 0) {
    ::unlink(temp_path_.c_str());
    temp_path_.clear();
    return write_errno_ != 0 ? WriteFailureCode(write_errno_) : platform::kIoDeviceWrite;
  }
  int err = EEXIST;
  for (int n = 1; n <= kMaxJobNumber && err == EEXIST; ++n) err = RenameNoReplace(temp_path_, PdfJobName(target_, n));
  if (err != 0) ::unlink(temp_path_.c_str());
  temp_path_.clear();
  return err == 0 ? platform::kIoOk : WriteFailureCode(err);
}

void PdfPort::Reset() {
  Drop();
  interpreter_.reset();
}

// The interpreter is the printer and outlives its jobs; it is fed only between Start, which
// gives it the job's writer, and the job's end.
void PdfPort::Drop() {
  writer_.reset();
  if (file_ != nullptr) {
    std::fclose(file_);
    file_ = nullptr;
  }
  if (!temp_path_.empty()) ::unlink(temp_path_.c_str());
  temp_path_.clear();
  job_failed_ = false;
}
