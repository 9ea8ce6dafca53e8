// The pick lists against a model of them: a plain picture of the list window (its fifteen
// lines, which entry each shows, where the highlight is) that follows the rules of the lists
// key by key. Long random key sequences, seeded and so repeatable, run through TapeList and
// ProgramList and through the model; after every key the window's characters and colour
// sets and the cursor must be the model's, and when the list closes, the record picked, the
// number of beeps and the screen left behind.
//
// The model follows the lists' documented choices: a line inserted at the top pushes an entry
// out of the window only when all fifteen lines were in use, so the bottom entry is always
// the last one shown; and a tape's programs are those whose keys begin with its number and
// whose records carry it (keys of an unnumbered tape can sort among another tape's).
#include <algorithm>
#include <array>
#include <map>
#include <random>
#include <set>

#include "tests/catalogue/catalogue_test.h"

namespace {

struct ModelEntry {
  std::string Number;  // as shown, before right-alignment
  std::string Title;
  int32_t RecordNo = 0;
};

constexpr int kLines = 15;
constexpr int kLeft = 10, kTop = 5, kRight = 50, kBottom = 21;  // the frame

// What the list window shows and what the list will do with each key.
class ListModel {
 public:
  ListModel(std::vector<ModelEntry> entries, std::string title) : entries_(std::move(entries)), title_(std::move(title)) {
    shown_.fill(-1);
    DrawPage(0);  // the first page; top and highlight on the first entry
  }

  // One key code (an extended key by its scan code). Returns true when the list closes.
  bool Key(int code) {
    const int last = static_cast<int>(entries_.size()) - 1;
    switch (code) {
      case 80:  // Down
        if (highlighted_ == last) return Beep();
        ++highlighted_;
        if (line_ < kLines - 1) {
          ++line_;
        } else {  // the window scrolls up one line
          std::rotate(shown_.begin(), shown_.begin() + 1, shown_.end());
          shown_[kLines - 1] = highlighted_;
        }
        return false;
      case 72:  // Up
        if (highlighted_ == 0) return Beep();
        --highlighted_;
        if (line_ > 0) {
          --line_;
        } else {  // a line is inserted at the top; the last line falls out
          std::rotate(shown_.rbegin(), shown_.rbegin() + 1, shown_.rend());
          shown_[0] = highlighted_;
        }
        return false;
      case 81: {  // PgDn
        const int bottom = Bottom();
        if (bottom == last) return Beep();
        shown_.fill(-1);
        DrawPage(bottom);
        return false;
      }
      case 73: {  // PgUp
        const int top = shown_[0];
        if (top == 0) return Beep();
        shown_.fill(-1);
        DrawPage(std::max(0, top - (kLines - 1)));
        return false;
      }
      case 71:  // Home: no clearing first
        DrawPage(0);
        return false;
      case 79:  // End
        DrawPage(std::max(0, last - (kLines - 1)));
        return false;
      case 13:
        result_ = entries_[static_cast<size_t>(highlighted_)].RecordNo;
        return true;
      case 27:
        result_ = 0;
        return true;
      default:
        return Beep();
    }
  }

  int32_t Result() const { return result_; }
  int Beeps() const { return beeps_; }
  // The cell the model expects at (col, row) of the frame and its inside, and the colour set.
  std::pair<uint8_t, int> Cell(int col, int row) const {
    if (row == kTop || row == kBottom) {
      if (col == kLeft) return {row == kTop ? 201 : 200, 5};
      if (col == kRight) return {row == kTop ? 187 : 188, 5};
      const size_t at = static_cast<size_t>(col - kLeft - 1);
      if (row == kTop && at < title_.size()) return {static_cast<uint8_t>(title_[at]), 5};
      return {205, 5};
    }
    if (col == kLeft || col == kRight) return {186, 5};
    const int line = row - kTop - 1;
    const size_t at = static_cast<size_t>(col - kLeft - 1);
    if (shown_[static_cast<size_t>(line)] < 0 || at >= 35) return {' ', 5};
    return {static_cast<uint8_t>(Line(shown_[static_cast<size_t>(line)])[at]), line == line_ ? 10 : 5};
  }
  // After each key the cursor stands just after the highlighted line.
  int CursorCol() const { return kLeft + 1 + 35; }
  int CursorRow() const { return kTop + 1 + line_; }

 private:
  // Up to fifteen entries from `from` on lines 1 to 15; the highlight on line 1.
  void DrawPage(int from) {
    for (int line = 0; line < kLines && from + line < static_cast<int>(entries_.size()); ++line)
      shown_[static_cast<size_t>(line)] = from + line;
    highlighted_ = from;
    line_ = 0;
  }
  int Bottom() const {
    int bottom = -1;
    for (int e : shown_)
      if (e >= 0) bottom = e;
    return bottom;
  }
  std::string Line(int e) const {
    const ModelEntry& entry = entries_[static_cast<size_t>(e)];
    std::string line(35, ' ');  // the number right-aligned in 4, a blank, the title
    line.replace(4 - std::min<size_t>(4, entry.Number.size()), std::min<size_t>(4, entry.Number.size()), entry.Number);
    line.replace(5, std::min<size_t>(30, entry.Title.size()), entry.Title);
    return line;
  }
  bool Beep() {
    ++beeps_;
    return false;
  }

  std::vector<ModelEntry> entries_;
  std::string title_;
  std::array<int, kLines> shown_{};  // the entry on each line, -1 for a blank line
  int highlighted_ = 0;
  int line_ = 0;  // 0-based line of the highlight
  int32_t result_ = -1;
  int beeps_ = 0;
};

// A key of the script and the code the list reads for it.
struct ScriptKey {
  const char* Name;
  int Code;
};
// Moves, the capitals that move, keys the list refuses, and the keys that close it.
const ScriptKey kMoves[] = {{"{Down}", 80}, {"{Up}", 72}, {"{PgDn}", 81}, {"{PgUp}", 73}, {"{Home}", 71},
                            {"{End}", 79},  {"P", 80},    {"H", 72},      {"Q", 81},      {"I", 73},
                            {"G", 71},      {"O", 79}};
const ScriptKey kRefused[] = {{"p", 112},      {"h", 104},     {"q", 113},    {"g", 103},  {"o", 111},
                              {"i", 105},      {"x", 120},     {"7", 55},     {" ", 32},   {"{F1}", 59},
                              {"{F10}", 68},   {"{Left}", 75}, {"{Right}", 77}, {"{Ins}", 82}, {"{Del}", 83},
                              {"{Tab}", 9},    {"{S-Tab}", 15}, {"{BS}", 8},  {"{C-Z}", 26}, {"{C-End}", 117},
                              {"{C-Left}", 115}, {"{#200}", 200}};
const ScriptKey kClosers[] = {{"{Enter}", 13}, {"{Esc}", 27}, {"{C-M}", 13}};

class PickListModelTest : public CatalogueTest, public ::testing::WithParamInterface<unsigned> {
 protected:
  std::mt19937 rng_{GetParam()};
  int Pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng_); }

  // A title of 0 to 30 characters, full ones often, of printable and upper code page bytes.
  std::string RandomTitle() {
    const int length = Pick(4) == 0 ? 30 : Pick(31);
    std::string title;
    for (int i = 0; i < length; ++i)
      title += static_cast<char>(Pick(5) == 0 ? 128 + Pick(127) : 32 + Pick(95));
    return title;
  }
  // A number as old and new groups hold them: four wide, with blanks inside, or shorter.
  std::string RandomNumber() {
    switch (Pick(4)) {
      case 0: return NormaliseNumber(std::to_string(1 + Pick(9999)));
      case 1: return NormaliseNumber(std::to_string(Pick(10)) + " " + std::to_string(Pick(100)));
      case 2: return std::to_string(Pick(1000));  // from before numbers were right-justified
      default: return NormaliseNumber(std::to_string(1 + Pick(40)));
    }
  }

  // Runs one list with random keys until a closing key, against the model; `steps` counts the
  // keys typed.
  void RunOnce(int32_t (*list)(Catalogue&), std::vector<ModelEntry> entries, const std::string& title, int& steps) {
    ListModel model(std::move(entries), title);
    const int length = 1 + Pick(Pick(3) == 0 ? 40 : 600);
    std::vector<ScriptKey> keys;
    for (int i = 1; i < length; ++i) {
      const int kind = Pick(10);
      if (kind < 7) keys.push_back(kMoves[Pick(std::size(kMoves))]);
      else if (kind < 9) keys.push_back(kMoves[Pick(2)]);  // Down and Up more often
      else keys.push_back(kRefused[Pick(std::size(kRefused))]);
    }
    keys.push_back(kClosers[Pick(std::size(kClosers))]);
    std::string script;
    for (const ScriptKey& k : keys) script += k.Name;

    const TapeRec tape = Cat().CurrentTape;
    const ProgRec program = Cat().CurrentProgram;
    const int32_t tape_recno = Cat().TapeRecNo, program_recno = Cat().ProgramRecNo;
    const std::string program_key = Cat().ProgramKey;
    const platform::ScreenShot before = Term().Current();
    const int beeps_before = Beeps();
    const uint8_t normal = ColourSetAttribute(5), highlight = ColourSetAttribute(10);
    const size_t start = Term().Shots().size();
    const int sets[] = {1, 3, 6, 10};  // whatever set the caller has in force
    UseColourSet(sets[Pick(std::size(sets))]);
    Type(script);
    const int32_t picked = list(Cat());

    for (size_t k = 0; k < keys.size(); ++k) {
      ++steps;
      const platform::ScreenShot& shot = Shot(start + k);
      SCOPED_TRACE(::testing::Message() << "seed " << GetParam() << ", key " << k << " (" << keys[k].Name << ")");
      for (int row = 1; row <= 25; ++row)
        for (int col = 1; col <= 80; ++col) {
          const auto& cell = shot.image.cells[row - 1][col - 1];
          if (row >= kTop && row <= kBottom && col >= kLeft && col <= kRight) {
            const auto [ch, set] = model.Cell(col, row);
            if (cell.ch != ch || cell.attr != (set == 10 ? highlight : normal))
              FAIL() << "at " << col << "," << row << ": " << int(cell.ch) << " in set " << SetOf(cell.attr)
                     << ", expected " << int(ch) << " in set " << set << "\n" << shot.Text();
          } else {
            const auto& under = before.image.cells[row - 1][col - 1];
            if (cell.ch != under.ch || cell.attr != under.attr) FAIL() << "outside at " << col << "," << row;
          }
        }
      ASSERT_EQ(shot.image.cursor_col, model.CursorCol());
      ASSERT_EQ(shot.image.cursor_row, model.CursorRow());
      const bool closed = model.Key(keys[k].Code);
      ASSERT_EQ(closed, k + 1 == keys.size());
    }
    SCOPED_TRACE(::testing::Message() << "seed " << GetParam() << ", closed");
    EXPECT_EQ(picked, model.Result());
    EXPECT_EQ(Beeps() - beeps_before, model.Beeps());
    ExpectScreenAsBefore(before);
    EXPECT_EQ(CurrentColourSet(), 1);
    EXPECT_EQ(SavedRowDepth(), 0u);
    EXPECT_TRUE(cf::SameRecord(tape, Cat().CurrentTape));
    EXPECT_TRUE(cf::SameRecord(program, Cat().CurrentProgram));
    EXPECT_EQ(tape_recno, Cat().TapeRecNo);
    EXPECT_EQ(program_recno, Cat().ProgramRecNo);
    EXPECT_EQ(program_key, Cat().ProgramKey);
  }

  void ExpectScreenAsBefore(const platform::ScreenShot& before) {
    const platform::ScreenShot after = Term().Current();
    for (int r = 1; r <= 25; ++r)
      for (int c = 1; c <= 80; ++c) {
        ASSERT_EQ(after.image.cells[r - 1][c - 1].ch, before.image.cells[r - 1][c - 1].ch) << c << "," << r;
        ASSERT_EQ(after.image.cells[r - 1][c - 1].attr, before.image.cells[r - 1][c - 1].attr) << c << "," << r;
      }
  }

  // Something on the screen under the list, in a colour set of its own, to see it come back.
  void PaintUnder() {
    UseColourSet(3);
    for (int row = 3; row <= 23; ++row) WriteAt(1 + Pick(60), row, RandomTitle());
    UseColourSet(1);
  }
};

// Groups of 1, 2, a window less one, a window full, one and two more, and a few hundred
// tapes: the list holds every key of the tape index in key order.
TEST_P(PickListModelTest, TapeListFollowsTheModel) {
  int steps = 0;
  int group = 0;
  for (int count : {1, 2, 14, 15, 16, 17, 29, 30, 31, 300}) {
    if (HasFatalFailure()) return;
    SCOPED_TRACE(count);
    std::map<std::string, TapeRec> tapes;  // by key, one record per number
    while (static_cast<int>(tapes.size()) < count) {
      const std::string number = RandomNumber();
      TapeRec tape;
      tape.SetTapeNumber(number);
      tape.SetTitle(RandomTitle());
      tapes.emplace(number, tape);
    }
    std::vector<TapeRec> records;
    for (const auto& [key, tape] : tapes) records.push_back(tape);
    std::shuffle(records.begin(), records.end(), rng_);
    std::string name = "T";
    name += std::to_string(group++);
    const cf::GroupRecords numbers = MakeAndOpen(records, {}, name);
    std::vector<ModelEntry> entries;
    for (const auto& [key, tape] : tapes) {
      const size_t at = static_cast<size_t>(
          std::find_if(records.begin(), records.end(), [&](const TapeRec& r) { return r.TapeNumber() == key; }) -
          records.begin());
      entries.push_back({key, tape.Title(), numbers.Tapes[at]});
    }
    PaintUnder();
    const int sessions = count < 20 ? 2 : 3;
    for (int s = 0; s < sessions && !HasFatalFailure(); ++s)
      RunOnce(TapeList, entries, "Tapes In Library", steps);
  }
  RecordProperty("steps", steps);
}

// A group of tapes with 0, 1, 2, 15, 16 and a couple of hundred programs, program numbers
// empty, with blanks inside or four wide, and an unnumbered tape whose keys sort among
// those of tape 1: each tape's list holds its own programs in key order.
TEST_P(PickListModelTest, ProgramListFollowsTheModel) {
  struct TapePlan {
    std::string Number;
    int Programs;
  };
  const TapePlan plans[] = {{"", 3},          {"   1", 16}, {"   2", 0},  {"   3", 1}, {" 1 2", 2},
                            {NormaliseNumber("40"), 15}, {"   5", 230}, {"   6", 0}, {"  77", 14}};
  std::vector<TapeRec> tapes;
  std::vector<ProgRec> programs;
  std::set<std::string> keys;
  for (const TapePlan& plan : plans) {
    TapeRec tape;
    tape.SetTapeNumber(plan.Number);
    tape.SetTitle(RandomTitle());
    tapes.push_back(tape);
    int made = 0;
    while (made < plan.Programs) {
      std::string number = Pick(20) == 0 ? "" : Pick(4) == 0 ? NormaliseNumber(std::to_string(Pick(10)) + " " + std::to_string(Pick(10)))
                                                              : NormaliseNumber(std::to_string(1 + Pick(999)));
      if (plan.Number.empty() && number.empty()) continue;  // no key of no characters
      const std::string key = MakeProgramKey(plan.Number, number);
      if (!keys.insert(key).second) continue;
      ProgRec program = cf::MakeProgram("1", "1", RandomTitle());
      program.SetTapeNumber(plan.Number);
      program.SetProgramNumber(number);
      programs.push_back(program);
      ++made;
    }
  }
  std::shuffle(programs.begin(), programs.end(), rng_);
  const cf::GroupRecords numbers = MakeAndOpen(tapes, programs, "PROGS");

  int steps = 0;
  for (size_t t = 0; t < std::size(plans); ++t) {
    if (HasFatalFailure()) return;
    SCOPED_TRACE("tape \"" + plans[t].Number + "\"");
    std::map<std::string, ModelEntry> by_key;
    for (size_t p = 0; p < programs.size(); ++p) {
      const std::string key = cf::ProgramKeyOf(programs[p]);
      if (key.compare(0, plans[t].Number.size(), plans[t].Number) == 0 && programs[p].TapeNumber() == plans[t].Number)
        by_key[key] = {programs[p].ProgramNumber(), programs[p].Title(), numbers.Programs[p]};
    }
    std::vector<ModelEntry> entries;
    for (const auto& [key, entry] : by_key) entries.push_back(entry);
    ASSERT_EQ(static_cast<int>(entries.size()), plans[t].Programs);

    Cat().CurrentTape = cf::TapeOnDisk("PROGS.TDT", numbers.Tapes[t]);
    PaintUnder();
    if (entries.empty()) {  // the message, and no list
      const platform::ScreenShot before = Term().Current();
      Type("{Enter}");
      EXPECT_EQ(ProgramList(Cat()), 0);
      EXPECT_EQ(KindSetOf("There are no programs on that tape"), 3);
      ExpectScreenAsBefore(before);
      EXPECT_EQ(CurrentColourSet(), 1);
      continue;
    }
    const int sessions = entries.size() < 20 ? 2 : 6;
    for (int s = 0; s < sessions && !HasFatalFailure(); ++s) RunOnce(ProgramList, entries, "Programs in Library", steps);
  }
  RecordProperty("steps", steps);
}

TEST_P(PickListModelTest, AnEmptyTapeIndexGivesTheWarningAndNoList) {
  MakeAndOpen({}, {}, "NONE");
  PaintUnder();
  const platform::ScreenShot before = Term().Current();
  Type(kClosers[Pick(std::size(kClosers))].Name);
  EXPECT_EQ(TapeList(Cat()), 0);
  EXPECT_EQ(KindSetOf("There are no tapes in the library"), 6);
  ExpectScreenAsBefore(before);
  EXPECT_EQ(CurrentColourSet(), 1);
  EXPECT_EQ(SavedRowDepth(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Seeds, PickListModelTest, ::testing::Values(1u, 2u, 3u, 1990u, 65535u));

}  // namespace
