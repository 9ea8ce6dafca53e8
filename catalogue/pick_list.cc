// The tape and program pick lists. Opening reads every entry into memory; the highlight bar
// then moves over that copy only. The window's fifteen lines show a run of consecutive
// entries from `top` to `bottom`; the highlighted entry is always one of them, on line
// `line`. Scrolling by one line uses the console's DeleteLine and InsertLine inside the
// window, paging redraws it.
#include "catalogue/pick_list.h"

#include <algorithm>

#include "catalogue/catalogue.h"
#include "console/console.h"

namespace {

constexpr int kLines = 15;
constexpr int kInsideLeft = 11, kInsideTop = 6, kInsideRight = 49, kInsideBottom = 20;

class PickList {
 public:
  explicit PickList(const std::vector<PickListEntry>& entries) : entries_(entries) {}

  int32_t Run() {
    last_ = static_cast<int>(entries_.size()) - 1;
    UseColourSet(5);
    DrawPageFrom(0);
    UseColourSet(5);
    for (;;) {
      DrawLine(line_, highlight_, 10);
      const int key = ReadListKey();
      switch (key) {
        case KeyEnter:
          return entries_[highlight_].RecordNo;
        case KeyEsc:
          return 0;
        case KeyDown:
          Down();
          break;
        case KeyUp:
          Up();
          break;
        case KeyPgDn:
          if (bottom_ == last_) {
            ErrorBeep();
          } else {
            ClearWindow();
            DrawPageFrom(bottom_);
          }
          break;
        case KeyPgUp:
          if (top_ == 0) {
            ErrorBeep();
          } else {
            ClearWindow();
            DrawPageFrom(std::max(0, top_ - (kLines - 1)));
          }
          break;
        case KeyHome:
          DrawPageFrom(0);
          break;
        case KeyEnd:
          DrawPageFrom(std::max(0, last_ - (kLines - 1)));
          break;
        default:
          break;
      }
    }
  }

 private:
  // The code alone decides: a capital G, H, I, O, P or Q is taken as the key whose scan code
  // it equals (Home, Up, PgUp, End, Down, PgDn).
  static int ReadListKey() {
    for (;;) {
      int code = WaitKey();
      if (code == 0) code = WaitKey();
      switch (code) {
        case KeyEnter: case KeyEsc: case KeyHome: case KeyUp: case KeyPgUp:
        case KeyEnd: case KeyDown: case KeyPgDn:
          return code;
        default:
          ErrorBeep();
      }
    }
  }

  void DrawLine(int line, int entry, int colour_set) {
    UseColourSet(colour_set);
    GotoXY(1, line);
    WriteChars(PickListLine(entries_[entry]));  // a title's control codes stay on its line
    UseColourSet(5);
  }

  // Up to fifteen entries from `first` on lines 1 to 15, the first one highlighted.
  void DrawPageFrom(int first) {
    top_ = first;
    bottom_ = std::min(last_, first + kLines - 1);
    for (int entry = top_; entry <= bottom_; ++entry) DrawLine(entry - top_ + 1, entry, entry == top_ ? 10 : 5);
    highlight_ = top_;
    line_ = 1;
  }

  void Down() {
    if (highlight_ == last_) {
      ErrorBeep();
      return;
    }
    DrawLine(line_, highlight_, 5);
    ++highlight_;
    if (line_ < kLines) {
      ++line_;
    } else {
      GotoXY(1, 1);
      DeleteLine();
      ++top_;
      bottom_ = highlight_;
    }
  }

  void Up() {
    if (highlight_ == 0) {
      ErrorBeep();
      return;
    }
    if (line_ > 1) {
      DrawLine(line_, highlight_, 5);
      --highlight_;
      --line_;
    } else {
      // The inserted line pushes the bottom entry out only when all fifteen lines were in
      // use; on a short last page it stays on screen, one line lower.
      if (bottom_ - top_ == kLines - 1) --bottom_;
      DrawLine(line_, highlight_, 5);
      GotoXY(1, 1);
      InsertLine();
      --highlight_;
      top_ = highlight_;
    }
  }

  const std::vector<PickListEntry>& entries_;
  int last_ = 0;
  int top_ = 0;
  int bottom_ = 0;
  int highlight_ = 0;
  int line_ = 1;
};

// Puts up the list window with its frame, in colour set 5.
void OpenListWindow(const char* title) {
  UseColourSet(5);
  ListWindow().Show();
  DrawFrame(10, 5, 50, 21, DoubleFrame, title);
}

// Releases the entries, gives output back to the whole screen and takes the window down.
void CloseListWindow(std::vector<PickListEntry>& entries) {
  std::vector<PickListEntry>().swap(entries);
  SetWindow(1, 1, 80, 25);
  ListWindow().Hide();
  UseColourSet(1);
}

int32_t PickFrom(std::vector<PickListEntry>& entries) {
  int32_t picked = 0;
  if (!entries.empty()) {
    SetWindow(kInsideLeft, kInsideTop, kInsideRight, kInsideBottom);
    picked = PickList(entries).Run();
  }
  CloseListWindow(entries);
  return picked;
}

}  // namespace

std::string PickListLine(const PickListEntry& entry) {
  std::string number = entry.Number.substr(0, 4);
  std::string title = entry.Title.substr(0, 30);
  return std::string(4 - number.size(), ' ') + number + " " + title + std::string(30 - title.size(), ' ');
}

int32_t TapeList(Catalogue& cat) {
  OpenListWindow("Tapes In Library");
  std::vector<PickListEntry> entries;
  TapeRec tape;
  int32_t record_number = 0;
  std::string key;
  RewindIndex(cat.TapeIndex);
  NextKey(cat.TapeIndex, record_number, key);
  if (!StorageOk) ShowMessage("There are no tapes in the library", 1);
  while (StorageOk) {
    GetTapeOfKey(cat, record_number, key, tape);
    entries.push_back({key, tape.Title(), record_number, key});
    NextKey(cat.TapeIndex, record_number, key);
  }
  return PickFrom(entries);
}

int32_t ProgramList(Catalogue& cat) {
  OpenListWindow("Programs in Library");
  std::vector<PickListEntry> entries;
  ProgRec program;
  const std::string tape_number = cat.CurrentTape.TapeNumber();
  int32_t record_number = 0;
  std::string key = tape_number;
  SearchKey(cat.ProgramIndex, record_number, key);
  while (SeekProgramOfTape(cat, tape_number, key, record_number, program)) {
    entries.push_back({program.ProgramNumber(), program.Title(), record_number, program.TapeNumber()});
    NextKey(cat.ProgramIndex, record_number, key);
  }
  if (entries.empty()) ShowMessage("There are no programs on that tape", 0);
  return PickFrom(entries);
}
