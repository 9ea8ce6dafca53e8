// The group lock in marltool: rebuild and convert refuse a group another program holds,
// changing nothing; check refuses while a writer holds it, waits with --wait, and reads
// beside another reader.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "marltool/exit_codes.h"
#include "platform/group_lock.h"
#include "tests/convert/convert_fixture.h"
#include "tests/marltool/tool_fixture.h"

namespace {

using namespace convert_test;
using platform::LockKind;

// An old group: rebuild and convert would both change it.
void MakeOldGroup() {
  WriteRecords<TapeRec>("MASTER.TDT", {RawTape("1"), RawTape("   2")});
  WriteRecords<ProgRec>("MASTER.PDT", {RawProgram("1", "1"), RawProgram("7", "3")});
}

platform::GroupLock Hold(LockKind kind) {
  platform::GroupLock lock;
  EXPECT_EQ(lock.Take(platform::HostPath("MASTER.TDT"), kind), platform::LockResult::kTaken);
  return lock;
}

using ToolLockTest = ToolTest;

TEST_F(ToolLockTest, WritersRefuseAGroupHeldElsewhere) {
  MakeOldGroup();
  for (LockKind held : {LockKind::kExclusive, LockKind::kShared}) {
    platform::GroupLock other = Hold(held);
    for (const char* sub : {"rebuild", "convert"}) {
      SCOPED_TRACE(sub);
      const GroupBytes before("MASTER");
      ToolRun run = Tool({sub, "MASTER"});
      EXPECT_EQ(run.code, kExitNo);
      EXPECT_EQ(run.err, "marltool: the group MASTER is open in another program; nothing was changed\n");
      EXPECT_EQ(run.out, "");
      const GroupBytes after("MASTER");
      EXPECT_TRUE(after.Tdt == before.Tdt && after.Pdt == before.Pdt && after.Tix.empty() && after.Pix.empty());
    }
  }
  // Free again: the conversion runs, and its own lock is gone when it ends.
  EXPECT_EQ(Tool({"convert", "MASTER"}).code, kExitOk);
  Hold(LockKind::kExclusive);
}

TEST_F(ToolLockTest, CheckRefusesWhileAWriterHoldsTheGroupAndWaitsWithWait) {
  cf::CreateGroup("MASTER", {cf::MakeTape("1")}, {cf::MakeProgram("1", "1")});
  {
    platform::GroupLock reader = Hold(LockKind::kShared);
    EXPECT_EQ(Tool({"check", "MASTER"}).code, kExitOk);  // two readers at once
  }
  platform::GroupLock writer = Hold(LockKind::kExclusive);
  ToolRun run = Tool({"check", "MASTER"});
  EXPECT_EQ(run.code, kExitNo);
  EXPECT_EQ(run.err, "marltool: the group MASTER is being changed by another program; try again later, or with --wait\n");
  EXPECT_EQ(run.out, "");

  std::thread release([lock = std::move(writer)]() mutable {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    lock.Release();
  });
  run = Tool({"check", "MASTER", "--wait"});
  release.join();
  EXPECT_EQ(run.code, kExitOk) << run.err;
  EXPECT_NE(run.out.find("MASTER: the group is sound"), std::string::npos);
}

}  // namespace
