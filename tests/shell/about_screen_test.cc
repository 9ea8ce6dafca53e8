// The About screen on its own: where its blocks stand, and that it takes one key whole.
#include <gtest/gtest.h>

#include "console/console.h"
#include "shell/about_screen.h"
#include "tests/shell/marlova_session.h"

namespace {

using AboutScreenTest = MarlovaSession;

TEST_F(AboutScreenTest, BlocksStandWhereTheyBelong) {
  ChooseDisplay({});
  PaintBaseScreen();
  Type("x");
  ShowAbout(true);
  const platform::ScreenShot& s = Shot(0);

  // Frame (29,2)-(48,8) around the five title lines of 18 characters.
  EXPECT_EQ(ShotText(s, 29, 2, 1), "\xDA");
  EXPECT_EQ(ShotText(s, 30, 2, 18), std::string(18, '\xC4'));
  EXPECT_EQ(ShotText(s, 48, 2, 1), "\xBF");
  for (int row = 3; row <= 7; ++row) {
    EXPECT_EQ(ShotText(s, 29, row, 1), "\xB3") << row;
    EXPECT_EQ(ShotText(s, 48, row, 1), "\xB3") << row;
    EXPECT_NE(ShotText(s, 30, row, 18), std::string(18, ' ')) << row;
  }
  EXPECT_EQ(ShotText(s, 29, 8, 20), "\xC0" + std::string(18, '\xC4') + "\xD9");

  // Notice block: rows 10 to 21 from column 4, the last three indented by 28 blanks.
  for (int row = 10; row <= 21; ++row) {
    EXPECT_EQ(ShotText(s, 1, row, 3), "   ") << row;
    EXPECT_EQ(ShotText(s, 77, row, 3), "   ") << row;  // at most 73 characters
  }
  for (int row = 10; row <= 18; ++row) EXPECT_NE(s.RowText(row)[3], ' ') << row;
  for (int row = 19; row <= 21; ++row) {
    EXPECT_EQ(ShotText(s, 4, row, 28), std::string(28, ' ')) << row;
    EXPECT_NE(s.RowText(row)[31], ' ') << row;
  }
  EXPECT_EQ(s.RowText(23), "   " + std::string(24, ' ') + "Press any key to continue..." + std::string(25, ' '));
  for (int row : {1, 9, 22, 24, 25}) EXPECT_EQ(s.RowText(row).substr(0, 79), std::string(79, ' ')) << row;
  EXPECT_EQ(CurrentColourSet(), 3);
}

TEST_F(AboutScreenTest, AnExtendedKeyIsTakenWhole) {
  ChooseDisplay({});
  Type("{Down}x");
  ShowAbout(true);
  EXPECT_EQ(PollKey(), 'x');  // the 80 of the Down was taken with its 0
}

TEST_F(AboutScreenTest, MenuFormGivesItsSavedRowsBack) {
  ChooseDisplay({});
  PaintBaseScreen();
  SaveRows(3, 10);  // as the File menu holds them while About runs
  Type("{F1}");
  ShowAbout(false);
  EXPECT_EQ(SavedRowDepth(), 8u);
  EXPECT_EQ(Term().Shots().size(), 1u);
}

}  // namespace
