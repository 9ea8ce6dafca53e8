// The check of a group's files: the storage checks of each file, then one pass over each
// data file for what only the records tell.
#include "catalogue/group_check.h"

#include <cstring>
#include <iterator>
#include <tuple>
#include <unordered_set>
#include <vector>

#include "catalogue/records.h"
#include "platform/host_file.h"
#include "storage/index_check.h"

namespace {

struct StringField {
  const char* Name;
  int Offset;
  int Capacity;
};

constexpr StringField kTapeStrings[] = {
    {"TapeNumber", TapeRec::kTapeNumberOffset, TapeRec::kTapeNumberCap},
    {"Brand", TapeRec::kBrandOffset, TapeRec::kBrandCap},
    {"Title", TapeRec::kTitleOffset, TapeRec::kTitleCap},
};

constexpr StringField kProgramStrings[] = {
    {"TapeNumber", ProgRec::kTapeNumberOffset, ProgRec::kNumberCap},
    {"ProgramNumber", ProgRec::kProgramNumberOffset, ProgRec::kNumberCap},
    {"StartPosition", ProgRec::kStartPositionOffset, ProgRec::kNumberCap},
    {"EndPosition", ProgRec::kEndPositionOffset, ProgRec::kNumberCap},
    {"Title", ProgRec::kTitleOffset, ProgRec::kTitleCap},
    {"SubTitle", ProgRec::kSubTitleOffset, ProgRec::kTitleCap},
    {"Category", ProgRec::kCategoryOffset, ProgRec::kCategoryCap},
    {"Star", ProgRec::kStarOffset, ProgRec::kNameCap},
    {"CoStar", ProgRec::kCoStarOffset, ProgRec::kNameCap},
    {"Guests1", ProgRec::kGuests1Offset, ProgRec::kNameCap},
    {"Guests2", ProgRec::kGuests2Offset, ProgRec::kNameCap},
    {"Notes1", ProgRec::kNotes1Offset, ProgRec::kNotesCap},
    {"Notes2", ProgRec::kNotes2Offset, ProgRec::kNotesCap},
    {"Notes3", ProgRec::kNotes3Offset, ProgRec::kNotesCap},
};

std::string TapeKeyOf(const uint8_t* record) {
  return GetShortString(record, TapeRec::kTapeNumberOffset, TapeRec::kTapeNumberCap);
}

std::string ProgramKeyOf(const uint8_t* record) {
  return MakeProgramKey(GetShortString(record, ProgRec::kTapeNumberOffset, ProgRec::kNumberCap),
                        GetShortString(record, ProgRec::kProgramNumberOffset, ProgRec::kNumberCap));
}

std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

// A number as marlconv makes it, its four characters in one word.
uint32_t PackedNumber(const std::string& number) {
  const std::string wide = NormaliseNumber(number);
  uint32_t packed = 0;
  std::memcpy(&packed, wide.data(), sizeof packed);
  return packed;
}

// One pass over a data file: each record in use checked by `record_check`, and looked for
// in its index.
class RecordPass {
 public:
  RecordPass(DataFileCheck& data, IndexFileCheck& index, const std::string& index_name, const char* what,
             RecordKeyFn key_of, const ProblemFn& report)
      : data_(data), index_(index), index_name_(index_name), what_(what), key_of_(key_of), report_(report) {}

  // Calls check(slot, record) for every record in use; returns how many there are.
  template <typename Check>
  int32_t Run(Check&& check) {
    std::vector<uint8_t> record(data_.RecordSize(), 0);
    int32_t in_use = 0;
    for (int32_t n = 1; n < data_.Slots(); ++n) {
      if (data_.Free(n)) continue;
      if (!data_.Read(n, record.data())) break;  // the file ended early: reported with its header
      const int32_t status = GetInt32(record.data(), 0);
      if (status != 0) {
        if (FreedByADelete(n, status)) {
          Problem("slot-off-chain", n, Remedy::kReclaimSlots,
                  "slot " + std::to_string(n) + " is free but not on the free chain: its space is not reused");
        } else {
          Problem("slot-lost", n, Remedy::kDataDamaged,
                  "slot " + std::to_string(n) + " is neither in use nor on the free chain (status word " +
                      std::to_string(status) + ")");
        }
        continue;
      }
      ++in_use;
      CheckIndexed(n, record.data());
      check(n, record.data());
    }
    return in_use;
  }

  void Problem(const char* kind, int32_t slot, Remedy fix, const std::string& text) {
    report_(FileProblem{data_.Name(), kind, slot, text, fix});
  }

  void CheckLengths(int32_t n, const uint8_t* record, const StringField* fields, size_t count) {
    for (size_t i = 0; i < count; ++i) {
      const StringField& f = fields[i];
      if (record[f.Offset] > f.Capacity)
        Problem("length-byte", n, Remedy::kDataDamaged,
                "slot " + std::to_string(n) + ": the length byte of " + f.Name + " is " +
                    std::to_string(record[f.Offset]) + ", above its capacity " + std::to_string(f.Capacity));
    }
  }

 private:
  // True when slot n, off a sound free chain, carries a link as a delete writes one (the
  // FreeHead of that moment: -1 or another slot of the file): a stop between the delete's
  // write of the slot and that of the header left it so.
  bool FreedByADelete(int32_t n, int32_t status) const {
    return data_.ChainSound() && (status == -1 || (status >= 1 && status < data_.Slots() && status != n));
  }

  void CheckIndexed(int32_t n, const uint8_t* record) {
    if (!index_.Walked() || index_.Indexed(n)) return;
    const std::string key = key_of_(record);
    const int32_t holder = index_.Find(key);
    if (holder != 0 && holder != n && HoldsKey(holder, key)) {
      Problem("duplicate-key", n, Remedy::kDataDamaged,
              "slot " + std::to_string(n) + ": " + what_ + " " + Quoted(key) + " is also slot " +
                  std::to_string(holder) + "'s, so only that one can be reached");
      return;
    }
    Problem("not-indexed", n, Remedy::kRebuildIndexes,
            "slot " + std::to_string(n) + ": " + what_ + " " + Quoted(key) + " is not in " + index_name_);
  }

  // True when slot n is a record in use entered under `key`: the index leads the key to a
  // second record of the same number. An entry that leads it past the end of the file, to a
  // free slot or to a record of another key is the index's fault, reported with the index.
  bool HoldsKey(int32_t n, const std::string& key) {
    if (n < 1 || n >= data_.Slots() || data_.Free(n)) return false;
    other_.resize(data_.RecordSize());
    return data_.Read(n, other_.data()) && GetInt32(other_.data(), 0) == 0 && key_of_(other_.data()) == key;
  }

  DataFileCheck& data_;
  IndexFileCheck& index_;
  std::string index_name_;
  const char* what_;
  RecordKeyFn key_of_;
  const ProblemFn& report_;
  std::vector<uint8_t> other_;  // the record an entry leads to, for CheckIndexed
};

}  // namespace

GroupCheckSummary CheckGroupFiles(const GroupFileNames& files, const ProblemFn& report) {
  GroupCheckSummary summary;
  DataFileCheck tapes, programs;
  for (auto [data, name, size] : {std::tuple{&tapes, &files.Tdt, TapeRec::kSize},
                                  std::tuple{&programs, &files.Pdt, ProgRec::kSize}}) {
    const int code = data->Open(*name, static_cast<uint16_t>(size), report);
    if (code != 0) {
      summary.UnreadableFile = *name;
      summary.IoCode = code;
      return summary;
    }
  }
  IndexFileCheck tape_index, program_index;
  for (auto [index, name, length, data, key_of] :
       {std::tuple{&tape_index, &files.Tix, kTapeKeyLength, &tapes, &TapeKeyOf},
        std::tuple{&program_index, &files.Pix, kProgramKeyLength, &programs, &ProgramKeyOf}}) {
    // A missing index is a problem the rebuild mends; one that is there but cannot be read
    // stops the check.
    const int code = index->Run(*name, length, *data, key_of, report);
    if (code != 0 && code != platform::kIoFileNotFound) {
      summary.UnreadableFile = *name;
      summary.IoCode = code;
      return summary;
    }
  }

  // Tape numbers as marlconv would make them, for the programs' tapes.
  std::unordered_set<uint32_t> tape_numbers;
  RecordPass tape_pass(tapes, tape_index, files.Tix, "tape number", TapeKeyOf, report);
  summary.Tapes = tape_pass.Run([&](int32_t n, const uint8_t* record) {
    tape_pass.CheckLengths(n, record, kTapeStrings, std::size(kTapeStrings));
    const std::string number = TapeKeyOf(record);
    if (number.size() < kTapeKeyLength)
      tape_pass.Problem("number-width", n, Remedy::kConvert,
                        "slot " + std::to_string(n) + ": tape number " + Quoted(number) + " is not four wide");
    tape_numbers.insert(PackedNumber(number));
  });

  RecordPass program_pass(programs, program_index, files.Pix, "program key", ProgramKeyOf, report);
  summary.Programs = program_pass.Run([&](int32_t n, const uint8_t* record) {
    program_pass.CheckLengths(n, record, kProgramStrings, std::size(kProgramStrings));
    const std::string tape = GetShortString(record, ProgRec::kTapeNumberOffset, ProgRec::kNumberCap);
    const std::string number = GetShortString(record, ProgRec::kProgramNumberOffset, ProgRec::kNumberCap);
    if (tape.size() < kTapeKeyLength || number.size() < kTapeKeyLength)
      program_pass.Problem("number-width", n, Remedy::kConvert,
                           "slot " + std::to_string(n) + ": program " + Quoted(number) + " of tape " + Quoted(tape) +
                               " has a number that is not four wide");
    if (tapes.Readable() && tape_numbers.count(PackedNumber(tape)) == 0)
      program_pass.Problem("tape-missing", n, Remedy::kConvert,
                           "slot " + std::to_string(n) + ": program " + Quoted(number) + " is on tape " +
                               Quoted(tape) + ", which has no record in " + files.Tdt);
  });
  return summary;
}
