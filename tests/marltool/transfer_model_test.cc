// marltool export, then import into a new group, against a plain model of what a user calls
// the same record: seeded random groups of what old files may hold (numbers not yet four
// wide, in any of their shorter forms; every byte value in every text, blanks at both ends,
// quotes, commas, line breaks; length bytes above the capacity; numbers over the whole
// 16-bit range, dates that are no dates; flag and letter bytes of any value; garbage after
// each text's length and in the reserved tail; deleted records among them) go out and come
// back, and each record of the new group must be the model's:
//   - a zero-filled record with every field as the old record reads (a text cut to its
//     length byte, a length byte above the capacity read as the capacity), the integers and
//     the single bytes (Format, Rating, RecordedPM, Keep) as stored;
//   - the tape number and the program number made four wide as marlconv makes them, so the
//     new group holds one tape per tape number and one program per program key.
// A second round trip from the new group gives back the same records.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "catalogue/records.h"
#include "marltool/exit_codes.h"
#include "tests/marltool/group_contents.h"
#include "tests/marltool/tool_fixture.h"

namespace {

using TransferModelTest = ToolTest;

// ---- the model -------------------------------------------------------------------------
// A short string of capacity `cap` at `offset`, as a reader takes it.
std::string TextAt(const uint8_t* rec, int offset, int cap) {
  const int len = std::min<int>(rec[offset], cap);
  return std::string(reinterpret_cast<const char*>(rec + offset + 1), static_cast<size_t>(len));
}
void PutTextAt(uint8_t* rec, int offset, int cap, const std::string& text) {
  rec[offset] = static_cast<uint8_t>(std::min<size_t>(text.size(), cap));
  for (int i = 0; i < cap; ++i) rec[offset + 1 + i] = i < static_cast<int>(text.size()) ? text[i] : 0;
}
std::string FourWide(const std::string& n) { return n.size() < 4 ? std::string(4 - n.size(), ' ') + n : n; }

struct TextField {
  int Offset, Cap;
};
// Every field of TapeRec past the status word: texts, then the 2-byte integers.
constexpr TextField kTapeTexts[] = {{9, 10}, {28, 30}};
constexpr int kTapeInts[] = {20, 22, 24, 26};
constexpr TextField kProgramTexts[] = {{14, 4},  {19, 4},  {27, 30},  {58, 30},  {101, 15}, {117, 30},
                                       {148, 30}, {179, 30}, {210, 30}, {241, 70}, {312, 70}, {383, 70}};
constexpr int kProgramInts[] = {25, 89, 91, 93, 95, 97};
constexpr int kProgramBytes[] = {24, 99, 100, 454};  // Format, RecordedPM, Rating, Keep

TapeRec ModelTape(const TapeRec& old) {
  TapeRec t;
  PutTextAt(t.Bytes, 4, 4, FourWide(TextAt(old.Bytes, 4, 4)));
  for (const TextField& f : kTapeTexts) PutTextAt(t.Bytes, f.Offset, f.Cap, TextAt(old.Bytes, f.Offset, f.Cap));
  for (int at : kTapeInts) t.Bytes[at] = old.Bytes[at], t.Bytes[at + 1] = old.Bytes[at + 1];
  return t;
}

ProgRec ModelProgram(const ProgRec& old) {
  ProgRec p;
  PutTextAt(p.Bytes, 4, 4, FourWide(TextAt(old.Bytes, 4, 4)));
  PutTextAt(p.Bytes, 9, 4, FourWide(TextAt(old.Bytes, 9, 4)));
  for (const TextField& f : kProgramTexts) PutTextAt(p.Bytes, f.Offset, f.Cap, TextAt(old.Bytes, f.Offset, f.Cap));
  for (int at : kProgramInts) p.Bytes[at] = old.Bytes[at], p.Bytes[at + 1] = old.Bytes[at + 1];
  for (int at : kProgramBytes) p.Bytes[at] = old.Bytes[at];
  return p;
}

// ---- random old groups -------------------------------------------------------------------
class OldGroupMaker {
 public:
  explicit OldGroupMaker(uint32_t seed) : rng_(seed) {}

  // A character: often a plain one, else any byte at all (zero, line ends, quotes, commas,
  // code page 437 letters and signs).
  char Char() {
    static const std::string kPlain = "abcXYZ019 ,\"\r\n\t;'";
    return rng_() % 2 ? kPlain[rng_() % kPlain.size()] : static_cast<char>(rng_());
  }
  // Fills a text field: any length 0 to its capacity (the ends often, blanks at the ends
  // sometimes), now and then a length byte above the capacity; the bytes after the length
  // are left as they were (garbage).
  void Text(uint8_t* rec, int offset, int cap) {
    const unsigned pick = rng_() % 6;
    const int len = pick == 0 ? 0 : pick == 1 ? cap : static_cast<int>(rng_() % (cap + 1));
    for (int i = 0; i < len; ++i) rec[offset + 1 + i] = static_cast<uint8_t>(Char());
    if (len > 0 && rng_() % 4 == 0) rec[offset + 1] = ' ';
    if (len > 0 && rng_() % 4 == 0) rec[offset + len] = ' ';
    rec[offset] = static_cast<uint8_t>(len == cap && rng_() % 4 == 0 ? cap + 1 + rng_() % 200 : len);
  }
  // A number four wide: digits and letters mostly, blanks in front or anywhere, any byte
  // now and then.
  std::string Number() {
    std::string n(4, ' ');
    const int blanks = static_cast<int>(rng_() % 5);
    for (int i = blanks; i < 4; ++i) {
      const unsigned pick = rng_() % 10;
      n[i] = pick < 6 ? "0123456789AB"[rng_() % 12] : pick < 8 ? ' ' : static_cast<char>(rng_());
    }
    return n;
  }
  // A number as an old file may store it: four wide, or with some of its leading blanks
  // left off (the length byte shorter), now and then with a length byte above 4.
  void StoreNumber(uint8_t* rec, int offset, const std::string& four_wide) {
    size_t lead = four_wide.find_first_not_of(' ');
    if (lead == std::string::npos) lead = 4;
    const size_t drop = rng_() % (lead + 1);
    const std::string stored = four_wide.substr(drop);
    for (size_t i = 0; i < stored.size(); ++i) rec[offset + 1 + i] = static_cast<uint8_t>(stored[i]);
    rec[offset] = static_cast<uint8_t>(stored.size() == 4 && rng_() % 5 == 0 ? 4 + 1 + rng_() % 100 : stored.size());
  }
  int16_t Int() {
    static const int16_t kOdd[] = {-32768, -32767, -1, 0, 1, 2, 12, 13, 29, 31, 59, 60, 1900, 1999, 2000, 32767};
    return rng_() % 2 ? kOdd[rng_() % 16] : static_cast<int16_t>(rng_());
  }
  template <typename Rec>
  Rec Garbage() {
    Rec rec;
    for (uint8_t& b : rec.Bytes) b = static_cast<uint8_t>(rng_());
    rec.Bytes[0] = rec.Bytes[1] = rec.Bytes[2] = rec.Bytes[3] = 0;
    return rec;
  }
  void PutInt(uint8_t* rec, int at) {
    const auto v = static_cast<uint16_t>(Int());
    rec[at] = static_cast<uint8_t>(v & 0xFF);
    rec[at + 1] = static_cast<uint8_t>(v >> 8);
  }
  TapeRec Tape(const std::string& number) {
    TapeRec t = Garbage<TapeRec>();
    StoreNumber(t.Bytes, 4, number);
    for (const TextField& f : kTapeTexts) Text(t.Bytes, f.Offset, f.Cap);
    for (int at : kTapeInts) PutInt(t.Bytes, at);
    return t;
  }
  ProgRec Program(const std::string& tape, const std::string& number) {
    ProgRec p = Garbage<ProgRec>();
    StoreNumber(p.Bytes, 4, tape);
    StoreNumber(p.Bytes, 9, number);
    for (const TextField& f : kProgramTexts) Text(p.Bytes, f.Offset, f.Cap);
    for (int at : kProgramInts) PutInt(p.Bytes, at);
    for (int at : kProgramBytes) p.Bytes[at] = static_cast<uint8_t>(rng_() % 3 ? "SLE GPMRXN\x01"[rng_() % 11] : rng_());
    p.Bytes[99] = static_cast<uint8_t>(rng_() % 3 ? rng_() % 2 : rng_());
    p.Bytes[454] = static_cast<uint8_t>(rng_() % 3 ? rng_() % 2 : rng_());
    return p;
  }
  std::mt19937& Rng() { return rng_; }

 private:
  std::mt19937 rng_;
};

// An old group of random tapes and programs, stored as an old marlova would have left it:
// each record under the key its stored numbers make, a few records deleted again.
// `expected_*` get the model's record for each four-wide key.
void MakeOldGroup(uint32_t seed, std::map<std::string, TapeRec>& expected_tapes,
                  std::map<std::string, ProgRec>& expected_programs) {
  OldGroupMaker make(seed);
  RecordFile tape_file, program_file;
  KeyIndex tape_index, program_index;
  MakeFile(tape_file, "OLD.TDT", TapeRec::kSize);
  MakeIndex(tape_index, "OLD.TIX", 4, false);
  MakeFile(program_file, "OLD.PDT", ProgRec::kSize);
  MakeIndex(program_index, "OLD.PIX", 8, false);
  std::set<std::string> old_tape_keys, old_program_keys;
  std::vector<std::string> tapes;
  for (int i = 0; i < 40; ++i) {
    const std::string number = make.Number();
    const TapeRec tape = make.Tape(number);
    std::string key = tape.TapeNumber();
    const bool deleted = i % 9 == 4;
    if (!deleted && expected_tapes.count(number)) continue;  // one tape per number
    if (old_tape_keys.count(key)) continue;
    int32_t n = 0;
    AddRec(tape_file, n, tape.Bytes);
    AddKey(tape_index, n, key);
    if (deleted) {
      DeleteKey(tape_index, n, key);
      DeleteRec(tape_file, n);
      continue;
    }
    old_tape_keys.insert(key);
    expected_tapes[number] = ModelTape(tape);
    tapes.push_back(number);
  }
  for (int i = 0; i < 120; ++i) {
    const std::string tape_number = tapes[make.Rng()() % tapes.size()];
    const std::string number = make.Number();
    const ProgRec program = make.Program(tape_number, number);
    std::string key = MakeProgramKey(program.TapeNumber(), program.ProgramNumber());
    const bool deleted = i % 11 == 5;
    if (!deleted && expected_programs.count(tape_number + number)) continue;
    if (old_program_keys.count(key)) continue;  // "1"+"12" and "11"+"2" are one old key
    int32_t n = 0;
    AddRec(program_file, n, program.Bytes);
    AddKey(program_index, n, key);
    if (deleted) {
      DeleteKey(program_index, n, key);
      DeleteRec(program_file, n);
      continue;
    }
    old_program_keys.insert(key);
    expected_programs[tape_number + number] = ModelProgram(program);
  }
  CloseFile(tape_file);
  CloseIndex(tape_index);
  CloseFile(program_file);
  CloseIndex(program_index);
}

::testing::AssertionResult SameRecords(const std::string& what, const uint8_t* want, const uint8_t* got, int size) {
  for (int i = 0; i < size; ++i)
    if (want[i] != got[i])
      return ::testing::AssertionFailure() << what << ": byte " << i << " is " << int(got[i]) << ", the model's "
                                           << int(want[i]);
  return ::testing::AssertionSuccess();
}

TEST_F(TransferModelTest, ExportThenImportGivesTheModelsRecords) {
  for (uint32_t seed : {1u, 2u, 3u, 4u, 5u, 6u}) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    const std::string out = "SEED" + std::to_string(seed);
    std::map<std::string, TapeRec> tapes;
    std::map<std::string, ProgRec> programs;
    MakeOldGroup(seed, tapes, programs);
    ToolRun run = Tool({"export", "OLD", "--force"});
    ASSERT_EQ(run.code, kExitOk) << run.err;
    run = Tool({"import", out, "--tapes", "OLD-tapes.csv", "--programs", "OLD-programs.csv"});
    ASSERT_EQ(run.code, kExitOk) << run.err;
    ASSERT_TRUE(SoundGroup(out));

    const GroupContents got = ReadGroupContents(out);
    ASSERT_EQ(got.Tapes.size(), tapes.size());
    ASSERT_EQ(got.Programs.size(), programs.size());
    auto want_tape = tapes.begin();  // the index order is the keys' byte order
    for (const TapeRec& t : got.Tapes) {
      ASSERT_EQ(t.TapeNumber(), want_tape->first);
      EXPECT_TRUE(SameRecords("tape \"" + want_tape->first + "\"", want_tape->second.Bytes, t.Bytes, TapeRec::kSize));
      ++want_tape;
    }
    auto want_program = programs.begin();
    for (const ProgRec& p : got.Programs) {
      ASSERT_EQ(MakeProgramKey(p.TapeNumber(), p.ProgramNumber()), want_program->first);
      EXPECT_TRUE(SameRecords("program \"" + want_program->first + "\"", want_program->second.Bytes, p.Bytes,
                              ProgRec::kSize));
      ++want_program;
    }

    // From the new group a second round trip changes nothing.
    run = Tool({"export", out, "--tapes", "again-t.csv", "--programs", "again-p.csv", "--force"});
    ASSERT_EQ(run.code, kExitOk) << run.err;
    run = Tool({"import", out + "B", "--tapes", "again-t.csv", "--programs", "again-p.csv"});
    ASSERT_EQ(run.code, kExitOk) << run.err;
    const GroupContents again = ReadGroupContents(out + "B");
    ASSERT_EQ(again.Tapes.size(), got.Tapes.size());
    ASSERT_EQ(again.Programs.size(), got.Programs.size());
    for (size_t i = 0; i < got.Tapes.size(); ++i)
      EXPECT_TRUE(SameRecords("tape again", got.Tapes[i].Bytes, again.Tapes[i].Bytes, TapeRec::kSize));
    for (size_t i = 0; i < got.Programs.size(); ++i)
      EXPECT_TRUE(SameRecords("program again", got.Programs[i].Bytes, again.Programs[i].Bytes, ProgRec::kSize));
    for (const char* ext : {".TDT", ".TIX", ".PDT", ".PIX"}) {
      std::filesystem::remove("OLD" + std::string(ext));
    }
  }
}

}  // namespace
