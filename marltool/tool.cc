// marltool's command line: --help, --version, help SUB, SUB --help, and the hand-over to
// a subcommand. Bad usage is answered on standard error with exit code 2, and so is
// standard output that cannot be written, whatever the subcommand.
#include "marltool/tool.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ostream>
#include <streambuf>

#include "catalogue/catalogue.h"
#include "marltool/exit_codes.h"
#include "marltool/group_path.h"
#include "storage/storage.h"

namespace {

void WriteSubcommandHelp(const Subcommand& sub, std::ostream& out) {
  out << "Usage: marltool " << sub.synopsis << "\n" << sub.help;
}

int UnknownSubcommand(ToolIo& io, const std::string& name) {
  return UsageError(io, "no subcommand \"" + name + "\"; marltool --help lists them");
}

// Standard output as a run writes it: every write handed on at once to the stream's own
// buffer (which buffers as before), with the reason of the first that fails kept. A stream
// only says that a write failed, and by the end of the run errno may tell of anything else.
class WatchedOutput : public std::streambuf {
 public:
  explicit WatchedOutput(std::streambuf* to) : to_(to) {}

  bool Failed() const { return failed_; }
  int Error() const { return error_; }

 protected:
  int_type overflow(int_type c) override {
    if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
    errno = 0;
    if (!traits_type::eq_int_type(to_->sputc(traits_type::to_char_type(c)), traits_type::eof())) return c;
    Fail();
    return traits_type::eof();
  }
  std::streamsize xsputn(const char* s, std::streamsize n) override {
    errno = 0;
    const std::streamsize done = to_->sputn(s, n);
    if (done < n) Fail();
    return done;
  }
  int sync() override {
    errno = 0;
    if (to_->pubsync() == 0) return 0;
    Fail();
    return -1;
  }

 private:
  void Fail() {
    if (!failed_) error_ = errno;
    failed_ = true;
  }

  std::streambuf* to_;
  bool failed_ = false;
  int error_ = 0;
};

}  // namespace

std::string MarltoolUsageText() {
  std::string text =
      "Usage: marltool SUBCOMMAND GROUP [OPTIONS]\n"
      "       marltool help SUBCOMMAND\n"
      "Checks, repairs and converts the groups of Marlova, the catalogue of video tapes,\n"
      "searches them and moves their records to and from CSV, from the command line;\n"
      "marlova and marlconv need not run.\n"
      "\n"
      "Subcommands:\n";
  for (const Subcommand& sub : AllSubcommands()) {
    std::string line = "  " + std::string(sub.synopsis);
    if (line.size() < 26) line.append(26 - line.size(), ' ');
    else line += "  ";
    text += line + std::string(sub.summary) + "\n";
  }
  text +=
      "\n"
      "GROUP is a path and a group name as marlova's Select Group window takes them:\n"
      "~/tapes/MASTER names ~/tapes/MASTER.TDT, .TIX, .PDT and .PIX. \\ and / both separate\n"
      "directories, letter case need not match, X: is the directory in MARLOVA_DRIVE_X,\n"
      "a path that starts with ./ or ../ (or .\\ or ..\\) is taken from the current\n"
      "directory, and any other path that does not start with \\, /, ~ or a drive starts\n"
      "at the root, as in marlova; a name alone is a group in the current directory.\n"
      "\n"
      "Options:\n"
      "  --help     show this text, or with a subcommand its help, and exit\n"
      "  --version  show the version and exit\n"
      "\n"
      "Exit codes: 0 success, 1 the answer is \"no\" (problems found, nothing matched,\n"
      "refused), 2 bad usage, a file that cannot be read or standard output that cannot\n"
      "be written.\n";
  return text;
}

int UsageError(ToolIo& io, const std::string& text) {
  io.err << "marltool: " << text << "\n";
  return kExitUsage;
}

std::string IoCodeText(int io_code) {
  const std::string text = StorageErrorText(io_code);
  return text.empty() ? "I/O error " + std::to_string(io_code) : text;
}

void StartToolStorage(const std::string& advice) {
  InitStorage();
  ReportStorageFatalOnStandardError("marltool", kExitUsage);
  SetStorageFatalAdvice(advice);
}

bool ParseGroupArgs(const std::vector<std::string>& args, const std::vector<std::string>& switches,
                    std::string_view subcommand, ToolIo& io, std::string& group, std::vector<std::string>& seen) {
  const std::string see = std::string("; see marltool help ") + std::string(subcommand);
  group.clear();
  bool have_group = false;
  for (const std::string& arg : args) {
    if (arg.size() > 1 && arg[0] == '-') {
      if (std::find(switches.begin(), switches.end(), arg) == switches.end()) {
        UsageError(io, "unknown option " + arg + see);
        return false;
      }
      if (std::find(seen.begin(), seen.end(), arg) == seen.end()) seen.push_back(arg);
      continue;
    }
    if (have_group) {
      UsageError(io, "one GROUP only, not also " + arg + see);
      return false;
    }
    group = arg;
    have_group = true;
  }
  if (!have_group) {
    UsageError(io, "no GROUP given" + see);
    return false;
  }
  const std::string problem = GroupArgumentProblem(group);
  if (!problem.empty()) {
    UsageError(io, group + ": " + problem);
    return false;
  }
  return true;
}

namespace {

// The run itself: --help, --version, help SUB, or the subcommand named first.
int Dispatch(const std::vector<std::string>& args, ToolIo& io) {
  if (args.empty()) {
    io.err << MarltoolUsageText();
    return kExitUsage;
  }
  const std::string& first = args[0];
  if (first == "--help") {
    io.out << MarltoolUsageText();
    return kExitOk;
  }
  if (first == "--version") {
    io.out << kMarltoolVersionLine << "\n";
    return kExitOk;
  }
  if (first == "help") {
    if (args.size() == 1) {
      io.out << MarltoolUsageText();
      return kExitOk;
    }
    if (args.size() > 2) return UsageError(io, "help takes one subcommand");
    const Subcommand* sub = FindSubcommand(args[1]);
    if (sub == nullptr) return UnknownSubcommand(io, args[1]);
    WriteSubcommandHelp(*sub, io.out);
    return kExitOk;
  }
  const Subcommand* sub = FindSubcommand(first);
  if (sub == nullptr) {
    if (first.size() > 1 && first[0] == '-') return UsageError(io, "unknown option " + first + "; see marltool --help");
    return UnknownSubcommand(io, first);
  }
  std::vector<std::string> rest(args.begin() + 1, args.end());
  if (std::find(rest.begin(), rest.end(), "--help") != rest.end()) {
    WriteSubcommandHelp(*sub, io.out);
    return kExitOk;
  }
  return sub->run(rest, io);
}

}  // namespace

int RunMarltool(const std::vector<std::string>& args, ToolIo& io) {
  // Whatever the subcommand, its output reaches standard output whole, or the run fails.
  WatchedOutput watched(io.out.rdbuf());
  std::ostream out(&watched);
  ToolIo run_io{out, io.err};
  // Standard error flushes standard output before each of its writes (as std::cerr does
  // std::cout): through the watched stream, so that a failure there is seen too.
  struct Retie {
    std::ostream& err;
    std::ostream* const tied;
    ~Retie() { err.tie(tied); }
  } retie{io.err, io.err.tie()};
  if (retie.tied == &io.out) io.err.tie(&out);
  int code = Dispatch(args, run_io);
  out.flush();
  if (watched.Failed()) {
    const int error = watched.Error();
    run_io.err << "marltool: standard output: " << (error != 0 ? std::strerror(error) : "a write failed") << "\n";
    code = kExitUsage;  // as for a file that cannot be written
  }
  return code;
}
