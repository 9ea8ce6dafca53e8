// Opening a group's four files for the subcommands that read or add records, through the
// storage engine as marlova's File > Open and File > New do. A subcommand that only reads
// never closes through the engine (that writes each file's header); it lets the handles go,
// so the files stay byte for byte as they were.
#pragma once

#include <string>
#include <vector>

#include "catalogue/catalogue.h"
#include "marltool/group_path.h"
#include "marltool/subcommand.h"

// True when the group's tape data file exists (what decides, as in File > Open).
bool GroupExists(const GroupPaths& group);

// The files of the group that are there, as host paths, in the order .TDT, .TIX, .PDT, .PIX.
std::vector<std::string> GroupFilesThere(const GroupPaths& group);

// True, after an error on io.err, when the tape data file is missing but another file of
// the group is there: a group made afresh would replace that file and lose what it holds.
// The error names the files there and the missing one, and says how to go on; `arg` is the
// group as the command line names it.
bool PartOfGroupThere(const GroupPaths& group, const std::string& arg, ToolIo& io);

// Opens all four files into `cat`, for reading only when `read_only` (a subcommand that
// only reads can so read a group the user may not write). False, after an error on io.err
// naming the file and the reason, when one of them is missing or cannot be opened.
bool OpenGroupFiles(const GroupPaths& group, Catalogue& cat, bool read_only, ToolIo& io);

// Creates the four files of a new group, in the order File > New makes them, whole or not
// at all: when one cannot be made, the files made before it are removed again and false
// comes back after an error naming the file and the reason. A failed disk step that ends
// the program on the way (writing a file's first page) removes them too.
bool CreateGroupFiles(const GroupPaths& group, Catalogue& cat, ToolIo& io);

// Lets go of every handle without writing anything.
void LetGoGroupFiles(Catalogue& cat);

// Whole-file reads and writes of the host files named on the command line (CSV files,
// plain host paths). Return an empty string on success, else the reason.
std::string ReadWholeHostFile(const std::string& path, std::string& contents);

// A file written in pieces that is there complete or not at all. Without `overwrite`, a
// name that exists already (a file, a link) is an error and is left alone. A new file is
// made under its name and taken back by Discard, by the destructor, or at exit() when the
// program ends first (as a failed disk step ends it). With `overwrite`, an existing regular
// file is replaced only once the new one is complete: that is written beside it under a
// temporary name and put in its place by Keep, so a failure leaves the old file as it was.
// Anything else of the name (a device, a FIFO, a link such as /dev/stdout) is written where
// it is and never removed.
class OutputFile {
 public:
  OutputFile() = default;
  ~OutputFile();  // discards what was not kept
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  std::string Create(const std::string& path, bool overwrite);
  // Writes and empties `buffer`.
  std::string Write(std::string& buffer);
  // Closes the file, every byte written.
  std::string Close();
  // Puts the closed file in place for good: a replacement over the old file.
  std::string Keep();
  // Takes back what Create began, unless kept: a file made is removed, a replacement is
  // removed and the old file left alone; what is written in place stays.
  void Discard();

 private:
  enum class Kind { kNone, kMade, kReplacement, kInPlace };
  int fd_ = -1;
  Kind kind_ = Kind::kNone;
  std::string path_;       // the name given
  std::string temporary_;  // a replacement's name until Keep
};
