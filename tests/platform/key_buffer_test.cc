// The PC key buffer in front of the terminal: extended keys in two reads, the poll that
// never waits, the Insert toggle, and terminating signals acted on at a key wait.
#include <gtest/gtest.h>

#include <csignal>
#include <deque>
#include <functional>
#include <memory>

#include "platform/process.h"
#include "platform/scripted_terminal.h"
#include "platform/terminal.h"

namespace platform {
namespace {

class KeyBufferTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto term = std::make_unique<ScriptedTerminal>();
    term_ = term.get();
    SetTerminal(std::move(term));
    ResetKeyboard();
    InitProcess();
    TrapExit(true);
  }
  void TearDown() override { InitProcess(); }
  ScriptedTerminal* term_ = nullptr;
};

TEST_F(KeyBufferTest, ExtendedKeysComeAsZeroThenScanCode) {
  term_->Type("a{F1}{C-End}{Enter}");
  int want[] = {'a', 0, 59, 0, 117, 13};
  for (int code : want) EXPECT_EQ(WaitKey(), code);
  EXPECT_THROW(WaitKey(), ScriptExhausted);
}

TEST_F(KeyBufferTest, PollNeverWaitsAndLeavesTheScanCodeWaiting) {
  EXPECT_EQ(PollKey(), 255);
  EXPECT_TRUE(term_->Shots().empty());  // a poll is no key wait
  term_->Type("{Up}x");
  EXPECT_EQ(PollKey(), 0);
  EXPECT_EQ(WaitKey(), 72);
  EXPECT_EQ(PollKey(), 'x');
  EXPECT_EQ(PollKey(), 255);
}

TEST_F(KeyBufferTest, InsertToggleFlipsOnEachIns) {
  EXPECT_FALSE(InsertToggle());
  term_->Type("{Ins}a{Ins}{Ins}");
  EXPECT_EQ(WaitKey(), 0);
  EXPECT_TRUE(InsertToggle());  // flipped when the key is taken, before its scan code is read
  EXPECT_EQ(WaitKey(), 82);
  EXPECT_EQ(WaitKey(), 'a');
  EXPECT_TRUE(InsertToggle());
  EXPECT_EQ(PollKey(), 0);
  EXPECT_FALSE(InsertToggle());
  EXPECT_EQ(WaitKey(), 82);
  EXPECT_EQ(WaitKey(), 0);
  EXPECT_TRUE(InsertToggle());
  ResetKeyboard();  // also drops the waiting scan code
  EXPECT_FALSE(InsertToggle());
  EXPECT_EQ(PollKey(), 255);
}

// A terminal whose key reads time out; each read runs the next step of a plan.
class TimingOutTerminal : public ScriptedTerminal {
 public:
  std::deque<std::function<int()>> reads;
  int read_count = 0;
  int ReadEvent(int* scan) override {
    ++read_count;
    *scan = 0;
    if (reads.empty()) throw ScriptExhausted("no more reads");
    auto step = reads.front();
    reads.pop_front();
    return step();
  }
};

class SignalTest : public KeyBufferTest {
 protected:
  void SetUp() override {
    KeyBufferTest::SetUp();
    auto term = std::make_unique<TimingOutTerminal>();
    timing_ = term.get();
    SetTerminal(std::move(term));
  }
  int ExitCodeOf(const std::function<void()>& body) {
    try {
      body();
    } catch (const ProgramExit& e) {
      return e.code;
    }
    return -1;
  }
  TimingOutTerminal* timing_ = nullptr;
};

TEST_F(SignalTest, KeyWaitOutlastsTimeouts) {
  timing_->reads = {[] { return -1; }, [] { return -1; }, [] { return 'k'; }};
  EXPECT_EQ(WaitKey(), 'k');
  EXPECT_EQ(timing_->read_count, 3);
}

TEST_F(SignalTest, TerminatingSignalEndsTheProgramAtTheNextKeyWait) {
  for (int sig : {SIGTERM, SIGHUP, SIGINT}) {
    int hook_runs = 0;
    SetShutdownHook([&] { ++hook_runs; });
    timing_->reads = {[sig] {
      RaisePendingSignal(sig);  // arrives while the read waits; the read times out
      return -1;
    }};
    EXPECT_EQ(ExitCodeOf([] { WaitKey(); }), 0) << sig;
    EXPECT_EQ(hook_runs, 1) << sig;
    EXPECT_TRUE(timing_->Restored());
    EXPECT_EQ(ExitCodeOf([] { ServicePendingSignal(); }), -1) << "the signal is taken once";
  }
}

TEST_F(SignalTest, AKeyPollOfALongJobEndsTheProgramToo) {
  int hook_runs = 0;
  SetShutdownHook([&] { ++hook_runs; });
  EXPECT_EQ(PollKey(), 255);
  RaisePendingSignal(SIGTERM);  // arrives while a report prints
  EXPECT_EQ(ExitCodeOf([] { PollKey(); }), 0);
  EXPECT_EQ(hook_runs, 1);
  EXPECT_TRUE(timing_->Restored());
}

TEST_F(SignalTest, KeyWaitInsideTheShutdownHookDoesNotStartItAgain) {
  int hook_runs = 0;
  SetShutdownHook([&] {
    ++hook_runs;
    WaitKey();  // a box on a terminal that has hung up
  });
  auto hang_up = [] {
    RaisePendingSignal(SIGHUP);
    return -1;
  };
  timing_->reads = {hang_up, hang_up};
  EXPECT_EQ(ExitCodeOf([] { WaitKey(); }), 0);
  EXPECT_EQ(hook_runs, 1);
  // The next shutdown runs its hook again.
  timing_->reads = {hang_up, [] { return 'x'; }};
  EXPECT_EQ(ExitCodeOf([] { WaitKey(); }), 0);
  EXPECT_EQ(hook_runs, 2);
}

}  // namespace
}  // namespace platform
