// Queries on read-only connections (the databases of a backup) never run beyond their bound, let
// the other threads run while they work, and end when a quit is asked for.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>

#include "fixtures/Sandbox.h"
#include "fixtures/ScopedQueryLimit.h"
#include "platform/db/Database.h"
#include "platform/runtime/Application.h"
#include "platform/runtime/Thread.h"

namespace qrv {
namespace {

using test::ScopedQueryLimit;

namespace fs = std::filesystem;

constexpr int kSqliteInterrupt = 9;
constexpr int kSqliteBusy = 5;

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
  ScopedQueryLimit limit(0.3);
  auto db = ReadOnlyDatabase();
  int turns = 0;
  bool refused = false;
  auto other = std::make_shared<Thread>([&] {
    // The same connection is busy with the query: another thread's query is refused, not run
    // inside it.
    refused = db->SQLSelect("SELECT count(*) FROM t") == nullptr && (db->ErrorCode() & 0xFF) == kSqliteBusy;
    for (;;) {
      ++turns;
      Application::YieldToNextThread();
    }
  });
  other->Run();
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(db->SQLSelect(kEndless), nullptr);
  EXPECT_EQ(db->ErrorCode() & 0xFF, kSqliteInterrupt);
  EXPECT_LT(SecondsSince(start), 3.0);
  EXPECT_GT(turns, 0) << "the other threads did not run during the query";
  EXPECT_TRUE(refused);
  other->Kill();
  // The connection answers again afterwards.
  EXPECT_NE(db->SQLSelect("SELECT count(*) FROM t"), nullptr);
}

TEST(DatabaseProgressTest, AQuitEndsTheQueryAndWritableConnectionsAreLeftAlone) {
  ScopedQueryLimit limit(60);
  Application app;
  auto db = ReadOnlyDatabase();
  auto quitter = std::make_shared<Thread>([&] {
    Application::YieldToNextThread();
    app.Quit();
  });
  quitter->Run();
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(db->SQLSelect(kEndless), nullptr);
  EXPECT_EQ(db->ErrorCode() & 0xFF, kSqliteInterrupt);
  EXPECT_LT(SecondsSince(start), 3.0);
  // A writable connection (the program's own archive) is never cut short: a long query there
  // ends by itself.
  Database own;
  ASSERT_TRUE(own.Connect());
  auto rows = own.SQLSelect(
      "WITH RECURSIVE r(x) AS (SELECT 1 UNION ALL SELECT x+1 FROM r WHERE x<200000) SELECT count(*) FROM r");
  ASSERT_NE(rows, nullptr);
}

}  // namespace
}  // namespace qrv
