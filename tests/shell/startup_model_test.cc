// marlova's start-up and shutdown against a plain model of what the command line chooses
// and of what the user sees first and last, on seeded random parameter lists. The model:
// - "--help" or "--version" as the first parameter prints and returns 0 before anything
//   else (PRINTER.CFG unread, no screen); in any other place it is a plain parameter;
// - the first parameter is the group directory cut to 30 (empty without one), the second
//   the group name cut to 8 ("MASTER" with fewer than two); nothing is opened;
// - "B" or "b" anywhere gives black-and-white operation with the monochrome colour values
//   (AdapterClass 0); otherwise colour operation on an EGA-class adapter (the host always
//   reports one, AdapterClass 3) with scheme 2 when the last parameter that is not "B"/"b"
//   is "1" and scheme 1 in every other case;
// - a malformed PRINTER.CFG ends the run with its I/O code before the screen is touched;
// - the About screen is the first screen: columns 1-79 of every row in colour set 3, the
//   single frame (29,2)-(48,8), the title block at column 30 of rows 3-7 (its first two
//   lines fixed), notice lines from column 4 on rows 10-21 (the first nine at most 73
//   characters, the last three after 28 blanks), the closing line at (4,23), the cursor
//   after it, column 80 untouched;
// - any one key dismisses it whole (an extended key with its scan code), so the next screen
//   is the main screen with the File menu open, the title centred in colour set 8;
// - File > Exit leaves "Marlova" and "Version 1.1" on rows 1 and 2 of a screen cleared in
//   attribute 07h, the cursor on row 3, exit code 0, the terminal restored.
// The credit and notice texts are the program's own; the model asks only that they stay
// where the layout puts them and are the same in every run.
#include <gtest/gtest.h>

#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "catalogue/catalogue.h"
#include "console/console.h"
#include "tests/shell/marlova_session.h"

namespace {

// ---- the model ------------------------------------------------------------------------------

struct ModelStart {
  enum Outcome { kHelp, kVersion, kBadPrinterConfig, kRuns } outcome = kRuns;
  std::string path, name;
  bool black_white = false;
  int scheme = 1;          // 0: the monochrome values stay
  uint8_t set_attr[11]{};  // the attribute of each colour set 1..10 (4 not compared)
};

// The attributes of the colour sets: monochrome values, scheme 1, scheme 2.
constexpr uint8_t kSetValues[3][11] = {
    {0, 0x0F, 0x07, 0xF0, 0, 0x70, 0x70, 0x1F, 0x07, 0x70, 0x0F},
    {0, 0x02, 0x01, 0x1F, 0, 0xE0, 0xE0, 0x4F, 0x1F, 0xF0, 0x1F},
    {0, 0x70, 0x71, 0x1F, 0, 0x30, 0x20, 0x4E, 0x0F, 0x31, 0x4F},
};

ModelStart ModelOf(const std::vector<std::string>& params, bool bad_printer_config) {
  ModelStart m;
  if (!params.empty() && params[0] == "--help") m.outcome = ModelStart::kHelp;
  else if (!params.empty() && params[0] == "--version") m.outcome = ModelStart::kVersion;
  else if (bad_printer_config) m.outcome = ModelStart::kBadPrinterConfig;
  m.path = params.empty() ? "" : params[0].substr(0, 30);
  m.name = params.size() < 2 ? "MASTER" : params[1].substr(0, 8);
  int scheme = 1;
  for (const std::string& p : params) {
    if (p == "B" || p == "b") m.black_white = true;
    else scheme = p == "1" ? 2 : 1;
  }
  m.scheme = m.black_white ? 0 : scheme;
  for (int n = 1; n <= 10; ++n) m.set_attr[n] = kSetValues[m.scheme][n];
  return m;
}

// ---- random parameter lists -------------------------------------------------------------------

class ParamMaker {
 public:
  explicit ParamMaker(unsigned seed) : rng_(seed) {}
  int Below(int n) { return static_cast<int>(rng_() % static_cast<unsigned>(n)); }

  std::string Text(int len) {
    static const std::string chars = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789_-.$";
    std::string s;
    for (int i = 0; i < len; ++i) s += chars[Below(static_cast<int>(chars.size()))];
    return s;
  }
  // Lengths at both ends of a capacity and in between.
  int Length(int capacity, int most) {
    const int ends[] = {0, 1, capacity - 1, capacity, capacity + 1, most};
    return Below(3) == 0 ? Below(most + 1) : ends[Below(6)];
  }
  std::string Path() {
    int len = std::max(1, Length(30, 44));
    std::string s;
    if (Below(2)) s = Below(2) ? "C:\\" : "/";
    const char sep = Below(2) ? '\\' : '/';
    while (static_cast<int>(s.size()) < len) {
      s += Text(1 + Below(8));
      if (Below(2)) s += sep;
    }
    return s.substr(0, len);
  }
  std::string Param() {
    switch (Below(12)) {
      case 0: case 1: return "B";
      case 2: return "b";
      case 3: case 4: return "1";
      case 5: return std::to_string(Below(2) ? 2 + Below(8) : Below(100));  // other digits
      case 6: return Path();
      case 7: { const char* near[] = {"B1", "bw", "1B", "11", "BB", "b ", " 1", "", "-1", "+1"}; return near[Below(10)]; }
      case 8: return Below(2) ? "--help" : "--version";
      default: return Text(1 + Below(12));  // names of 1 to 12 characters
    }
  }
  std::vector<std::string> Params() {
    std::vector<std::string> params(static_cast<size_t>(Below(7)));
    for (std::string& p : params) p = Param();
    return params;
  }
  std::string DismissKey() {
    const char* keys[] = {"{Enter}", "{Esc}", "{Right}", "{Left}", "{Down}", "{F1}", "{F10}", "{S-F3}", "{C-End}",
                          "{C-Z}", "{C-O}", "{Del}", "{Home}", "{PgDn}", "{Tab}", "{S-Tab}", "{BS}", "{Space}",
                          "x", "Q", "1", "{#255}", "{#128}", "{C-A}"};
    return keys[Below(static_cast<int>(std::size(keys)))];
  }

 private:
  std::mt19937 rng_;
};

std::string Describe(const std::vector<std::string>& params) {
  std::string s = "parameters (" + std::to_string(params.size()) + "):";
  for (const std::string& p : params) s += " \"" + p + "\"";
  return s;
}

// ---- the comparison --------------------------------------------------------------------------

class StartupModelTest : public MarlovaSession {
 protected:
  // Runs marlova's entry point with `params`, as a caller of the program would: for
  // "--help"/"--version" it returns; otherwise it ends through ExitProgram.
  int RunWith(const std::vector<std::string>& params, std::string* out) {
    std::vector<std::string> args = params;
    args.insert(args.begin(), "marlova");
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    int code = -1;
    try {
      code = RunMarlova(static_cast<int>(args.size()), argv.data());
    } catch (const platform::ProgramExit& e) {
      code = e.code;
    } catch (...) {
      testing::internal::GetCapturedStderr();
      *out = testing::internal::GetCapturedStdout();
      throw;
    }
    testing::internal::GetCapturedStderr();
    *out = testing::internal::GetCapturedStdout();
    return code;
  }

  // The About screen against the model; the free text cells (credits, notice) against the
  // first About screen seen.
  void CheckAbout(const platform::ScreenShot& s, const ModelStart& m, const std::string& where) {
    const uint8_t a3 = m.set_attr[3];
    auto ch = [&](int col, int row) { return s.image.cells[row - 1][col - 1].ch; };
    auto at = [&](int col, int row) { return s.image.cells[row - 1][col - 1].attr; };
    for (int row = 1; row <= 25; ++row) {
      for (int col = 1; col <= 79; ++col) ASSERT_EQ(at(col, row), a3) << where << " at " << col << "," << row;
      ASSERT_EQ(ch(80, row), ' ') << where << " column 80, row " << row;
      ASSERT_EQ(at(80, row), 0x07) << where << " column 80, row " << row;
    }
    // Which cells hold free text, which fixed characters, which blanks.
    for (int row = 1; row <= 25; ++row) {
      for (int col = 1; col <= 79; ++col) {
        int want = ' ';
        bool free_text = false;
        if (row == 2 || row == 8) {
          if (col == 29) want = row == 2 ? 218 : 192;
          else if (col == 48) want = row == 2 ? 191 : 217;
          else if (col > 29 && col < 48) want = 196;
        } else if (row >= 3 && row <= 7) {
          if (col == 29 || col == 48) want = 179;
          else if (col >= 30 && col <= 47) {
            const std::string line = row == 3 ? "Marlova           " : row == 4 ? "   Version 1.1    " : "";
            if (line.empty()) free_text = true;
            else want = static_cast<uint8_t>(line[col - 30]);
          }
        } else if (row >= 10 && row <= 18) {
          free_text = col >= 4 && col <= 76;
        } else if (row >= 19 && row <= 21) {
          free_text = col >= 32;
        } else if (row == 23 && col >= 4 && col < 56) {
          want = static_cast<uint8_t>(std::string("                        Press any key to continue...")[col - 4]);
        }
        if (free_text) {
          if (!have_free_) free_cells_[row - 1][col - 1] = ch(col, row);
          ASSERT_EQ(ch(col, row), free_cells_[row - 1][col - 1]) << where << " credit or notice text at " << col << "," << row;
        } else {
          ASSERT_EQ(ch(col, row), want) << where << " at " << col << "," << row;
        }
      }
    }
    have_free_ = true;
    EXPECT_EQ(s.image.cursor_col, 56) << where;
    EXPECT_EQ(s.image.cursor_row, 23) << where;
  }

  // One run of the program, compared with the model.
  void CompareRun(const std::vector<std::string>& params, bool bad_config, const std::string& key,
                  const std::string& where) {
    const ModelStart m = ModelOf(params, bad_config);
    if (bad_config) std::ofstream("PRINTER.CFG", std::ios::binary) << "LPI6    x\r\nEND     \r\n";
    else std::filesystem::remove("PRINTER.CFG");
    const size_t shots_before = Term().Shots().size();
    const bool runs = m.outcome == ModelStart::kRuns;
    if (runs) {
      Type(key);
      Type(kExitFromNew);
    }
    InitPrinting();
    std::string out;
    const int code = RunWith(params, &out);
    const size_t shots = Term().Shots().size() - shots_before;

    switch (m.outcome) {
      case ModelStart::kHelp:
      case ModelStart::kVersion:
        ASSERT_EQ(code, 0) << where;
        ASSERT_EQ(shots, 0u) << where;
        ASSERT_EQ(out.find(m.outcome == ModelStart::kHelp ? "Usage: marlova" : "Marlova Version 1.1\n"), 0u)
            << where << "\n" << out;
        return;
      case ModelStart::kBadPrinterConfig:
        ASSERT_EQ(code, 106) << where;
        ASSERT_EQ(shots, 0u) << where;
        return;
      case ModelStart::kRuns:
        break;
    }
    ASSERT_EQ(code, 0) << where;
    ASSERT_EQ(shots, 5u) << where << ": the About key and the four of File > Exit";
    ASSERT_EQ(Term().KeysLeft(), 0u) << where;

    // What the command line chose.
    EXPECT_EQ(TheCatalogue().GroupPath, m.path) << where;
    EXPECT_EQ(TheCatalogue().GroupName, m.name) << where;
    EXPECT_FALSE(TheCatalogue().FilesOpen) << where;
    EXPECT_EQ(TitleText, "Marlova - (No file in use)") << where;
    EXPECT_FALSE(TapeSelected || ProgramSelected) << where;
    EXPECT_EQ(Term().Mode(), m.black_white ? platform::DisplayMode::kBlackWhite : platform::DisplayMode::kColour)
        << where;
    EXPECT_EQ(AdapterClass, m.black_white ? 0 : 3) << where;
    EXPECT_FALSE(MonoAdapter) << where;
    for (int n = 1; n <= 10; ++n)
      if (n != 4) {
        EXPECT_EQ(ColourSetAttribute(n), m.set_attr[n]) << where << " colour set " << n;
      }

    // The first screen, and the one after the key that dismissed it.
    CheckAbout(Shot(shots_before), m, where);
    const platform::ScreenShot& main = Shot(shots_before + 1);
    const std::string title = "Marlova - (No file in use)";
    EXPECT_EQ(main.RowText(1).substr(0, 79), std::string(26, ' ') + title + std::string(79 - 26 - 26, ' ')) << where;
    EXPECT_TRUE(AllAttr(main, 1, 1, 79, m.set_attr[8])) << where;
    platform::ScreenShot*& first = main_by_scheme_[m.scheme];
    if (!first) {
      main_shots_.push_back(std::make_unique<platform::ScreenShot>(main));
      first = main_shots_.back().get();
    } else {
      for (int row = 1; row <= 25; ++row)
        for (int col = 1; col <= 80; ++col) {
          if (row == 25 && col >= 72 && col <= 74) continue;  // the Ins indicator
          ASSERT_EQ(main.image.cells[row - 1][col - 1].ch, first->image.cells[row - 1][col - 1].ch)
              << where << " key " << key << ": the main screen at " << col << "," << row;
          ASSERT_EQ(main.image.cells[row - 1][col - 1].attr, first->image.cells[row - 1][col - 1].attr)
              << where << " key " << key << ": the main screen at " << col << "," << row;
        }
    }

    // The last screen.
    const platform::ScreenShot last = Term().Current();
    for (int row = 1; row <= 25; ++row) {
      std::string want = row == 1 ? "Marlova" : row == 2 ? "Version 1.1" : "";
      want.resize(80, ' ');
      ASSERT_EQ(last.RowText(row), want) << where << " row " << row;
      for (int col = 1; col <= 80; ++col) ASSERT_EQ(last.AttrAt(col, row), 0x07) << where << " at " << col << "," << row;
    }
    EXPECT_EQ(last.image.cursor_col, 1) << where;
    EXPECT_EQ(last.image.cursor_row, 3) << where;
    EXPECT_TRUE(Term().Restored()) << where;
  }

  bool have_free_ = false;
  uint8_t free_cells_[25][80]{};
  platform::ScreenShot* main_by_scheme_[3]{};
  std::vector<std::unique_ptr<platform::ScreenShot>> main_shots_;
};

TEST_F(StartupModelTest, RandomParameterListsAgreeWithTheModel) {
  for (unsigned seed : {1u, 2u, 3u, 4u, 5u}) {
    ParamMaker make(seed);
    for (int step = 0; step < 300; ++step) {
      std::vector<std::string> params = make.Params();
      const bool bad_config = make.Below(10) == 0;
      const std::string where = "seed " + std::to_string(seed) + " step " + std::to_string(step) + ", " +
                                Describe(params) + (bad_config ? ", malformed PRINTER.CFG" : "");
      CompareRun(params, bad_config, make.DismissKey(), where);
      if (HasFailure()) return;
    }
  }
}

// The display decision and the catalogue's start values on their own, many more lists.
TEST_F(StartupModelTest, ChooseDisplayAndInitCatalogueAgreeWithTheModel) {
  for (unsigned seed : {11u, 12u, 13u, 14u, 15u}) {
    ParamMaker make(seed);
    for (int step = 0; step < 3000; ++step) {
      std::vector<std::string> params = make.Params();
      if (!params.empty() && (params[0] == "--help" || params[0] == "--version")) continue;
      const ModelStart m = ModelOf(params, false);
      const std::string where = "seed " + std::to_string(seed) + " step " + std::to_string(step) + ", " + Describe(params);
      InitConsole();
      ChooseDisplay(params);
      InitCatalogue(params.empty() ? "" : params[0], params.size() < 2 ? "MASTER" : params[1]);
      for (int n = 1; n <= 10; ++n)
        if (n != 4) {
          ASSERT_EQ(ColourSetAttribute(n), m.set_attr[n]) << where << " colour set " << n;
        }
      ASSERT_EQ(Term().Mode(), m.black_white ? platform::DisplayMode::kBlackWhite : platform::DisplayMode::kColour)
          << where;
      ASSERT_EQ(AdapterClass, m.black_white ? 0 : 3) << where;
      ASSERT_EQ(TheCatalogue().GroupPath, m.path) << where;
      ASSERT_EQ(TheCatalogue().GroupName, m.name) << where;
    }
  }
}

}  // namespace
