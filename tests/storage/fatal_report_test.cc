// The end of the program after a failed disk step: the report file STORAGE.ERR line by
// line, the "Data Storage Error" box cell by cell, and what is left on the screen.
#include <csignal>
#include <filesystem>

#include "console/console.h"
#include "storage/storage.h"
#include "storage/storage_internal.h"
#include "tests/storage/storage_fixture.h"

namespace {

class FatalReportTest : public StorageTest {
 protected:
  void SetUp() override {
    StorageTest::SetUp();
    platform::DateTime now;
    now.year = 1994;
    now.month = 3;
    now.day = 7;
    now.hour = 9;
    now.minute = 5;
    now.second = 2;
    Term().SetNow(now);
  }
  // A data file of 100-byte slots holding one record.
  void MakeTapes(RecordFile& file) {
    MakeFile(file, "TAPES.TDT", 100);
    int32_t n;
    AddRec(file, n, Record(100, 't').data());
  }
  static constexpr char kStamp[] = "Data Storage Fatal Error generated at  9:5:2 3/7/1994\r\n";
};

TEST_F(FatalReportTest, ReadPastTheEndGivesTheFullReportAndBox) {
  WriteBytes("STORAGE.ERR", std::vector<uint8_t>(2000, 'o'));  // an older report is replaced
  RecordFile file;
  MakeTapes(file);
  std::vector<uint8_t> buffer(100);
  EXPECT_EQ(RunFatal([&] { GetRec(file, 7, buffer.data()); }), 0);

  EXPECT_EQ(ReportText(), std::string(kStamp) +
                              "\r\n"
                              "Error 100: Disk read error\r\n"
                              "\r\n"
                              "File: TAPES.TDT\r\n"
                              "Record: 7\r\n"
                              "\r\n"
                              "Error occured in procedure/function GetRec\r\n");

  ASSERT_EQ(Term().Tones().size(), 1u);
  EXPECT_EQ(Term().Tones()[0].hz, 220);
  EXPECT_EQ(Term().Tones()[0].ms, 200);
  EXPECT_TRUE(Term().Tones()[0].alert);

  // The box as it stood while the program waited for the key.
  const platform::ScreenShot& box = Shot(Term().Shots().size() - 1);
  std::string top = box.RowText(18).substr(4, 71);
  EXPECT_EQ(static_cast<uint8_t>(top[0]), 201);
  EXPECT_EQ(static_cast<uint8_t>(top[70]), 187);
  EXPECT_EQ(top.substr(24, 20), " Data Storage Error ");  // from column 29
  EXPECT_EQ(static_cast<uint8_t>(top[23]), 205);
  EXPECT_EQ(static_cast<uint8_t>(top[44]), 205);
  for (int row = 19; row <= 22; ++row) {
    EXPECT_EQ(static_cast<uint8_t>(box.RowText(row)[4]), 186) << row;
    EXPECT_EQ(static_cast<uint8_t>(box.RowText(row)[74]), 186) << row;
  }
  std::string bottom = box.RowText(23).substr(4, 71);
  EXPECT_EQ(static_cast<uint8_t>(bottom[0]), 200);
  EXPECT_EQ(static_cast<uint8_t>(bottom[35]), 205);
  EXPECT_EQ(static_cast<uint8_t>(bottom[70]), 188);
  EXPECT_EQ(box.RowText(19).substr(5, 69), std::string(69, ' '));
  EXPECT_EQ(box.RowText(20).substr(5, 69), "  100: Disk read error" + std::string(47, ' '));
  EXPECT_EQ(box.RowText(21).substr(5, 69), std::string(69, ' '));
  EXPECT_EQ(box.RowText(22).substr(5, 69),
            std::string(15, ' ') + "See STORAGE.ERR for more information" + std::string(18, ' '));
  for (int row = 18; row <= 23; ++row)
    for (int col = 5; col <= 75; ++col) ASSERT_EQ(box.AttrAt(col, row), 0x0F) << col << "," << row;
  EXPECT_EQ(box.AttrAt(4, 20), 0x07);  // nothing outside the box changed
  EXPECT_EQ(box.AttrAt(76, 20), 0x07);

  // After the key: the whole screen is the window again, row 24 cleared in low intensity.
  EXPECT_EQ(Row(24), std::string(80, ' '));
  EXPECT_EQ(Attr(1, 24), 0x07);
  EXPECT_EQ(Screen().cursor_col, 1);
  EXPECT_EQ(Screen().cursor_row, 24);
  EXPECT_EQ(Term().KeysLeft(), 0u);
}

TEST_F(FatalReportTest, DifferentRecordSizeInBoxAndReport) {
  RecordFile file;
  MakeFile(file, "PROGS.PDT", 496);
  CloseFile(file);
  EXPECT_EQ(RunFatal([&] { OpenFile(file, "PROGS.PDT", 100); }), 0);
  EXPECT_EQ(ReportText(), std::string(kStamp) +
                              "\r\n"
                              "Error 1003: Data File created with different record size\r\n"
                              "\r\n"
                              "File: PROGS.PDT\r\n"
                              "Record: 0\r\n"
                              "\r\n"
                              "Error occured in procedure/function OpenFile\r\n");
  EXPECT_EQ(ShotWith("1003").RowText(20).substr(7, 50), "1003: Data File created with different record size");
}

// Called outside any file (the start-up memory check): no File and Record lines, and no
// operation to name.
TEST_F(FatalReportTest, ReportWithoutAFile) {
  StorageError = 1005;
  EXPECT_EQ(RunFatal([] { StorageFatal("", 0); }), 0);
  EXPECT_EQ(ReportText(), std::string(kStamp) +
                              "\r\n"
                              "Error 1005: Not enough memory for page stack\r\n"
                              "\r\n"
                              "\r\n"
                              "Error occured in procedure/function \r\n");
}

TEST_F(FatalReportTest, CodeWithoutATextStandsAlone) {
  StorageError = 999;
  EXPECT_EQ(RunFatal([] { StorageFatal("X.DAT", 3); }), 0);
  EXPECT_NE(ReportText().find("\r\nError 999\r\n"), std::string::npos);
  EXPECT_EQ(ShotWith("999").RowText(20).substr(5, 10), "  999     ");
}

TEST_F(FatalReportTest, ErrorTexts) {
  EXPECT_EQ(StorageErrorText(2), "File not found");
  EXPECT_EQ(StorageErrorText(101), "Disk write error");
  EXPECT_EQ(StorageErrorText(1004), "Index File created with different key or page size");
  EXPECT_EQ(StorageErrorText(1006), "Index file is damaged - rebuild the indexes");
  EXPECT_EQ(StorageErrorText(7), "");
  EXPECT_EQ(StorageErrorText(0), "");
}

// Line 8 names the operation the program called only when the failure was three deep.
TEST_F(FatalReportTest, OuterOperationOnlyFromThreeDeep) {
  RecordFile file;
  MakeTapes(file);
  platform::InjectFileFault(platform::FileOp::kWrite, 1, 101);
  EXPECT_EQ(RunFatal([&] { FlushFile(file); }), 0);  // FlushFile -> PutRec
  std::string report = ReportText();
  EXPECT_NE(report.find("Error occured in procedure/function PutRec\r\n"), std::string::npos) << report;
  EXPECT_EQ(report.find("As a result from a call to"), std::string::npos) << report;

  // CloseIndex -> CloseFile -> PutRec: the header write of an empty index fails.
  InitStorage();
  KeyIndex index;
  MakeIndex(index, "TAPES.TIX", 4, false);
  platform::InjectFileFault(platform::FileOp::kWrite, 1, 101);
  EXPECT_EQ(RunFatal([&] { CloseIndex(index); }), 0);
  report = ReportText();
  EXPECT_TRUE(report.ends_with("File: TAPES.TIX\r\n"
                               "Record: 0\r\n"
                               "\r\n"
                               "Error occured in procedure/function PutRec\r\n"
                               "As a result from a call to CloseIndex\r\n"))
      << report;

  // CloseIndex -> PutRec: the write-back of a cached page fails, two deep.
  InitStorage();
  KeyIndex other;
  MakeIndex(other, "PROGS.PIX", 8, false);
  std::string key = "   1   1";
  AddKey(other, 1, key);
  platform::InjectFileFault(platform::FileOp::kWrite, 1, 101);
  EXPECT_EQ(RunFatal([&] { CloseIndex(other); }), 0);
  report = ReportText();
  EXPECT_NE(report.find("Record: 1\r\n"), std::string::npos) << report;
  EXPECT_TRUE(report.ends_with("Error occured in procedure/function PutRec\r\n")) << report;
}

TEST_F(FatalReportTest, ReportThatCannotBeCreated) {
  RecordFile file;
  MakeTapes(file);
  std::vector<uint8_t> buffer(100);
  platform::InjectFileFault(platform::FileOp::kCreate, 1, 5);
  EXPECT_EQ(RunFatal([&] { GetRec(file, 9, buffer.data()); }), 0);
  EXPECT_FALSE(std::filesystem::exists("STORAGE.ERR"));
  EXPECT_EQ(ShotWith("Could not").RowText(22).substr(5, 69),
            std::string(14, ' ') + "Could not create error file STORAGE.ERR" + std::string(16, ' '));
}

// A report that is created but cannot be written or closed (a full disk) is no report:
// the box (or, without a screen, the line on standard error) says so rather than point to
// an empty file, and the file it created is not left behind to be read as one.
TEST_F(FatalReportTest, ReportThatCannotBeWrittenOrClosed) {
  for (bool on_standard_error : {false, true}) {
    for (platform::FileOp op : {platform::FileOp::kWrite, platform::FileOp::kClose}) {
      SCOPED_TRACE(std::string(op == platform::FileOp::kWrite ? "write" : "close") +
                   (on_standard_error ? ", standard error" : ", box"));
      InitStorage();
      if (on_standard_error) ReportStorageFatalOnStandardError("marltool", 2);
      RecordFile file;
      MakeTapes(file);
      std::vector<uint8_t> buffer(100);
      platform::InjectFileFault(op, 1, 101);
      ::testing::internal::CaptureStderr();
      auto fail = [&] { GetRec(file, 9, buffer.data()); };
      const int code = on_standard_error ? Run(fail) : RunFatal(fail);  // only the box waits for a key
      const std::string err = ::testing::internal::GetCapturedStderr();
      if (on_standard_error) {
        EXPECT_EQ(code, 2);
        EXPECT_NE(err.find("; could not create error file STORAGE.ERR\n"), std::string::npos) << err;
        EXPECT_EQ(err.find("see STORAGE.ERR"), std::string::npos) << err;
      } else {
        EXPECT_EQ(code, 0);
        EXPECT_EQ(ShotWith("Could not").RowText(22).substr(5, 69),
                  std::string(14, ' ') + "Could not create error file STORAGE.ERR" + std::string(16, ' '));
        EXPECT_FALSE(AnyShotShows("See STORAGE.ERR"));
      }
      EXPECT_FALSE(std::filesystem::exists("STORAGE.ERR"));
      platform::ClearFileFaults();
      file = RecordFile();
    }
  }
}

// The program ends where it stands: the header of an open file is not written.
TEST_F(FatalReportTest, NoFileIsFlushedOnTheWayOut) {
  RecordFile file;
  MakeTapes(file);
  DeleteRec(file, 1);
  std::vector<uint8_t> buffer(100);
  EXPECT_EQ(RunFatal([&] { GetRec(file, 5, buffer.data()); }), 0);
  EXPECT_EQ(Int32At(ReadBytes("TAPES.TDT"), 0), -1);
}

// A hang-up while the box waits ends the program at once, without the shell's flush.
TEST_F(FatalReportTest, SignalDuringTheBoxWritesNothingMore) {
  static bool flushed;
  flushed = false;
  platform::SetShutdownHook([] { flushed = true; });
  StorageError = 101;
  platform::RaisePendingSignal(SIGHUP);
  EXPECT_EQ(Run([] { StorageFatal("TAPES.TDT", 1); }), 0);
  EXPECT_FALSE(flushed);
  EXPECT_NE(ReportText().find("Error 101: Disk write error"), std::string::npos);
}

}  // namespace
