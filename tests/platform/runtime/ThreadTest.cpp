/*
 * Exercises cooperative threads: Run only makes a thread ready, and it gets its turns when some
 * other context calls DoEvents or yields through the Scheduler. A thread then keeps control until
 * it yields, sleeps, suspends itself, pumps events or ends. The fixture puts in a clock that moves
 * only by hand and collects the exceptions that escape from threads, so that the order of turns
 * can be compared exactly with a recorded trace. The Scheduler is shared by all tests, which is
 * why it is reset before and after each one.
 */
#include "platform/runtime/Thread.h"

#include <gtest/gtest.h>

#include <chrono>
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "platform/runtime/Exceptions.h"
#include "platform/runtime/Scheduler.h"

namespace qrv {
namespace {

using Trace = std::vector<std::string>;

// Sets a flag when destroyed: shows that a thread's stack was unwound.
struct Guard {
  explicit Guard(bool& destroyed) : destroyed_(destroyed) {}
  ~Guard() { destroyed_ = true; }
  // The flag lives in the test, outside the thread's stack, so it can still be read once that
  // stack is gone.
  bool& destroyed_;
};

class ThreadTest : public ::testing::Test {
protected:
  void SetUp() override {
    Scheduler::ResetForTesting();
    // The clock and the hook both capture the fixture, so they are valid only as long as it lives.
    Scheduler::SetMonotonicClockForTesting([this] { return now_; });
    Scheduler::SetUnhandledExceptionHook([this](const std::exception& e) {
      const auto* ours = dynamic_cast<const RuntimeException*>(&e);
      // An exception of the runtime is recorded under its own class name, as in "IOException: disk
      // gone"; any other gets the prefix "std".
      unhandled_.push_back(std::string(ours != nullptr ? ours->ClassName() : "std") + ": " + e.what());
      return true;
    });
  }
  void TearDown() override { Scheduler::ResetForTesting(); }

  // The clock counts microseconds, so 99 ms adds 99,000.
  void AdvanceMs(double ms) { now_ += ms * 1000.0; }

  // Runs DoEvents until every given thread has ended (bounded, so a fault fails instead of
  // hanging).
  void PumpUntilEnded(const std::vector<ThreadPtr>& threads) {
    // The states are checked before each round, so threads that have already ended cost no turn. A
    // suspended thread counts as alive and would use up all 1000 rounds, so resume or kill it
    // first.
    for (int i = 0; i < 1000; ++i) {
      bool alive = false;
      for (const auto& t : threads) {
        alive = alive || t->State() != ThreadState::NotRunning;
      }
      if (!alive) {
        return;
      }
      Scheduler::DoEvents(-1);
    }
    FAIL() << "threads did not end";
  }

  double now_ = 1e9;
  Trace trace_;
  std::vector<std::string> unhandled_;
};

TEST_F(ThreadTest, TwoThreadsInterleaveExactlyAtTheirYields) {
  auto body = [this](const std::string& name) {
    // The inner lambda keeps its own copy of the name, because the argument of body is gone by the
    // time the thread runs.
    return [this, name] {
      trace_.push_back(name + "1");
      Scheduler::YieldToNextThread();
      trace_.push_back(name + "2");
      Scheduler::YieldToNextThread();
      trace_.push_back(name + "3");
    };
  };
  auto a = std::make_shared<Thread>(body("A"));
  auto b = std::make_shared<Thread>(body("B"));
  EXPECT_EQ(a->State(), ThreadState::NotRunning);
  a->Run();
  b->Run();
  trace_.push_back("main");  // nothing has run yet: the creator has not yielded
  EXPECT_EQ(a->State(), ThreadState::Running);

  Scheduler::YieldToNextThread();  // one round from the main context
  EXPECT_EQ(trace_, (Trace{"main", "A1", "B1"}));
  // Two further rounds finish both threads in the order they were started: A2 and B2, then A3 and
  // B3.
  PumpUntilEnded({a, b});
  EXPECT_EQ(trace_, (Trace{"main", "A1", "B1", "A2", "B2", "A3", "B3"}));
  EXPECT_EQ(a->State(), ThreadState::NotRunning);
}

TEST_F(ThreadTest, AThreadStartedByAThreadRunsOnlyWhenItsCreatorYields) {
  ThreadPtr child;
  auto parent = std::make_shared<Thread>([&] {
    child = std::make_shared<Thread>([&] { trace_.push_back("child runs"); });
    child->Run();
    trace_.push_back("parent started child");
    Scheduler::DoEvents(-1);  // the child gets its turn from here
    trace_.push_back("parent after DoEvents");
  });
  parent->Run();
  // One round is enough: the child runs to its end inside the parent's own DoEvents, after which
  // the parent carries on.
  Scheduler::DoEvents(-1);
  EXPECT_EQ(trace_, (Trace{"parent started child", "child runs", "parent after DoEvents"}));
  EXPECT_EQ(child->State(), ThreadState::NotRunning);
}

TEST_F(ThreadTest, ThreadsStartedDuringARoundFirstRunInTheNextRound) {
  ThreadPtr child;
  auto parent = std::make_shared<Thread>([&] {
    child = std::make_shared<Thread>([&] { trace_.push_back("child"); });
    child->Run();
    // Yielding goes back to the main context, unlike DoEvents, which would run the child from
    // here.
    Scheduler::YieldToNextThread();
    trace_.push_back("parent again");
  });
  parent->Run();
  Scheduler::DoEvents(-1);
  // The first round took in only the parent, which records nothing before its yield. In the second
  // the parent comes first, as it was started first.
  EXPECT_TRUE(trace_.empty());
  Scheduler::DoEvents(-1);
  EXPECT_EQ(trace_, (Trace{"parent again", "child"}));
}

TEST_F(ThreadTest, NestedDoEventsNeverResumesAThreadFurtherUpTheNesting) {
  auto a = std::make_shared<Thread>([&] {
    trace_.push_back("A1");
    Scheduler::DoEvents(-1);  // B runs inside this
    trace_.push_back("A2");
  });
  auto b = std::make_shared<Thread>([&] {
    trace_.push_back("B1");
    Scheduler::DoEvents(-1);  // A is suspended further up: must not be resumed
    trace_.push_back("B2");
    Scheduler::YieldToNextThread();  // back to A, which resumed B
    trace_.push_back("B3");
  });
  a->Run();
  b->Run();
  // Main resumes A, A's DoEvents resumes B, and B's DoEvents finds nobody it may resume. B's yield
  // returns control to A, which ends with A2; the same outer round then gives B another turn, so
  // B3 comes last.
  Scheduler::DoEvents(-1);
  EXPECT_EQ(trace_, (Trace{"A1", "B1", "B2", "A2", "B3"}));
  EXPECT_EQ(a->State(), ThreadState::NotRunning);
  EXPECT_EQ(b->State(), ThreadState::NotRunning);
}

TEST_F(ThreadTest, AnEscapingExceptionGoesToTheHandlerAndTheOthersGoOn) {
  auto failing = std::make_shared<Thread>([&] {
    trace_.push_back("failing");
    Scheduler::YieldToNextThread();
    throw IOException("disk gone");
  });
  auto strange = std::make_shared<Thread>([] { throw 42; });
  auto steady = std::make_shared<Thread>([&] {
    for (int i = 0; i < 3; ++i) {
      trace_.push_back("steady");
      Scheduler::YieldToNextThread();
    }
  });
  failing->Run();
  strange->Run();
  steady->Run();
  PumpUntilEnded({failing, strange, steady});
  ASSERT_EQ(unhandled_.size(), 2u);
  // The int arrives first because it is thrown in the first round, while the IOException follows a
  // yield. As an int is no std::exception, the hook is given a RuntimeException with a fixed text
  // in its place.
  EXPECT_EQ(unhandled_[0], "RuntimeException: An exception of unknown type left a thread");
  EXPECT_EQ(unhandled_[1], "IOException: disk gone");
  EXPECT_EQ(trace_, (Trace{"failing", "steady", "steady", "steady"}));
}

// How the thread stands when it is killed.
enum class KillCase { AtAYield, Suspended, Sleeping, SuspendedByItself, NeverHadATurn, NotStarted };

TEST_F(ThreadTest, KillUnwindsTheThreadWhateverItsState) {
  // The field before is the state expected just ahead of the kill; ranBefore tells whether the
  // body has had a turn, and so whether there is a stack to unwind.
  const struct {
    KillCase state;
    ThreadState before;
    bool ranBefore;
  } cases[] = {
      {KillCase::AtAYield, ThreadState::Running, true},
      {KillCase::Suspended, ThreadState::Suspended, true},
      {KillCase::Sleeping, ThreadState::Sleeping, true},
      {KillCase::SuspendedByItself, ThreadState::Suspended, true},
      {KillCase::NeverHadATurn, ThreadState::Running, false},
      {KillCase::NotStarted, ThreadState::NotRunning, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.state));
    bool unwound = false;
    bool pastTheLoop = false;
    int turns = 0;
    int caughtOurs = 0;
    auto t = std::make_shared<Thread>([&] {
      Guard guard(unwound);
      try {
        for (;;) {
          // Each pass counts itself and then parks, so a thread killed where it is parked leaves
          // turns at 1.
          ++turns;
          try {
            if (c.state == KillCase::Sleeping) {
              Thread::Current()->Sleep(1000);
            } else if (c.state == KillCase::SuspendedByItself) {
              Thread::Current()->Suspend();
            } else {
              Scheduler::YieldToNextThread();
            }
          } catch (const RuntimeException&) {
            ++caughtOurs;  // the kill must not be one of ours
          }
        }
      } catch (const std::exception&) {
        // Were the kill a std::exception, it would be caught here or in the inner handler, and the
        // thread could carry on after it.
        ++caughtOurs;
      }
      pastTheLoop = true;
    });
    if (c.state != KillCase::NotStarted) {
      t->Run();
    }
    if (c.ranBefore) {
      Scheduler::DoEvents(-1);
    }
    // This thread is parked at a yield and suspended from outside; with SuspendedByItself it is
    // parked inside its own call of Suspend.
    if (c.state == KillCase::Suspended) {
      t->Suspend();
    }
    EXPECT_EQ(t->State(), c.before);

    t->Kill();
    EXPECT_EQ(t->State(), ThreadState::NotRunning);
    // A body that never ran has built no Guard, so its flag stays false.
    EXPECT_EQ(unwound, c.ranBefore);  // destructors ran before Kill returned
    EXPECT_FALSE(pastTheLoop);
    EXPECT_EQ(caughtOurs, 0);
    EXPECT_EQ(turns, c.ranBefore ? 1 : 0);

    Scheduler::DoEvents(-1);  // a killed thread never runs again
    EXPECT_EQ(turns, c.ranBefore ? 1 : 0);
    t->Kill();  // and a second kill is harmless
  }
}

TEST_F(ThreadTest, AThreadKillingItselfUnwindsAtOnce) {
  bool unwound = false;
  bool after = false;
  auto t = std::make_shared<Thread>([&] {
    Guard guard(unwound);
    // This call does not return: the stack unwinds from here, which leaves after at false. The
    // unwinding is no error and does not reach the unhandled exception hook.
    Thread::Current()->Kill();
    after = true;
  });
  t->Run();
  Scheduler::DoEvents(-1);
  EXPECT_TRUE(unwound);
  EXPECT_FALSE(after);
  EXPECT_EQ(t->State(), ThreadState::NotRunning);
  EXPECT_TRUE(unhandled_.empty());
}

TEST_F(ThreadTest, AThreadKilledWhileFurtherUpTheNestingUnwindsWhenControlReturnsToIt) {
  ThreadPtr a;
  bool aUnwound = false;
  // B is built while a is still empty, so it captures the pointer by reference; a is set before B
  // gets its first turn.
  auto b = std::make_shared<Thread>([&] {
    trace_.push_back("B kills A");
    a->Kill();  // A resumed B from its DoEvents: it cannot unwind yet
    // The kill is only pending, so A still counts as running until control comes back to it.
    EXPECT_EQ(a->State(), ThreadState::Running);
    trace_.push_back("B goes on");
    Scheduler::YieldToNextThread();
    trace_.push_back("B again");
  });
  a = std::make_shared<Thread>([&] {
    Guard guard(aUnwound);
    trace_.push_back("A");
    // This call never returns normally: when B yields back to A, the pending kill unwinds A from
    // inside it, and the line after it is not recorded.
    Scheduler::DoEvents(-1);
    trace_.push_back("A after DoEvents");
  });
  a->Run();
  b->Run();
  Scheduler::DoEvents(-1);
  EXPECT_TRUE(aUnwound);
  EXPECT_EQ(a->State(), ThreadState::NotRunning);
  PumpUntilEnded({b});
  EXPECT_EQ(trace_, (Trace{"A", "B kills A", "B goes on", "B again"}));
}

TEST_F(ThreadTest, AKillSwallowedByCatchAllComesBackAtTheNextYield) {
  bool swallowed = false;
  bool reached = false;
  auto t = std::make_shared<Thread>([&] {
    try {
      Scheduler::YieldToNextThread();
    } catch (...) {
      swallowed = true;
    }
    // The kill is still pending after being swallowed, so this yield raises it again, this time
    // outside the catch-all.
    Scheduler::YieldToNextThread();
    reached = true;
  });
  t->Run();
  Scheduler::DoEvents(-1);
  // Both raises happen within this one call, since no round is run after it.
  t->Kill();
  EXPECT_TRUE(swallowed);
  EXPECT_FALSE(reached);
  EXPECT_EQ(t->State(), ThreadState::NotRunning);
}

TEST_F(ThreadTest, SuspendKeepsAThreadFromItsTurnsUntilResume) {
  int turns = 0;
  auto t = std::make_shared<Thread>([&] {
    for (int i = 0; i < 5; ++i) {
      ++turns;
      Scheduler::YieldToNextThread();
    }
  });
  t->Run();
  Scheduler::DoEvents(-1);
  EXPECT_EQ(turns, 1);
  t->Suspend();
  EXPECT_EQ(t->State(), ThreadState::Suspended);
  for (int i = 0; i < 3; ++i) {
    Scheduler::DoEvents(-1);
  }
  EXPECT_EQ(turns, 1);
  // Resume makes the thread ready but does not run it; turns changes only in the next round.
  t->Resume();
  EXPECT_EQ(t->State(), ThreadState::Running);
  Scheduler::DoEvents(-1);
  EXPECT_EQ(turns, 2);
  PumpUntilEnded({t});
  EXPECT_EQ(turns, 5);
}

TEST_F(ThreadTest, AThreadThatSuspendsItselfStopsAtOnce) {
  auto t = std::make_shared<Thread>([&] {
    trace_.push_back("before");
    Thread::Current()->Suspend();
    trace_.push_back("after");
  });
  t->Run();
  Scheduler::DoEvents(-1);
  // A second round shows that the thread gets no turn while it is suspended, not merely that it
  // stopped once.
  Scheduler::DoEvents(-1);
  EXPECT_EQ(trace_, (Trace{"before"}));
  t->Resume();
  Scheduler::DoEvents(-1);
  EXPECT_EQ(trace_, (Trace{"before", "after"}));
}

TEST_F(ThreadTest, SuspendingTheResumerFromANestedThreadParksItWhenControlReturns) {
  ThreadPtr a;
  auto b = std::make_shared<Thread>([&] { a->Suspend(); });
  a = std::make_shared<Thread>([&] {
    Scheduler::DoEvents(-1);  // B suspends A in here
    trace_.push_back("A after DoEvents");
  });
  a->Run();
  b->Run();
  Scheduler::DoEvents(-1);
  Scheduler::DoEvents(-1);
  // A could not be parked while B was running on top of it. It is parked inside its DoEvents as
  // soon as control returns, before it can record anything, and the second round passes it over.
  EXPECT_TRUE(trace_.empty());
  EXPECT_EQ(a->State(), ThreadState::Suspended);
  a->Resume();
  Scheduler::DoEvents(-1);
  EXPECT_EQ(trace_, (Trace{"A after DoEvents"}));
}

TEST_F(ThreadTest, SleepWaitsForTheMonotonicClock) {
  auto t = std::make_shared<Thread>([&] {
    trace_.push_back("before");
    Thread::Current()->Sleep(100);
    trace_.push_back("after");
  });
  t->Run();
  Scheduler::DoEvents(-1);
  EXPECT_EQ(t->State(), ThreadState::Sleeping);
  AdvanceMs(99);
  Scheduler::DoEvents(-1);
  EXPECT_EQ(trace_, (Trace{"before"}));
  AdvanceMs(1);
  // The sleep is over at exactly 100 ms (99 + 1), and State shows this before any round has run.
  EXPECT_EQ(t->State(), ThreadState::Running);
  Scheduler::DoEvents(-1);
  EXPECT_EQ(trace_, (Trace{"before", "after"}));
}

TEST_F(ThreadTest, ResumeWakesASleepingThreadEarly) {
  auto t = std::make_shared<Thread>([&] {
    Thread::Current()->Sleep(60000);
    trace_.push_back("awake");
  });
  t->Run();
  Scheduler::DoEvents(-1);
  // The clock is not moved in this test, so only Resume can end the sleep of 60000 ms.
  t->Resume();
  Scheduler::DoEvents(-1);
  EXPECT_EQ(trace_, (Trace{"awake"}));
}

TEST_F(ThreadTest, SleepOnTheRealClockEndsWithoutSpinningForever) {
  // A null function brings back the real clock.
  Scheduler::SetMonotonicClockForTesting(nullptr);
  auto t = std::make_shared<Thread>([] { Thread::Current()->Sleep(20); });
  t->Run();
  // Taken before the thread's first turn, so the sleep starts no earlier than this and the lower
  // bound of 20 ms below holds.
  const auto start = std::chrono::steady_clock::now();
  // One wait starts the thread and one lasts until the sleeper is due (waits are rounded up, and a
  // machine may only wake late): the thread has ended within a few, however loaded the machine.
  // A loop that spun would take thousands; one that never woke the sleeper would never end it.
  int waits = 0;
  while (t->State() != ThreadState::NotRunning && waits < 5) {
    Scheduler::DoEvents(100);  // waits only until the sleeper is due
    ++waits;
  }
  EXPECT_EQ(t->State(), ThreadState::NotRunning) << "after " << waits << " waits";
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(20));
}

TEST_F(ThreadTest, ASuspendedThreadNobodyHoldsIsUnwoundAndReleased) {
  bool unwound = false;
  std::weak_ptr<Thread> watch;
  {
    auto t = std::make_shared<Thread>([&] {
      Guard guard(unwound);
      // The body finds its thread through Current; a captured ThreadPtr would be one more owner
      // and keep the thread alive.
      Thread::Current()->Suspend();
      trace_.push_back("resumed?");
    });
    watch = t;
    t->Run();
    Scheduler::DoEvents(-1);
    EXPECT_EQ(t->State(), ThreadState::Suspended);
  }
  EXPECT_FALSE(watch.expired());  // the runtime still holds it
  // With the last handle outside the runtime gone, nobody is left to resume the thread, so this
  // round unwinds it and lets go of it.
  Scheduler::DoEvents(-1);
  EXPECT_TRUE(unwound);
  EXPECT_TRUE(watch.expired());
  EXPECT_TRUE(trace_.empty());
}

TEST_F(ThreadTest, AThreadDroppedByItsCreatorRunsToItsEnd) {
  std::weak_ptr<Thread> watch;
  {
    auto t = std::make_shared<Thread>([&] {
      for (int i = 0; i < 3; ++i) {
        trace_.push_back("work");
        Scheduler::YieldToNextThread();
      }
    });
    watch = t;
    t->Run();
  }
  // Three rounds do the work and the fourth lets the loop end; the fifth is to spare. Unlike a
  // suspended thread, a ready one goes on without anyone holding it.
  for (int i = 0; i < 5; ++i) {
    Scheduler::DoEvents(-1);
  }
  EXPECT_EQ(trace_, (Trace{"work", "work", "work"}));
  EXPECT_TRUE(watch.expired());
}

// Two threads, each yielding inside its own catch block: each must go on handling its own
// exception, not the other one's.
TEST_F(ThreadTest, EachThreadKeepsItsOwnExceptionWhileYieldingInACatchBlock) {
  auto body = [this](const std::string& name) {
    return [this, name] {
      try {
        throw IOException(name);
      } catch (const IOException&) {
        // While this thread is parked inside its catch block, the other one throws and catches an
        // exception of its own.
        Scheduler::YieldToNextThread();
        Scheduler::YieldToNextThread();
        try {
          throw;  // rethrows the exception this thread is handling
        } catch (const IOException& again) {
          trace_.push_back(name + " rethrew " + again.what());
        }
        // The exception has been caught, so the count must be 0; anything else would have leaked
        // in from another context.
        trace_.push_back(name + " in flight " + std::to_string(std::uncaught_exceptions()));
      }
    };
  };
  auto a = std::make_shared<Thread>(body("a"));
  auto b = std::make_shared<Thread>(body("b"));
  a->Run();
  b->Run();
  try {
    throw InvalidArgumentException("main");
  } catch (const InvalidArgumentException&) {
    // Main pumps from inside a catch block too, so its own exception has to survive the turns of
    // both threads.
    PumpUntilEnded({a, b});
    try {
      throw;
    } catch (const InvalidArgumentException& again) {
      trace_.push_back(std::string("main rethrew ") + again.what());
    }
  }
  EXPECT_EQ(trace_,
            (Trace{"a rethrew a", "a in flight 0", "b rethrew b", "b in flight 0", "main rethrew main"}));
}

TEST_F(ThreadTest, IdentityPriorityAndRestart) {
  auto a = std::make_shared<Thread>([&] {
    EXPECT_TRUE(Thread::Current() != nullptr && Thread::Current()->IsCurrent());
    trace_.push_back("ran");
  });
  auto b = std::make_shared<Thread>();
  EXPECT_NE(a->ThreadID(), b->ThreadID());
  EXPECT_GT(a->ThreadID(), 0);
  EXPECT_EQ(a->Priority(), 5);
  a->SetPriority(20);
  EXPECT_EQ(a->Priority(), 20);
  // The main context is not a Thread, so Current is null here.
  EXPECT_EQ(Thread::Current(), nullptr);
  EXPECT_FALSE(a->IsCurrent());

  a->Run();
  // The thread is ready though it has had no turn yet, and a second start is refused.
  EXPECT_THROW(a->Run(), ThreadException);
  PumpUntilEnded({a});
  a->Run();  // an ended thread may run again
  PumpUntilEnded({a});
  EXPECT_EQ(trace_, (Trace{"ran", "ran"}));

  // No shared_ptr owns this object, so Run refuses it and leaves its state unchanged. Threads that
  // are to run have to be made with make_shared or be held by a shared_ptr in some other way.
  Thread onTheStack([] {});
  EXPECT_THROW(onTheStack.Run(), ThreadException);
  EXPECT_EQ(onTheStack.State(), ThreadState::NotRunning);
}

// Overrides Event_Run instead of passing a callable. It counts once on each side of a yield, so a
// count of 2 shows that the body was also resumed. The counter is held by reference and has to
// outlive the thread.
class CountingThread : public Thread {
public:
  explicit CountingThread(int& count) : count_(count) {}

protected:
  void Event_Run() override {
    ++count_;
    Scheduler::YieldToNextThread();
    ++count_;
  }

private:
  int& count_;
};

TEST_F(ThreadTest, ASubclassSuppliesTheBody) {
  int count = 0;
  auto t = std::make_shared<CountingThread>(count);
  t->Run();
  PumpUntilEnded({t});
  EXPECT_EQ(count, 2);
}

TEST_F(ThreadTest, IdleMeansNothingCouldEverRunAgain) {
  EXPECT_TRUE(Scheduler::IsIdle());
  auto t = std::make_shared<Thread>([] {
    Thread::Current()->Sleep(10);
    Thread::Current()->Suspend();
  });
  t->Run();
  EXPECT_FALSE(Scheduler::IsIdle());  // ready
  Scheduler::DoEvents(-1);
  EXPECT_FALSE(Scheduler::IsIdle());  // sleeping
  AdvanceMs(10);
  Scheduler::DoEvents(-1);
  EXPECT_EQ(t->State(), ThreadState::Suspended);
  // A suspended thread does not count as work to come, because it cannot wake by itself as a
  // sleeper does. An event pump does count, since an event may still arrive.
  EXPECT_TRUE(Scheduler::IsIdle());
  Scheduler::SetEventPump([](int) {});
  EXPECT_FALSE(Scheduler::IsIdle());
  t->Kill();
}

TEST_F(ThreadTest, DoEventsPumpsOnceAndNeverWaitsWhenAThreadIsReady) {
  std::vector<int> waits;
  Scheduler::SetMonotonicClockForTesting(nullptr);  // waits are only chosen on the real clock
  Scheduler::SetEventPump([&](int waitMs) { waits.push_back(waitMs); });
  auto t = std::make_shared<Thread>([] { Scheduler::YieldToNextThread(); });
  t->Run();
  Scheduler::DoEvents(100);  // a thread is ready
  Scheduler::DoEvents(-1);   // negative never waits
  Scheduler::DoEvents(100);  // nothing at all is pending: the whole wait
  // The first call finds the thread ready and waits 0 ms, the second is given a negative wait,
  // which becomes 0, and by the third the thread has ended, so all 100 ms are passed on.
  EXPECT_EQ(waits, (std::vector<int>{0, 0, 100}));
}

// A wait's turns hand the window its events at most once per interval while a thread is ready,
// but always at the first turn after a thread is started, however recently they last were: an
// event queued before a short piece of work still runs while the work is waited for.
TEST_F(ThreadTest, AWaitHandsTheWindowItsEventsAtTheFirstTurnAfterAStart) {
  int pumps = 0;
  Scheduler::SetEventPump([&](int) { ++pumps; });
  auto endless = std::make_shared<Thread>([] {
    // This thread is ready at every turn, so the pump at the next start cannot be put down to a
    // lack of work.
    for (;;) Scheduler::YieldToNextThread();
  });
  endless->Run();
  Scheduler::WaitTurn();
  EXPECT_EQ(pumps, 1) << "the first turn of all";
  // (How seldom the later turns pump is on the real clock; the file listing's test bounds it.)
  auto shortWork = std::make_shared<Thread>([] {});
  shortWork->Run();
  Scheduler::WaitTurn();
  EXPECT_EQ(pumps, 2) << "the first turn after a start";
  // Killing the endless thread leaves none ready, which is the other case in which a turn has to
  // pump.
  endless->Kill();
  Scheduler::WaitTurn();
  EXPECT_EQ(pumps, 3) << "no thread ready: the wait is for an event";
}
}  // namespace
}  // namespace qrv
