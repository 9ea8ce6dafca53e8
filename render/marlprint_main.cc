// marlprint: reads a saved printer stream (such as LPT1.PRN, or standard input) and writes
// it as a PDF, or as one PNG image per page.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "render/escp_interpreter.h"
#include "render/page_drawer.h"
#include "render/temp_file.h"

namespace {

// Turns one command line into one rendering run. Bytes flow from the input through Interpret into
// an EscpInterpreter, which hands each finished page to the sink it was built on, a PngWriter or a
// PdfWriter. Options are checked before the input is opened, and the input is opened before an
// output is created, so a mistake or a missing file leaves earlier output alone. Errors come back
// as exit statuses from UsageError and IoError, which main returns directly.
constexpr const char* kVersionLine = "marlprint (Marlova) Version 1.1";
// The dpi range and default and the exit statuses are spelled out in this text, so a change to
// kDefaultDpi, the range check in main or the kExit constants must be made here too.
constexpr const char* kUsage =
    "Usage: marlprint [--pdf OUT.pdf | --png DIR] [--paper letter|a4] [--dpi N] [FILE]\n"
    "Renders a stream of Epson ESC/P printer bytes (a saved print job such as LPT1.PRN)\n"
    "as the pages a dot-matrix printer would have printed.\n"
    "\n"
    "  FILE              the stream to read; standard input when not given or -\n"
    "  --pdf OUT.pdf     write all pages to the PDF OUT.pdf\n"
    "  --png DIR         write each page as DIR/page-0001.png, page-0002.png, ...\n"
    "                    (DIR is made when it does not exist)\n"
    "  --paper letter|a4 the sheet: US Letter (the default) or A4, the 11 in page\n"
    "                    fitted onto it\n"
    "  --dpi N           dots per inch of the PNG images (10 to 1200; 150 by default)\n"
    "  --help            show this text and exit\n"
    "  --version         show the version and exit\n"
    "\n"
    "With neither --pdf nor --png the PDF goes to standard output, which must not be a\n"
    "terminal: MARLOVA_LPT1='|marlprint | lp' prints every job on the system's printer;\n"
    "an empty input then gives no output at all.\n"
    "Exit status: 0 when all went well, 1 when the input or output failed, 2 for a\n"
    "mistake on the command line.\n";

constexpr int kExitIo = 1;
constexpr int kExitUsage = 2;
constexpr int kDefaultDpi = 150;
// The size affects only the number of reads: the interpreter carries a code split between two
// chunks over to the next Feed.
constexpr size_t kChunk = 64 * 1024;

int UsageError(const std::string& text) {
  std::fprintf(stderr, "marlprint: %s\nTry 'marlprint --help'.\n", text.c_str());
  return kExitUsage;
}

int IoError(const std::string& what, const std::string& why) {
  std::fprintf(stderr, "marlprint: %s: %s\n", what.c_str(), why.c_str());
  return kExitIo;
}

// An empty pdf or png means the option was not given; main lets at most one of them be set.
struct Options {
  std::string pdf, png, input;
  bool to_stdout = true;
  render::Paper paper = render::Paper::Letter;
  int dpi = kDefaultDpi;
};

// Reads the whole input into the interpreter. Returns an error text, empty on success.
std::string Interpret(std::FILE* in, render::EscpInterpreter& interpreter) {
  std::unique_ptr<unsigned char[]> buffer(new unsigned char[kChunk]);
  for (;;) {
    const size_t n = std::fread(buffer.get(), 1, kChunk, in);
    interpreter.Feed(buffer.get(), n);
    // fread comes back short both at the end of the input and on an error, so ferror has to tell
    // them apart. After an error Finish is not called, and the page still in the printer is not
    // handed over.
    if (n < kChunk) break;
  }
  if (std::ferror(in)) return std::strerror(errno != 0 ? errno : EIO);
  interpreter.Finish();
  return "";
}

}  // namespace

int main(int argc, char** argv) {
  Options opt;
  bool have_input = false;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    // Moves i onto the value, so that the loop does not read it again as an argument. Whatever
    // follows is taken, even with a leading dash: "--pdf --help" names a file "--help".
    auto value = [&]() -> const char* { return i + 1 < argc ? argv[++i] : nullptr; };
    if (arg == "--help") {
      std::fputs(kUsage, stdout);
      return 0;
    }
    if (arg == "--version") {
      std::puts(kVersionLine);
      return 0;
    }
    if (arg == "--pdf" || arg == "--png" || arg == "--paper" || arg == "--dpi") {
      const char* v = value();
      if (v == nullptr || *v == '\0') return UsageError(arg + " needs a value");
      if (arg == "--pdf") {
        opt.pdf = v;
      } else if (arg == "--png") {
        opt.png = v;
      } else if (arg == "--paper") {
        if (!render::PaperFromName(v, &opt.paper)) return UsageError(std::string("unknown paper: ") + v);
      } else {
        char* end = nullptr;
        errno = 0;
        const long dpi = std::strtol(v, &end, 10);
        // Each test catches a different mistake: errno a number too big for long, end == v a value
        // without digits such as "abc", *end trailing text such as "150x".
        if (errno != 0 || end == v || *end != '\0' || dpi < 10 || dpi > 1200)
          return UsageError(std::string("--dpi takes a whole number from 10 to 1200, not ") + v);
        opt.dpi = static_cast<int>(dpi);
      }
    } else if (arg.size() > 1 && arg[0] == '-') {
      return UsageError("unknown option: " + arg);
    } else {
      if (have_input) return UsageError("only one input file may be given");
      // A flag of its own, because opt.input can be given and still be empty.
      have_input = true;
      opt.input = arg;
    }
  }
  if (!opt.pdf.empty() && !opt.png.empty()) return UsageError("--pdf and --png cannot be given together");
  opt.to_stdout = opt.pdf.empty() && opt.png.empty();
  if (opt.to_stdout && ::isatty(STDOUT_FILENO))
    return UsageError("standard output is a terminal: give --pdf OUT.pdf or --png DIR, or redirect it");

  std::FILE* in = stdin;
  const std::string input_name = opt.input.empty() || opt.input == "-" ? "standard input" : opt.input;
  if (input_name != "standard input") {
    in = std::fopen(opt.input.c_str(), "rb");
    if (in == nullptr) return IoError(opt.input, std::strerror(errno));
    struct stat st;
    // Opening a directory for reading can succeed and fail only at the first read; testing here
    // reports it before any output is made.
    if (::fstat(::fileno(in), &st) == 0 && S_ISDIR(st.st_mode)) {
      std::fclose(in);
      return IoError(opt.input, std::strerror(EISDIR));
    }
  }

  if (!opt.png.empty()) {
    if (::mkdir(opt.png.c_str(), 0777) != 0 && errno != EEXIST) return IoError(opt.png, std::strerror(errno));
    struct stat st;
    // EEXIST also comes back when the name belongs to a plain file, so the kind is checked
    // separately. stat follows links, so a link to a directory will do.
    if (::stat(opt.png.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return IoError(opt.png, "not a directory");
    render::PngWriter writer(opt.paper, opt.dpi, opt.png);
    // Missing fonts show up here, before any input is consumed.
    if (writer.Failed()) return IoError("marlprint", writer.Error());
    render::EscpInterpreter interpreter(writer);
    const std::string read_error = Interpret(in, interpreter);
    if (in != stdin) std::fclose(in);
    if (!read_error.empty()) return IoError(input_name, read_error);
    // Finish deletes numbered pages beyond this job's last: after a five-page run, a three-page
    // job removes page-0004.png and page-0005.png. A failed read returns earlier and leaves them.
    if (!writer.Finish()) return IoError(opt.png, writer.Error());
    return 0;
  }

  // Nothing at all to standard output gives nothing: a spooler command ended without a job
  // (MARLOVA_LPT1='|marlprint | lp') prints no blank sheet.
  if (opt.to_stdout) {
    const int first = std::fgetc(in);
    if (first == EOF) {
      const bool failed = std::ferror(in) != 0;
      // Saved first, since fclose may change errno.
      const int err = errno;
      if (in != stdin) std::fclose(in);
      return failed ? IoError(input_name, std::strerror(err != 0 ? err : EIO)) : 0;
    }
    // The byte was taken only to see whether there is one; put back, it is the first that
    // Interpret reads.
    std::ungetc(first, in);
  }

  // A file is written under a temporary name beside it and renamed when complete, so that
  // a failure leaves any earlier file as it was; a device or pipe is written as it is. A
  // name that is a symbolic link is written through: the file it leads to is replaced and
  // the link stays.
  std::FILE* out = stdout;
  // temp_path stays empty for standard output and for devices and pipes, which tells the end of
  // main that there is nothing to rename or remove.
  std::string temp_path, final_path;
  if (!opt.pdf.empty()) {
    struct stat st;
    // A name that does not exist yet fails stat and so takes the temporary-file route.
    const bool special = ::stat(opt.pdf.c_str(), &st) == 0 && !S_ISREG(st.st_mode);
    if (special) {
      out = std::fopen(opt.pdf.c_str(), "wb");
      if (out == nullptr) return IoError(opt.pdf, std::strerror(errno));
    } else {
      if (!render::FollowLinks(opt.pdf, &final_path)) return IoError(opt.pdf, std::strerror(errno));
      out = render::CreateTempFileBeside(final_path, &temp_path);
      if (out == nullptr) return IoError(opt.pdf, std::strerror(errno));
    }
  }
  const std::string output_name = opt.pdf.empty() ? "standard output" : opt.pdf;
  int write_errno = 0;
  render::PdfWriter writer(opt.paper, [&](const unsigned char* data, size_t size) {
    if (std::fwrite(data, 1, size, out) == size) return true;
    // Kept at the moment of failure, because later library calls may overwrite errno.
    write_errno = errno;
    return false;
  });
  render::EscpInterpreter interpreter(writer);
  const std::string read_error = Interpret(in, interpreter);
  if (in != stdin) std::fclose(in);
  // A failed read leaves ok false without calling Finish, so the rename below is not reached.
  bool ok = read_error.empty() && writer.Finish();
  // Buffered bytes may meet a full disk only here or in fclose. The first error recorded is kept,
  // as the later ones tend to follow from it.
  if (std::fflush(out) != 0 && write_errno == 0) write_errno = errno;
  if (out != stdout && std::fclose(out) != 0 && write_errno == 0) write_errno = errno;
  if (write_errno != 0) ok = false;
  if (!temp_path.empty()) {
    // Renamed only after fclose has succeeded, so the final name never receives a file whose last
    // bytes failed to be written.
    if (ok && std::rename(temp_path.c_str(), final_path.c_str()) != 0) {
      write_errno = errno;
      ok = false;
    }
    if (!ok) ::unlink(temp_path.c_str());
  }
  // The read error goes first because it also made ok false. The system's reason for a failed
  // write comes before writer.Error(), which would say only "cannot write the PDF"; the last case
  // covers font and cairo failures, which set no write_errno.
  if (!read_error.empty()) return IoError(input_name, read_error);
  if (write_errno != 0) return IoError(output_name, std::strerror(write_errno));
  if (!ok) return IoError(output_name, writer.Error());
  return 0;
}
