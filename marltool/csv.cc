// The CSV writer and the reader of marltool's export and import.
#include "marltool/csv.h"

namespace {

bool NeedsQuotes(std::string_view field) {
  if (field.empty()) return false;
  if (field.front() == ' ' || field.back() == ' ') return true;
  return field.find_first_of(",\"\r\n") != std::string_view::npos;
}

}  // namespace

void AppendCsvField(std::string& out, std::string_view field) {
  if (!NeedsQuotes(field)) {
    out.append(field);
    return;
  }
  out.push_back('"');
  for (char c : field) {
    if (c == '"') out.push_back('"');
    out.push_back(c);
  }
  out.push_back('"');
}

void AppendCsvRecord(std::string& out, const std::vector<std::string>& fields) {
  for (size_t i = 0; i < fields.size(); ++i) {
    if (i > 0) out.push_back(',');
    AppendCsvField(out, fields[i]);
  }
  out.append("\r\n");
}

CsvReader::CsvReader(std::string_view text) : text_(text) {
  if (text_.substr(0, 3) == "\xEF\xBB\xBF") pos_ = 3;
}

bool CsvReader::Next(CsvRecord& record, CsvError& error, bool& malformed) {
  malformed = false;
  // Skip empty lines.
  while (pos_ < text_.size()) {
    if (text_[pos_] == '\n') {
      ++pos_;
      ++line_;
    } else if (text_[pos_] == '\r' && pos_ + 1 < text_.size() && text_[pos_ + 1] == '\n') {
      pos_ += 2;
      ++line_;
    } else {
      break;
    }
  }
  if (pos_ >= text_.size()) return false;

  record.Line = line_;
  size_t used = 0;  // fields of record.Fields in use; the strings keep their capacity
  auto fail = [&](const char* reason) {
    malformed = true;
    error.Line = record.Line;
    error.Field = static_cast<int>(used);
    error.Reason = reason;
    // Carry on after the end of this record, read as the rules read it: the rest of the
    // bad field is passed over up to its comma or line end (a quote there is only a
    // character), and a field after it that starts with a quote runs to its closing
    // quote, so that line ends inside it start no records of their own.
    bool quoted = false;
    while (pos_ < text_.size()) {
      const char c = text_[pos_++];
      if (c == '\n') {
        ++line_;
        if (!quoted) return;
      } else if (quoted && c == '"') {
        if (pos_ < text_.size() && text_[pos_] == '"')
          ++pos_;
        else
          quoted = false;
      } else if (!quoted && c == ',' && pos_ < text_.size() && text_[pos_] == '"') {
        ++pos_;
        quoted = true;
      }
    }
  };

  const size_t n = text_.size();
  while (true) {
    if (used == record.Fields.size()) record.Fields.emplace_back();
    std::string& field = record.Fields[used++];
    field.clear();
    if (pos_ < n && text_[pos_] == '"') {
      const int opened_at = line_;
      ++pos_;
      bool closed = false;
      while (pos_ < n) {
        const size_t quote = text_.find('"', pos_);
        const size_t stop = quote == std::string_view::npos ? n : quote;
        for (size_t i = pos_; i < stop; ++i)
          if (text_[i] == '\n') ++line_;
        field.append(text_.substr(pos_, stop - pos_));
        pos_ = stop;
        if (quote == std::string_view::npos) break;
        if (pos_ + 1 < n && text_[pos_ + 1] == '"') {
          field.push_back('"');
          pos_ += 2;
          continue;
        }
        ++pos_;
        closed = true;
        break;
      }
      if (!closed) {
        line_ = opened_at;
        fail("a quoted field is never closed");
        pos_ = n;
        record.Fields.resize(used);
        return true;
      }
      if (pos_ < n && text_[pos_] != ',' && text_[pos_] != '\n' && text_[pos_] != '\r') {
        fail("text after the closing quote of a field");
        record.Fields.resize(used);
        return true;
      }
    } else {
      const size_t start = pos_;
      while (pos_ < n && text_[pos_] != ',' && text_[pos_] != '\n' && text_[pos_] != '\r' && text_[pos_] != '"')
        ++pos_;
      field.assign(text_.substr(start, pos_ - start));
      if (pos_ < n && text_[pos_] == '"') {
        fail("a quote inside a field that does not start with one");
        record.Fields.resize(used);
        return true;
      }
    }
    // After a field: a comma, the end of the record, or the end of the text.
    if (pos_ >= n) break;
    const char c = text_[pos_];
    if (c == ',') {
      ++pos_;
      continue;
    }
    if (c == '\n') {
      ++pos_;
      ++line_;
      break;
    }
    // c == '\r'
    if (pos_ + 1 < n && text_[pos_ + 1] == '\n') {
      pos_ += 2;
      ++line_;
      break;
    }
    fail("a carriage return that does not end the line");
    record.Fields.resize(used);
    return true;
  }
  record.Fields.resize(used);
  return true;
}
