/*
 * Drives timers through a clock the tests move by hand, so periods pass without waiting. A test
 * sets an action, a period and a mode, advances the clock, then calls DoEvents, where due actions
 * run; moving the clock alone fires nothing. Counters and traces filled by the actions show how
 * often, in what order and on which context they ran.
 */
#include "platform/runtime/Timer.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/runtime/Exceptions.h"
#include "platform/runtime/Scheduler.h"
#include "platform/runtime/Thread.h"

namespace qrv {
namespace {

// Keeps the fake time and the reported exception texts. The callbacks set in SetUp capture this
// object, so they must not be called once it is gone.
class TimerTest : public ::testing::Test {
protected:
  void SetUp() override {
    Scheduler::ResetForTesting();
    Scheduler::SetMonotonicClockForTesting([this] { return now_; });
    Scheduler::SetUnhandledExceptionHook([this](const std::exception& e) {
      unhandled_.push_back(e.what());
      return true;
    });
  }
  void TearDown() override { Scheduler::ResetForTesting(); }

  // The clock counts in microseconds, so 250 ms adds 250000 to it.
  void AdvanceMs(double ms) { now_ += ms * 1000.0; }

  double now_ = 5e8;
  std::vector<std::string> unhandled_;
};

TEST_F(TimerTest, ANewTimerIsOffAndNeverFires) {
  int fired = 0;
  Timer timer([&] { ++fired; });
  EXPECT_EQ(timer.Mode(), TimerMode::Off);
  EXPECT_EQ(timer.Period(), 1000);
  AdvanceMs(5000);
  Scheduler::DoEvents(-1);
  EXPECT_EQ(fired, 0);
}

TEST_F(TimerTest, ASingleTimerFiresOnceAndIsOffWhileItsActionRuns) {
  std::vector<TimerMode> seen;
  Timer timer;
  timer.SetAction([&] { seen.push_back(timer.Mode()); });
  timer.SetPeriod(250);
  timer.SetMode(TimerMode::Single);
  AdvanceMs(249);
  Scheduler::DoEvents(-1);
  EXPECT_TRUE(seen.empty());
  // 249 + 1 reaches the period of 250 exactly, so a timer is due at its period, not only past it.
  AdvanceMs(1);
  Scheduler::DoEvents(-1);
  AdvanceMs(1000);
  Scheduler::DoEvents(-1);
  EXPECT_EQ(seen, (std::vector<TimerMode>{TimerMode::Off}));
  EXPECT_EQ(timer.Mode(), TimerMode::Off);
}

TEST_F(TimerTest, AMultipleTimerFiresEachPeriodAndAtMostOncePerDoEvents) {
  int fired = 0;
  Timer timer([&] { ++fired; });
  timer.SetPeriod(63);
  timer.SetMode(TimerMode::Multiple);
  for (int i = 0; i < 4; ++i) {
    AdvanceMs(63);
    Scheduler::DoEvents(-1);
  }
  EXPECT_EQ(fired, 4);
  // Missed periods are dropped rather than queued: 630 ms cover ten periods, yet the two calls
  // below add one firing, and the next needs another 63 ms.
  AdvanceMs(63 * 10);  // a long stall does not make it fire ten times at once
  Scheduler::DoEvents(-1);
  Scheduler::DoEvents(-1);
  EXPECT_EQ(fired, 5);
  AdvanceMs(63);
  Scheduler::DoEvents(-1);
  EXPECT_EQ(fired, 6);
  timer.SetMode(TimerMode::Off);
  AdvanceMs(1000);
  Scheduler::DoEvents(-1);
  EXPECT_EQ(fired, 6);
}

TEST_F(TimerTest, SettingModeResetOrPeriodStartsThePeriodAgain) {
  int fired = 0;
  Timer timer([&] { ++fired; });
  timer.SetPeriod(100);

  timer.SetMode(TimerMode::Single);
  AdvanceMs(80);
  timer.SetMode(TimerMode::Single);  // the same mode again still restarts
  // 160 ms have passed since the first SetMode but only 80 since the second, so a period of 100 is
  // not over.
  AdvanceMs(80);
  Scheduler::DoEvents(-1);
  EXPECT_EQ(fired, 0);

  timer.Reset();
  AdvanceMs(80);
  Scheduler::DoEvents(-1);
  EXPECT_EQ(fired, 0);

  // Setting the value it already has restarts the period too. Otherwise the 80 ms before and the
  // 99 after would make 179, and the timer would fire too early.
  timer.SetPeriod(100);
  AdvanceMs(99);
  Scheduler::DoEvents(-1);
  EXPECT_EQ(fired, 0);
  AdvanceMs(1);
  Scheduler::DoEvents(-1);
  EXPECT_EQ(fired, 1);

  // A negative period is stored as 0.
  timer.SetPeriod(-5);
  EXPECT_EQ(timer.Period(), 0);
}

TEST_F(TimerTest, AnActionThatPumpsIsNotReenteredButOtherTimersFire) {
  int outer = 0;
  int inner = 0;
  // Starts at -1 so that an action that never got to its last line differs from one that saw no
  // inner firing.
  int innerSeenInside = -1;
  Timer pumping([&] {
    ++outer;
    // With period 0 and mode Multiple the outer timer would be due again in both nested calls;
    // outer staying at 1 shows it is skipped while its action runs.
    Scheduler::DoEvents(-1);
    Scheduler::DoEvents(-1);
    innerSeenInside = inner;
  });
  Timer other([&] { ++inner; });  // comes after the pumping one in firing order
  pumping.SetPeriod(0);
  pumping.SetMode(TimerMode::Multiple);
  other.SetPeriod(0);
  other.SetMode(TimerMode::Single);
  AdvanceMs(1);
  Scheduler::DoEvents(-1);
  EXPECT_EQ(outer, 1);
  EXPECT_EQ(innerSeenInside, 1);  // fired by the nested DoEvents
  EXPECT_EQ(inner, 1);
  // The clock has not moved, but a period of 0 makes the timer due again on the next call.
  Scheduler::DoEvents(-1);
  EXPECT_EQ(outer, 2);
}

TEST_F(TimerTest, ADestroyedTimerNeverFiresEvenWhenItDiesInItsOwnAction) {
  int fired = 0;
  auto gone = std::make_unique<Timer>([&] { ++fired; });
  gone->SetPeriod(0);
  gone->SetMode(TimerMode::Multiple);
  gone.reset();

  std::unique_ptr<Timer> selfDestroying;
  selfDestroying = std::make_unique<Timer>([&] {
    ++fired;
    selfDestroying.reset();
  });
  selfDestroying->SetPeriod(0);
  selfDestroying->SetMode(TimerMode::Multiple);

  TimerPtr shared = std::make_shared<Timer>();
  // The capture is by reference: a copied pointer would keep the timer alive, and the reset would
  // not drop the last reference.
  shared->SetAction([&] {
    ++fired;
    shared.reset();  // the last reference, dropped while the action runs
  });
  shared->SetPeriod(0);
  shared->SetMode(TimerMode::Multiple);

  AdvanceMs(1);
  Scheduler::DoEvents(-1);
  // A surviving Multiple timer with period 0 would fire again here and push the count past 2, one
  // for each self-destroying timer.
  Scheduler::DoEvents(-1);
  EXPECT_EQ(fired, 2);
  EXPECT_EQ(selfDestroying, nullptr);
  EXPECT_EQ(shared, nullptr);
}

TEST_F(TimerTest, AnExceptionInAnActionIsReportedAndTheTimerStaysOn) {
  int fired = 0;
  Timer timer([&] {
    ++fired;
    throw DatabaseException("locked");
  });
  timer.SetPeriod(10);
  timer.SetMode(TimerMode::Multiple);
  AdvanceMs(10);
  Scheduler::DoEvents(-1);
  AdvanceMs(10);
  Scheduler::DoEvents(-1);
  EXPECT_EQ(fired, 2);
  EXPECT_EQ(unhandled_, (std::vector<std::string>{"locked", "locked"}));
  EXPECT_EQ(timer.Mode(), TimerMode::Multiple);
}

TEST_F(TimerTest, TimersFireOnlyOnTheMainContext) {
  std::vector<std::string> trace;
  Timer timer([&] { trace.push_back(Thread::Current() == nullptr ? "timer on main" : "timer in a thread"); });
  timer.SetPeriod(0);
  timer.SetMode(TimerMode::Single);
  AdvanceMs(1);
  auto t = std::make_shared<Thread>([&] {
    // The thread's own call passes over the due timer without using it up, so the later call on
    // the main context still fires it.
    Scheduler::DoEvents(-1);  // the timer is due, but this is a thread
    trace.push_back("thread pumped");
  });
  t->Run();
  Scheduler::YieldToNextThread();  // a round only: no timers
  EXPECT_EQ(trace, (std::vector<std::string>{"thread pumped"}));
  Scheduler::DoEvents(-1);
  EXPECT_EQ(trace, (std::vector<std::string>{"thread pumped", "timer on main"}));
}

}  // namespace
}  // namespace qrv
