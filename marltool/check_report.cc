// Listing, counting and advising on the problems marltool check finds.
#include "marltool/check_report.h"

#include <cstdio>

#include "marltool/cp437_text.h"
#include "platform/cp437.h"

namespace {

// Gathers the problems of a group and renders them as text lines or as one JSON object.
// CheckReport::Add keeps the tallies, the first slot of damage and the remedies asked for; Advice,
// WriteText and WriteJson only read that state, so they tell of the problems added before the
// call. Strings from outside pass through TextLine or JsonString, which share ValidUtf8 to decide
// how bytes above 127 are read.
const char* FixName(Remedy fix) {
  switch (fix) {
    case Remedy::kRebuildIndexes:
      return "rebuild";
    case Remedy::kConvert:
      return "convert";
    case Remedy::kReclaimSlots:
      return "reclaim";
    case Remedy::kDataDamaged:
      break;
  }
  // kDataDamaged leaves the switch for this return, which also answers a value outside the four
  // cases.
  return "data";
}

bool ValidUtf8(const std::string& text) {
  for (size_t i = 0; i < text.size();) {
    const auto c = static_cast<uint8_t>(text[i]);
    // The leading bits tell how many bytes must follow: 0xC3 asks for one, 0xE2 for two, 0xF0 for
    // three. A continuation byte in first place, such as 0x82, fits no pattern and gives -1.
    int more = c < 0x80 ? 0 : (c >> 5) == 0x6 ? 1 : (c >> 4) == 0xE ? 2 : (c >> 3) == 0x1E ? 3 : -1;
    // 0xC0 and 0xC1 fit the two-byte pattern but could only spell ASCII the long way, so they are
    // refused too.
    if (more < 0 || (c >= 0x80 && c < 0xC2)) return false;
    // A sequence cut short by the end of the text is refused here, before the loop below would
    // read past it.
    if (i + more >= text.size() && more > 0) return false;
    for (int k = 1; k <= more; ++k)
      if ((static_cast<uint8_t>(text[i + k]) >> 6) != 0x2) return false;
    i += static_cast<size_t>(more) + 1;
  }
  return true;
}

// A control character in a line of the text report: \t, \n and \r, or \x and two hex digits.
void AppendTextEscape(std::string& out, uint8_t c) {
  switch (c) {
    case '\t':
      out += "\\t";
      return;
    case '\n':
      out += "\\n";
      return;
    case '\r':
      out += "\\r";
      return;
    default:
      break;
  }
  char buffer[8];
  std::snprintf(buffer, sizeof buffer, "\\x%02x", static_cast<unsigned>(c));
  out += buffer;
}

void AppendEscape(std::string& out, char32_t cp) {
  char buffer[16];
  if (cp > 0xFFFF) {
    cp -= 0x10000;
    std::snprintf(buffer, sizeof buffer, "\\u%04x\\u%04x", 0xD800 + static_cast<unsigned>(cp >> 10),
                  0xDC00 + static_cast<unsigned>(cp & 0x3FF));
  } else {
    std::snprintf(buffer, sizeof buffer, "\\u%04x", static_cast<unsigned>(cp));
  }
  out += buffer;
}

}  // namespace

std::string JsonString(const std::string& text) {
  const bool utf8 = ValidUtf8(text);
  std::string out = "\"";
  for (char ch : text) {
    const auto c = static_cast<uint8_t>(ch);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += ch;
    } else if (c < 0x20 || c == 0x7F) {
      AppendEscape(out, c);
    } else if (c >= 0x80 && !utf8) {
      AppendEscape(out, platform::Cp437ToUnicode(c));
    } else {
      out += ch;
    }
  }
  return out + "\"";
}

std::string TextLine(const std::string& text) {
  const bool utf8 = ValidUtf8(text);
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    const char ch = text[i];
    const auto c = static_cast<uint8_t>(ch);
    // In valid UTF-8 the bytes of a longer sequence are all 0x80 or above, so testing single bytes
    // here cannot split a character.
    if (c < 0x20 || c == 0x7F) {
      AppendTextEscape(out, c);
    } else if (c >= 0x80 && !utf8) {
      out += Cp437ToUtf8(std::string_view(&ch, 1));
    } else if (c == 0xC2 && i + 1 < text.size() && static_cast<uint8_t>(text[i + 1]) < 0xA0) {
      // U+0080 to U+009F, the second set of control characters (U+009B begins an escape
      // sequence on some terminals).
      AppendEscape(out, static_cast<uint8_t>(text[++i]));
    } else {
      out += ch;
    }
  }
  return out;
}

void CheckReport::Add(const FileProblem& problem) {
  ++total_;
  long& count = per_kind_[{problem.File, problem.Kind}];
  // The count goes on past the limit: the 101st problem of a file and kind is not listed, and the
  // writers report it as count minus kListedPerKind.
  if (++count <= kListedPerKind) listed_.push_back(problem);
  switch (problem.Fix) {
    case Remedy::kRebuildIndexes:
      rebuild_ = true;
      break;
    case Remedy::kConvert:
      convert_ = true;
      break;
    case Remedy::kReclaimSlots:
      reclaim_ = true;
      break;
    case Remedy::kDataDamaged:
      // Keeps the lowest damaged slot whatever the order of arrival. The count test comes first
      // because operator[] would insert slot 0 for a new file, and no real slot would be below
      // that.
      if (!damaged_at_.count(problem.File) || problem.Slot < damaged_at_[problem.File])
        damaged_at_[problem.File] = problem.Slot;
      break;
  }
}

std::vector<std::string> CheckReport::Advice() const {
  std::vector<std::string> advice;
  for (const auto& [file, slot] : damaged_at_)
    advice.push_back(file + ": the data file is damaged at slot " + std::to_string(slot) +
                     "; keep a copy of the group before anything is changed");
  // Conversion rebuilds the indexes as well, so it takes the place of the rebuild advice when both
  // were asked for.
  if (convert_) {
    advice.push_back("run marlconv (or marltool convert " + group_ + "): it also rebuilds the indexes");
  } else if (rebuild_) {
    advice.push_back("run Rebuild Indexes (File > Rebuild Indexes in marlova, or marltool rebuild " + group_ + ")");
  }
  // The slots are put back only on a group with nothing else wrong; on a damaged data file,
  // nothing is to be changed.
  if (reclaim_ && damaged_at_.empty())
    advice.push_back(std::string(convert_ || rebuild_ ? "then " : "") + "run marltool reclaim " + group_ +
                     ": it puts the slots that are free but not on the free chain back on it, so that new "
                     "records reuse their space");
  return advice;
}

void CheckReport::WriteText(std::ostream& out, int32_t tapes, int32_t programs) const {
  for (const FileProblem& p : listed_) out << TextLine(p.File) << ": " << TextLine(p.What) << "\n";
  // Listed problems keep the order in which they were added; these remainders follow sorted by
  // file, then kind.
  for (const auto& [at, count] : per_kind_)
    if (count > kListedPerKind)
      out << TextLine(at.first) << ": and " << (count - kListedPerKind) << " more problems of the kind " << at.second
          << "\n";
  const std::string counts = std::to_string(tapes) + (tapes == 1 ? " tape, " : " tapes, ") + std::to_string(programs) +
                             (programs == 1 ? " program" : " programs");
  // Decided by total_, not by the list. Returning here loses no advice, since only Add sets what
  // Advice reads.
  if (total_ == 0) {
    out << TextLine(group_) << ": the group is sound (" << counts << ")\n";
    return;
  }
  out << TextLine(group_) << ": " << total_ << (total_ == 1 ? " problem" : " problems") << " (" << counts << ")\n";
  // The advice holds file and group names as they came, so it is escaped only now; WriteJson does
  // the same with JsonString.
  for (const std::string& line : Advice()) out << "advice: " << TextLine(line) << "\n";
}

void CheckReport::WriteJson(std::ostream& out, int32_t tapes, int32_t programs) const {
  out << "{\"group\":" << JsonString(group_) << ",\"sound\":" << (total_ == 0 ? "true" : "false")
      << ",\"tapes\":" << tapes << ",\"programs\":" << programs << ",\"problem_count\":" << total_
      << ",\"problems\":[";
  // Empty before the first element and a comma after it, so no array ends in a comma; it is reset
  // for each of the three arrays.
  const char* comma = "";
  for (const FileProblem& p : listed_) {
    out << comma << "{\"file\":" << JsonString(p.File) << ",\"kind\":" << JsonString(p.Kind)
        << ",\"slot\":" << p.Slot << ",\"what\":" << JsonString(p.What) << ",\"fix\":\"" << FixName(p.Fix)
        << "\"}";
    comma = ",";
  }
  out << "],\"not_listed\":[";
  comma = "";
  for (const auto& [at, count] : per_kind_)
    if (count > kListedPerKind) {
      out << comma << "{\"file\":" << JsonString(at.first) << ",\"kind\":" << JsonString(at.second)
          << ",\"count\":" << (count - kListedPerKind) << "}";
      comma = ",";
    }
  out << "],\"advice\":[";
  comma = "";
  for (const std::string& line : Advice()) {
    out << comma << JsonString(line);
    comma = ",";
  }
  out << "]}\n";
}
