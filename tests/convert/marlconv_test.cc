// marlconv from start to end: numbers made 4 wide and only changed records written back,
// numbers that meet once made 4 wide, one placeholder tape for each tape that only programs
// name, a second run that changes nothing, "Group not found" followed by the final panel,
// the generated lines scrolling inside their window, groups larger than 32,767 records, and
// the colours of marlconv's variant of the shared modules.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "platform/group_lock.h"
#include "tests/convert/convert_fixture.h"

namespace {

using namespace convert_test;
using cf::IndexEntry;

constexpr uint8_t kScheme1Set1 = 0x02, kScheme1Set9 = 0xE0;

size_t Count(const std::string& text, std::string_view needle) {
  size_t n = 0;
  for (size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1)) ++n;
  return n;
}

// The host writes made by `body`, over all files: records, headers and index pages.
template <typename F>
long HostWritesOf(F&& body) {
  const long before = platform::TransferCounts().HostWrites;
  body();
  return platform::TransferCounts().HostWrites - before;
}

// The record numbers whose bytes differ between two images of a data file of the same
// length.
std::vector<int32_t> ChangedSlots(const std::vector<uint8_t>& before, const std::vector<uint8_t>& after,
                                  int record_size) {
  std::vector<int32_t> changed;
  for (size_t at = record_size; at + record_size <= std::min(before.size(), after.size()); at += record_size)
    if (!std::equal(before.begin() + at, before.begin() + at + record_size, after.begin() + at))
      changed.push_back(static_cast<int32_t>(at / record_size));
  return changed;
}

// A program with every field filled, so that a rewrite that touches more than the numbers
// shows in the bytes.
ProgRec FullProgram(const std::string& tape_number, const std::string& program_number) {
  ProgRec p = RawProgram(tape_number, program_number, "The Title");
  p.SetStartPosition("12");
  p.SetEndPosition("345");
  p.SetFormat('L');
  p.SetLength(95);
  p.SetSubTitle("Sub");
  p.SetRecordedYear(1989);
  p.SetRecordedMonth(12);
  p.SetRecordedDay(24);
  p.SetRecordedHour(8);
  p.SetRecordedMinute(30);
  p.SetRecordedPM(true);
  p.SetRating('P');
  p.SetCategory("Drama");
  p.SetStar("Star");
  p.SetCoStar("Co-star");
  p.SetGuests1("Guest one");
  p.SetGuests2("Guest two");
  p.SetNotes1("Notes one");
  p.SetNotes2("Notes two");
  p.SetNotes3("Notes three");
  p.SetKeep(true);
  return p;
}

TEST_F(MarlconvTest, NumbersAreMadeFourWideAndTheRestOfEachRecordIsKept) {
  TapeRec tape7 = RawTape("7", "Sony", "Holiday 1989");
  tape7.SetPurchaseYear(1989);
  tape7.SetPurchaseMonth(5);
  tape7.SetPurchaseDay(4);
  tape7.SetTapeLength(120);
  const TapeRec tape12 = RawTape("  12", "TDK");
  const TapeRec unnumbered = RawTape("", "Maxell");
  const std::vector<ProgRec> programs = {FullProgram("7", "12"), FullProgram("  12", "   3"),
                                         FullProgram("12", "1234"), FullProgram("  12", "5"), FullProgram("", "")};
  WriteRecords<TapeRec>(Stem() + ".TDT", {tape7, tape12, unnumbered});
  WriteRecords<ProgRec>(Stem() + ".PDT", programs);

  EXPECT_EQ(Convert(), 0);

  auto with_number = [](TapeRec t, const char* number) {
    t.SetTapeNumber(number);
    return t;
  };
  EXPECT_TRUE(cf::SameRecord(with_number(tape7, "   7"), cf::TapeOnDisk(Stem() + ".TDT", 1)));
  EXPECT_TRUE(cf::SameRecord(tape12, cf::TapeOnDisk(Stem() + ".TDT", 2)));
  EXPECT_TRUE(cf::SameRecord(with_number(unnumbered, "    "), cf::TapeOnDisk(Stem() + ".TDT", 3)));
  const std::pair<const char*, const char*> numbers[] = {
      {"   7", "  12"}, {"  12", "   3"}, {"  12", "1234"}, {"  12", "   5"}, {"    ", "    "}};
  for (int32_t n = 1; n <= 5; ++n) {
    ProgRec want = programs[n - 1];
    want.SetTapeNumber(numbers[n - 1].first);
    want.SetProgramNumber(numbers[n - 1].second);
    EXPECT_TRUE(cf::SameRecord(want, cf::ProgramOnDisk(Stem() + ".PDT", n))) << "program record " << n;
  }
  EXPECT_EQ(cf::IndexEntriesOnDisk(Stem() + ".TIX", 4),
            (std::vector<IndexEntry>{{"    ", 3}, {"   7", 1}, {"  12", 2}}));
  EXPECT_EQ(cf::IndexEntriesOnDisk(Stem() + ".PIX", 8),
            (std::vector<IndexEntry>{{"        ", 5}, {"   7  12", 1}, {"  12   3", 2}, {"  12   5", 4}, {"  121234", 3}}));
  // Every program's tape exists (the empty number found the tape of four blanks).
  EXPECT_EQ(cf::RecordsInUseOnDisk(Stem() + ".TDT").size(), 3u);
  EXPECT_FALSE(AnyShotShows("has been generated"));
  EXPECT_NE(ShotWith("Press any Key to Continue").RowText(11).find("Reconciling Program and Tape files"),
            std::string::npos);
}

TEST_F(MarlconvTest, EachMissingTapeGetsOnePlaceholderAndOneLine) {
  cf::CreateGroup(Stem(), {cf::MakeTape("1"), cf::MakeTape("5")}, {});
  DeleteRecords(Stem() + ".TDT", TapeRec::kSize, {2});  // a free slot for the first placeholder
  WriteRecords<ProgRec>(Stem() + ".PDT", {RawProgram("7", "12"), RawProgram("1", "1"), RawProgram("7", "13"),
                                          RawProgram("  20", "1"), RawProgram("7", "1")});
  Term().SetNow({1994, 3, 5, 10, 0, 0, 0});

  EXPECT_EQ(Convert(), 0);

  TapeRec placeholder7;
  placeholder7.SetTapeNumber("   7");
  placeholder7.SetBrand("GENERATED");
  placeholder7.SetPurchaseYear(1994);
  placeholder7.SetPurchaseMonth(3);
  placeholder7.SetPurchaseDay(5);
  TapeRec placeholder20 = placeholder7;
  placeholder20.SetTapeNumber("  20");
  EXPECT_TRUE(cf::SameRecord(placeholder7, cf::TapeOnDisk(Stem() + ".TDT", 2)));
  EXPECT_TRUE(cf::SameRecord(placeholder20, cf::TapeOnDisk(Stem() + ".TDT", 3)));
  EXPECT_EQ(cf::RecordsInUseOnDisk(Stem() + ".TDT"), (std::vector<int32_t>{1, 2, 3}));
  EXPECT_EQ(cf::IndexEntriesOnDisk(Stem() + ".TIX", 4),
            (std::vector<IndexEntry>{{"   1", 1}, {"   7", 2}, {"  20", 3}}));
  EXPECT_EQ(cf::ProgramOnDisk(Stem() + ".PDT", 1).TapeNumber(), "   7");
  EXPECT_EQ(cf::ProgramOnDisk(Stem() + ".PDT", 1).ProgramNumber(), "  12");

  const platform::ScreenShot& shot = ShotWith("Press any Key to Continue");
  EXPECT_EQ(ShotText(shot, 11, 11, 34), "Reconciling Program and Tape files");
  EXPECT_EQ(ShotText(shot, 11, 12, 39), "Tape number    7 has been generated    ");
  EXPECT_EQ(ShotText(shot, 11, 13, 39), "Tape number   20 has been generated    ");
  EXPECT_EQ(ShotText(shot, 11, 14, 39), std::string(39, ' '));
  EXPECT_EQ(Count(shot.Text(), "has been generated"), 2u);
  EXPECT_EQ(ShotText(shot, 1, 24, 26), "Press any Key to Continue ");
  EXPECT_TRUE(AllAttr(shot, 11, 12, 35, kScheme1Set1));
  // Each line reaches the terminal as it is written, not only at the key wait: the first
  // is there alone, before the second tape was generated.
  const auto& flushes = Term().Flushes();
  EXPECT_TRUE(std::any_of(flushes.begin(), flushes.end(), [](const auto& f) {
    return Count(f.shot.Text(), "has been generated") == 1u &&
           f.shot.Text().find("Tape number    7 has been generated") != std::string::npos;
  }));
}

TEST_F(MarlconvTest, ASecondRunRewritesNoRecordAndGeneratesNothing) {
  cf::CreateGroup(Stem(), {cf::MakeTape("1")}, {});
  WriteRecords<ProgRec>(Stem() + ".PDT", {RawProgram("1", "2"), RawProgram("9", "1"), FullProgram("3", "3")});
  ASSERT_EQ(Convert(), 0);
  ASSERT_EQ(Count(ShotWith("Press any Key").Text(), "has been generated"), 2u);
  const GroupBytes first(Stem());
  const auto tape_keys = cf::IndexEntriesOnDisk(Stem() + ".TIX", 4);
  const auto program_keys = cf::IndexEntriesOnDisk(Stem() + ".PIX", 8);
  std::filesystem::remove(Stem() + ".PIX");  // the indexes are made again all the same
  const size_t shots = Term().Shots().size();

  ASSERT_EQ(Convert(), 0);

  const GroupBytes second(Stem());
  EXPECT_EQ(second.Tdt, first.Tdt);
  EXPECT_EQ(second.Pdt, first.Pdt);
  EXPECT_EQ(cf::IndexEntriesOnDisk(Stem() + ".TIX", 4), tape_keys);
  EXPECT_EQ(cf::IndexEntriesOnDisk(Stem() + ".PIX", 8), program_keys);
  ASSERT_EQ(Term().Shots().size(), shots + 3);
  EXPECT_EQ(Count(Term().Shots().back().Text(), "has been generated"), 0u);
}

// A record is written back only when one of its numbers was made wider. Bytes alone cannot
// show that (an unchanged record written again looks the same), so the writes are counted:
// the conversion writes exactly one more than the same rebuild and reconciliation taking
// the numbers as stored (which writes no data record) for each changed record, and a second
// conversion writes no more than that rebuild. A freed slot is never written.
TEST_F(MarlconvTest, OnlyRecordsWhoseNumbersChangeAreWrittenBack) {
  WriteRecords<TapeRec>(Stem() + ".TDT", {RawTape("1", "Short"), RawTape("   2", "Wide"), RawTape("3", "Short")});
  // Both numbers 4 wide, only the tape number short, only the program number short, both
  // short, and a freed slot.
  WriteRecords<ProgRec>(Stem() + ".PDT", {FullProgram("   2", "   1"), FullProgram("1", "   1"),
                                          FullProgram("   2", "2"), FullProgram("3", "3"), FullProgram("2", "9")});
  DeleteRecords(Stem() + ".PDT", ProgRec::kSize, {5});
  ASSERT_LT(cf::ProgramOnDisk(Stem() + ".PDT", 5).TapeNumber().size(), 4u);  // short in the freed slot too
  const GroupBytes before(Stem());

  const long first = HostWritesOf([&] { EXPECT_EQ(Convert(), 0); });

  const GroupBytes after(Stem());
  EXPECT_EQ(ChangedSlots(before.Tdt, after.Tdt, TapeRec::kSize), (std::vector<int32_t>{1, 3}));
  EXPECT_EQ(ChangedSlots(before.Pdt, after.Pdt, ProgRec::kSize), (std::vector<int32_t>{2, 3, 4}));
  // No placeholder was made, so the runs below differ only in the records written back.
  ASSERT_FALSE(AnyShotShows("has been generated"));

  Catalogue& cat = TheCatalogue();
  Type("x");
  const long as_stored = HostWritesOf([&] {
    EXPECT_EQ(Run([&] {
                EXPECT_TRUE(RebuildGroupIndexes(cat, NumberRule::kAsStored));
                ReconcileTapes(cat);
              }),
              -1);
  });
  EXPECT_EQ(first - as_stored, 5);  // tapes 1 and 3, programs 2, 3 and 4, once each

  const long second = HostWritesOf([&] { EXPECT_EQ(Convert(), 0); });
  EXPECT_EQ(second, as_stored);
  EXPECT_EQ(GroupBytes(Stem()).Pdt, after.Pdt);
  EXPECT_EQ(GroupBytes(Stem()).Tdt, after.Tdt);
}

// Two tapes whose numbers become the same once made 4 wide ("1" and "   1") both stay, now
// with the same number, and only the lower record number is in the tape index; nothing is
// said, and the programs on that tape find it, so no placeholder is made. Program numbers
// that meet the same way keep the lower program record in the program index.
TEST_F(MarlconvTest, NumbersThatMeetWhenMadeFourWideLeaveTheLaterRecordOutOfTheIndex) {
  struct Case {
    const char* what;
    const char* lower;  // the number in record 1
    const char* later;  // and in record 2
  };
  for (const Case c : {Case{"short number first", "1", "   1"}, Case{"short number second", "   1", "1"}}) {
    SCOPED_TRACE(c.what);
    WriteRecords<TapeRec>(Stem() + ".TDT", {RawTape(c.lower, "Lower"), RawTape(c.later, "Later")});
    WriteRecords<ProgRec>(Stem() + ".PDT",
                          {RawProgram(c.lower, c.lower, "Lower"), RawProgram(c.later, c.later, "Later")});
    const size_t shots = Term().Shots().size();

    ASSERT_EQ(Convert(), 0);

    // Only the three keys of the run were read: no message came up.
    EXPECT_EQ(Term().Shots().size(), shots + 3);
    EXPECT_EQ(Count(ShotWith("Press any Key to Continue").Text(), "has been generated"), 0u);
    const std::vector<uint8_t> tdt = cf::FileBytes(Stem() + ".TDT"), pdt = cf::FileBytes(Stem() + ".PDT");
    EXPECT_TRUE(cf::SameRecord(RawTape("   1", "Lower"), cf::RecordOf<TapeRec>(tdt, 1)));
    EXPECT_TRUE(cf::SameRecord(RawTape("   1", "Later"), cf::RecordOf<TapeRec>(tdt, 2)));
    EXPECT_TRUE(cf::SameRecord(RawProgram("   1", "   1", "Lower"), cf::RecordOf<ProgRec>(pdt, 1)));
    EXPECT_TRUE(cf::SameRecord(RawProgram("   1", "   1", "Later"), cf::RecordOf<ProgRec>(pdt, 2)));
    EXPECT_EQ(cf::RecordsInUseOnDisk(Stem() + ".TDT"), (std::vector<int32_t>{1, 2}));
    EXPECT_EQ(cf::IndexEntriesOnDisk(Stem() + ".TIX", 4), (std::vector<IndexEntry>{{"   1", 1}}));
    EXPECT_EQ(cf::IndexEntriesOnDisk(Stem() + ".PIX", 8), (std::vector<IndexEntry>{{"   1   1", 1}}));
  }
}

// A group another program has open (a lock on a handle of the test's own stands for it) is
// refused for that reason, and every file stays as it was, byte for byte.
TEST_F(MarlconvTest, AGroupOpenInAnotherProgramIsRefusedAndLeftAsItWas) {
  cf::CreateGroup(Stem(), {cf::MakeTape("1")}, {cf::MakeProgram("1", "1"), cf::MakeProgram("2", "1")});
  const GroupBytes before(Stem());
  platform::GroupLock other;
  ASSERT_EQ(other.Take((Dir() / "MASTER.TDT").string(), platform::LockKind::kExclusive),
            platform::LockResult::kTaken);
  EXPECT_EQ(Convert(), 0);
  EXPECT_EQ(AttrOfText(ShotWith("The group is open in another program"), "The group is open in another program"),
            0xE0);  // a warning, set 6
  EXPECT_FALSE(AnyShotShows("Rebuilding indexes"));
  const GroupBytes after(Stem());
  EXPECT_EQ(after.Tdt, before.Tdt);
  EXPECT_EQ(after.Tix, before.Tix);
  EXPECT_EQ(after.Pdt, before.Pdt);
  EXPECT_EQ(after.Pix, before.Pix);
}

// With no group MASTER at the root of drive C and the defaults accepted: "Group not found",
// then the final panel for two seconds, a cleared screen and exit code 0. Nothing is created.
TEST_F(MarlconvTest, GroupNotFoundIsFollowedByTheFinalPanel) {
  EXPECT_EQ(Convert(), 0);

  const platform::ScreenShot& window = Shot(0);
  EXPECT_EQ(ShotText(window, 11, 11, 41).substr(1, 12), "Select Group");
  EXPECT_EQ(ShotText(window, 19, 13, 30), "C:\\" + std::string(27, ' '));
  EXPECT_EQ(ShotText(window, 26, 15, 8), "MASTER  ");
  EXPECT_EQ(ShotText(window, 1, 1, 79), std::string(79, ' '));  // no title, no menu bar
  EXPECT_EQ(ShotText(window, 1, 2, 79), std::string(79, ' '));

  EXPECT_EQ(AttrOfText(ShotWith("Group not found"), "Group not found"), 0xE0);  // a warning, set 6
  EXPECT_FALSE(AnyShotShows("Press any Key to Continue"));

  const platform::ScreenShot* final_panel = FinalPanel();
  ASSERT_NE(final_panel, nullptr);
  EXPECT_EQ(ShotText(*final_panel, 11, 12, 43), "Your files are now rebuilt for version 1.1 ");
  EXPECT_EQ(final_panel->image.cells[9][9].ch, 218);  // the frame's corner at (10,10)
  EXPECT_EQ(final_panel->AttrAt(10, 10), kScheme1Set9);
  EXPECT_EQ(final_panel->AttrAt(11, 12), kScheme1Set1);
  EXPECT_EQ(Term().Pauses().size(), 1u);

  for (int row = 1; row <= 25; ++row)
    for (int col = 1; col <= 80; ++col) {
      ASSERT_EQ(CharAt(col, row), ' ') << col << "," << row;
      ASSERT_EQ(AttrAt(col, row), kScheme1Set1) << col << "," << row;
    }
  EXPECT_TRUE(Term().Restored());
  EXPECT_TRUE(std::filesystem::is_empty(Dir()));
}

// Ten generated lines in a window of eight rows: the window scrolls, and only its columns
// 11-49 move; the panel's borders at columns 10 and 69 and the bottom border right of the
// window stay.
TEST_F(MarlconvTest, MoreGeneratedLinesThanRowsScrollInsideTheWindow) {
  std::vector<ProgRec> programs;
  for (int t = 1; t <= 10; ++t) programs.push_back(RawProgram(std::to_string(t), "1"));
  cf::CreateGroup(Stem(), {}, {});
  WriteRecords<ProgRec>(Stem() + ".PDT", programs);

  EXPECT_EQ(Convert(), 0);

  const platform::ScreenShot& shot = ShotWith("Press any Key to Continue");
  EXPECT_EQ(ShotText(shot, 11, 11, 34), "Reconciling Program and Tape files");
  for (int row = 12; row <= 18; ++row) {
    const std::string number = std::to_string(row - 8);  // tapes 4 to 10
    std::string line = "Tape number " + std::string(4 - number.size(), ' ') + number + " has been generated";
    // The eighth line was written on the bottom border row and took the border's pieces
    // right of it along when the window scrolled.
    const std::string tail = number == "8" ? std::string(4, '\xC4') : std::string(4, ' ');
    EXPECT_EQ(ShotText(shot, 11, row, 39), line + tail) << "row " << row;
    EXPECT_EQ(ShotText(shot, 50, row, 19), std::string(19, ' ')) << "row " << row;
  }
  EXPECT_EQ(ShotText(shot, 11, 19, 39), std::string(39, ' '));
  for (int row = 11; row <= 18; ++row) {
    EXPECT_EQ(shot.image.cells[row - 1][9].ch, 179) << "left border, row " << row;
    EXPECT_EQ(shot.image.cells[row - 1][68].ch, 179) << "right border, row " << row;
  }
  EXPECT_EQ(shot.image.cells[18][9].ch, 192);
  for (int col = 50; col <= 68; ++col) EXPECT_EQ(shot.image.cells[18][col - 1].ch, 196) << "column " << col;
  EXPECT_EQ(shot.image.cells[18][68].ch, 217);
  EXPECT_EQ(cf::RecordsInUseOnDisk(Stem() + ".TDT").size(), 10u);
}

// Both loops run over all record numbers as 32-bit values: tapes named only by records
// above 32,767 are generated and those records are normalised and indexed.
TEST_F(MarlconvTest, AGroupOfFortyThousandProgramsIsConvertedCompletely) {
  constexpr int32_t kPrograms = 40000, kTapesOnFile = 3000, kTapesNamed = 4000;
  WriteDataFile(Stem() + ".TDT", TapeRec::kSize, kTapesOnFile, [](int32_t n, uint8_t* bytes) {
    TapeRec tape = cf::MakeTape(std::to_string(n));
    std::copy_n(tape.Bytes, TapeRec::kSize, bytes);
  });
  // Program n is number (n - 1) % 10 + 1 on tape (n - 1) / 10 + 1, both unnormalised.
  WriteDataFile(Stem() + ".PDT", ProgRec::kSize, kPrograms, [](int32_t n, uint8_t* bytes) {
    ProgRec program = RawProgram(std::to_string((n - 1) / 10 + 1), std::to_string((n - 1) % 10 + 1));
    std::copy_n(program.Bytes, ProgRec::kSize, bytes);
  });

  EXPECT_EQ(Convert(), 0);

  const std::vector<uint8_t> pdt = cf::FileBytes(Stem() + ".PDT");
  ASSERT_EQ(pdt.size(), static_cast<size_t>(kPrograms + 1) * ProgRec::kSize);
  for (int32_t n = 1; n <= kPrograms; ++n) {
    const ProgRec program = cf::RecordOf<ProgRec>(pdt, n);
    ASSERT_EQ(program.TapeNumber(), NormaliseNumber(std::to_string((n - 1) / 10 + 1))) << "record " << n;
    ASSERT_EQ(program.ProgramNumber(), NormaliseNumber(std::to_string((n - 1) % 10 + 1))) << "record " << n;
  }
  const std::vector<IndexEntry> program_keys = cf::IndexEntriesOnDisk(Stem() + ".PIX", 8);
  ASSERT_EQ(program_keys.size(), static_cast<size_t>(kPrograms));
  EXPECT_EQ(program_keys.back(), (IndexEntry{"4000  10", kPrograms}));
  const std::vector<IndexEntry> tape_keys = cf::IndexEntriesOnDisk(Stem() + ".TIX", 4);
  ASSERT_EQ(tape_keys.size(), static_cast<size_t>(kTapesNamed));
  EXPECT_EQ(tape_keys.back(), (IndexEntry{"4000", kTapesNamed}));
  const TapeRec tape3500 = cf::RecordOf<TapeRec>(cf::FileBytes(Stem() + ".TDT"), 3500);
  EXPECT_EQ(tape3500.TapeNumber(), "3500");  // named from record 34,991 on
  EXPECT_EQ(tape3500.Brand(), "GENERATED");
  EXPECT_EQ(ShotText(ShotWith("Press any Key to Continue"), 11, 18, 35), "Tape number 4000 has been generated");
}

// The tape loop, too, reads every slot as a 32-bit record number: in a tape file of 40,000
// slots whose first 39,990 were freed, the ten tapes above 32,767 are made 4 wide and
// indexed, and the programs on them find them.
TEST_F(MarlconvTest, TapesAboveRecordNumber32767AreConvertedAndIndexed) {
  constexpr int32_t kSlots = 40000, kFreed = 39990;
  WriteDataFile(Stem() + ".TDT", TapeRec::kSize, kSlots, [](int32_t n, uint8_t* bytes) {
    const TapeRec tape = RawTape(std::to_string(n > kFreed ? n - kFreed : 0), "Brand");
    std::copy_n(tape.Bytes, TapeRec::kSize, bytes);
  });
  std::vector<int32_t> freed(kFreed);
  for (int32_t n = 1; n <= kFreed; ++n) freed[n - 1] = n;
  DeleteRecords(Stem() + ".TDT", TapeRec::kSize, freed);
  WriteRecords<ProgRec>(Stem() + ".PDT", {RawProgram("3", "1"), RawProgram("10", "2")});

  EXPECT_EQ(Convert(), 0);

  const std::vector<uint8_t> tdt = cf::FileBytes(Stem() + ".TDT");
  ASSERT_EQ(tdt.size(), static_cast<size_t>(kSlots + 1) * TapeRec::kSize);  // nothing added
  std::vector<IndexEntry> want;
  for (int32_t n = kFreed + 1; n <= kSlots; ++n) {
    const std::string number = NormaliseNumber(std::to_string(n - kFreed));
    EXPECT_TRUE(cf::SameRecord(RawTape(number, "Brand"), cf::RecordOf<TapeRec>(tdt, n))) << "record " << n;
    want.push_back({number, n});
  }
  EXPECT_EQ(cf::IndexEntriesOnDisk(Stem() + ".TIX", 4), want);  // "   1" to "   9", then "  10"
  EXPECT_EQ(Count(ShotWith("Press any Key to Continue").Text(), "has been generated"), 0u);
}

// The colour sets of marlconv's screens in the three displays: the Select Group frame, the
// panels' frames in set 9 with their lines in set 1, warnings in set 6 and errors in set 7.
TEST_F(MarlconvTest, ScreensUseMarlconvsColourSets) {
  struct Case {
    std::vector<std::string> params;
    uint8_t set1, set6, set7, set9;
  };
  const Case cases[] = {
      {{}, 0x02, 0xE0, 0x4F, 0xE0},
      {{"1"}, 0x70, 0x20, 0x4E, 0x31},
      {{"B"}, 0x0F, 0x70, 0x1F, 0x70},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.params.empty() ? "scheme 1" : c.params[0]);
    cf::CreateGroup(Stem(), {}, {});
    WriteRecords<ProgRec>(Stem() + ".PDT", {RawProgram("1", "1")});
    ASSERT_EQ(Convert(c.params), 0);
    const platform::ScreenShot& window = Term().Shots().at(Term().Shots().size() - 3);
    EXPECT_TRUE(AllAttr(window, 11, 11, 41, c.set9));  // the frame and its title
    EXPECT_EQ(window.AttrAt(11, 17), c.set9);
    EXPECT_EQ(window.AttrAt(12, 12), c.set1);  // the cleared inside
    const platform::ScreenShot& reconcile = ShotWith("Press any Key to Continue");
    EXPECT_TRUE(AllAttr(reconcile, 10, 10, 60, c.set9));
    EXPECT_EQ(reconcile.AttrAt(69, 15), c.set9);
    EXPECT_TRUE(AllAttr(reconcile, 11, 11, 34, c.set1));
    EXPECT_TRUE(AllAttr(reconcile, 11, 12, 35, c.set1));
    ASSERT_NE(FinalPanel(), nullptr);
    EXPECT_EQ(FinalPanel()->AttrAt(10, 19), c.set9);
    EXPECT_TRUE(AllAttr(*FinalPanel(), 11, 12, 42, c.set1));
    for (int col = 1; col <= 80; ++col) ASSERT_EQ(AttrAt(col, 25), c.set1) << "cleared in set 1";

    std::filesystem::remove(Stem() + ".PDT");
    ASSERT_EQ(Convert(c.params), 0);
    EXPECT_EQ(AttrOfText(ShotWith("Program file is missing"), "Program file is missing"), c.set6);

    // The opens: PRINTER.CFG, the rebuild's check of the four files, then the old tape index.
    platform::InjectFileFault(platform::FileOp::kOpen, 6, 4);
    ASSERT_EQ(Convert(c.params), 0);
    EXPECT_EQ(AttrOfText(ShotWith("Too many open files"), "Too many open files"), c.set7);
  }
}

// ShowMessage, the status panel and colour set 9 of scheme 1, as each program has them.
TEST_F(MarlconvTest, SharedModulesFollowTheProgramVariant) {
  struct Case {
    ProgramVariant variant;
    uint8_t message[4];       // kinds 0, 1, 2, 5 in scheme 2
    uint8_t status_text[4];   // styles 0, 1, 2, 3
    uint8_t status_frame[4];
    uint8_t scheme1_set9;
  };
  const Case cases[] = {
      {ProgramVariant::kMarlova, {0x1F, 0x20, 0x4E, 0x70}, {0x1F, 0x20, 0x4E, 0x70}, {0x1F, 0x20, 0x4E, 0x31}, 0xF0},
      {ProgramVariant::kMarlconv, {0x20, 0x20, 0x4E, 0x20}, {0x70, 0x20, 0x4E, 0x70}, {0x31, 0x31, 0x31, 0x31}, 0xE0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.variant == ProgramVariant::kMarlova ? "marlova" : "marlconv");
    InitConsole(c.variant);
    LoadColourScheme(1);
    EXPECT_EQ(ColourSetAttribute(9), c.scheme1_set9);
    LoadColourScheme(2);
    InitForms();
    const int kinds[4] = {0, 1, 2, 5};
    for (int i = 0; i < 4; ++i) {
      Type("{Enter}");
      ShowMessage("The message", kinds[i]);
      EXPECT_EQ(AttrOfText(Term().Shots().back(), "The message"), c.message[i]) << "kind " << kinds[i];
      ShowStatus({"", "The panel", "", "", ""}, static_cast<uint8_t>(kinds[i] == 5 ? 3 : kinds[i]));
      EXPECT_EQ(AttrAt(11, 12), c.status_text[i]) << "style " << i;
      EXPECT_EQ(AttrAt(10, 10), c.status_frame[i]) << "style " << i;
      EXPECT_EQ(AttrAt(69, 19), c.status_frame[i]) << "style " << i;
      HideStatus();
    }
  }
}

TEST_F(MarlconvTest, AnOldIndexThatCannotBeDeletedEndsMarlconvWithTheCode) {
  cf::CreateGroup(Stem(), {cf::MakeTape("1")}, {});
  platform::InjectFileFault(platform::FileOp::kDelete, 1, 5);
  testing::internal::CaptureStderr();
  EXPECT_EQ(Convert(), 5);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "marlconv: cannot delete C:\\MASTER.TIX (I/O error 5)\n");
  EXPECT_TRUE(Term().Restored());
  EXPECT_EQ(FinalPanel(), nullptr);
}

// Should a file the rebuild has just made not open again for the reconciliation, nothing is
// generated: without its tape index every program would look tapeless.
TEST_F(MarlconvTest, ReconciliationThatCannotOpenTheTapeIndexGeneratesNothing) {
  cf::CreateGroup(Stem(), {cf::MakeTape("1"), cf::MakeTape("2")}, {});
  WriteRecords<ProgRec>(Stem() + ".PDT", {RawProgram("1", "1"), RawProgram("2", "1"), RawProgram("3", "1")});
  // The opens: PRINTER.CFG, the rebuild's check that the four may be written, old .TIX,
  // .TDT, old .PIX, .PDT, then the reconciliation's .PDT, .PIX, .TDT and .TIX.
  platform::InjectFileFault(platform::FileOp::kOpen, 13, 4);

  EXPECT_EQ(Convert(), 0);

  EXPECT_NE(ShotWith("Too many open files").Text().find("Too many open files"), std::string::npos);
  EXPECT_FALSE(AnyShotShows("has been generated"));
  EXPECT_EQ(cf::RecordsInUseOnDisk(Stem() + ".TDT"), (std::vector<int32_t>{1, 2}));
  EXPECT_EQ(cf::IndexEntriesOnDisk(Stem() + ".TIX", 4), (std::vector<IndexEntry>{{"   1", 1}, {"   2", 2}}));
  ASSERT_NE(FinalPanel(), nullptr);
}

// marlconv reads PRINTER.CFG after its screen is up (it opens no printer port): a bad
// number there still ends it with the I/O code, the terminal put back first.
TEST_F(MarlconvTest, ABadPrinterConfigurationEndsTheRunWithItsCode) {
  std::ofstream("PRINTER.CFG") << "LPI6    x\r\nEND     \r\n";
  testing::internal::CaptureStderr();
  EXPECT_EQ(Convert(), 106);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("(I/O error 106)"), std::string::npos);
  EXPECT_TRUE(Term().Restored());
  EXPECT_TRUE(Term().Shots().empty());  // the Select Group window never came
}

TEST_F(MarlconvTest, HelpAndVersionPrintAndReturnWithoutTheTerminal) {
  struct Case {
    const char* option;
    const char* expected;
  };
  for (Case c : {Case{"--version", "marlconv Version 1.1\n"}, Case{"--help", "Usage: marlconv [B] [1]\n"}}) {
    std::string name = "marlconv", option = c.option;
    char* argv[] = {name.data(), option.data(), nullptr};
    testing::internal::CaptureStdout();
    const int code = RunMarlconv(2, argv);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(code, 0);
    EXPECT_EQ(out.substr(0, std::string(c.expected).size()), c.expected);
  }
  EXPECT_TRUE(Term().Shots().empty());
  EXPECT_TRUE(Term().Pauses().empty());
  EXPECT_FALSE(Term().Restored());
  EXPECT_EQ(CurrentVariant(), ProgramVariant::kMarlova);  // the console was not started
}

}  // namespace
