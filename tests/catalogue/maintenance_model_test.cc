// The tape and program commands followed through long mixed sessions against a plain model
// of the catalogue as the user sees it: a map of tapes by number and of programs by key, the
// two forms as texts and markers, and the questions and messages each command shows for
// each answer. Seeded random sessions of Select, Add, Change and Delete of tapes and
// programs (Y and N to every question, refused answers, replacements, numbers of none to
// four characters and with blanks, "?" and the pick lists, every way out of a form) type the
// keys the model chooses; after every command the two are compared: what the screen showed
// at each key read (the prompt row, a message box's text and colour set, the pick list),
// every record and index entry on disk with the free chains, the selection flags and
// current records, and the contents of both forms.
#include <deque>
#include <map>
#include <random>
#include <sstream>

#include "tests/catalogue/catalogue_test.h"

namespace {

using platform::KeyEvent;

// ---- keys -----------------------------------------------------------------------------------
KeyEvent Plain(int code) { return {code, 0}; }
KeyEvent Ext(int scan) { return {0, scan}; }
const KeyEvent kTab = Plain(9), kEnter = Plain(13), kEsc = Plain(27), kCtrlZ = Plain(26), kSpace = Plain(32);
const KeyEvent kShiftTab = Ext(15), kUp = Ext(72), kDown = Ext(80), kHome = Ext(71), kEnd = Ext(79),
               kLeft = Ext(75), kRight = Ext(77), kF5 = Ext(63), kF10 = Ext(68), kCtrlEnd = Ext(117),
               kPgUp = Ext(73);

// A terminal that tells, at every key read, what the screen shows: a message box ("M", the
// colour set of its text and the text), the pick list ("L" and its title) or the prompt row
// ("P" and row 24's first 70 columns, without trailing blanks): the field's label while a
// field is edited, the question while one is asked.
class ModelTerminal : public platform::ScriptedTerminal {
 public:
  std::deque<KeyEvent> keys;
  std::vector<std::string> seen;

  // Keys typed with Type (opening the group) are read as a scripted terminal reads them.
  int ReadEvent(int* scan) override {
    if (keys.empty()) return ScriptedTerminal::ReadEvent(scan);
    seen.push_back(Describe(Current()));
    const KeyEvent k = keys.front();
    keys.pop_front();
    *scan = k.scan;
    return k.code;
  }
  int PollEvent(int*) override { return -1; }
  // The status panel is handed over at once when it is shown: "S" and its second line.
  void Flush() override {
    const platform::ScreenShot shot = Current();
    const auto at = [&shot](int col, int row) { return static_cast<uint8_t>(shot.RowText(row)[col - 1]); };
    if (at(10, 10) == 218 && at(69, 10) == 191 && at(10, 19) == 192 && at(69, 19) == 217)
      seen.push_back("S:" + Trimmed(shot.RowText(12).substr(10, 58)));
  }

  static std::string Trimmed(std::string s) {
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
  }
  static int SetOf(uint8_t attr) {
    for (int n = 1; n <= 10; ++n)
      if (n != 4 && ColourSetAttribute(n) == attr) return n;
    return 0;
  }
  static std::string Describe(const platform::ScreenShot& shot) {
    for (int r = 4; r <= 25; ++r)
      if (shot.RowText(r).find("Press a key to continue...") != std::string::npos)
        return "M" + std::to_string(SetOf(shot.AttrAt(6, r - 3))) + ":" + Trimmed(shot.RowText(r - 3).substr(5, 68));
    for (const char* title : {"Tapes In Library", "Programs in Library"})
      if (shot.RowText(5).find(title) != std::string::npos) return std::string("L:") + title;
    return "P:" + Trimmed(shot.RowText(24).substr(0, 70));
  }
};

// ---- numbers and texts as the catalogue defines them -----------------------------------------
std::string Normalised(const std::string& n) { return n.size() >= 4 ? n.substr(0, 4) : std::string(4 - n.size(), ' ') + n; }
bool AllBlanks(const std::string& n) { return !n.empty() && n.find_first_not_of(' ') == std::string::npos; }

// A 32-bit whole number: blanks, a sign, then digits or "$" and hex digits, nothing after;
// the low 16 bits, or 0 when the text is no number.
int16_t TextToIntModel(const std::string& t) {
  size_t i = 0;
  while (i < t.size() && t[i] == ' ') ++i;
  bool negative = false;
  if (i < t.size() && (t[i] == '+' || t[i] == '-')) negative = t[i++] == '-';
  int base = 10;
  if (i < t.size() && t[i] == '$') base = 16, ++i;
  if (i == t.size()) return 0;
  int64_t v = 0;
  for (; i < t.size(); ++i) {
    const char c = t[i];
    int d;
    if (c >= '0' && c <= '9') d = c - '0';
    else if (base == 16 && c >= 'a' && c <= 'f') d = c - 'a' + 10;
    else if (base == 16 && c >= 'A' && c <= 'F') d = c - 'A' + 10;
    else return 0;
    v = v * base + d;
    if (v > 0xFFFFFFFFLL) return 0;
  }
  if (negative) v = -v;
  if (base == 10 && (v > INT32_MAX || v < INT32_MIN)) return 0;
  return static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint64_t>(v) & 0xFFFF));
}
std::string IntToTextModel(int16_t v) { return std::to_string(v).substr(0, 5); }

// ---- the forms ------------------------------------------------------------------------------
enum class Kind { kText, kByte, kInteger, kFormat, kRating, kSwitch };
struct Position {
  const char* label;
  int width;
  Kind kind;
  bool zero_fill;
};
constexpr Position kTapePositions[7] = {
    {"Tape Number:", 4, Kind::kText, false},   {"Brand:", 10, Kind::kText, false},
    {"Date Purchased:", 2, Kind::kByte, true}, {"", 2, Kind::kByte, true},
    {"", 4, Kind::kInteger, true},             {"Tape Length:", 4, Kind::kInteger, false},
    {"Title:", 30, Kind::kText, false}};
constexpr Position kProgramPositions[23] = {
    {"Program Nbr:", 4, Kind::kText, false},   {"Start Position:", 4, Kind::kInteger, true},
    {"End Position:", 4, Kind::kInteger, true}, {"Length:", 4, Kind::kInteger, false},
    {"", 0, Kind::kFormat, false},             {"Date Recorded:", 2, Kind::kByte, true},
    {"", 2, Kind::kByte, true},                {"", 4, Kind::kInteger, true},
    {"Time:", 2, Kind::kByte, true},           {"", 2, Kind::kByte, true},
    {"PM", 0, Kind::kSwitch, false},           {"Title:", 30, Kind::kText, false},
    {"SubTitle:", 30, Kind::kText, false},     {"Star:", 30, Kind::kText, false},
    {"Co-Star:", 30, Kind::kText, false},      {"Guests:", 30, Kind::kText, false},
    {"", 30, Kind::kText, false},              {"", 0, Kind::kRating, false},
    {"Keep", 0, Kind::kSwitch, false},         {"Category:", 15, Kind::kText, false},
    {"Notes:", 70, Kind::kText, false},        {"", 70, Kind::kText, false},
    {"", 70, Kind::kText, false}};
// Program positions by name (1-based, as in the form's order).
enum : int { kPNumber = 1, kPStart, kPEnd, kPLength, kPFormat, kPMonth, kPDay, kPYear, kPHour, kPMinute, kPPM,
             kPTitle, kPSubTitle, kPStar, kPCoStar, kPGuests1, kPGuests2, kPRating, kPKeep, kPCategory,
             kPNotes1, kPNotes2, kPNotes3 };
constexpr char kFormatLetters[3] = {'S', 'L', 'E'};
constexpr char kRatingLetters[6] = {'G', 'P', 'M', 'R', 'X', 'N'};

struct FormModel {
  std::string tape[8];      // 1..7
  std::string program[24];  // 1..23, the text positions
  bool format[3] = {true, false, false};
  bool rating[6] = {false, false, false, false, false, true};
  bool pm = false, keep = false;

  void ClearTape() {
    for (auto& t : tape) t.clear();
  }
  void ClearProgram() {
    for (auto& t : program) t.clear();
    for (bool& f : format) f = false;
    format[2] = true;
    for (bool& r : rating) r = false;
    rating[5] = true;
    pm = keep = false;
  }
};

// A value as a field keeps it once shown: a zero-filled field that holds text is padded.
std::string Shown(const Position& p, const std::string& value) {
  if (p.zero_fill && !value.empty() && static_cast<int>(value.size()) < p.width)
    return std::string(p.width - value.size(), '0') + value;
  return value;
}
// A value as EditField leaves it: an empty number becomes "0", then a zero-filled field is
// padded (an empty text of one too).
std::string Edited(const Position& p, std::string value) {
  if (p.kind != Kind::kText && value.empty()) value = "0";
  if (p.zero_fill && static_cast<int>(value.size()) < p.width) value = std::string(p.width - value.size(), '0') + value;
  return value;
}

void ShowTapeModel(FormModel& f, const TapeRec& t) {
  f.tape[1] = t.TapeNumber();
  f.tape[2] = t.Brand();
  f.tape[3] = IntToTextModel(t.PurchaseMonth());
  f.tape[4] = IntToTextModel(t.PurchaseDay());
  f.tape[5] = IntToTextModel(t.PurchaseYear());
  f.tape[6] = IntToTextModel(t.TapeLength());
  f.tape[7] = t.Title();
  for (int i = 1; i <= 7; ++i) f.tape[i] = Shown(kTapePositions[i - 1], f.tape[i]);
}
TapeRec TapeFromFormModel(const FormModel& f) {
  TapeRec t;
  t.SetTapeNumber(f.tape[1]);
  t.SetBrand(f.tape[2]);
  t.SetPurchaseMonth(TextToIntModel(f.tape[3]));
  t.SetPurchaseDay(TextToIntModel(f.tape[4]));
  t.SetPurchaseYear(TextToIntModel(f.tape[5]));
  t.SetTapeLength(TextToIntModel(f.tape[6]));
  t.SetTitle(f.tape[7]);
  return t;
}
void ShowProgramModel(FormModel& f, const ProgRec& p) {
  f.program[kPNumber] = p.ProgramNumber();
  f.program[kPStart] = p.StartPosition();
  f.program[kPEnd] = p.EndPosition();
  for (int i = 0; i < 3; ++i) f.format[i] = p.Format() == kFormatLetters[i];
  f.program[kPLength] = IntToTextModel(p.Length());
  f.program[kPTitle] = p.Title();
  f.program[kPSubTitle] = p.SubTitle();
  f.program[kPYear] = IntToTextModel(p.RecordedYear());
  f.program[kPMonth] = IntToTextModel(p.RecordedMonth());
  f.program[kPDay] = IntToTextModel(p.RecordedDay());
  f.program[kPHour] = IntToTextModel(p.RecordedHour());
  f.program[kPMinute] = IntToTextModel(p.RecordedMinute());
  f.pm = p.RecordedPM();
  for (int i = 0; i < 6; ++i) f.rating[i] = p.Rating() == kRatingLetters[i];
  f.program[kPCategory] = p.Category();
  f.program[kPStar] = p.Star();
  f.program[kPCoStar] = p.CoStar();
  f.program[kPGuests1] = p.Guests1();
  f.program[kPGuests2] = p.Guests2();
  f.program[kPNotes1] = p.Notes1();
  f.program[kPNotes2] = p.Notes2();
  f.program[kPNotes3] = p.Notes3();
  f.keep = p.Keep();
  for (int i = 1; i <= 23; ++i) f.program[i] = Shown(kProgramPositions[i - 1], f.program[i]);
}
// The fields every variant takes from the form alike.
void ProgramFieldsFromForm(const FormModel& f, ProgRec& p) {
  p.SetTapeNumber(f.tape[1]);
  p.SetStartPosition(f.program[kPStart]);
  p.SetEndPosition(f.program[kPEnd]);
  p.SetLength(TextToIntModel(f.program[kPLength]));
  p.SetTitle(f.program[kPTitle]);
  p.SetSubTitle(f.program[kPSubTitle]);
  p.SetRecordedYear(TextToIntModel(f.program[kPYear]));
  p.SetRecordedMonth(TextToIntModel(f.program[kPMonth]));
  p.SetRecordedDay(TextToIntModel(f.program[kPDay]));
  p.SetRecordedHour(TextToIntModel(f.program[kPHour]));
  p.SetRecordedMinute(TextToIntModel(f.program[kPMinute]));
  p.SetRecordedPM(f.pm);
  char rating = 'N';
  for (int i = 4; i >= 0; --i)
    if (f.rating[i]) rating = kRatingLetters[i];
  p.SetRating(rating);
  p.SetCategory(f.program[kPCategory]);
  p.SetStar(f.program[kPStar]);
  p.SetCoStar(f.program[kPCoStar]);
  p.SetGuests1(f.program[kPGuests1]);
  p.SetGuests2(f.program[kPGuests2]);
  p.SetNotes1(f.program[kPNotes1]);
  p.SetNotes2(f.program[kPNotes2]);
  p.SetNotes3(f.program[kPNotes3]);
  p.SetKeep(f.keep);
}
ProgRec ProgramFromFormForAddModel(const FormModel& f) {
  ProgRec p;
  ProgramFieldsFromForm(f, p);
  p.SetProgramNumber(f.program[kPNumber]);
  p.SetFormat(f.format[0] ? 'S' : f.format[1] ? 'L' : 'E');
  return p;
}
void ProgramFromFormForChangeModel(const FormModel& f, ProgRec& p) {
  ProgramFieldsFromForm(f, p);
  p.SetFormat(f.format[0] ? 'S' : f.format[1] ? 'L' : f.format[2] ? 'E' : ' ');
}

// ---- the files --------------------------------------------------------------------------------
// A data file with its index, as the user's records: record numbers by key, and the slots
// freed, the newest last (it is handed out first).
template <typename Rec>
struct FileModel {
  std::map<std::string, std::pair<int32_t, Rec>> records;  // key -> record number, record
  std::vector<int32_t> free;
  int32_t slots = 1;  // the header's slot included

  int32_t Add(const std::string& key, const Rec& rec) {
    int32_t n;
    if (!free.empty()) n = free.back(), free.pop_back();
    else n = slots++;
    records[key] = {n, rec};
    return n;
  }
  void Delete(const std::string& key) {
    free.push_back(records.at(key).first);
    records.erase(key);
  }
  bool Has(const std::string& key) const { return records.count(key) != 0; }
};

struct CatalogueModel {
  FileModel<TapeRec> tapes;
  FileModel<ProgRec> programs;
  FormModel form;
  bool tape_selected = false, program_selected = false;
  TapeRec current_tape;
  int32_t tape_rec_no = 0;
  ProgRec current_program;
  int32_t program_rec_no = 0;
  std::string program_key;
};

// ---- one session: the model chooses the keys and says what each key read shows ----------------
class Session {
 public:
  Session(unsigned seed, CatalogueModel& m) : rng_(seed), m_(m) {}
  std::vector<KeyEvent> keys;
  std::vector<std::string> expected;

  int Below(int n) { return static_cast<int>(rng_() % static_cast<unsigned>(n)); }
  bool Chance(int percent) { return Below(100) < percent; }

  // One key read while the screen shows `what`.
  void Key(const KeyEvent& k, const std::string& what) {
    keys.push_back(k);
    expected.push_back(what);
  }
  // The status panel shown while a program is written or deleted (no key is read).
  void Panel(const std::string& text) { expected.push_back("S:" + text); }
  void Message(const std::string& text, int set) {
    const KeyEvent answers[] = {kEnter, kSpace, Plain('k'), kEsc};
    Key(answers[Below(4)], "M" + std::to_string(set) + ":" + text);
  }
  // AskChoice with Y and N: now and then a refused key first; either case answers.
  bool Ask(const std::string& question, bool yes) {
    if (Chance(8)) Key(Chance(50) ? kEsc : Plain(Chance(50) ? 'x' : '1'), "P:" + question);
    Key(Plain(yes ? (Chance(50) ? 'Y' : 'y') : (Chance(50) ? 'N' : 'n')), "P:" + question);
    return yes;
  }
  bool Ask(const std::string& question) { return Ask(question, Chance(50)); }
  void AskAnyKey(const std::string& text) {
    const KeyEvent answers[] = {kEnter, kSpace, Plain('x'), Plain('N'), kEsc};
    Key(answers[Below(5)], "P:" + text);
  }

  // ---- values --------------------------------------------------------------------------------
  std::string Letters(int n) {
    static const char kChars[] = "ABCXYZabcxyz0189 -.,'/&()!?{}~#";
    std::string s;
    for (int i = 0; i < n; ++i) s += kChars[Below(static_cast<int>(sizeof kChars) - 1)];
    return s;
  }
  // A text of 0 to width characters, the ends of the range most often.
  std::string Text(int width) {
    const int lengths[] = {0, 1, width - 1, width, 1 + Below(width)};
    return Letters(std::max(0, lengths[Below(5)]));
  }
  // A number as a user might type it in a numeric field of that width.
  std::string Number(int width) {
    switch (Below(9)) {
      case 0: return "";
      case 1: return "-" + std::to_string(Below(width == 2 ? 10 : 1000));
      case 2: return width == 2 ? "$F" : "$" + std::string("7FF").substr(0, 1 + Below(3));
      case 3: return " " + std::to_string(Below(width == 2 ? 10 : 1000));
      case 4: return std::to_string(Below(10)) + (Chance(50) ? " " : "x");
      case 5: return std::string(width, '9');
      default: return std::to_string(Below(width == 2 ? 100 : 10000));
    }
  }
  // Tape and program numbers: a few, so that they meet; one to four characters, blanks
  // in front, behind and inside, and letters.
  std::string TapeNumber() {
    static const char* kNumbers[] = {"1", "2", "3", "7", "9", "12", "13", "40", "99", "100", "A1", "0007",
                                     "1234", "9999", " 1", "1 ", "1 2", " ", "", "    ", "Z", "ab"};
    return kNumbers[Below(sizeof kNumbers / sizeof *kNumbers)];
  }
  std::string ProgramNumber() {
    static const char* kNumbers[] = {"1", "2", "3", "5", "10", "12", "0001", "9999", "B7", " 2", "2 ", " ", "",
                                     "    "};
    return kNumbers[Below(sizeof kNumbers / sizeof *kNumbers)];
  }
  // A number as typed to find a stored one: its text, or without the blanks in front.
  std::string TypedFor(const std::string& stored) {
    if (Chance(50)) return stored;
    const size_t first = stored.find_first_not_of(' ');
    return first == std::string::npos ? stored : stored.substr(first);
  }

  // ---- editing ---------------------------------------------------------------------------------
  // Types `value` into a text field after F5 has emptied it.
  void TypeValue(const std::string& label, const std::string& value) {
    Key(kF5, "P:" + label);
    for (char c : value) Key(Plain(static_cast<unsigned char>(c)), "P:" + label);
  }
  KeyEvent LeavingKey(bool last_visit) {
    if (last_visit) {
      const KeyEvent exits[] = {kEsc, kEsc, kF10, kCtrlEnd, kCtrlZ};
      return exits[Below(5)];
    }
    const KeyEvent moves[] = {kTab, kTab, kTab, kEnter, kEnter, kDown, kUp, kShiftTab, kHome, kEnd, kEsc};
    return moves[Below(11)];
  }
  static bool IsExit(const KeyEvent& k) {
    return (k.code == 0 && (k.scan == 68 || k.scan == 117)) || k.code == 27 || k.code == 26;
  }
  static int Next(const KeyEvent& k, int count, int current) {
    const int key = k.code != 0 ? k.code : k.scan;
    if (k.code == 0 && (key == 72 || key == 15)) return current == 1 ? count : current - 1;
    if (k.code == 0 && key == 71) return 1;
    if (k.code == 0 && key == 79) return count;
    if ((k.code == 0 && key == 80) || key == 13 || key == 9) return current == count ? 1 : current + 1;
    return current;
  }

  // One visit of a text field: kept or typed anew (now and then after a key the editor
  // refuses with its warning), then left with `leave`. Returns the value after EditField.
  std::string EditText(const Position& p, std::string value, const KeyEvent& leave, bool is_number) {
    const std::string label = p.label;
    if (Chance(3)) {  // an unknown key: the warning, then the same field again
      Key(kPgUp, "P:" + label);
      Message("Invalid function key was pressed", 6);
      value = Edited(p, value);
      if (is_number && value.size() < 4) value = Normalised(value);
    }
    if (Chance(65)) {
      value = p.kind == Kind::kText ? (is_number ? Typed(p) : Text(p.width)) : Number(p.width);
      TypeValue(label, value);
    }
    Key(leave, "P:" + label);
    value = Edited(p, value);
    if (is_number && value.size() < 4) value = Normalised(value);
    return value;
  }
  std::string Typed(const Position& p) { return std::string(p.label) == "Tape Number:" ? TapeNumber() : ProgramNumber(); }

  // A choice group: the first option on is the current one (the last when none is); Right
  // and Left move the marker, letters do nothing.
  void EditGroup(bool* on, int n, const KeyEvent& leave) {
    int current = -1;
    for (int i = 0; i < n && current < 0; ++i)
      if (on[i]) current = i;
    if (current < 0) on[current = n - 1] = true;
    for (int moves = Below(4); moves > 0; --moves) {
      if (Chance(15)) Key(Plain('K'), "P:");
      const bool right = Chance(60);
      Key(right ? kRight : kLeft, "P:");
      on[current] = false;
      current = right ? (current + 1) % n : (current + n - 1) % n;
      on[current] = true;
    }
    Key(leave, "P:");
  }
  void EditSwitch(bool& state, const KeyEvent& leave) {
    for (int presses = Below(4); presses > 0; --presses) {
      if (Chance(20)) Key(Plain('q'), "P:Press space bar to toggle switch");
      Key(kSpace, "P:Press space bar to toggle switch");
      state = !state;
    }
    Key(leave, "P:Press space bar to toggle switch");
  }

  // The form loop over the tape form (the number read-only when keep_number) or the
  // program form: a random walk of visits, ended by an exit key or Enter on the last field.
  void EditTapeForm(bool keep_number) {
    int current = 1;
    for (int visit = 0;; ++visit) {
      KeyEvent leave;
      if (current == 1 && keep_number) {
        leave = kEnter;
      } else {
        leave = LeavingKey(visit > 24);
        m_.form.tape[current] = EditText(kTapePositions[current - 1], m_.form.tape[current], leave, current == 1);
      }
      const int next = Next(leave, 7, current);
      if (IsExit(leave) || (leave.code == 13 && next == 1)) return;
      current = next;
    }
  }
  void EditProgramForm() {
    int current = 1;
    for (int visit = 0;; ++visit) {
      const KeyEvent leave = LeavingKey(visit > 40);
      const Position& p = kProgramPositions[current - 1];
      if (p.kind == Kind::kFormat) EditGroup(m_.form.format, 3, leave);
      else if (p.kind == Kind::kRating) EditGroup(m_.form.rating, 6, leave);
      else if (current == kPPM) EditSwitch(m_.form.pm, leave);
      else if (current == kPKeep) EditSwitch(m_.form.keep, leave);
      else m_.form.program[current] = EditText(p, m_.form.program[current], leave, current == 1);
      const int next = Next(leave, 23, current);
      if (IsExit(leave) || (leave.code == 13 && next == 1)) return;
      current = next;
    }
  }

  // A pick list of n entries: Esc, or Down to one of them and Enter. Returns its index or -1.
  int Pick(int n, const std::string& title) {
    if (Chance(25)) {
      Key(kEsc, "L:" + title);
      return -1;
    }
    const int at = Below(n);
    for (int i = 0; i < at; ++i) Key(kDown, "L:" + title);
    Key(kEnter, "L:" + title);
    return at;
  }

  // Whatever key ends the number field of Select Tape and Select Program, one the editor
  // refuses (after its warning) included.
  void EndNumberField(const std::string& label) {
    const KeyEvent ends[] = {kEnter, kEnter, kTab, kEsc, kDown, kUp, kF10, kPgUp};
    const KeyEvent end = ends[Below(8)];
    Key(end, "P:" + label);
    if (end.scan == kPgUp.scan) Message("Invalid function key was pressed", 6);
  }

  // ---- the commands ------------------------------------------------------------------------------
  void SelectTape() {
    m_.form.ClearTape();
    m_.form.ClearProgram();
    m_.program_selected = false;
    bool found = false;
    std::string t;
    do {
      // Typed again, the number stands in the field as it was left (a number not found,
      // normalised; blanks): now and then it is kept as it stands.
      if (!t.empty() && Chance(25)) {
        t = m_.form.tape[1];
      } else {
        t = ChooseTapeToFind();
        TypeValue("Tape Number:", t);
      }
      EndNumberField("Tape Number:");
      m_.form.tape[1] = t;
      int32_t rec_no = 0;
      if (t.empty()) break;
      if (AllBlanks(t)) {
        found = false;
      } else if (t == "?") {
        std::vector<std::string> keys;
        for (const auto& [key, slot] : m_.tapes.records) keys.push_back(key);
        int at = -1;
        if (keys.empty()) Message("There are no tapes in the library", 6);
        else at = Pick(static_cast<int>(keys.size()), "Tapes In Library");
        if (at < 0) {
          m_.form.tape[1] = t = "";
        } else {
          found = true;
          rec_no = m_.tapes.records.at(keys[at]).first;
          t = keys[at];
        }
      } else {
        if (t.size() < 4) m_.form.tape[1] = t = Normalised(t);
        found = m_.tapes.Has(t);
        if (found) rec_no = m_.tapes.records.at(t).first;
      }
      if (found) {
        m_.current_tape = m_.tapes.records.at(t).second;
        m_.tape_rec_no = rec_no;
        ShowTapeModel(m_.form, m_.current_tape);
      } else if (!t.empty()) {
        Message("No tape found with selected number", 6);
      }
    } while (!found && !t.empty());
    m_.tape_selected = found;
    if (found) AskAnyKey("Tape found - Press any key to continue");
  }
  std::string ChooseTapeToFind() {
    if (Chance(12)) return "?";
    if (!m_.tapes.records.empty() && Chance(55)) {
      auto it = m_.tapes.records.begin();
      std::advance(it, Below(static_cast<int>(m_.tapes.records.size())));
      return TypedFor(it->first);
    }
    return TapeNumber();
  }

  void DeleteProgramsOf(const std::string& tape) {
    // Every program key of the tape follows the tape number and four blanks; they go in key
    // order, each freeing its slot.
    std::vector<std::string> gone;
    for (const auto& [key, slot] : m_.programs.records)
      if (slot.second.TapeNumber() == tape) gone.push_back(key);
    for (const std::string& key : gone) m_.programs.Delete(key);
  }

  void AddTape() {
    m_.form.ClearProgram();
    m_.program_selected = false;
    do {
      m_.tape_selected = false;
      m_.form.ClearTape();
      EditTapeForm(false);
      if (Ask("OK To save tape?", Chance(80))) {
        const std::string number = m_.form.tape[1];
        bool store = true;
        if (m_.tapes.Has(number)) {
          if (Ask("That tape number already exists - Replace?")) {
            m_.tapes.Delete(number);
            if (Ask("Delete programs associated with old record?")) DeleteProgramsOf(number);
          } else {
            Message("Add request has been cancelled", 3);
            store = false;
          }
        }
        if (store) {
          m_.current_tape = TapeFromFormModel(m_.form);
          m_.tape_rec_no = m_.tapes.Add(m_.current_tape.TapeNumber(), m_.current_tape);
          Message("Tape added to file", 3);
          m_.tape_selected = true;
        }
      }
    } while (Ask("Do you want to add another tape?", Chance(40)));
  }

  void ChangeTape() {
    m_.form.ClearProgram();
    m_.program_selected = false;
    do {
      if (!m_.tape_selected) {
        m_.form.ClearTape();
        SelectTape();
      }
      if (m_.tape_selected) {
        EditTapeForm(true);
        if (Ask("Do you want to save the updated tape?")) {
          m_.current_tape = TapeFromFormModel(m_.form);
          m_.tapes.records.at(m_.current_tape.TapeNumber()).second = m_.current_tape;
          Message("Update successful", 3);
        } else {
          // Deliberate: the form shows the tape as it is stored, not the abandoned edit.
          ShowTapeModel(m_.form, m_.current_tape);
        }
      }
      if (!Ask("Do you want to update another tape?", Chance(40))) break;
      m_.tape_selected = false;
    } while (true);
  }

  void DeleteTape() {
    m_.form.ClearProgram();
    m_.program_selected = false;
    do {
      m_.tape_selected = false;
      m_.form.ClearTape();
      SelectTape();
      if (m_.tape_selected && Ask("Do you want to delete this tape?", Chance(35))) {
        const std::string number = m_.current_tape.TapeNumber();
        m_.tapes.Delete(number);
        DeleteProgramsOf(number);
      }
    } while (Ask("Do you want to delete another tape?", Chance(40)));
    m_.form.ClearTape();
    m_.tape_selected = false;
  }

  bool EntryChecks(const std::string& doing) {
    if (m_.tape_selected) return true;
    Message("Tape must be selected before " + doing + " a program", 6);
    return false;
  }

  void SelectProgram() {
    if (!EntryChecks("selecting")) return;
    bool found = false;
    std::string p;
    const std::string tape = m_.form.tape[1];
    do {
      m_.form.ClearProgram();
      // Typed again, the number field has been cleared with the form: a number kept as it
      // stands is an empty one.
      if (!p.empty() && Chance(15)) {
        p = "";
      } else {
        p = ChooseProgramToFind();
        if (Chance(30)) Key(kF5, "P:Program Nbr:");
        for (char c : p) Key(Plain(static_cast<unsigned char>(c)), "P:Program Nbr:");
      }
      EndNumberField("Program Nbr:");
      m_.form.program[kPNumber] = p;
      std::string key;
      if (p.empty()) break;
      if (AllBlanks(p)) {
        found = false;
      } else if (p == "?") {
        std::vector<std::string> keys;
        for (const auto& [k, slot] : m_.programs.records)
          if (slot.second.TapeNumber() == m_.current_tape.TapeNumber()) keys.push_back(k);
        int at = -1;
        if (keys.empty()) Message("There are no programs on that tape", 3);
        else at = Pick(static_cast<int>(keys.size()), "Programs in Library");
        if (at < 0) {
          m_.form.program[kPNumber] = p = "";
        } else {
          found = true;
          key = keys[at];
        }
      } else {
        if (p.size() < 4) m_.form.program[kPNumber] = p = Normalised(p);
        key = (tape + p).substr(0, 8);
        found = m_.programs.Has(key);
      }
      if (found) {
        m_.program_rec_no = m_.programs.records.at(key).first;
        m_.current_program = m_.programs.records.at(key).second;
        m_.program_key = m_.current_program.TapeNumber() + m_.current_program.ProgramNumber();
        ShowProgramModel(m_.form, m_.current_program);
      } else if (!p.empty()) {
        Message("No program found with selected number", 6);
      }
    } while (!found && !p.empty());
    m_.program_selected = found;
    if (found) AskAnyKey("Program found - Press any key to continue");
  }
  std::string ChooseProgramToFind() {
    if (Chance(12)) return "?";
    std::vector<std::string> numbers;
    for (const auto& [key, slot] : m_.programs.records)
      if (slot.second.TapeNumber() == m_.form.tape[1]) numbers.push_back(slot.second.ProgramNumber());
    if (!numbers.empty() && Chance(75)) return TypedFor(numbers[Below(static_cast<int>(numbers.size()))]);
    return ProgramNumber();
  }

  void AddProgram() {
    if (!EntryChecks("adding")) return;
    do {
      m_.program_selected = false;
      m_.form.ClearProgram();
      EditProgramForm();
      bool store = false;
      const std::string key = (m_.form.tape[1] + m_.form.program[kPNumber]).substr(0, 8);
      if (Ask("OK to save program?", Chance(80))) {
        store = true;
        if (m_.programs.Has(key)) {
          store = Ask("That program number already exists - replace?");
          if (store) m_.programs.Delete(key);
        }
      }
      if (store) {
        Panel("Program is being added to the file");
        m_.current_program = ProgramFromFormForAddModel(m_.form);
        m_.program_rec_no = m_.programs.Add(key, m_.current_program);
        m_.program_key = key;
        m_.program_selected = true;
      } else {
        Message("Add request was cancelled", 3);
      }
    } while (Ask("Do you want to add another program?", Chance(40)));
  }

  void ChangeProgram() {
    if (!EntryChecks("changing")) return;
    for (;;) {
      if (!m_.program_selected) {
        m_.form.ClearProgram();
        SelectProgram();
      }
      if (!m_.program_selected) return;
      EditProgramForm();
      // Deliberate: a change not saved puts the stored program back in the form.
      if (!Ask("OK to save program?")) {
        Message("Update request was cancelled", 3);
        ShowProgramModel(m_.form, m_.current_program);
      } else {
        const std::string tape = m_.form.tape[1];
        const std::string old_number = m_.current_program.ProgramNumber();
        const std::string new_number = m_.form.program[kPNumber];
        const bool renumbered = new_number != old_number;
        const std::string new_key = (tape + new_number).substr(0, 8);
        bool go_on = true;
        if (renumbered && m_.programs.Has(new_key)) {
          if (Ask("That program number already exists - replace?")) {
            m_.programs.Delete(new_key);
          } else {
            Message("Update request was cancelled", 3);
            ShowProgramModel(m_.form, m_.current_program);
            go_on = false;
          }
        }
        if (go_on) {
          Panel("Program is being updated");
          if (renumbered) {
            m_.programs.Delete((tape + old_number).substr(0, 8));
            m_.program_key = new_key;
            m_.current_program.SetProgramNumber(new_number);
          }
          ProgramFromFormForChangeModel(m_.form, m_.current_program);
          if (renumbered) m_.program_rec_no = m_.programs.Add(new_key, m_.current_program);
          else m_.programs.records.at(m_.program_key).second = m_.current_program;
          m_.program_selected = true;
        }
      }
      if (!Ask("Do you want to update another program?", Chance(40))) return;
      m_.program_selected = false;
    }
  }

  void DeleteProgram() {
    if (!EntryChecks("deleting")) return;
    for (;;) {
      if (!m_.program_selected) {
        m_.form.ClearProgram();
        SelectProgram();
      }
      if (!m_.program_selected) break;
      if (Ask("Do you want to delete this program?")) {
        Panel("Program being deleted");
        m_.programs.Delete(m_.program_key);
      } else {
        Message("Delete request was cancelled", 3);
      }
      m_.program_selected = false;
      if (!Ask("Do you want to delete another program?", Chance(40))) break;
    }
    m_.program_selected = false;
  }

 private:
  std::mt19937 rng_;
  CatalogueModel& m_;
};

struct Command {
  const char* name;
  void (*run)(bool&, Catalogue&);
  bool tape;  // takes TapeSelected (else ProgramSelected)
  void (Session::*model)();
  int weight;
};
const Command kCommands[] = {
    {"Select Tape", SelectTape, true, &Session::SelectTape, 3},
    {"Add Tape", AddTape, true, &Session::AddTape, 3},
    {"Change Tape", ChangeTape, true, &Session::ChangeTape, 2},
    {"Delete Tape", DeleteTape, true, &Session::DeleteTape, 1},
    {"Select Program", SelectProgram, false, &Session::SelectProgram, 2},
    {"Add Program", AddProgram, false, &Session::AddProgram, 4},
    {"Change Program", ChangeProgram, false, &Session::ChangeProgram, 3},
    {"Delete Program", DeleteProgram, false, &Session::DeleteProgram, 2},
};

}  // namespace

class MaintenanceModelTest : public CatalogueTest, public ::testing::WithParamInterface<unsigned> {
 protected:
  std::unique_ptr<platform::ScriptedTerminal> MakeTerminal() override { return std::make_unique<ModelTerminal>(); }
  ModelTerminal& Model() { return static_cast<ModelTerminal&>(Term()); }

  // The group the session starts from: a few tapes and programs, among them programs of
  // an older kind with a blank or unknown format letter and an unknown rating letter.
  void StartGroup(CatalogueModel& m) {
    std::vector<TapeRec> tapes = {cf::MakeTape("1", "One", "Sony", 120), cf::MakeTape("12", "Twelve"),
                                  cf::MakeTape("A1", "Letters"), cf::MakeTape("9999", "Odd numbers", "", -32768)};
    tapes[0].SetPurchaseMonth(5);
    tapes[0].SetPurchaseDay(17);
    tapes[0].SetPurchaseYear(1989);
    tapes[3].SetPurchaseMonth(1000);  // wider than its field
    tapes[3].SetPurchaseDay(-1);
    tapes[3].SetPurchaseYear(-2);
    tapes[1].SetTitle("Caf\x82 \x8e\x07 bell\t");  // code page 437 letters and control codes
    tapes[1].Bytes[80] = 0x5A;                        // in the reserved tail
    std::vector<ProgRec> programs = {cf::MakeProgram("1", "1", "First"), cf::MakeProgram("1", "2", "Blank format"),
                                     cf::MakeProgram("12", "5", "Odd letters"), cf::MakeProgram("A1", "1", "Kept")};
    programs[0].SetStartPosition("0012");
    programs[0].SetRecordedHour(9);
    programs[0].SetRecordedPM(true);
    programs[0].SetRating('M');
    programs[1].SetFormat(' ');
    programs[2].SetFormat('Z');
    programs[2].SetRating('Q');
    programs[3].SetKeep(true);
    programs[3].SetFormat('S');
    ProgRec odd = cf::MakeProgram("9999", "9999", "Unpadded");
    odd.SetStartPosition("12");  // padded once shown
    odd.SetRecordedMinute(255);
    odd.SetLength(-12345);
    odd.SetFormat('L');
    odd.SetRating('G');
    odd.SetNotes2("\x9b\x0d\x0a line end");
    odd.Bytes[470] = 0x5A;  // in the reserved tail: kept by Change, not by Add
    programs.push_back(odd);
    const cf::GroupRecords numbers = MakeAndOpen(tapes, programs);
    for (size_t i = 0; i < tapes.size(); ++i) m.tapes.records[tapes[i].TapeNumber()] = {numbers.Tapes[i], tapes[i]};
    for (size_t i = 0; i < programs.size(); ++i)
      m.programs.records[cf::ProgramKeyOf(programs[i])] = {numbers.Programs[i], programs[i]};
    m.tapes.slots = static_cast<int32_t>(tapes.size()) + 1;
    m.programs.slots = static_cast<int32_t>(programs.size()) + 1;
  }

  // The files on disk against the model: every index entry, every record in use byte for
  // byte, and the free chain.
  template <typename Rec>
  ::testing::AssertionResult SameFile(const FileModel<Rec>& model, const std::string& data_file,
                                      const std::string& index_file, uint8_t key_length) {
    const std::vector<cf::IndexEntry> entries = cf::IndexEntriesOnDisk(index_file, key_length);
    std::vector<cf::IndexEntry> want;
    for (const auto& [key, slot] : model.records) want.push_back({key, slot.first});
    if (entries != want) {
      std::ostringstream out;
      out << "index entries differ:\n  built:";
      for (const auto& e : entries) out << " [" << e.Key << "]=" << e.RecordNo;
      out << "\n  model:";
      for (const auto& e : want) out << " [" << e.Key << "]=" << e.RecordNo;
      return ::testing::AssertionFailure() << out.str();
    }
    const std::vector<uint8_t> bytes = cf::FileBytes(data_file);
    std::vector<int32_t> used;
    for (const auto& [key, slot] : model.records) {
      used.push_back(slot.first);
      const auto same = cf::SameRecord(slot.second, cf::RecordOf<Rec>(bytes, slot.first));
      if (!same) return ::testing::AssertionFailure() << "record of [" << key << "]: " << same.message();
    }
    std::sort(used.begin(), used.end());
    if (cf::RecordsInUseOnDisk(data_file) != used) return ::testing::AssertionFailure() << "records in use differ";
    std::vector<int32_t> chain(model.free.rbegin(), model.free.rend());
    if (cf::FreeChainOnDisk(data_file) != chain) return ::testing::AssertionFailure() << "free chain differs";
    return ::testing::AssertionSuccess();
  }

  ::testing::AssertionResult SameForms(const FormModel& f) {
    MainForms& forms = Forms();
    for (int i = 1; i <= 7; ++i)
      if (forms.TapeFields[i - 1]->Value != f.tape[i])
        return ::testing::AssertionFailure() << "tape position " << i << " holds [" << forms.TapeFields[i - 1]->Value
                                             << "], the model [" << f.tape[i] << "]";
    TextField* text[24] = {nullptr, &forms.ProgramNumber, &forms.StartPosition, &forms.EndPosition, &forms.Length,
                           nullptr, &forms.RecordedMonth, &forms.RecordedDay, &forms.RecordedYear, &forms.RecordedHour,
                           &forms.RecordedMinute, nullptr, &forms.Title, &forms.SubTitle, &forms.Star, &forms.CoStar,
                           &forms.Guests1, &forms.Guests2, nullptr, nullptr, &forms.Category, &forms.Notes1,
                           &forms.Notes2, &forms.Notes3};
    for (int i = 1; i <= 23; ++i)
      if (text[i] && text[i]->Value != f.program[i])
        return ::testing::AssertionFailure() << "program position " << i << " holds [" << text[i]->Value
                                             << "], the model [" << f.program[i] << "]";
    for (int i = 0; i < 3; ++i)
      if (forms.FormatGroup[i]->State != f.format[i]) return ::testing::AssertionFailure() << "format choice " << i;
    for (int i = 0; i < 6; ++i)
      if (forms.RatingGroup[i]->State != f.rating[i]) return ::testing::AssertionFailure() << "rating choice " << i;
    if (forms.PM.State != f.pm) return ::testing::AssertionFailure() << "PM";
    if (forms.Keep.State != f.keep) return ::testing::AssertionFailure() << "Keep";
    return ::testing::AssertionSuccess();
  }

  ::testing::AssertionResult SameSelection(const CatalogueModel& m) {
    if (TapeSelected != m.tape_selected) return ::testing::AssertionFailure() << "TapeSelected " << TapeSelected;
    if (ProgramSelected != m.program_selected)
      return ::testing::AssertionFailure() << "ProgramSelected " << ProgramSelected;
    if (m.tape_selected) {
      if (Cat().TapeRecNo != m.tape_rec_no) return ::testing::AssertionFailure() << "TapeRecNo " << Cat().TapeRecNo;
      auto same = cf::SameRecord(m.current_tape, Cat().CurrentTape);
      if (!same) return ::testing::AssertionFailure() << "CurrentTape: " << same.message();
    }
    if (m.program_selected) {
      if (Cat().ProgramRecNo != m.program_rec_no)
        return ::testing::AssertionFailure() << "ProgramRecNo " << Cat().ProgramRecNo << ", model " << m.program_rec_no;
      if (Cat().ProgramKey != m.program_key) return ::testing::AssertionFailure() << "ProgramKey [" << Cat().ProgramKey << "]";
      auto same = cf::SameRecord(m.current_program, Cat().CurrentProgram);
      if (!same) return ::testing::AssertionFailure() << "CurrentProgram: " << same.message();
    }
    return ::testing::AssertionSuccess();
  }

  static std::string Listing(const std::vector<std::string>& events, size_t from, size_t to) {
    std::string out;
    for (size_t i = from; i < std::min(to, events.size()); ++i) out += "    " + std::to_string(i) + " " + events[i] + "\n";
    return out;
  }
};

TEST_P(MaintenanceModelTest, LongMixedSessionsAgreeWithTheModel) {
  CatalogueModel m;
  StartGroup(m);
  Session session(GetParam(), m);
  int total_weight = 0;
  for (const Command& c : kCommands) total_weight += c.weight;
  size_t keys_typed = 0;
  for (int step = 0; keys_typed < 20000; ++step) {
    int pick = session.Below(total_weight);
    const Command* command = kCommands;
    while (pick >= command->weight) pick -= command->weight, ++command;
    SCOPED_TRACE(::testing::Message() << "seed " << GetParam() << ", step " << step << ": " << command->name);
    session.keys.clear();
    session.expected.clear();
    (session.*(command->model))();
    keys_typed += session.keys.size();
    Model().keys.assign(session.keys.begin(), session.keys.end());
    Model().seen.clear();
    bool ran_out = false;
    try {
      command->run(command->tape ? TapeSelected : ProgramSelected, Cat());
    } catch (const platform::ScriptExhausted&) {
      ran_out = true;
    }
    const std::vector<std::string>& seen = Model().seen;
    size_t differ = 0;
    while (differ < seen.size() && differ < session.expected.size() && seen[differ] == session.expected[differ]) ++differ;
    if (ran_out || differ != seen.size() || differ != session.expected.size()) {
      const size_t from = differ > 6 ? differ - 6 : 0;
      ADD_FAILURE() << "the screens part at key read " << differ << (ran_out ? " (the command wanted more keys)" : "")
                    << "\n  built:\n" << Listing(seen, from, differ + 4) << "  model:\n"
                    << Listing(session.expected, from, differ + 4);
      return;
    }
    ASSERT_TRUE(SameFile(m.tapes, "MASTER.TDT", "MASTER.TIX", kTapeKeyLength));
    ASSERT_TRUE(SameFile(m.programs, "MASTER.PDT", "MASTER.PIX", kProgramKeyLength));
    ASSERT_TRUE(SameSelection(m));
    ASSERT_TRUE(SameForms(m.form));
  }
}

INSTANTIATE_TEST_SUITE_P(Seeds, MaintenanceModelTest, ::testing::Values(1u, 2u, 3u, 4u, 5u));
