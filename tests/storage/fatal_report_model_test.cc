// The end of the program after a failed disk step, against a plain model of the report, on
// seeded random runs: each step makes one of a group's four files (tape and program data,
// tape and program index) under a random name of up to 70 characters, puts records or keys
// in it, then makes one disk step of one storage operation fail through the host layer's
// fault seam with a random code (every code of the error table, the engine's later ones,
// and codes without a text), or reaches one of the engine's own errors, and compares:
// - STORAGE.ERR byte for byte: the time stamp (the clock as it stands after the 200 ms
//   tone, hour:minute:second month/day/year without leading zeros), "Error <code>" with
//   ": <text>" when the code has a text, "File: " with the name the file was made or
//   opened with cut to 66 and "Record: " with the slot of a GetRec or PutRec (0 for every
//   other step), the operation in which the disk step failed, and "As a result from a call
//   to <operation called>" only when that was three operations deep;
// - the screen at the key wait cell for cell: whatever was on it before, with the box over
//   columns 5-75 of rows 18-23 in attribute 0Fh (double frame, " Data Storage Error " from
//   column 29, the code and text from column 8 of row 20, the message centred on row 22),
//   the cursor after the message; then after the key row 24 cleared in 07h over the whole
//   screen (columns 1-80), the cursor at (1,24); one alert tone of 220 Hz for 200 ms; exit
//   code 0;
// - the failures that are not fatal (opening a file that will not open, creating a data
//   file that cannot be created) leave the program running with StorageOk false.
// The operation named is the innermost one still in progress when the step failed: the
// engine tracks the names more exactly than the one InnerOperation would, keeping the
// wording and the three-deep rule of the last line.
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "console/console.h"
#include "storage/storage.h"
#include "tests/storage/storage_fixture.h"

namespace {

// ---- the model ------------------------------------------------------------------------------

std::string ModelErrorText(int code) {
  switch (code) {
    case 1: return "Invalid DOS function code";
    case 2: return "File not found";
    case 3: return "Path not found";
    case 4: return "Too many open files";
    case 5: return "File access denied";
    case 6: return "Invalid file handle";
    case 8: return "Not enough memory";
    case 12: return "Invalid file access code";
    case 15: return "Invalid drive number";
    case 16: return "Cannot remove current directory";
    case 17: return "Cannot rename across drives";
    case 100: return "Disk read error";
    case 101: return "Disk write error";
    case 102: return "File not assigned";
    case 103: return "File not open";
    case 104: return "File not open for input";
    case 105: return "File not open for output";
    case 106: return "Invalid numeric format";
    case 200: return "Division by zero";
    case 201: return "Range check error";
    case 202: return "Stack overflow error";
    case 203: return "Heap overflow error";
    case 204: return "Invalid pointer operation";
    case 1000: return "Record size is greater than MaxDataRecSize";
    case 1001: return "Record size is too small";
    case 1002: return "Key length is greater than MaxKeyLen";
    case 1003: return "Data File created with different record size";
    case 1004: return "Index File created with different key or page size";
    case 1005: return "Not enough memory for page stack";
    // The engine's own later codes: damaged files found on the way.
    case 1006: return "Index file is damaged - rebuild the indexes";
    case 1007: return "Data file is damaged";
    default: return "";
  }
}

// What a fatal end must show.
struct ModelFatal {
  int code = 0;
  std::string file;     // as made or opened, cut to 66; empty: no File and Record lines
  int32_t record = 0;
  std::string failed_in;  // the operation whose disk step failed
  std::string called;     // the operation the program called
  int depth = 1;          // named operations in progress at the failure
  bool report_fails = false;  // STORAGE.ERR cannot be created
  bool creates = false;       // the operation creates its file first
};

int DaysIn(int year, int month) {
  static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  return month == 2 && leap ? 29 : days[month - 1];
}

// The clock `ms` milliseconds later.
platform::DateTime Later(platform::DateTime t, int ms) {
  int cs = t.hundredths + ms / 10;
  t.hundredths = cs % 100;
  int s = t.second + cs / 100;
  t.second = s % 60;
  int m = t.minute + s / 60;
  t.minute = m % 60;
  int h = t.hour + m / 60;
  t.hour = h % 24;
  if (h >= 24 && ++t.day > DaysIn(t.year, t.month)) {
    t.day = 1;
    if (++t.month > 12) {
      t.month = 1;
      ++t.year;
    }
  }
  return t;
}

std::string ModelReport(const ModelFatal& f, const platform::DateTime& now) {
  const platform::DateTime at = Later(now, 200);  // the tone sounds first
  const std::string text = ModelErrorText(f.code).empty() ? "" : ": " + ModelErrorText(f.code).substr(0, 80);
  std::string r = "Data Storage Fatal Error generated at  " + std::to_string(at.hour) + ":" + std::to_string(at.minute) +
                  ":" + std::to_string(at.second) + " " + std::to_string(at.month) + "/" + std::to_string(at.day) +
                  "/" + std::to_string(at.year) + "\r\n";
  r += "\r\n";
  r += "Error " + std::to_string(f.code) + text + "\r\n";
  r += "\r\n";
  if (!f.file.empty()) r += "File: " + f.file + "\r\nRecord: " + std::to_string(f.record) + "\r\n";
  r += "\r\n";
  r += "Error occured in procedure/function " + f.failed_in + "\r\n";
  if (f.depth >= 3) r += "As a result from a call to " + f.called + "\r\n";
  return r;
}

// The screen at the box's key wait, drawn over `before`.
platform::ScreenImage ModelBox(const platform::ScreenImage& before, const ModelFatal& f) {
  platform::ScreenImage s = before;
  auto put = [&](int col, int row, uint8_t ch) { s.cells[row - 1][col - 1] = {ch, 0x0F}; };
  for (int row = 18; row <= 23; ++row)
    for (int col = 5; col <= 75; ++col) put(col, row, ' ');
  put(5, 18, 201), put(75, 18, 187), put(5, 23, 200), put(75, 23, 188);
  for (int col = 6; col <= 74; ++col) put(col, 18, 205), put(col, 23, 205);
  for (int row = 19; row <= 22; ++row) put(5, row, 186), put(75, row, 186);
  const std::string title = " Data Storage Error ";
  for (size_t i = 0; i < title.size(); ++i) put(29 + static_cast<int>(i), 18, static_cast<uint8_t>(title[i]));
  const std::string text = ModelErrorText(f.code).empty() ? "" : ": " + ModelErrorText(f.code).substr(0, 80);
  const std::string line = std::to_string(f.code) + text;
  for (size_t i = 0; i < line.size(); ++i) put(8 + static_cast<int>(i), 20, static_cast<uint8_t>(line[i]));
  const std::string message =
      f.report_fails ? "Could not create error file STORAGE.ERR" : "See STORAGE.ERR for more information";
  const int first = 7 + (33 - static_cast<int>(message.size()) / 2) - 1;
  for (size_t i = 0; i < message.size(); ++i) put(first + static_cast<int>(i), 22, static_cast<uint8_t>(message[i]));
  s.cursor_col = first + static_cast<int>(message.size());
  s.cursor_row = 22;
  return s;
}

// ---- the runs ----------------------------------------------------------------------------------

class FatalReportModelTest : public StorageTest {
 protected:
  std::mt19937 rng_;
  int Below(int n) { return static_cast<int>(rng_() % static_cast<unsigned>(n)); }

  int Code() {
    static const int codes[] = {1,   2,   3,   4,   5,   6,   8,   12,  15,   16,   17,   100,  101,  102,
                                103, 104, 105, 106, 200, 201, 202, 203, 204,  1000, 1001, 1002, 1003, 1004,
                                1005, 1006, 1007, 7,  9,   13,  99,  107, 150, 159,  160,  199,  205,  999,
                                1008, 9999, 32767, 65535, 100000};
    return codes[Below(static_cast<int>(std::size(codes)))];
  }
  platform::DateTime Clock() {
    platform::DateTime t;
    if (Below(4) == 0) {  // the ends of the day and of the year
      t.year = Below(2) ? 1999 : 2024, t.month = 12, t.day = 31, t.hour = 23, t.minute = 59, t.second = 59;
      t.hundredths = Below(2) ? 80 + Below(20) : 0;
      if (Below(3) == 0) t.month = 2, t.day = t.year % 4 == 0 ? 29 : 28;
      if (Below(3) == 0) t.hour = 0, t.minute = 0, t.second = 0;
      return t;
    }
    t.year = 1980 + Below(120), t.month = 1 + Below(12), t.day = 1 + Below(DaysIn(t.year, t.month));
    t.hour = Below(24), t.minute = Below(60), t.second = Below(60), t.hundredths = Below(100);
    return t;
  }
  // A name for one of the group's files, of 5 to 70 characters, with or without a directory.
  std::string Name(const std::string& ext) {
    static const char* dirs[] = {"", "SUB\\", "SUB/", "./", "SUB\\DEEP\\"};
    std::string name = dirs[Below(5)];
    const int ends[] = {1, 8, 60, 61, 62, 63, 64, 66};
    const int stem = Below(2) ? ends[Below(8)] : 1 + Below(66);
    for (int i = 0; i < stem; ++i) name += static_cast<char>('A' + Below(26));
    return name + ext;
  }
  // Random cells on the whole screen, a random window and colour set: the box must be drawn
  // whatever it finds.
  void Scribble() {
    platform::ScreenImage& s = Screen();
    for (auto& row : s.cells)
      for (auto& cell : row) cell = {static_cast<uint8_t>(Below(256)), static_cast<uint8_t>(Below(256))};
    UseColourSet(1 + Below(10));
    const int left = 1 + Below(40), top = 1 + Below(12);
    SetWindow(left, top, left + Below(80 - left), top + Below(25 - top));
    s.cursor_col = 1 + Below(80);
    s.cursor_row = 1 + Below(25);
  }

  // Runs `body`, which must end the program as `f` says, and compares everything.
  template <typename F>
  void ExpectFatal(const ModelFatal& f, F&& body, const std::string& where) {
    const platform::DateTime now = Clock();
    Term().SetNow(now);
    if (f.report_fails) platform::InjectFileFault(platform::FileOp::kCreate, f.creates ? 2 : 1, 5);
    Scribble();
    const platform::ScreenImage before = Screen();
    const size_t shots = Term().Shots().size(), tones = Term().Tones().size();
    std::filesystem::remove("STORAGE.ERR");
    ASSERT_EQ(RunFatal(body), 0) << where;
    ASSERT_EQ(Term().Shots().size(), shots + 1) << where;
    ASSERT_EQ(Term().Tones().size(), tones + 1) << where;
    const platform::ToneRecord tone = Term().Tones().back();
    EXPECT_TRUE(tone.hz == 220 && tone.ms == 200 && tone.alert) << where;
    if (f.report_fails) {
      ASSERT_FALSE(std::filesystem::exists("STORAGE.ERR")) << where;
    } else {
      ASSERT_EQ(ReportText(), ModelReport(f, now)) << where;
    }
    const platform::ScreenImage box = ModelBox(before, f);
    const platform::ScreenImage& got = Term().Shots().back().image;
    for (int row = 1; row <= 25; ++row)
      for (int col = 1; col <= 80; ++col) {
        ASSERT_EQ(got.cells[row - 1][col - 1].ch, box.cells[row - 1][col - 1].ch) << where << " box at " << col << "," << row;
        ASSERT_EQ(got.cells[row - 1][col - 1].attr, box.cells[row - 1][col - 1].attr)
            << where << " box at " << col << "," << row;
      }
    ASSERT_EQ(got.cursor_col, box.cursor_col) << where;
    ASSERT_EQ(got.cursor_row, box.cursor_row) << where;
    platform::ScreenImage after = box;
    // "The whole screen" here is all 80 columns: the clear reaches column 80 too.
    for (int col = 1; col <= 80; ++col) after.cells[23][col - 1] = {' ', 0x07};
    const platform::ScreenImage& now_shown = Screen();
    for (int row = 1; row <= 25; ++row)
      for (int col = 1; col <= 80; ++col) {
        ASSERT_EQ(now_shown.cells[row - 1][col - 1].ch, after.cells[row - 1][col - 1].ch) << where << " after at " << col << "," << row;
        ASSERT_EQ(now_shown.cells[row - 1][col - 1].attr, after.cells[row - 1][col - 1].attr)
            << where << " after at " << col << "," << row;
      }
    ASSERT_EQ(now_shown.cursor_col, 1) << where;
    ASSERT_EQ(now_shown.cursor_row, 24) << where;
  }

  // One step: one file, one failing operation.
  // The engine is not reset between steps: whatever earlier steps left in its bookkeeping
  // (operations that returned, failed opens, programs ended in the middle of an operation)
  // must not show in a later report.
  void Step(const std::string& where) {
    platform::ClearFileFaults();
    std::filesystem::remove("STORAGE.ERR");
    UseColourSet(1);
    const int kind = Below(4);  // .TDT, .PDT, .TIX, .PIX
    static const char* exts[] = {".TDT", ".PDT", ".TIX", ".PIX"};
    const std::string path = Name(exts[kind]);
    const std::string name = path.substr(0, 66);
    const int code = Code();
    ModelFatal f;
    f.code = code;
    f.file = name;
    f.report_fails = Below(8) == 0;
    using platform::FileOp;
    auto fault = [&](FileOp op) { platform::InjectFileFault(op, 1, code); };

    if (kind < 2) {
      const uint16_t size = kind == 0 ? 100 : 496;
      RecordFile file;
      MakeFile(file, path, size);
      ASSERT_TRUE(StorageOk) << where;
      std::vector<uint8_t> rec = Record(size, static_cast<uint8_t>('a' + Below(26)));
      const int adds = Below(6);
      int32_t n = 0;
      for (int i = 0; i < adds; ++i) AddRec(file, n, rec.data());
      int32_t slots = 1 + adds, free_head = -1;
      if (adds > 0 && Below(2)) {
        free_head = 1 + Below(adds);
        DeleteRec(file, free_head);
      }
      std::vector<uint8_t> buffer(size);
      switch (Below(12)) {
        case 0: {  // a read fails
          const int32_t r = Below(slots);
          f.record = r, f.failed_in = f.called = "GetRec";
          fault(FileOp::kRead);
          ExpectFatal(f, [&] { GetRec(file, r, buffer.data()); }, where + " GetRec " + std::to_string(r));
          break;
        }
        case 1: {  // a read past the end: the engine's own 100
          const int32_t far[] = {slots, slots + 1, 1000000, 2147483647};
          const int32_t r = far[Below(4)];
          f.code = 100, f.record = r, f.failed_in = f.called = "GetRec";
          ExpectFatal(f, [&] { GetRec(file, r, buffer.data()); }, where + " GetRec past the end " + std::to_string(r));
          break;
        }
        case 2: {
          const int32_t r = Below(slots + 3);
          f.record = r, f.failed_in = f.called = "PutRec";
          fault(FileOp::kWrite);
          ExpectFatal(f, [&] { PutRec(file, r, rec.data()); }, where + " PutRec " + std::to_string(r));
          break;
        }
        case 3: {  // AddRec: the free slot is read first, or the new slot written
          f.called = "AddRec", f.depth = 2;
          if (free_head > 0) {
            f.failed_in = "GetRec", f.record = free_head;
            fault(FileOp::kRead);
          } else {
            f.failed_in = "PutRec", f.record = slots;
            fault(FileOp::kWrite);
          }
          ExpectFatal(f, [&] { int32_t got; AddRec(file, got, rec.data()); }, where + " AddRec");
          break;
        }
        case 4: {
          if (adds == 0) return;
          int32_t r = 1 + Below(adds);
          if (r == free_head) r = r == 1 && adds == 1 ? 0 : (r % adds) + 1;
          if (r == 0 || r == free_head) return;
          f.called = "DeleteRec", f.failed_in = "PutRec", f.record = r, f.depth = 2;
          fault(FileOp::kWrite);
          ExpectFatal(f, [&] { DeleteRec(file, r); }, where + " DeleteRec " + std::to_string(r));
          break;
        }
        case 5:  // the header write of FlushFile, or its commit
        case 6: {
          const bool header = Below(2);
          f.called = "FlushFile", f.failed_in = header ? "PutRec" : "FlushFile", f.depth = header ? 2 : 1;
          fault(header ? FileOp::kWrite : FileOp::kSync);
          ExpectFatal(f, [&] { FlushFile(file); }, where + (header ? " FlushFile header" : " FlushFile commit"));
          break;
        }
        case 7: {  // the header write of CloseFile, or the close
          const bool header = Below(2);
          f.called = "CloseFile", f.failed_in = header ? "PutRec" : "CloseFile", f.depth = header ? 2 : 1;
          fault(header ? FileOp::kWrite : FileOp::kClose);
          ExpectFatal(f, [&] { CloseFile(file); }, where + (header ? " CloseFile header" : " CloseFile close"));
          break;
        }
        case 8: {  // OpenFile: another record size, or the header read fails
          CloseFile(file);
          const bool other_size = Below(2);
          f.called = "OpenFile";
          const uint16_t other = size == 100 ? 496 : 100;
          if (other_size && slots * size < other) {
            // a file shorter than one slot of the size asked for: reading slot 0 is short
            f.code = 100, f.failed_in = "GetRec", f.depth = 2;
          } else if (other_size) {
            f.code = 1003, f.failed_in = "OpenFile";
          } else {
            f.failed_in = "GetRec", f.depth = 2;
            fault(FileOp::kRead);
          }
          RecordFile again;
          ExpectFatal(f, [&] { OpenFile(again, path, other_size ? other : size); },
                      where + (other_size ? " OpenFile other size" : " OpenFile header read"));
          break;
        }
        case 9: {  // MakeFile: a record size out of range, or the header write fails
          RecordFile other;
          const int sizes[] = {497, 13, 0, 1476, 65535};
          const int bad = sizes[Below(5)];
          const bool header = Below(3) == 0;
          f.called = "MakeFile", f.creates = true;
          if (header) {
            f.failed_in = "PutRec", f.depth = 2;
            fault(FileOp::kWrite);
          } else {
            f.code = bad > 496 ? 1000 : 1001, f.failed_in = "MakeFile";
          }
          ExpectFatal(f, [&] { MakeFile(other, path, header ? size : static_cast<uint16_t>(bad)); },
                      where + " MakeFile size " + std::to_string(header ? size : bad));
          break;
        }
        case 10: {  // not fatal: the open or the creation fails
          CloseFile(file);
          RecordFile other;
          if (Below(2)) {
            fault(FileOp::kOpen);
            OpenFile(other, path, size);
            ASSERT_FALSE(StorageOk) << where << " OpenFile refused";
            ASSERT_EQ(StorageError, code) << where << " OpenFile refused";
          } else {
            fault(FileOp::kCreate);
            MakeFile(other, path, size);
            ASSERT_FALSE(StorageOk) << where << " MakeFile refused";
            ASSERT_EQ(StorageError, 0) << where << " MakeFile refused";
          }
          ASSERT_FALSE(std::filesystem::exists("STORAGE.ERR")) << where;
          break;
        }
        default: {  // not fatal: a file that is not there
          RecordFile other;
          OpenFile(other, "MISSING.TDT", size);
          ASSERT_FALSE(StorageOk) << where << " OpenFile of a missing file";
          ASSERT_EQ(StorageError, 2) << where << " OpenFile of a missing file";
          break;
        }
      }
      return;
    }

    const uint8_t key_length = kind == 2 ? 4 : 8;
    KeyIndex index;
    MakeIndex(index, path, key_length, kind == 3);
    ASSERT_TRUE(StorageOk) << where;
    const int keys = Below(3) == 0 ? 0 : 1 + Below(40);  // one page at most
    std::vector<std::string> added;
    for (int i = 0; i < keys; ++i) {
      std::string key = std::string(key_length - 3, ' ') + std::to_string(100 + i);
      added.push_back(key);
      AddKey(index, i + 1, key);
    }
    switch (Below(8)) {
      case 0:  // CloseIndex: the page write-back, or the header three deep
      case 1: {
        const bool flush = Below(2);
        f.called = flush ? "FlushIndex" : "CloseIndex";
        if (keys > 0) {
          f.failed_in = "PutRec", f.record = 1, f.depth = 2;
        } else {
          f.failed_in = "PutRec", f.record = 0, f.depth = 3;
        }
        fault(FileOp::kWrite);
        ExpectFatal(f, [&] { if (flush) FlushIndex(index); else CloseIndex(index); },
                    where + " " + f.called + " with " + std::to_string(keys) + " keys");
        break;
      }
      case 2: {  // FlushIndex: the commit, two deep
        f.called = "FlushIndex", f.failed_in = "FlushFile", f.depth = 2;
        fault(FileOp::kSync);
        ExpectFatal(f, [&] { FlushIndex(index); }, where + " FlushIndex commit");
        break;
      }
      case 3: {  // a lookup after the index was closed and opened again reads the root
        if (keys == 0) return;
        CloseIndex(index);
        KeyIndex again;
        OpenIndex(again, path, key_length, kind == 3);
        ASSERT_TRUE(StorageOk) << where;
        static const char* ops[] = {"FindKey", "SearchKey", "AddKey", "DeleteKey", "NextKey"};
        const int op = Below(5);
        f.called = ops[op], f.failed_in = "GetRec", f.record = 1, f.depth = 2;
        std::string key = added[static_cast<size_t>(Below(keys))];
        if (op == 4) RewindIndex(again);
        fault(FileOp::kRead);
        ExpectFatal(f, [&] {
          int32_t r = 1;
          switch (op) {
            case 0: FindKey(again, r, key); break;
            case 1: SearchKey(again, r, key); break;
            case 2: AddKey(again, 999, key); break;
            case 3: DeleteKey(again, r, key); break;
            default: NextKey(again, r, key); break;
          }
        }, where + " " + f.called + " after reopening");
        break;
      }
      case 4: {  // OpenIndex: another key length, or the header read fails
        CloseIndex(index);
        KeyIndex again;
        const bool other_length = Below(2);
        f.called = "OpenIndex";
        if (other_length) {
          f.code = 1004, f.failed_in = "OpenIndex";
        } else {
          f.failed_in = "GetRec", f.depth = 2;
          fault(FileOp::kRead);
        }
        const uint8_t length = other_length ? (key_length == 4 ? 8 : 4) : key_length;
        ExpectFatal(f, [&] { OpenIndex(again, path, length, kind == 3); },
                    where + " OpenIndex key length " + std::to_string(length));
        break;
      }
      case 5: {  // MakeIndex: the creation fails (fatal here), or a key length above 8
        KeyIndex other;
        const bool create = Below(2);
        f.called = "MakeIndex", f.failed_in = "MakeIndex", f.creates = true;
        if (create) {
          if (f.report_fails) return;  // the report's own creation would be the second
          fault(FileOp::kCreate);
        } else {
          f.code = 1002;
        }
        const uint8_t length = create ? key_length : static_cast<uint8_t>(9 + Below(247));
        ExpectFatal(f, [&] { MakeIndex(other, path, length, false); },
                    where + (create ? " MakeIndex creation" : " MakeIndex key length " + std::to_string(length)));
        break;
      }
      case 6: {  // MakeIndex: the header write fails, two deep
        KeyIndex other;
        f.called = "MakeIndex", f.failed_in = "PutRec", f.depth = 2, f.creates = true;
        fault(FileOp::kWrite);
        ExpectFatal(f, [&] { MakeIndex(other, path, key_length, false); }, where + " MakeIndex header");
        break;
      }
      default: {  // not fatal: an index that will not open
        CloseIndex(index);
        KeyIndex again;
        const bool missing = Below(2);
        if (!missing) fault(FileOp::kOpen);
        OpenIndex(again, missing ? "MISSING.TIX" : path, key_length, kind == 3);
        ASSERT_FALSE(StorageOk) << where << " OpenIndex refused";
        ASSERT_EQ(StorageError, missing ? 2 : code) << where << " OpenIndex refused";
        ASSERT_FALSE(std::filesystem::exists("STORAGE.ERR")) << where;
        break;
      }
    }
  }
};

TEST_F(FatalReportModelTest, RandomFailuresOfEveryFileAgreeWithTheModel) {
  std::filesystem::create_directories("SUB/DEEP");
  for (unsigned seed : {1u, 2u, 3u, 4u, 5u}) {
    rng_.seed(seed);
    InitStorage();
    for (int step = 0; step < 600; ++step) {
      Step("seed " + std::to_string(seed) + " step " + std::to_string(step) + ":");
      if (HasFailure()) return;
    }
  }
}

}  // namespace
