// The screen as text: the output window's wrap and lazy scroll, line insertion and
// deletion, the base screen, the title line, frames and the saved-row stack.
#include <string>

#include "console/console.h"
#include "tests/support/scripted_session.h"

namespace {

using ScreenTest = ScriptedSession;

// The default width is a full screen row, column 80 included, to match what Row returns.
std::string Pad(std::string text, size_t width = 80) {
  text.resize(width, ' ');
  return text;
}

TEST_F(ScreenTest, WriteWrapsAtTheWindowsRightEdgeAndScrollsOnlyWhenWrittenPastTheLastCell) {
  SetWindow(11, 12, 15, 13);  // 5 x 2
  Write("abcdefghij");        // fills both rows exactly
  EXPECT_EQ(Text(10, 12, 7), " abcde ");
  EXPECT_EQ(Text(10, 13, 7), " fghij ");
  // The tenth character fills the last cell and the cursor stays on row 2. The scroll is put off
  // until another character comes, so a window can be filled to its last cell without losing its
  // top row.
  EXPECT_EQ(WhereY(), 2) << "no scroll yet";
  Write("k");  // the character after the last cell scrolls the window first
  EXPECT_EQ(Text(10, 12, 7), " fghij ");
  EXPECT_EQ(Text(10, 13, 7), " k     ");
  EXPECT_EQ(WhereX(), 2);
  // WhereX counts from the window's left edge and the screen cursor from the screen's: 11 + 2 - 1
  // = 12.
  EXPECT_EQ(Screen().cursor_col, 12);
  EXPECT_EQ(Screen().cursor_row, 13);
}

TEST_F(ScreenTest, WriteLnScrollsFromTheBottomRowAndKeepsOutsideCells) {
  WriteAt(1, 12, std::string(20, '#'));
  WriteAt(1, 14, std::string(20, '#'));
  SetWindow(11, 12, 15, 14);
  WriteLn("one");
  WriteLn("two");
  // The feed after "three" moves "two" to the top and "three" to the middle and leaves a blank
  // bottom row, where x is written.
  WriteLn("three");  // a line feed in the bottom row scrolls
  Write("x");
  EXPECT_EQ(Text(1, 12, 20), "##########two  #####");
  EXPECT_EQ(Text(1, 13, 20), "          three     ");
  EXPECT_EQ(Text(1, 14, 20), "##########x    #####");
}

TEST_F(ScreenTest, ClearWindowUsesTheCurrentAttributeAndHomesTheCursor) {
  SetWindow(3, 4, 6, 5);
  UseColourSet(3);
  ClearWindow();
  EXPECT_EQ(Attr(3, 4), 0xF0);
  EXPECT_EQ(Attr(6, 5), 0xF0);
  // The neighbours on each side keep the attribute they had before, so the clear stayed inside the
  // window's corners.
  EXPECT_EQ(Attr(2, 4), 0x07);
  EXPECT_EQ(Attr(7, 5), 0x07);
  EXPECT_EQ(Attr(3, 6), 0x07);
  EXPECT_EQ(WhereX(), 1);
  EXPECT_EQ(WhereY(), 1);
  EXPECT_EQ(Screen().cursor_col, 3);
}

TEST_F(ScreenTest, GotoOutsideTheWindowIsIgnoredAndColumn80LiesOutsideTheNormalWindow) {
  SetWindow(1, 1, 79, 25);
  GotoXY(10, 5);
  // The position is refused as a whole: row 5 would be valid, but column 80 is not, and the cursor
  // stays at 10, 5.
  GotoXY(80, 5);
  GotoXY(1, 26);
  EXPECT_EQ(WhereX(), 10);
  EXPECT_EQ(WhereY(), 5);
  WriteAt(1, 3, std::string(79, 'a'));
  // The 79 characters before it leave the row full, so b goes to the start of row 4.
  Write("b");  // wraps before column 80
  EXPECT_EQ(CharAt(80, 3), ' ');
  EXPECT_EQ(CharAt(1, 4), 'b');
}

TEST_F(ScreenTest, InsertAndDeleteLineMoveOnlyTheWindowsRows) {
  for (int r = 1; r <= 4; ++r) WriteAt(1, r, std::string(10, static_cast<char>('0' + r)));
  SetWindow(3, 1, 6, 4);
  GotoXY(2, 2);
  // The cursor's column plays no part. Rows 2 to 4 of the window move down by one, and the 4s that
  // stood inside it on the last row are lost.
  InsertLine();
  EXPECT_EQ(Text(1, 1, 10), "1111111111");
  EXPECT_EQ(Text(1, 2, 10), "22    2222");
  EXPECT_EQ(Text(1, 3, 10), "3322223333");
  EXPECT_EQ(Text(1, 4, 10), "4433334444");
  // The first deletion takes out the blank row and the second the 2s, so the 3s come up to row 2.
  // The lost 4s do not return and blank rows follow.
  DeleteLine();
  DeleteLine();
  EXPECT_EQ(Text(1, 2, 10), "2233332222");
  EXPECT_EQ(Text(1, 3, 10), "33    3333");
  EXPECT_EQ(Text(1, 4, 10), "44    4444");
  GotoXY(2, 1);
  // Window column 2 is screen column 4, so columns 4 to 6 are cleared and the 1s beyond the window
  // stay.
  ClearToEndOfLine();
  EXPECT_EQ(Text(1, 1, 10), "111   1111");
}

TEST_F(ScreenTest, ControlCharactersMoveTheCursor) {
  // Backspace steps back without erasing and c then replaces b. The return goes to column 1 for d,
  // and the line feed keeps the column, so e lands in column 2.
  WriteAt(5, 3, "ab\bc\rd\ne");
  EXPECT_EQ(Text(1, 3, 8), "d   ac  ");
  EXPECT_EQ(Text(1, 4, 8), " e      ");
}

TEST_F(ScreenTest, BaseScreenPaintsEachRegionInItsColourSetAndEndsWithSet1) {
  LoadColourScheme(1);
  UseColourSet(7);
  PaintBaseScreen();
  const struct {
    int row;
    uint8_t attr;
  } rows[] = {{1, 0x1F}, {2, 0xE0}, {3, 0x02}, {23, 0x02}, {24, 0xE0}, {25, 0xE0}};
  for (const auto& r : rows) {
    EXPECT_EQ(Row(r.row), Pad("")) << "row " << r.row;
    // ASSERT stops at the first wrong cell, which avoids up to 79 failures for one row.
    for (int c = 1; c <= 79; ++c) ASSERT_EQ(Attr(c, r.row), r.attr) << "(" << c << "," << r.row << ")";
    EXPECT_EQ(Attr(80, r.row), 0x07) << "column 80 lies outside the window";
  }
  EXPECT_EQ(CurrentColourSet(), 1);
  EXPECT_EQ(WhereX(), 1);
  EXPECT_EQ(WhereY(), 1);
}

TEST_F(ScreenTest, TitleIsCentredOrUntitledAndNeverLeavesRow1) {
  const struct {
    std::string title;
    int col;
  } cases[] = {{"", 35}, {std::string(26, 'T'), 27}, {"ab", 39}, {std::string(79, 'L'), 1}};
  for (const auto& c : cases) {
    WriteAt(1, 2, std::string(79, '='));
    UseColourSet(3);
    SetTitle(c.title);
    const std::string shown = c.title.empty() ? "(Untitled)" : c.title;
    // The column is (80 - length) / 2, but at least 1: 26 characters give 27, the ten of
    // "(Untitled)" give 35, and 79 would give 0 and so start in column 1.
    EXPECT_EQ(Row(1), Pad(std::string(c.col - 1, ' ') + shown)) << c.title.size();
    EXPECT_EQ(Row(2), Pad(std::string(79, '='))) << c.title.size();
    EXPECT_EQ(Attr(1, 1), ColourSetAttribute(8));
    EXPECT_EQ(CurrentColourSet(), 1);
  }
  SetTitle(std::string(90, 'X'));
  // A title that is too long is cut to 79 characters instead of running on into row 2.
  EXPECT_EQ(Row(1), Pad(std::string(79, 'X')));
  EXPECT_EQ(Row(2), Pad(std::string(79, '=')));
}

TEST_F(ScreenTest, FramesDrawCornersAndLinesWithTitleAndLeaveTheInside) {
  UseColourSet(3);
  // The dots are in set 3 and the frame in set 9, so both character and attribute show whether the
  // inside was painted over.
  WriteAt(1, 5, std::string(12, '.'));
  UseColourSet(9);
  DrawFrame(2, 4, 8, 7, SingleFrame, "");
  EXPECT_EQ(Text(2, 4, 7), "\xDA\xC4\xC4\xC4\xC4\xC4\xBF");
  EXPECT_EQ(Text(1, 5, 9), ".\xB3.....\xB3.");
  EXPECT_EQ(Text(2, 6, 7), "\xB3     \xB3");
  EXPECT_EQ(Text(2, 7, 7), "\xC0\xC4\xC4\xC4\xC4\xC4\xD9");
  EXPECT_EQ(Attr(2, 4), 0x70);
  EXPECT_EQ(Attr(3, 5), 0xF0) << "the inside is not touched";

  DrawFrame(20, 10, 30, 12, DoubleFrame, "Select");
  // The title starts right after the corner and replaces part of the line: six of the nine inner
  // columns, leaving three line characters.
  EXPECT_EQ(Text(20, 10, 11), "\xC9Select\xCD\xCD\xCD\xBB");
  EXPECT_EQ(Text(20, 11, 11), "\xBA         \xBA");
  EXPECT_EQ(Text(20, 12, 11), "\xC8\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xBC");

  DrawFrame(40, 3, 41, 6, SingleFrame, "");  // width 2: corners and sides only
  EXPECT_EQ(Text(40, 3, 2), "\xDA\xBF");
  EXPECT_EQ(Text(40, 4, 2), "\xB3\xB3");
  EXPECT_EQ(Text(40, 5, 2), "\xB3\xB3");
  EXPECT_EQ(Text(40, 6, 2), "\xC0\xD9");
}

TEST_F(ScreenTest, FrameAtTheScreensEdgeDrawsColumn80WithoutScrolling) {
  SetWindow(1, 1, 80, 25);
  // The last corner lands on the bottom right cell of the window. It depends on the delayed
  // scroll: scrolling at once would push the frame up a row.
  DrawFrame(70, 20, 80, 25, SingleFrame, "");
  EXPECT_EQ(Text(70, 20, 11), "\xDA\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xBF");
  EXPECT_EQ(Text(70, 25, 11), "\xC0\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xD9");
}

// Each row gets its own characters and attributes, column 80 included.
void FillPattern(int first, int last) {
  // Writes straight into the image, without moving the cursor or using the current attribute. The
  // largest attribute is 25 * 7 + 80 = 255, which still fits a byte.
  for (int r = first; r <= last; ++r)
    for (int c = 1; c <= 80; ++c)
      Screen().cells[r - 1][c - 1] = {static_cast<uint8_t>('A' + (r + c) % 26), static_cast<uint8_t>(r * 7 + c)};
}

TEST_F(ScreenTest, SavedRowsComeBackExactlyThroughNestedPairs) {
  FillPattern(1, 25);
  // This is a copy, so the changes below do not alter the expected values.
  const platform::ScreenImage before = Screen();
  SaveRows(3, 10);
  SetWindow(1, 1, 80, 25);
  ClearWindow();
  SaveRows(15, 23);
  // The stack counts rows, not calls: 8 from rows 3 to 10 and 9 from rows 15 to 23.
  EXPECT_EQ(SavedRowDepth(), 17u);
  WriteAt(1, 15, std::string(80 * 9, 'z'));
  // Restores must come in the reverse order of the saves, since the last rows saved are the first
  // to come off the stack.
  RestoreRows(15, 23);
  // The inner pair was saved after the window had been cleared, so it brings back blanks in set 1
  // and not the pattern.
  for (int c = 1; c <= 80; ++c) ASSERT_EQ(AttrAt(c, 15), ColourSetAttribute(1));
  WriteAt(1, 3, std::string(80 * 8, 'y'));
  RestoreRows(3, 10);
  EXPECT_EQ(SavedRowDepth(), 0u);
  for (int r = 3; r <= 10; ++r)
    for (int c = 1; c <= 80; ++c) {
      ASSERT_EQ(CharAt(c, r), before.cells[r - 1][c - 1].ch) << c << "," << r;
      ASSERT_EQ(AttrAt(c, r), before.cells[r - 1][c - 1].attr) << c << "," << r;
    }
  EXPECT_EQ(CharAt(1, 15), ' ') << "rows 15-23 hold what was there when they were saved";
}

TEST_F(ScreenTest, UnbalancedRestoreOnAnEmptyStackLeavesTheScreen) {
  WriteAt(1, 5, "keep");
  // With nothing saved there is nothing to take off the stack, so the call must neither change the
  // rows nor push the depth below zero.
  RestoreRows(5, 6);
  EXPECT_EQ(Text(1, 5, 4), "keep");
  EXPECT_EQ(SavedRowDepth(), 0u);
}

TEST_F(ScreenTest, SavedCursorIsRelativeToTheWindow) {
  SetWindow(10, 5, 40, 20);
  GotoXY(3, 4);
  SaveCursor();
  GotoXY(1, 1);
  RestoreCursor();
  // Position 3, 4 in a window that starts at 10, 5 is screen column 10 + 3 - 1 = 12 and row 5 + 4
  // - 1 = 8.
  EXPECT_EQ(Screen().cursor_col, 12);
  EXPECT_EQ(Screen().cursor_row, 8);
}

}  // namespace
