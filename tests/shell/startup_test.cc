// Start-up and shutdown of marlova: the About screen comes first and takes exactly one key,
// the display follows the parameters, the start-up parameters reach the catalogue, and
// File > Exit leaves the closing banner with exit code 0.
#include <gtest/gtest.h>

#include <fstream>

#include "catalogue/catalogue.h"
#include "console/console.h"
#include "tests/shell/marlova_session.h"

namespace {

using StartupTest = MarlovaSession;

TEST_F(StartupTest, AboutScreenComesFirstAndAnArrowKeyOnlyDismissesIt) {
  Type("{Right}");  // an extended key: 0 and then 77
  Type(kExitFromNew);
  ASSERT_EQ(RunMarlovaWith(), 0);

  const platform::ScreenShot& about = Shot(0);
  EXPECT_EQ(ShotText(about, 30, 3, 18), "Marlova           ");
  EXPECT_EQ(ShotText(about, 30, 4, 18), "   Version 1.1    ");
  EXPECT_EQ(ShotText(about, 4, 23, 52), "                        Press any key to continue...");
  EXPECT_EQ(about.image.cells[1][28].ch, 218);  // frame corners at (29,2) and (48,8)
  EXPECT_EQ(about.image.cells[7][47].ch, 217);
  for (int row = 1; row <= 25; ++row) EXPECT_TRUE(AllAttr(about, 1, row, 79, kAboutAttr)) << "row " << row;

  // The main screen follows, no group open; the Right was taken whole: the File menu is
  // open, not the Tape menu.
  const platform::ScreenShot& menu = Shot(1);
  EXPECT_NE(menu.RowText(1).find("Marlova - (No file in use)"), std::string::npos);
  EXPECT_TRUE(AllAttr(menu, 1, 2, 10, kHighlightAttr));
  EXPECT_EQ(ShotText(menu, 2, 4, 15), "New            ");
  EXPECT_TRUE(AllAttr(menu, 2, 4, 15, kHighlightAttr));
  EXPECT_EQ(Term().Shots().size(), 1u + 4u);  // About, then the four keys of File > Exit
  EXPECT_TRUE(Term().Tones().empty());        // no half of the key was left to beep at
}

TEST_F(StartupTest, ExitLeavesTheBannerOnAClearedScreen) {
  Type(kDismissAbout);
  Type("{Right}{Down}{Left}{Left}{Right}");  // wander through the menus and back to File
  Type(kExitFromNew);
  EXPECT_EQ(RunMarlovaWith(), 0);

  EXPECT_EQ(Row(1), "Marlova" + std::string(73, ' '));
  EXPECT_EQ(Row(2), "Version 1.1" + std::string(69, ' '));
  for (int row = 3; row <= 25; ++row) EXPECT_EQ(Row(row).substr(0, 79), std::string(79, ' ')) << "row " << row;
  for (int row = 1; row <= 25; ++row)
    for (int col = 1; col <= 79; ++col) ASSERT_EQ(Attr(col, row), 0x07) << col << "," << row;
  EXPECT_EQ(SavedRowDepth(), 0u);  // every pull-down gave its rows back, Exit not twice
  EXPECT_TRUE(Term().Restored());
}

TEST_F(StartupTest, ExitWithAGroupOpenLeavesTheGroupAndTheBanner) {
  Type(kDismissAbout);
  Type("{Enter}{Enter}{Enter}");  // File > New, path and name as given on the command line
  Type(kExitFromNew);
  EXPECT_EQ(RunMarlovaWith({"", "MOVIES"}), 0);
  EXPECT_TRUE(TheCatalogue().FilesOpen);  // not closed at exit
  EXPECT_TRUE(std::filesystem::exists(Dir() / "MOVIES.TDT"));
  EXPECT_EQ(Row(1).substr(0, 8), "Marlova ");
  EXPECT_EQ(Row(2).substr(0, 12), "Version 1.1 ");
  EXPECT_EQ(Row(3), std::string(80, ' '));
}

TEST_F(StartupTest, ParametersPrefillTheGroupAndOpenNothing) {
  struct Case {
    std::vector<std::string> params;
    std::string path, name;
  };
  const Case cases[] = {
      {{}, "", "MASTER"},
      {{"A:\\TAPES\\"}, "A:\\TAPES\\", "MASTER"},
      {{"A:\\TAPES\\", "MOVIES"}, "A:\\TAPES\\", "MOVIES"},
      {{"C:\\A\\VERY\\LONG\\DIRECTORY\\NAME\\FOR\\TAPES\\", "COLLECTIONS", "B"},
       "C:\\A\\VERY\\LONG\\DIRECTORY\\NAME\\", "COLLECTI"},
      {{"1"}, "1", "MASTER"},
  };
  for (const Case& c : cases) {
    Type(kDismissAbout);
    Type(kExitFromNew);
    EXPECT_EQ(RunMarlovaWith(c.params), 0);
    EXPECT_EQ(TheCatalogue().GroupPath, c.path);
    EXPECT_EQ(TheCatalogue().GroupName, c.name);
    EXPECT_FALSE(TheCatalogue().FilesOpen);
  }
}

// The display decision, read back from the colour sets it leaves: colour set 1 is 0Fh with
// the monochrome values, 02h in scheme 1 and 70h in scheme 2.
TEST_F(StartupTest, DisplayChoiceFollowsTheParameters) {
  constexpr uint8_t kMono = 0x0F, kScheme1 = 0x02, kScheme2 = 0x70;
  struct Case {
    std::vector<std::string> params;
    uint8_t set1;
  };
  const Case cases[] = {
      {{}, kScheme1},
      {{"1"}, kScheme2},
      {{"B", "1"}, kMono},
      {{"1", "B"}, kMono},
      {{"b"}, kMono},
      {{"x", "1", "b"}, kMono},
      {{"1", "x"}, kScheme1},
      {{"x", "1"}, kScheme2},
      {{"1", "B", "x"}, kMono},
      {{"bw"}, kScheme1},
      {{"B1"}, kScheme1},
      {{"1", "b", "A:\\"}, kMono},
      {{"A:\\TAPES\\", "MOVIES"}, kScheme1},
  };
  for (const Case& c : cases) {
    InitConsole();
    ChooseDisplay(c.params);
    std::string where = "parameters:";
    for (const std::string& p : c.params) where += " " + p;
    EXPECT_EQ(ColourSetAttribute(1), c.set1) << where;
    const bool black_white = c.set1 == kMono;
    EXPECT_EQ(Term().Mode(), black_white ? platform::DisplayMode::kBlackWhite : platform::DisplayMode::kColour) << where;
    EXPECT_EQ(AdapterClass, black_white ? 0 : 3) << where;
    EXPECT_FALSE(MonoAdapter);
  }
}

TEST_F(StartupTest, BlackAndWhiteShowsTheAboutScreenInMonochromeColours) {
  Type(kDismissAbout);
  Type(kExitFromNew);
  EXPECT_EQ(RunMarlovaWith({"B", "1"}), 0);
  EXPECT_TRUE(AllAttr(Shot(0), 1, 12, 79, 0xF0));  // colour set 3, monochrome value
  EXPECT_EQ(Term().Mode(), platform::DisplayMode::kBlackWhite);
}

TEST_F(StartupTest, BadPrinterConfigurationEndsTheRunBeforeTheScreenIsTouched) {
  std::ofstream("PRINTER.CFG") << "LPI6    x\r\nEND     \r\n";
  int code = RunMarlovaWith();
  EXPECT_NE(code, 0);
  EXPECT_NE(code, -1);
  EXPECT_TRUE(Term().Shots().empty());
  EXPECT_EQ(CharAt(1, 1), ' ');
  EXPECT_EQ(AttrAt(1, 1), 0x07);  // the base screen was never painted
}

TEST_F(StartupTest, HelpAndVersionPrintAndReturnWithoutTheTerminal) {
  struct Case {
    const char* option;
    const char* expected;
  };
  for (Case c : {Case{"--version", "Marlova Version 1.1\n"}, Case{"--help", "Usage: marlova"}}) {
    std::string name = "marlova", option = c.option;
    char* argv[] = {name.data(), option.data(), nullptr};
    testing::internal::CaptureStdout();
    EXPECT_EQ(RunMarlova(2, argv), 0);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out.find(c.expected), 0u) << out;
  }
  EXPECT_TRUE(Term().Shots().empty());
}

}  // namespace
