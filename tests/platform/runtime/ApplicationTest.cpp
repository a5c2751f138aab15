/*
 * Checks the application's run loop: Run calls Open, turns the scheduler until a quit is asked for
 * or nothing is left to run, then calls Close and returns the exit code. TestApp writes these
 * events to a trace and lets each test supply the work done in Open and the answer to unhandled
 * exceptions. Threads and timers started there do the rest, and the order of the trace is what
 * most checks rest on. Scheduler, clock and arguments are shared by the whole process, so the
 * fixture resets them around each test.
 */
#include "platform/runtime/Application.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/runtime/Exceptions.h"
#include "platform/runtime/Scheduler.h"
#include "platform/runtime/Thread.h"
#include "platform/runtime/Timer.h"

namespace qrv {
namespace {

using Trace = std::vector<std::string>;

// An application whose events write to a trace and run what the test gives them.
class TestApp : public Application {
public:
  Trace trace;
  std::function<void()> onOpen;
  // May stay empty, in which case each exception counts as handled and the run goes on.
  std::function<bool(const std::exception&)> onUnhandled;

protected:
  void Open() override {
    trace.push_back("Open");
    if (onOpen) {
      onOpen();
    }
  }
  void Close() override { trace.push_back("Close"); }
  bool UnhandledException(const std::exception& e) override {
    trace.push_back(std::string("Unhandled ") + e.what());
    return onUnhandled ? onUnhandled(e) : true;
  }
};

// Gives each test a fresh scheduler with a clock that stands still unless the test moves it. The
// clock function refers to the fixture, so the reset in TearDown must drop it before the fixture
// is gone.
class ApplicationTest : public ::testing::Test {
protected:
  void SetUp() override {
    Scheduler::ResetForTesting();
    Scheduler::SetMonotonicClockForTesting([this] { return now_; });
  }
  void TearDown() override {
    Scheduler::ResetForTesting();
    Application::SetArguments({});
  }

  // In microseconds, as the step of 1000 for one millisecond in the timer test shows.
  double now_ = 1e9;
};

// The worker takes three turns and then asks to quit with 7. Its code runs on to the next yield,
// so "after Quit" is logged, but it is never resumed after that.
TEST_F(ApplicationTest, RunOpensLoopsUntilQuitClosesAndReturnsTheExitCode) {
  TestApp app;
  ThreadPtr worker;
  app.onOpen = [&] {
    worker = std::make_shared<Thread>([&] {
      for (int i = 1; i <= 3; ++i) {
        app.trace.push_back("turn " + std::to_string(i));
        Application::YieldToNextThread();
      }
      app.Quit(7);
      app.trace.push_back("after Quit");  // Quit only asks; the code goes on to its yield
      Application::YieldToNextThread();
      app.trace.push_back("never");
    });
    worker->Run();
  };
  EXPECT_EQ(app.Run(), 7);
  EXPECT_EQ(app.trace, (Trace{"Open", "turn 1", "turn 2", "turn 3", "after Quit", "Close"}));
  EXPECT_TRUE(app.QuitRequested());
  EXPECT_EQ(app.ExitCode(), 7);
  EXPECT_EQ(worker->State(), ThreadState::NotRunning);  // killed when the loop ended
}

TEST_F(ApplicationTest, RunEndsByItselfWhenNothingCouldEverRunAgain) {
  TestApp app;
  bool unwound = false;
  // Its destructor sets the flag, which proves that the suspended thread's stack is unwound when
  // the loop ends and not just dropped.
  struct Guard {
    bool& flag;
    ~Guard() { flag = true; }
  };
  ThreadPtr parked;
  app.onOpen = [&] {
    parked = std::make_shared<Thread>([&] {
      Guard guard{unwound};
      Thread::Current()->Suspend();
    });
    parked->Run();
  };
  EXPECT_EQ(app.Run(), 0);
  EXPECT_EQ(app.trace, (Trace{"Open", "Close"}));
  EXPECT_TRUE(unwound);
  EXPECT_FALSE(app.QuitRequested());
}

TEST_F(ApplicationTest, ATimerKeepsTheLoopGoingUntilItQuits) {
  TestApp app;
  int ticks = 0;
  // Each reading moves the time on by one millisecond, so the timer falls due without any real
  // waiting. With the fixture's fixed clock it would never fire.
  Scheduler::SetMonotonicClockForTesting([this] { return now_ += 1000.0; });  // 1 ms a look
  Timer timer([&] {
    ++ticks;
    if (ticks == 3) {
      app.Quit();
    }
  });
  timer.SetPeriod(50);
  app.onOpen = [&] { timer.SetMode(TimerMode::Multiple); };
  EXPECT_EQ(app.Run(), 0);
  EXPECT_EQ(ticks, 3);
  EXPECT_EQ(app.trace, (Trace{"Open", "Close"}));
}

// Run only makes a thread ready, so the exception from Open is reported before the one from the
// failing thread. The later thread yields once, and its line then shows that the loop went on
// after both.
TEST_F(ApplicationTest, FailuresInOpenAndInThreadsReachUnhandledExceptionAndTheLoopGoesOn) {
  TestApp app;
  ThreadPtr failing;
  ThreadPtr later;
  app.onOpen = [&] {
    failing = std::make_shared<Thread>([] { throw NilObjectException("no device"); });
    failing->Run();
    later = std::make_shared<Thread>([&] {
      Application::YieldToNextThread();
      app.trace.push_back("later still runs");
    });
    later->Run();
    throw KeyNotFoundException("startup");
  };
  EXPECT_EQ(app.Run(), 0);
  EXPECT_EQ(app.trace,
            (Trace{"Open", "Unhandled startup", "Unhandled no device", "later still runs", "Close"}));
}

// Answering false and throwing from the handler count alike as not handled. The second exception
// is not reported in turn, so the trace holds a single "Unhandled" line, and Close still runs.
TEST_F(ApplicationTest, AnExceptionNobodyHandlesEndsTheRunWithExitCodeOne) {
  const struct {
    const char* name;
    std::function<bool(const std::exception&)> handler;
  } cases[] = {
      {"handler answers false", [](const std::exception&) { return false; }},
      {"handler fails itself", [](const std::exception&) -> bool { throw IOException("handler broke"); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TestApp app;
    app.onUnhandled = c.handler;
    Timer keepsRunning([] {});
    keepsRunning.SetMode(TimerMode::Multiple);  // without the quit the loop would never end
    app.onOpen = [] { throw UnsupportedFormatException("broken"); };
    EXPECT_EQ(app.Run(), 1);
    EXPECT_EQ(app.trace, (Trace{"Open", "Unhandled broken", "Close"}));
  }
}

// When a hook is set and answers true, the application's own handler is not asked, so the trace
// has no "Unhandled" line.
TEST_F(ApplicationTest, TheHookTakesPrecedenceOverTheApplication) {
  TestApp app;
  Trace hooked;
  Scheduler::SetUnhandledExceptionHook([&](const std::exception& e) {
    hooked.push_back(e.what());
    return true;
  });
  app.onOpen = [] { throw IOException("to the hook"); };
  EXPECT_EQ(app.Run(), 0);
  EXPECT_EQ(hooked, (Trace{"to the hook"}));
  EXPECT_EQ(app.trace, (Trace{"Open", "Close"}));
}

TEST_F(ApplicationTest, ThereIsOneApplicationAtATime) {
  EXPECT_EQ(Application::Current(), nullptr);
  {
    TestApp app;
    EXPECT_EQ(Application::Current(), &app);
    // The failed constructor must leave the first application registered, which the next line
    // checks.
    EXPECT_THROW(TestApp second, UnsupportedOperationException);
    EXPECT_EQ(Application::Current(), &app);
  }
  EXPECT_EQ(Application::Current(), nullptr);
  TestApp next;
  EXPECT_EQ(Application::Current(), &next);
}

// The one quitting question: false with no application and before a quit, true once one is
// asked for, and false again once that application is gone.
TEST_F(ApplicationTest, QuittingIsTheCurrentApplicationsQuitRequest) {
  EXPECT_FALSE(Application::Quitting());
  {
    TestApp app;
    EXPECT_FALSE(Application::Quitting());
    // Run was never called, so this shows that the request counts from the moment it is made, with
    // or without a loop.
    app.Quit();
    EXPECT_TRUE(Application::Quitting());
  }
  EXPECT_FALSE(Application::Quitting());
  TestApp next;
  EXPECT_FALSE(Application::Quitting());
}

TEST_F(ApplicationTest, CommandLineJoinsTheArgumentsWithSingleBlanks) {
  EXPECT_EQ(Application::CommandLine(), "");
  const char* argv[] = {"/opt/Quorvane/Contents/MacOS/quorvane", "-archive", "", "ab12"};
  // The count includes the program's path as element 0, so "-archive" is element 1.
  Application::SetArguments(4, argv);
  EXPECT_EQ(Application::Arguments().size(), 4u);
  EXPECT_EQ(Application::Arguments()[1], "-archive");
  // An empty argument leaves two blanks in a row, as the batch mode's tokenising expects.
  EXPECT_EQ(Application::CommandLine(), "/opt/Quorvane/Contents/MacOS/quorvane -archive  ab12");
}

TEST_F(ApplicationTest, ExecutableFileNamesThisProgram) {
  const std::filesystem::path exe = Application::ExecutableFile();
  EXPECT_TRUE(exe.is_absolute());
  EXPECT_TRUE(std::filesystem::is_regular_file(exe));
  // The name of the test program itself, so renaming its build target means changing this line
  // too.
  EXPECT_EQ(exe.filename(), "platform_tests");
}

}  // namespace
}  // namespace qrv
