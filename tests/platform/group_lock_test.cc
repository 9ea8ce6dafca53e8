// The group lock: exclusive against everything, shared beside shared, and released by
// Release, by the handle's end and by the end of the process that held it.
#include "platform/group_lock.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

namespace platform {
namespace {

// Exercises GroupLock on a real file in a fresh temporary directory, since the lock needs an
// existing file to be taken on. Competing handles show which kinds exclude each other, first
// inside one process and then between a parent and a forked child. TearDown deletes the file
// before the directory because rmdir removes only an empty one.
class GroupLockTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/marlova-lock.XXXXXX";
    dir_ = mkdtemp(tmpl);
    file_ = dir_ + "/MASTER.TDT";
    std::ofstream(file_) << "x";
  }
  void TearDown() override {
    std::remove(file_.c_str());
    rmdir(dir_.c_str());
  }
  std::string dir_, file_;
};

TEST_F(GroupLockTest, KindsExcludeEachOtherAsReadersAndWritersShould) {
  struct Case {
    LockKind first, second;
    LockResult expected;
  };
  const Case cases[] = {
      {LockKind::kExclusive, LockKind::kExclusive, LockResult::kHeldElsewhere},
      {LockKind::kExclusive, LockKind::kShared, LockResult::kHeldElsewhere},
      {LockKind::kShared, LockKind::kExclusive, LockResult::kHeldElsewhere},
      {LockKind::kShared, LockKind::kShared, LockResult::kTaken},
  };
  for (const Case& c : cases) {
    // Both handles live in one process, so the lock must hold between handles and not merely
    // between processes.
    GroupLock a, b;
    ASSERT_EQ(a.Take(file_, c.first), LockResult::kTaken);
    EXPECT_EQ(b.Take(file_, c.second), c.expected);
    EXPECT_EQ(b.Held(), c.expected == LockResult::kTaken);
    a.Release();
    b.Release();
    EXPECT_EQ(b.Take(file_, LockKind::kExclusive), LockResult::kTaken) << "released";
  }
}

TEST_F(GroupLockTest, TheEndOfAHandleOrOfItsProcessFreesTheLock) {
  GroupLock other;
  {
    GroupLock scoped;
    ASSERT_EQ(scoped.Take(file_, LockKind::kExclusive), LockResult::kTaken);
    GroupLock moved = std::move(scoped);
    // The move hands the lock over without freeing it: the source no longer holds it, yet the
    // other handle is still refused until the block ends.
    EXPECT_FALSE(scoped.Held());
    EXPECT_EQ(other.Take(file_, LockKind::kShared), LockResult::kHeldElsewhere);
  }
  EXPECT_EQ(other.Take(file_, LockKind::kShared), LockResult::kTaken);
  // The shared lock must go before the fork, or the child's exclusive Take would be refused.
  other.Release();

  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  pid_t child = fork();
  if (child == 0) {
    GroupLock held;
    held.Take(file_, LockKind::kExclusive);
    char c = 'y';
    (void)!write(ready[1], &c, 1);
    pause();
    _exit(0);
  }
  char c;
  // Blocks until the child has written its byte, which it does only after Take. Without this the
  // parent could try the lock first.
  ASSERT_EQ(read(ready[0], &c, 1), 1);
  EXPECT_EQ(other.Take(file_, LockKind::kExclusive), LockResult::kHeldElsewhere);
  kill(child, SIGKILL);
  // SIGKILL lets no destructor run, so only the end of the process can free the lock. Waiting for
  // the child makes sure it has ended before the next Take.
  waitpid(child, nullptr, 0);
  EXPECT_EQ(other.Take(file_, LockKind::kExclusive), LockResult::kTaken);
  close(ready[0]);
  close(ready[1]);
}

TEST_F(GroupLockTest, AMissingFileFailsWithItsErrorAndCreatesNothing) {
  GroupLock lock;
  std::string missing = dir_ + "/NONE.TDT";
  EXPECT_EQ(lock.Take(missing, LockKind::kExclusive), LockResult::kFailed);
  EXPECT_EQ(lock.Error(), ENOENT);
  EXPECT_NE(access(missing.c_str(), F_OK), 0);
}

}  // namespace
}  // namespace platform
