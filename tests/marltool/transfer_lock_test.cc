// The group lock in marltool find, export and import: import refuses a group another
// program holds, changing nothing; find and export read beside another reader, refuse
// while a writer holds the group and wait for it with --wait.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "marltool/exit_codes.h"
#include "platform/group_lock.h"
#include "tests/marltool/group_contents.h"
#include "tests/marltool/tool_fixture.h"

namespace {

using platform::LockKind;

class TransferLockTest : public ToolTest {
 protected:
  void SetUp() override {
    ToolTest::SetUp();
    cf::CreateGroup("G", {cf::MakeTape("1", "Star films")}, {cf::MakeProgram("1", "1", "Star Wars")});
    std::ofstream("t.csv") << "TapeNumber,Title\r\n2,Two\r\n";
  }
  static platform::GroupLock Hold(LockKind kind) {
    platform::GroupLock lock;
    EXPECT_EQ(lock.Take(platform::HostPath("G.TDT"), kind), platform::LockResult::kTaken);
    return lock;
  }
  // Runs the subcommand with --wait while another handle holds the group exclusive and lets
  // it go after 200 ms.
  ToolRun RunWaiting(std::vector<std::string> args) {
    platform::GroupLock writer = Hold(LockKind::kExclusive);
    std::thread release([lock = std::move(writer)]() mutable {
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
      lock.Release();
    });
    args.push_back("--wait");
    ToolRun run = Tool(args);
    release.join();
    return run;
  }
};

TEST_F(TransferLockTest, ImportRefusesAGroupHeldElsewhereAndWaitsWithWait) {
  for (LockKind held : {LockKind::kExclusive, LockKind::kShared}) {
    platform::GroupLock other = Hold(held);
    const auto before = GroupBytes("G");
    const ToolRun run = Tool({"import", "G", "--tapes", "t.csv"});
    EXPECT_EQ(run.code, kExitNo);
    EXPECT_EQ(run.err, "marltool: the group G is open in another program; nothing was changed\n");
    EXPECT_EQ(GroupBytes("G"), before);
  }
  const ToolRun run = RunWaiting({"import", "G", "--tapes", "t.csv"});
  EXPECT_EQ(run.code, kExitOk) << run.err;
  EXPECT_EQ(ReadGroupContents("G").Tapes.size(), 2u);
  Hold(LockKind::kExclusive);  // the import's lock went with it
}

TEST_F(TransferLockTest, FindAndExportReadBesideReadersNotWriters) {
  const std::vector<std::vector<std::string>> readers = {
      {"find", "G", "star"}, {"export", "G", "--force"}};
  for (const auto& args : readers) {
    SCOPED_TRACE(args[0]);
    {
      platform::GroupLock reader = Hold(LockKind::kShared);
      EXPECT_EQ(Tool(args).code, kExitOk);
    }
    {
      platform::GroupLock writer = Hold(LockKind::kExclusive);
      const ToolRun run = Tool(args);
      EXPECT_EQ(run.code, kExitNo);
      EXPECT_EQ(run.err,
                "marltool: the group G is being changed by another program; try again later, or with --wait\n");
      EXPECT_EQ(run.out, "");
    }
    const ToolRun run = RunWaiting(args);
    EXPECT_EQ(run.code, kExitOk) << run.err;
    EXPECT_NE(run.out, "");
  }
}

}  // namespace
