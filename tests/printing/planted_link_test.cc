// No file is written through a symbolic link the program did not make. Each case plants a
// link to a victim file under one of the names the program creates or replaces itself (the
// error report, the sort's work file, the default printer file, a new group's files), in
// upper case and in the lower case that the case-blind lookup would match, and runs the
// operation that writes there: the victim stays byte for byte as it was, and where the link
// stands under the exact name the operation fails through its own error path with
// "File access denied". A port the user names in MARLOVA_LPT1 is opened as named.
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>

#include "catalogue/catalogue.h"
#include "platform/printer_port.h"
#include "tests/printing/print_test.h"

namespace {

constexpr char kVictim[] = "elsewhere/victim.dat";
const std::string kVictimBytes = "precious bytes\r\n\x1a";

std::string FileText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool IsRegular(const std::string& path) {
  return std::filesystem::is_regular_file(std::filesystem::symlink_status(path));
}

class PlantedLinkTest : public PrintTest {
 protected:
  void SetUp() override {
    PrintTest::SetUp();
    std::filesystem::create_directory("elsewhere");
    std::ofstream(kVictim, std::ios::binary) << kVictimBytes;
    ::unsetenv("MARLOVA_LPT1");
  }
  void TearDown() override {
    ::unsetenv("MARLOVA_LPT1");
    PrintTest::TearDown();
  }
  // A group whose title report needs the work file: five programs, a budget of 4,528 bytes.
  void OpenGroupForTheSort() {
    MakeAndOpen({cf::MakeTape("1")}, {cf::MakeProgram("1", "1", "E"), cf::MakeProgram("1", "2", "D"),
                                      cf::MakeProgram("1", "3", "C"), cf::MakeProgram("1", "4", "B"),
                                      cf::MakeProgram("1", "5", "A")});
    SetSortMemoryBudget(4528);
  }
  // A fatal disk step: reading past the end of a data file.
  static void FailADiskStep() {
    RecordFile file;
    MakeFile(file, "TAPES.TDT", TapeRec::kSize);
    TapeRec tape;
    GetRec(file, 5, tape.Bytes);
  }
  // File > New of MASTER in the current directory; `after` holds the keys for what follows.
  void NewGroupMaster(const std::string& after) {
    Catalogue& cat = TheCatalogue();
    cat.GroupPath.clear();
    cat.GroupName = "MASTER";
    Type("{Enter}{Enter}" + after);
    NewGroup(cat);
  }
};

TEST_F(PlantedLinkTest, NoFileIsWrittenThroughAPlantedLink) {
  struct Case {
    const char* link;   // the name planted as a link to the victim
    const char* made;   // the name the program writes instead, as a regular file ("" none)
    const char* shown;  // the error the operation shows ("" none)
    std::function<void()> run;
  };
  const Case cases[] = {
      {"STORAGE.ERR", "", "Could not create error file STORAGE.ERR",
       [this] {
         Type("{Enter}");
         EXPECT_EQ(Run(FailADiskStep), 0);
       }},
      {"storage.err", "STORAGE.ERR", "See STORAGE.ERR for more information",
       [this] {
         Type("{Enter}");
         EXPECT_EQ(Run(FailADiskStep), 0);
       }},
      {"SOWRK.$$$", "", "Can't access work disk for sort work file",
       [this] {
         OpenGroupForTheSort();
         Type("{Enter}");
         EXPECT_EQ(Run([] { PrintByTitle(); }), -1);
       }},
      {"sowrk.$$$", "", "",
       [this] {
         OpenGroupForTheSort();
         EXPECT_EQ(Run([] { PrintByTitle(); }), -1);
         EXPECT_EQ(SplitLines(Printed()).size(), 12u);  // six header lines, five programs, the form feed
       }},
      // A program file that is there already, as a link or not, in any letter case, is never
      // made afresh.
      {"MASTER.PDT", "", "File already exists - cannot overwrite",
       [this] {
         NewGroupMaster("{Enter}");
         EXPECT_FALSE(TheCatalogue().FilesOpen);
         EXPECT_FALSE(std::filesystem::exists("MASTER.TDT"));
         EXPECT_FALSE(std::filesystem::exists("MASTER.TIX"));
       }},
      {"master.pdt", "", "File already exists - cannot overwrite",
       [this] {
         NewGroupMaster("{Enter}");
         EXPECT_FALSE(TheCatalogue().FilesOpen);
         EXPECT_FALSE(std::filesystem::exists("MASTER.PDT"));
       }},
      {"MASTER.TIX", "", "5: File access denied", [this] { EXPECT_EQ(Run([this] { NewGroupMaster("{Enter}"); }), 0); }},
      {"MASTER.PIX", "", "5: File access denied", [this] { EXPECT_EQ(Run([this] { NewGroupMaster("{Enter}"); }), 0); }},
      {"LPT1.PRN", "", "",
       [] {
         platform::PrinterPortChannel port;
         ASSERT_EQ(port.Select(1), platform::kIoOk);  // the default is made at a job's first byte
         size_t done = 0;
         EXPECT_EQ(port.Write("x\r\n", 3, &done), platform::kIoAccessDenied);
       }},
      {"lpt1.prn", "LPT1.PRN", "",
       [] {
         platform::PrinterPortChannel port;
         ASSERT_EQ(port.Select(1), platform::kIoOk);
         size_t done = 0;
         EXPECT_EQ(port.Write("x\r\n", 3, &done), platform::kIoOk);
         EXPECT_EQ(port.EndJob(), platform::kIoOk);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.link);
    CloseGroupFiles();
    InitStorage();
    InitSort();
    InitCatalogueModule();
    BuildForms("", "MASTER");
    DrawMainScreen();
    for (const char* name : {"MASTER.TDT", "MASTER.TIX", "MASTER.PDT", "MASTER.PIX", "STORAGE.ERR", "TAPES.TDT",
                             "LPT1.PRN", "SOWRK.$$$"})
      std::filesystem::remove(name);
    std::filesystem::create_symlink(kVictim, c.link);
    const size_t shots_before = Term().Shots().size();

    c.run();

    EXPECT_EQ(FileText(kVictim), kVictimBytes);
    EXPECT_TRUE(std::filesystem::is_symlink(c.link));
    if (*c.made != '\0') {
      EXPECT_TRUE(IsRegular(c.made));
    }
    if (*c.shown != '\0') {
      bool shown = false;
      for (size_t n = shots_before; n < Term().Shots().size(); ++n)
        shown = shown || Term().Shots()[n].Text().find(c.shown) != std::string::npos;
      EXPECT_TRUE(shown) << ScreenText();
    }
    std::filesystem::remove(c.link);
  }
}

// A port the user names is the user's choice: a link there is followed, and the port
// appends to what it names.
TEST_F(PlantedLinkTest, APortNamedByTheUserFollowsItsLink) {
  std::filesystem::create_symlink(kVictim, "named.prn");
  ::setenv("MARLOVA_LPT1", "named.prn", 1);
  platform::PrinterPortChannel port;
  ASSERT_EQ(port.Select(1), platform::kIoOk);
  size_t done = 0;
  EXPECT_EQ(port.Write("x\r\n", 3, &done), platform::kIoOk);
  EXPECT_EQ(port.EndJob(), platform::kIoOk);
  EXPECT_EQ(FileText(kVictim), kVictimBytes + "x\r\n");
}

}  // namespace
