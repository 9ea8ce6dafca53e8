// marltool's readers on a group the user may read but not write: find and export open the
// files for reading only and work as on any group, as check does and as marlova opens such
// a group; a file that cannot be opened at all is named with the reason; import and
// reclaim, which write, name the file they may not write. The commands run in a child
// process as a user the files are read-only to ("nobody" when the tests run as root).
#include <gtest/gtest.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "marltool/exit_codes.h"
#include "tests/marltool/group_contents.h"
#include "tests/marltool/tool_fixture.h"

namespace {

namespace fs = std::filesystem;

class ReadOnlyGroupTest : public ToolTest {
 protected:
  void SetUp() override {
    ToolTest::SetUp();
    if (::geteuid() == 0) {
      const passwd* nobody = ::getpwnam("nobody");
      if (nobody == nullptr) GTEST_SKIP() << "no user nobody to drop to";
      uid_ = nobody->pw_uid;
      gid_ = nobody->pw_gid;
    }
    cf::CreateGroup("G", {cf::MakeTape("1", "Star films"), cf::MakeTape("2", "Others")},
                    {cf::MakeProgram("1", "1", "Star Wars"), cf::MakeProgram("2", "1", "Starman")});
    for (const char* name : {"G.TDT", "G.TIX", "G.PDT", "G.PIX"}) fs::permissions(name, fs::perms(0444));
    fs::permissions(".", fs::perms(0755));
    fs::create_directory("out");
    fs::permissions("out", fs::perms(0777));
    before_ = GroupBytes("G");
  }

  // Runs marltool in a child process that may not write the group's files (nor the
  // directory they are in, but for "out").
  ToolRun ToolAsReader(const std::vector<std::string>& args) {
    int pipe_fds[2];
    EXPECT_EQ(::pipe(pipe_fds), 0);
    std::fflush(nullptr);
    const pid_t child = ::fork();
    if (child == 0) {
      ::close(pipe_fds[0]);
      if (::geteuid() == 0 && (::setgroups(0, nullptr) != 0 || ::setgid(gid_) != 0 || ::setuid(uid_) != 0))
        ::_exit(3);
      const ToolRun run = Tool(args);
      std::ostringstream packed;
      packed << run.code << '\n' << run.out.size() << '\n' << run.out << run.err;
      const std::string bytes = packed.str();
      size_t done = 0;
      while (done < bytes.size()) {
        const ssize_t n = ::write(pipe_fds[1], bytes.data() + done, bytes.size() - done);
        if (n <= 0) ::_exit(4);
        done += static_cast<size_t>(n);
      }
      ::_exit(0);
    }
    ::close(pipe_fds[1]);
    std::string bytes;
    char buffer[4096];
    for (ssize_t n; (n = ::read(pipe_fds[0], buffer, sizeof buffer)) > 0;) bytes.append(buffer, static_cast<size_t>(n));
    ::close(pipe_fds[0]);
    int status = 0;
    EXPECT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the child failed: " << status;
    ToolRun run;
    std::istringstream in(bytes);
    size_t out_size = 0;
    in >> run.code >> out_size;
    in.get();
    std::string rest((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    run.out = rest.substr(0, out_size);
    run.err = rest.substr(std::min(out_size, rest.size()));
    return run;
  }

  uid_t uid_ = 0;
  gid_t gid_ = 0;
  std::vector<std::vector<uint8_t>> before_;
};

TEST_F(ReadOnlyGroupTest, FindAndExportReadAGroupTheUserMayNotWrite) {
  ASSERT_EQ(fs::status("G.PIX").permissions() & fs::perms::owner_write, fs::perms::none);
  struct Case {
    std::vector<std::string> args;
    std::string out;
  };
  const Case cases[] = {
      {{"find", "G", "star"},
       "Tape  Program  Title      SubTitle  Star  Length  Recorded\n"
       "   1        1  Star Wars                       0\n"
       "   2        1  Starman                         0\n"},
      {{"find", "G", "star", "--field", "tape"}, "Tape  Title       Brand  Length  Purchased\n"
                                                 "   1  Star films              0\n"},
      {{"export", "G", "--tapes", "out/t.csv", "--programs", "out/p.csv"},
       "2 tapes written to out/t.csv, 2 programs to out/p.csv\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[0]);
    const ToolRun run = ToolAsReader(c.args);
    EXPECT_EQ(run.code, kExitOk) << run.err;
    EXPECT_EQ(run.out, c.out);
    EXPECT_EQ(run.err, "");
  }
  EXPECT_EQ(Read("out/t.csv").substr(0, Read("out/t.csv").find("\r\n")), "TapeNumber,Brand,PurchaseDate,TapeLength,Title");
  EXPECT_NE(Read("out/p.csv").find("\r\n2,1,"), std::string::npos);
  EXPECT_EQ(GroupBytes("G"), before_);
  EXPECT_FALSE(fs::exists("STORAGE.ERR"));
}

// A file the user may not even read is named with the reason, by the readers and by
// import, which needs to write every file.
TEST_F(ReadOnlyGroupTest, AFileThatCannotBeOpenedIsNamed) {
  fs::permissions("G.PDT", fs::perms::none);
  struct Case {
    std::vector<std::string> args;
    std::string err;
  };
  std::ofstream("out/t.csv", std::ios::binary) << "TapeNumber,Title\r\n3,Three\r\n";
  const Case cases[] = {
      {{"find", "G", "star"}, "marltool: G.PDT: cannot open the file: File access denied\n"},
      {{"export", "G", "--tapes", "out/t2.csv", "--programs", "out/p2.csv"},
       "marltool: G.PDT: cannot open the file: File access denied\n"},
      {{"import", "G", "--tapes", "out/t.csv"}, "marltool: G.TDT: cannot open the file: File access denied\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[0]);
    const ToolRun run = ToolAsReader(c.args);
    EXPECT_EQ(run.code, kExitUsage);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, c.err);
  }
  EXPECT_FALSE(fs::exists("out/t2.csv"));
  EXPECT_FALSE(fs::exists("out/p2.csv"));
  fs::permissions("G.PDT", fs::perms(0444));
  EXPECT_EQ(GroupBytes("G"), before_);
}

// reclaim, which writes the data file that holds the slots, names it and changes nothing.
TEST_F(ReadOnlyGroupTest, ReclaimNamesTheFileItMayNotWrite) {
  fs::permissions("G.PDT", fs::perms(0644));
  std::vector<uint8_t> freed(ProgRec::kSize, 0);
  std::fill_n(freed.begin(), 4, 0xFF);  // a slot freed as the last on the chain, but on no chain
  std::ofstream("G.PDT", std::ios::binary | std::ios::app)
      .write(reinterpret_cast<const char*>(freed.data()), static_cast<std::streamsize>(freed.size()));
  fs::permissions("G.PDT", fs::perms(0444));
  before_ = GroupBytes("G");
  ASSERT_NE(Tool({"check", "G"}).out.find("G.PDT: slot 3 is free but not on the free chain"), std::string::npos);

  const ToolRun run = ToolAsReader({"reclaim", "G"});
  EXPECT_EQ(run.code, kExitUsage);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, "marltool: G.PDT may not be written; nothing was changed\n");
  EXPECT_EQ(GroupBytes("G"), before_);
}

}  // namespace
