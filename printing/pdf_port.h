// A printer port whose target names a file ending in ".pdf" (MARLOVA_LPT1=report.pdf):
// each print job, from its first byte to EndPrintJob, is rendered into a PDF of its own.
// The printer behind the port keeps its settings from job to job, as a real one does: the
// labels after an alignment test label (a job of its own) are still condensed.
// The first job gets the name itself, later ones NAME-2.pdf, NAME-3.pdf and so on; a file
// that exists is never overwritten. A job is written to a temporary file in the same
// directory and renamed when complete, so its PDF is whole or absent.
//
// Failures are I/O codes for ShowIoError. A job whose temporary file cannot be made (a
// missing directory), or whose write fails once it has begun (a full disk), is lost: that
// write reports it, the rest of the job is taken and dropped, and no PDF is made; the next
// job tries again. A failure while the PDF is completed or named is reported by EndJob.
#pragma once

#include <cstddef>
#include <cstdio>
#include <memory>
#include <string>

namespace render {
class EscpInterpreter;
class PdfWriter;
}  // namespace render

// True when a port's target is a PDF file: a path (not a "|command") ending in ".pdf",
// letter case aside.
bool IsPdfTarget(const std::string& target);

class PdfPort {
 public:
  PdfPort();
  ~PdfPort();  // a job still open is dropped with its temporary file
  PdfPort(const PdfPort&) = delete;
  PdfPort& operator=(const PdfPort&) = delete;

  // Bytes of the job in progress; the first starts the job. Returns an I/O code.
  int Write(const std::string& target, const char* data, size_t size);
  // Ends the job in progress: completes its PDF and names it. Returns an I/O code;
  // 0 when no job was open.
  int EndJob();
  // Drops a job in progress without making its PDF.
  void Drop();
  // Drops the job and switches the printer off and on: the next job starts from its
  // default settings.
  void Reset();
  bool JobOpen() const { return file_ != nullptr || job_failed_; }

 private:
  int Start(const std::string& target);

  std::string target_;
  std::string temp_path_;
  std::FILE* file_ = nullptr;
  int write_errno_ = 0;
  bool job_failed_ = false;
  std::unique_ptr<render::PdfWriter> writer_;
  std::unique_ptr<render::EscpInterpreter> interpreter_;
};

// The name job n (1-based) of a port printing to `target` would take: NAME.pdf for the
// first, NAME-n.pdf after it.
std::string PdfJobName(const std::string& target, int n);
