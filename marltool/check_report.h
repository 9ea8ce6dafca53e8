// The report of marltool check: the problems of a group as they are found, listed up to a
// limit per file and kind (the rest counted), the summary and the advice, written as lines
// of UTF-8 text or as one JSON object.
#pragma once

#include <cstdint>
#include <map>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "storage/file_check.h"

class CheckReport {
 public:
  static constexpr int kListedPerKind = 100;

  explicit CheckReport(std::string group) : group_(std::move(group)) {}

  void Add(const FileProblem& problem);
  long Count() const { return total_; }
  // The advice lines, in the order given: the damaged data files first, then marlconv or
  // Rebuild Indexes, then marltool reclaim (unless a data file is damaged).
  std::vector<std::string> Advice() const;

  void WriteText(std::ostream& out, int32_t tapes, int32_t programs) const;
  void WriteJson(std::ostream& out, int32_t tapes, int32_t programs) const;

 private:
  std::string group_;
  std::vector<FileProblem> listed_;
  std::map<std::pair<std::string, std::string>, long> per_kind_;  // (file, kind) -> count
  std::map<std::string, int32_t> damaged_at_;                      // data file -> first slot
  bool convert_ = false;
  bool rebuild_ = false;
  bool reclaim_ = false;
  long total_ = 0;
};

// `text` for a line of the text report, or of any message that shows text from a file,
// in the same reading as JsonString: valid UTF-8 stays as it is, other bytes above 127 are
// characters of code page 437; a control character is written as an escape (\t, \n, \r,
// \x and two hex digits, or \u0080 to \u009f), so that a problem stays on its line and
// the terminal obeys no escape sequence of the file.
std::string TextLine(const std::string& text);
// A JSON string literal for `text`: valid UTF-8 stays as it is; other bytes above 127 are
// characters of code page 437, as the records hold them.
std::string JsonString(const std::string& text);
