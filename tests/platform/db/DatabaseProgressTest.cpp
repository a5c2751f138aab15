// Queries on read-only connections (the databases of a backup) never run beyond their bound, let
// the other threads run while they work, and end when a quit is asked for. Each verdict counts
// turns or the queries' own steps after the end was asked for, never seconds: a loaded machine
// makes a query slower, not longer in steps. A long time limit stays only as the end of a query
// that a fault would let run on.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include "fixtures/Sandbox.h"
#include "fixtures/ScopedQueryLimit.h"
#include "platform/db/Database.h"
#include "platform/runtime/Application.h"
#include "platform/runtime/Scheduler.h"
#include "platform/runtime/ScopeExit.h"
#include "platform/runtime/Thread.h"
#include "platform/runtime/Timer.h"

namespace qrv {
namespace {

using test::ScopedQueryLimit;

namespace fs = std::filesystem;

constexpr int kSqliteInterrupt = 9;

// The time limit of a query that only a fault lets reach it: long enough that no machine is that
// slow, so that the query ends by what each test asks for, and short enough to end the test when
// a fault lets the query run on.
constexpr double kFaultBound = 60;

// A query that never ends by itself: counting an endless recursive sequence.
constexpr const char* kEndless =
    "WITH RECURSIVE r(x) AS (SELECT 1 UNION ALL SELECT x+1 FROM r) SELECT count(*) FROM r";

std::shared_ptr<Database> ReadOnlyDatabase() {
  const fs::path file = test::Sandbox::NewFolder("progress") / "device.db";
  {
    Database maker(file.string());
    EXPECT_TRUE(maker.CreateDatabaseFile());
    maker.SQLExecute("CREATE TABLE t(x)");
  }
  auto db = std::make_shared<Database>(file.string());
  db->ReadOnly(true);
  EXPECT_TRUE(db->Connect());
  return db;
}

double SecondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

TEST(DatabaseProgressTest, AnEndlessQueryEndsAtItsBoundWhileOtherThreadsRun) {
  constexpr double kBound = 0.3;
  // The query starts under the long limit; the other thread sets kBound at its first turn, so the
  // query cannot reach its bound before that thread has run, however slow the machine.
  ScopedQueryLimit limit(kFaultBound);
  auto db = ReadOnlyDatabase();
  int turns = 0;
  int turnsPastBound = 0;
  bool refused = false;
  auto other = std::make_shared<Thread>([&] {
    // The same connection is busy with the query: another thread's query is refused, not run
    // inside it.
    refused = db->SQLSelect("SELECT count(*) FROM t") == nullptr && (db->ErrorCode() & 0xFF) == SQLITE_BUSY;
    Database::QueryTimeLimit(kBound);
    // The query started before this turn: once kBound has passed from here, it has passed for the
    // query too, and the query must end at its next step.
    const auto first = std::chrono::steady_clock::now();
    for (;;) {
      ++turns;
      if (SecondsSince(first) > kBound) ++turnsPastBound;
      Application::YieldToNextThread();
    }
  });
  // A query that keeps running past its bound is stopped here, and fails the count below.
  Database::SetStopCheck([&] { return turnsPastBound > 1000; });
  const ScopeExit unstop([] { Database::SetStopCheck(nullptr); });
  other->Run();
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(db->SQLSelect(kEndless), nullptr);
  EXPECT_EQ(db->ErrorCode() & 0xFF, kSqliteInterrupt);
  EXPECT_GE(SecondsSince(start), kBound) << "not before its bound";
  EXPECT_LE(turnsPastBound, 1) << "the query went on past its bound";
  EXPECT_GT(turns, 0) << "the other threads did not run during the query";
  EXPECT_TRUE(refused);
  other->Kill();
  // The connection answers again afterwards.
  EXPECT_NE(db->SQLSelect("SELECT count(*) FROM t"), nullptr);
}

TEST(DatabaseProgressTest, AQuitEndsTheQueryAndWritableConnectionsAreLeftAlone) {
  ScopedQueryLimit limit(kFaultBound);
  Application app;
  auto db = ReadOnlyDatabase();
  int turnsAfterQuit = -1;
  auto quitter = std::make_shared<Thread>([&] {
    Application::YieldToNextThread();
    app.Quit();
    for (turnsAfterQuit = 0;; ++turnsAfterQuit) Application::YieldToNextThread();
  });
  quitter->Run();
  EXPECT_EQ(db->SQLSelect(kEndless), nullptr);
  EXPECT_EQ(db->ErrorCode() & 0xFF, kSqliteInterrupt);
  EXPECT_GE(turnsAfterQuit, 0) << "the query ended before the quit";
  EXPECT_LE(turnsAfterQuit, 1) << "the query went on after the quit";
  quitter->Kill();
  // A writable connection (the program's own archive) is never cut short: a long query there
  // ends by itself.
  Database own;
  ASSERT_TRUE(own.Connect());
  auto rows = own.SQLSelect(
      "WITH RECURSIVE r(x) AS (SELECT 1 UNION ALL SELECT x+1 FROM r WHERE x<200000) SELECT count(*) FROM r");
  ASSERT_NE(rows, nullptr);
}

// Another thread may drop the last reference to a database while a query of its own is parked
// in a turn: the query must end without touching the object after it is gone, and the
// destruction must come back within the query's next turn rather than its time limit.
TEST(DatabaseProgressTest, DestroyingTheDatabaseDuringAQueryEndsTheQueryFirst) {
  ScopedQueryLimit limit(kFaultBound);
  auto db = std::make_unique<Database>(ReadOnlyDatabase()->DatabaseFile());
  db->ReadOnly(true);
  ASSERT_TRUE(db->Connect());
  Database* const raw = db.get();
  bool started = false;
  bool ended = false;
  bool failed = false;
  auto reader = std::make_shared<Thread>([&] {
    started = true;
    // Only the result is looked at afterwards: the object may be gone by then.
    failed = raw->SQLSelect(kEndless) == nullptr;
    ended = true;
  });
  reader->Run();
  for (int i = 0; i < 5 || !started; ++i) Application::YieldToNextThread();
  ASSERT_TRUE(started);
  ASSERT_FALSE(ended);
  const std::uint64_t steps = Database::ProgressStepsForTesting();
  db.reset();
  EXPECT_LE(Database::ProgressStepsForTesting() - steps, 1u) << "the query went on after the destruction";
  for (int i = 0; i < 100 && !ended; ++i) Application::YieldToNextThread();
  EXPECT_TRUE(ended);
  EXPECT_TRUE(failed);
}

// A thread killed while its query waits for a turn ends there: the kill waits until SQLite has
// returned (it must not unwind through SQLite's frames), is reported as nothing, and leaves the
// connection free.
TEST(DatabaseProgressTest, AThreadKilledDuringItsQueryEndsAndLeavesTheConnectionFree) {
  ScopedQueryLimit limit(kFaultBound);
  auto db = ReadOnlyDatabase();
  int reported = 0;
  Scheduler::SetUnhandledExceptionHook([&](const std::exception&) {
    ++reported;
    return true;
  });
  const ScopeExit unhook([] { Scheduler::SetUnhandledExceptionHook(nullptr); });
  bool started = false;
  bool pastTheQuery = false;
  auto reader = std::make_shared<Thread>([&] {
    started = true;
    db->SQLSelect(kEndless);
    pastTheQuery = true;
  });
  reader->Run();
  for (int i = 0; i < 5 || !started; ++i) Application::YieldToNextThread();
  const std::uint64_t steps = Database::ProgressStepsForTesting();
  reader->Kill();
  EXPECT_LE(Database::ProgressStepsForTesting() - steps, 1u) << "the query went on after the kill";
  EXPECT_EQ(reader->State(), ThreadState::NotRunning);
  EXPECT_FALSE(pastTheQuery);
  EXPECT_EQ(reported, 0);
  EXPECT_NE(db->SQLSelect("SELECT count(*) FROM t"), nullptr) << "the connection answers again";
}

// A query on the event thread lets due timers (and so the window's events) run now and then: a
// quit or a stop asked for by one of them ends it at once, whatever its time limit. A query run
// from such a handler is left to run through without handing out turns of its own.
TEST(DatabaseProgressTest, AQueryOnTheEventThreadHandlesEventsAndEndsOnAQuitOrAStop) {
  struct Case {
    const char* name;
    bool quit;
  };
  for (const Case c : {Case{"quit", true}, Case{"stop", false}}) {
    SCOPED_TRACE(c.name);
    ScopedQueryLimit limit(kFaultBound);
    Application app;
    auto db = ReadOnlyDatabase();
    bool stop = false;
    Database::SetStopCheck([&] { return stop; });
    bool nestedAnswered = false;
    bool nestedSawTurn = false;
    std::uint64_t stepsAtAsk = 0;
    Timer asker([&] {
      nestedSawTurn = Database::HandlingEventsInQuery();
      auto other = ReadOnlyDatabase();
      nestedAnswered = other->SQLSelect(
                           "WITH RECURSIVE r(x) AS (SELECT 1 UNION ALL SELECT x+1 FROM r WHERE x<100000) "
                           "SELECT count(*) FROM r") != nullptr;
      stepsAtAsk = Database::ProgressStepsForTesting();
      if (c.quit) {
        app.Quit();
      } else {
        stop = true;
      }
    });
    asker.SetPeriod(200);
    asker.SetMode(TimerMode::Single);
    EXPECT_EQ(db->SQLSelect(kEndless), nullptr);
    EXPECT_EQ(db->ErrorCode() & 0xFF, kSqliteInterrupt);
    EXPECT_EQ(asker.Mode(), TimerMode::Off) << "the query ended before it handled the timer";
    EXPECT_LE(Database::ProgressStepsForTesting() - stepsAtAsk, 1u) << "the query went on after the ask";
    EXPECT_TRUE(nestedSawTurn);
    EXPECT_TRUE(nestedAnswered);
    EXPECT_FALSE(Database::HandlingEventsInQuery());
    Database::SetStopCheck(nullptr);
    // Without a stop asked for, the connection answers again.
    if (!c.quit) {
      EXPECT_NE(db->SQLSelect("SELECT count(*) FROM t"), nullptr);
    }
  }
}

// A handler run during a query may drop the last reference to the database it runs on: the
// object stays until the query has returned (ASan shows a use after free otherwise), and the
// drop does not wait for a query further up its own stack.
TEST(DatabaseProgressTest, DroppingTheDatabaseFromAnEventDuringItsQueryReleasesItAfterward) {
  ScopedQueryLimit limit(kFaultBound);
  auto owner = ReadOnlyDatabase();
  Database& db = *owner;
  std::weak_ptr<Database> watch = owner;
  bool heldThrough = false;
  Timer dropper([&] {
    owner.reset();
    heldThrough = !watch.expired();
    // The query's bound is then behind it: it ends at its next step, as a query at its limit does.
    Database::QueryTimeLimit(0);
  });
  dropper.SetPeriod(100);
  dropper.SetMode(TimerMode::Single);
  EXPECT_EQ(db.SQLSelect(kEndless), nullptr);
  EXPECT_EQ(dropper.Mode(), TimerMode::Off);
  EXPECT_TRUE(heldThrough) << "the object went while its query ran";
  EXPECT_TRUE(watch.expired());
}

}  // namespace
}  // namespace qrv
