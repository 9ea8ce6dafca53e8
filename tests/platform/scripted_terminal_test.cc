// The scripted terminal: a screen shot at every key read, a clear failure when the script
// runs out, and virtual time that tones and pauses advance.
#include <gtest/gtest.h>

#include "platform/scripted_terminal.h"

namespace platform {
namespace {

TEST(ScriptedTerminal, RecordsTheScreenAtEachReadAndFailsWhenTheScriptRunsOut) {
  ScreenImage image;
  ScriptedTerminal term;
  term.Attach(&image);
  term.Type("a");
  // The cell changes after Attach, yet the first shot must show it: the terminal reads the
  // attached image at each key read, not when it is attached.
  image.cells[0][0].ch = 'X';
  int scan = -1;
  EXPECT_EQ(term.ReadEvent(&scan), 'a');
  // Written after the first read, so shot 0 must still have a blank here while shot 1 has the Z.
  // Cells count from 0, row first; RowText and AttrAt count rows from 1, and AttrAt takes the
  // column first, so this cell is (80, 25).
  image.cells[24][79] = {'Z', 0x4F};
  try {
    // The one key is used up, so this read throws, but it still takes its shot: two in all.
    term.ReadEvent(&scan);
    FAIL() << "no ScriptExhausted";
  } catch (const ScriptExhausted& e) {
    EXPECT_NE(std::string(e.what()).find('Z'), std::string::npos) << "the message shows the screen";
  }
  ASSERT_EQ(term.Shots().size(), 2u);
  EXPECT_EQ(term.Shots()[0].RowText(1).substr(0, 2), "X ");
  EXPECT_EQ(term.Shots()[0].RowText(25)[79], ' ');
  EXPECT_EQ(term.Shots()[1].RowText(25)[79], 'Z');
  EXPECT_EQ(term.Shots()[1].AttrAt(80, 25), 0x4F);
  // Polling an exhausted script returns -1 instead of throwing.
  EXPECT_EQ(term.PollEvent(&scan), -1);
}

TEST(ScriptedTerminal, TonesAndPausesAdvanceTheClock) {
  ScriptedTerminal term;
  term.SetNow({1994, 6, 30, 12, 0, 0, 0});
  term.Tone(782, 50, true);
  term.Tone(586, 50, false);
  term.Sleep(200);
  // Each 5 ms is half a hundredth; cut off call by call, the clock would stop at 30 hundredths.
  // The total is 50 + 50 + 200 + 20 = 320 ms.
  for (int i = 0; i < 4; ++i) term.Sleep(5);  // parts of a hundredth add up
  EXPECT_EQ(term.ElapsedMs(), 320);
  DateTime now = term.Now();
  EXPECT_EQ(now.second, 0);
  EXPECT_EQ(now.hundredths, 32);
  ASSERT_EQ(term.Tones().size(), 2u);
  EXPECT_EQ(term.Tones()[0].hz, 782);
  EXPECT_TRUE(term.Tones()[0].alert);
  EXPECT_FALSE(term.Tones()[1].alert);
  term.Sleep(2000);
  EXPECT_EQ(term.Now().second, 2);
}

TEST(ScriptedTerminal, ClockRollsOverMidnightIntoTheNextDay) {
  struct Case {
    DateTime from;
    DateTime to;
  };
  // Sleeping 20 ms adds two hundredths, so .99 becomes .01 of the next day. February has 29 days
  // in 1996 but 28 in 1900, a century year not divisible by 400.
  const Case cases[] = {
      {{1990, 1, 1, 23, 59, 59, 99}, {1990, 1, 2, 0, 0, 0, 1}},
      {{1999, 12, 31, 23, 59, 59, 99}, {2000, 1, 1, 0, 0, 0, 1}},
      {{1996, 2, 28, 23, 59, 59, 99}, {1996, 2, 29, 0, 0, 0, 1}},
      {{1997, 2, 28, 23, 59, 59, 99}, {1997, 3, 1, 0, 0, 0, 1}},
      {{1900, 2, 28, 23, 59, 59, 99}, {1900, 3, 1, 0, 0, 0, 1}},
  };
  for (const Case& c : cases) {
    ScriptedTerminal term;
    term.SetNow(c.from);
    term.Sleep(20);
    DateTime now = term.Now();
    // The outer parentheses keep the commas in the braces from splitting the macro's arguments.
    EXPECT_EQ((std::vector<int>{now.year, now.month, now.day, now.hour, now.minute, now.second, now.hundredths}),
              (std::vector<int>{c.to.year, c.to.month, c.to.day, c.to.hour, c.to.minute, c.to.second,
                                c.to.hundredths}))
        << c.from.year << "-" << c.from.month << "-" << c.from.day;
  }
}

}  // namespace
}  // namespace platform
