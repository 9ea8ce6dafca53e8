// Colour sets in the three tables and both program variants, the speaker's tones and the
// keyboard poll.
#include "console/console.h"
#include "tests/support/scripted_session.h"

namespace {

using ColourSetTest = ScriptedSession;
using ToneTest = ScriptedSession;
using KeyboardTest = ScriptedSession;

// Attribute of sets 1..10 (set 4 unused) in monochrome, scheme 1 and scheme 2.
constexpr int kUnused = -1;
// Each row is indexed directly by set number, so column 0 is only padding and no test reads it. An
// attribute holds the background in its high digit and the foreground in its low digit: 0x1F is
// colour 15 on colour 1.
constexpr int kExpected[3][11] = {
    {0, 0x0F, 0x07, 0xF0, kUnused, 0x70, 0x70, 0x1F, 0x07, 0x70, 0x0F},
    {0, 0x02, 0x01, 0x1F, kUnused, 0xE0, 0xE0, 0x4F, 0x1F, 0xF0, 0x1F},
    {0, 0x70, 0x71, 0x1F, kUnused, 0x30, 0x20, 0x4E, 0x0F, 0x31, 0x4F},
};

// Goes through the sets of whichever table is loaded at the time. The caller must load it first,
// because the table argument only picks the expected row.
void ExpectTable(int table, int set9) {
  for (int n = 1; n <= 10; ++n) {
    if (kExpected[table][n] == kUnused) continue;
    // Set 9 is the one entry that depends on the program variant, so the caller supplies it and
    // the array's own value for it is bypassed.
    const int want = n == 9 ? set9 : kExpected[table][n];
    UseColourSet(n);
    EXPECT_EQ(CurrentColourSet(), n);
    EXPECT_EQ(TextAttribute(), want) << "table " << table << " set " << n;
    // The lookup by number has to agree with the attribute that selecting the set put in force.
    EXPECT_EQ(ColourSetAttribute(n), want) << "table " << table << " set " << n;
  }
}

TEST_F(ColourSetTest, EachTableGivesItsAttributes) {
  ExpectTable(0, 0x70);  // the start-up values
  LoadColourScheme(1);
  ExpectTable(1, 0xF0);
  LoadColourScheme(2);
  ExpectTable(2, 0x31);
}

TEST_F(ColourSetTest, MarlconvDrawsSet9BlackOnYellowInScheme1Only) {
  InitConsole(ProgramVariant::kMarlconv);
  ExpectTable(0, 0x70);
  LoadColourScheme(1);
  ExpectTable(1, 0xE0);
  LoadColourScheme(2);
  ExpectTable(2, 0x31);
}

TEST_F(ColourSetTest, WritesTakeTheAttributeOfTheSetInForceAndLowVideoDimsTheForeground) {
  LoadColourScheme(1);
  UseColourSet(7);
  WriteAt(1, 3, "e");
  UseColourSet(3);
  // Low video drops the intensity bit of the foreground and keeps the background: set 3 in scheme
  // 1 is 0x1F, which becomes 0x17.
  LowVideo();
  WriteAt(2, 3, "i");
  SetTextAttribute(0x07);
  WriteAt(3, 3, "x");
  EXPECT_EQ(Attr(1, 3), 0x4F);
  EXPECT_EQ(Attr(2, 3), 0x17);
  EXPECT_EQ(Attr(3, 3), 0x07);
  EXPECT_EQ(CurrentColourSet(), 3) << "a direct attribute leaves the set number alone";
}

TEST_F(ColourSetTest, InitStartsAgainFromMonochromeWithSet1) {
  LoadColourScheme(2);
  UseColourSet(7);
  // Scheme, set and saved rows are all disturbed first, so each value checked after InitConsole
  // shows a real reset.
  SaveRows(1, 3);
  InitConsole();
  EXPECT_EQ(CurrentColourSet(), 1);
  EXPECT_EQ(TextAttribute(), 0x0F);
  EXPECT_EQ(ColourSetAttribute(5), 0x70);
  EXPECT_EQ(SavedRowDepth(), 0u);
  EXPECT_EQ(CurrentVariant(), ProgramVariant::kMarlova);
}

TEST_F(ToneTest, SemitoneStepsGiveWholeHertzAbove522) {
  const struct {
    int steps, hz;
  } cases[] = {{0, 522}, {1, 553}, {2, 586}, {7, 782}, {12, 1044}, {24, 2088}};
  // The pitch is 522 * 2^(steps/12) rounded to the nearest hertz: two steps give 585.9, expected
  // as 586, and twelve steps double it to 1044.
  for (const auto& c : cases) EXPECT_EQ(ToneFrequency(c.steps), c.hz) << c.steps;
  Tone(7, 20);
  ASSERT_EQ(Term().Tones().size(), 1u);
  EXPECT_EQ(Term().Tones()[0].hz, 782);
  EXPECT_EQ(Term().Tones()[0].ms, 20);
  EXPECT_FALSE(Term().Tones()[0].alert);
}

TEST_F(ToneTest, ErrorBeepIsFourTonesOf200MsAndRingsTheBellOnce) {
  ErrorBeep();
  const auto& tones = Term().Tones();
  ASSERT_EQ(tones.size(), 4u);
  const int hz[] = {782, 586, 782, 586};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(tones[i].hz, hz[i]);
    EXPECT_EQ(tones[i].ms, 50);
    // Only the first tone carries the alert flag, which lets other tests count beeps by counting
    // alerts.
    EXPECT_EQ(tones[i].alert, i == 0);
  }
  EXPECT_EQ(Term().ElapsedMs(), 200);
}

TEST_F(KeyboardTest, PollNeverWaitsAndHandsOutAnExtendedKeyInTwoReads) {
  EXPECT_EQ(PollKey(), NoKeyWaiting);
  // F10 is an extended key: the first read gives 0 and the next its scan code, so two keys take
  // three reads.
  Type("{Esc}{F10}");
  EXPECT_EQ(PollKey(), KeyEsc);
  EXPECT_EQ(PollKey(), 0);
  EXPECT_EQ(WaitKey(), KeyF10);
  EXPECT_EQ(PollKey(), NoKeyWaiting);
  EXPECT_TRUE(Term().Shots().empty()) << "polling never waits for the script";
}

}  // namespace
