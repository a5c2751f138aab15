#include "platform/runtime/QuitRequests.h"

#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <string>
#include <vector>

#include "platform/runtime/Application.h"
#include "platform/runtime/Scheduler.h"

namespace qrv {
namespace {

class QuittingApp : public Application {
public:
  std::vector<std::string> trace;
  std::function<void()> onOpen;

protected:
  void Open() override {
    trace.push_back("Open");
    if (onOpen) onOpen();
  }
  void Close() override { trace.push_back("Close"); }
};

int signalsSeen = 0;
extern "C" void CountSignal(int) { ++signalsSeen; }

class QuitRequestsTest : public ::testing::Test {
protected:
  void SetUp() override {
    Scheduler::ResetForTesting();
    // Whatever the runtime does, a stray SIGTERM must not end the test program.
    struct sigaction action {};
    action.sa_handler = &CountSignal;
    sigemptyset(&action.sa_mask);
    sigaction(SIGTERM, &action, &previous_);
    signalsSeen = 0;
  }
  void TearDown() override {
    sigaction(SIGTERM, &previous_, nullptr);
    Application::SetQuitHook(nullptr);
    Scheduler::ResetForTesting();
  }

  // Asks until the loop has had its chance to notice (a bounded number of rounds).
  static void PumpUntilQuit(Application& app) {
    for (int i = 0; i < 100 && !app.QuitRequested(); ++i) Application::DoEvents(10);
  }

  struct sigaction previous_ {};
};

TEST_F(QuitRequestsTest, SigtermAndTheSessionsEndQuitTheRunningLoopThroughItsCloseEvent) {
  for (const bool bySignal : {true, false}) {
    SCOPED_TRACE(bySignal ? "SIGTERM" : "session end");
    QuittingApp app;
    bool quitInsideOpen = false;
    app.onOpen = [&] {
      EXPECT_TRUE(QuitRequests::Watching());
      if (bySignal) {
        raise(SIGTERM);
      } else {
        QuitRequests::SessionEnding();
      }
      // Seen by any DoEvents on the main context, also one nested in an event handler.
      PumpUntilQuit(app);
      quitInsideOpen = app.QuitRequested();
    };
    EXPECT_EQ(app.Run(), 0);
    EXPECT_TRUE(quitInsideOpen);
    EXPECT_EQ(app.trace, (std::vector<std::string>{"Open", "Close"}));
    EXPECT_EQ(signalsSeen, 0) << "the runtime's handler, not the test's, took the signal";
  }
}

TEST_F(QuitRequestsTest, OutsideTheLoopTheSignalsPreviousHandlerIsBack) {
  {
    QuittingApp app;
    app.onOpen = [&] { app.Quit(0); };
    app.Run();
  }
  EXPECT_FALSE(QuitRequests::Watching());
  raise(SIGTERM);
  EXPECT_EQ(signalsSeen, 1);
}

TEST_F(QuitRequestsTest, AWindowMayRefuseTheQuitAndTheLoopGoesOn) {
  QuittingApp app;
  // A loop with an event pump runs until it is told to quit.
  Scheduler::SetEventPump([](int) {});
  int asked = 0;
  Application::SetQuitHook([&] {
    ++asked;
    return asked > 1;  // the first request is refused, the second accepted
  });
  bool stillRunning = false;
  app.onOpen = [&] {
    raise(SIGTERM);
    for (int i = 0; i < 20; ++i) Application::DoEvents(1);
    stillRunning = !app.QuitRequested();
    raise(SIGTERM);
    raise(SIGTERM);  // two signals before the loop looks are one request
  };
  EXPECT_EQ(app.Run(), 0);
  EXPECT_TRUE(stillRunning);
  EXPECT_EQ(asked, 2);
}

}  // namespace
}  // namespace qrv
