#include "common/Database_Utils.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "common/MainServices.h"
#include "fixtures/Sandbox.h"
#include "fixtures/ScopedQueryLimit.h"
#include "fixtures/ServiceFakes.h"
#include "fixtures/SqliteFixture.h"
#include "log/AppServices.h"
#include "log/Logging.h"
#include "platform/runtime/Exceptions.h"

namespace qrv {
namespace {

using test::ScopedQueryLimit;

namespace fs = std::filesystem;
using test::LogCapture;
using test::MakeDatabase;
using test::QueryRows;
using test::ReadFile;
using test::Sandbox;

class Database_UtilsTest : public ::testing::Test {
protected:
  void SetUp() override { folder = Sandbox::NewFolder("sql"); }
  static FolderItemPtr Item(const fs::path& path) { return FolderItem::FromPath(path.string()); }
  // The databases the connection has attached besides main (and temp).
  static std::vector<std::string> Attached(Database& db) {
    std::vector<std::string> names;
    RecordSetPtr rows =
        db.SQLSelect("SELECT name FROM pragma_database_list WHERE name NOT IN ('main', 'temp')");
    EXPECT_NE(rows, nullptr);
    for (; rows && !rows->IsEOF(); rows->MoveNext()) names.push_back(rows->Field("name").StringValue());
    return names;
  }

  LogCapture logCapture;
  test::RecordingMain window;
  ScopedMainServices installedWindow{window};
  fs::path folder;
};

// --- DoQuery ------------------------------------------------------------------------------------

struct QueryCase {
  const char* sql;
  int rows;  // -1: no record set
  std::vector<std::string> log;
};

TEST_F(Database_UtilsTest, DoQueryGivesTheRowsOrNothingAndLogsWhich) {
  test::RecordingApp development;
  development.stage = 0;
  ScopedAppServices installedApp(development);
  const fs::path file = folder / "calls.db";
  MakeDatabase(file, "CREATE TABLE call(id, address); INSERT INTO call VALUES (1,'a'),(2,'b'),(3,'c');");
  Database db(file.string());  // not connected yet: DoQuery connects it

  const QueryCase cases[] = {
      {"SELECT id FROM call ORDER BY id", 3, {"SQL_Query_Utils.DoQuery", "SQL_Query_Utils.DoQuery> 3 recs"}},
      {"SELECT id FROM call WHERE id > 10",
       0,
       {"SQL_Query_Utils.DoQuery", "SQL_Query_Utils.DoQuery> 0 recs"}},
      {"SELEC id FROM call", -1, {"SQL_Query_Utils.DoQuery", "SQL_Query_Utils.DoQuery> nil"}},
      {"SELECT id FROM nosuchtable", -1, {"SQL_Query_Utils.DoQuery", "SQL_Query_Utils.DoQuery> nil"}},
  };
  for (const QueryCase& c : cases) {
    SCOPED_TRACE(c.sql);
    Logging::ClearHistoryForTesting();
    RecordSetPtr rows = Database_Utils::DoQuery(db, c.sql, true);
    if (c.rows < 0) {
      EXPECT_EQ(rows, nullptr);
    } else {
      ASSERT_NE(rows, nullptr);
      EXPECT_EQ(rows->RecordCount(), c.rows);
      // Counting for the log did not consume the rows.
      int seen = 0;
      for (; !rows->IsEOF(); rows->MoveNext()) EXPECT_EQ(rows->Field("id").IntegerValue(), ++seen);
      EXPECT_EQ(seen, c.rows);
    }
    EXPECT_EQ(LogCapture::History(), c.log);
  }
}

TEST_F(Database_UtilsTest, DoQueryOnAFileThatCannotBeOpenedLogsOnceAtLevelThree) {
  for (const fs::path& file : {folder / "missing.db", folder / "garbage.db"}) {
    SCOPED_TRACE(file);
    Logging::ClearHistoryForTesting();
    if (file.filename() == "garbage.db") test::WriteFile(file, std::string(2048, 'z'));
    Database db(file.string());
    EXPECT_EQ(Database_Utils::DoQuery(db, "SELECT 1", false), nullptr);
    const std::vector<std::string> log = LogCapture::History();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].rfind("SQL_Query_Utils.DoQuery> ", 0), 0u) << log[0];
    EXPECT_GT(log[0].size(), std::string("SQL_Query_Utils.DoQuery> ").size());
    EXPECT_FALSE(fs::exists(folder / "missing.db"));
  }
}

// --- DoSQLCmd -----------------------------------------------------------------------------------

TEST_F(Database_UtilsTest, DoSQLCmdLeavesAnSQLErrorOnTheConnectionOnly) {
  const fs::path file = folder / "notes.db";
  MakeDatabase(file, "CREATE TABLE note(id);");
  Database db(file.string());

  Database_Utils::DoSQLCmd(db, "INSERT INTO note VALUES (1)");
  EXPECT_FALSE(db.Error());
  Database_Utils::DoSQLCmd(db, "INSERT INTO nosuchtable VALUES (1)");
  EXPECT_TRUE(db.Error());
  EXPECT_NE(db.ErrorMessage().find("nosuchtable"), std::string::npos);

  EXPECT_TRUE(LogCapture::History().empty());
  EXPECT_TRUE(window.alerts.empty());
  db.Close();
  EXPECT_EQ(QueryRows(file, "SELECT id FROM note"), std::vector<std::string>{"1"});
}

TEST_F(Database_UtilsTest, DoSQLCmdWithoutAConnectionShowsAnAlertThatDoesNotWait) {
  Database db((folder / "missing.db").string());
  Database_Utils::DoSQLCmd(db, "CREATE TABLE t(n)");
  EXPECT_EQ(window.alerts,
            std::vector<std::vector<std::string>>{{"Database_Utils.DoSQLCmd Error 'DB Not Connected'"}});
  EXPECT_FALSE(fs::exists(folder / "missing.db"));
}

TEST_F(Database_UtilsTest, DoSQLCmdOnAReadOnlyConnectionChangesNothing) {
  const fs::path file = folder / "sms.db";
  MakeDatabase(file, "CREATE TABLE message(id); INSERT INTO message VALUES (1);");
  const std::string before = ReadFile(file);
  ProtectedDBPtr db = Database_Utils::OpenAsDatabase(Item(file), false);
  Database_Utils::DoSQLCmd(*db, "DELETE FROM message");
  EXPECT_FALSE(db->Error());
  RecordSetPtr rows = Database_Utils::DoQuery(*db, "SELECT id FROM message");
  ASSERT_NE(rows, nullptr);
  EXPECT_EQ(rows->RecordCount(), 1);
  db->Close();
  EXPECT_EQ(ReadFile(file), before);
}

// --- OpenAsDatabase -----------------------------------------------------------------------------

TEST_F(Database_UtilsTest, OpenAsDatabaseOfAMissingFileGivesAConnectionThatDoesNotOpen) {
  ProtectedDBPtr db = Database_Utils::OpenAsDatabase(Item(folder / "gone.db"), true);
  ASSERT_NE(db, nullptr);
  EXPECT_EQ(Database_Utils::DoQuery(*db, "SELECT 1"), nullptr);
  const std::vector<std::string> log = LogCapture::History();
  ASSERT_EQ(log.size(), 4u);
  EXPECT_EQ(log[0], "gone.db.OpenAsDatabase: FileNotFound");
  EXPECT_EQ(log[1], "!Exception Database_Utils.OpenAsDatabase returning Nil");
  EXPECT_EQ(log[2], "  reason: gone.db cannot be read");
  EXPECT_EQ(log[3].rfind("SQL_Query_Utils.DoQuery> ", 0), 0u);
  EXPECT_FALSE(fs::exists(folder / "gone.db"));
}

// --- CopyToDisk ---------------------------------------------------------------------------------

class CopyToDiskTest : public Database_UtilsTest {
protected:
  void SetUp() override {
    Database_UtilsTest::SetUp();
    target = folder / "copy.db";
    ASSERT_TRUE(source.Connect());
  }
  void Run(const std::string& sql) {
    source.SQLExecute(sql);
    ASSERT_FALSE(source.Error()) << source.ErrorMessage();
  }
  static std::vector<std::string> Tables(const fs::path& file) {
    return QueryRows(file, "SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name");
  }

  ProtectedDB source;  // writable and in memory, as the archive is
  fs::path target;
};

TEST_F(CopyToDiskTest, NothingIsCopiedWhenTheFilesExistenceDoesNotMatchTheFlag) {
  Run("CREATE TABLE a(n)");
  Run("INSERT INTO a VALUES (1)");

  // Flag false: the file must be new. An existing one stays as it was.
  MakeDatabase(target, "CREATE TABLE other(n);");
  const std::string before = ReadFile(target);
  EXPECT_FALSE(Database_Utils::CopyToDisk(source, Item(target), false));
  EXPECT_EQ(ReadFile(target), before);
  EXPECT_TRUE(Attached(source).empty());

  // Flag true: the file must exist. A missing one is not made.
  const fs::path missing = folder / "missing.db";
  EXPECT_FALSE(Database_Utils::CopyToDisk(source, Item(missing), true));
  EXPECT_FALSE(fs::exists(missing));
  EXPECT_TRUE(Attached(source).empty());
}

TEST_F(CopyToDiskTest, WithTheFlagTrueTheTablesJoinAnExistingFile) {
  Run("CREATE TABLE a(n)");
  Run("INSERT INTO a VALUES (1), (2)");
  MakeDatabase(target, "CREATE TABLE other(n); INSERT INTO other VALUES (9);");

  EXPECT_TRUE(Database_Utils::CopyToDisk(source, Item(target), true));
  EXPECT_EQ(Tables(target), (std::vector<std::string>{"a", "other"}));
  EXPECT_EQ(QueryRows(target, "SELECT n FROM a ORDER BY n"), (std::vector<std::string>{"1", "2"}));
  EXPECT_EQ(QueryRows(target, "SELECT n FROM other"), std::vector<std::string>{"9"});
}

TEST_F(CopyToDiskTest, AFailedTableIsRolledBackAndTheFileDetached) {
  Run("CREATE TABLE a(n)");
  Run("CREATE TABLE b(x, y)");
  Run("INSERT INTO a VALUES (1)");
  Run("INSERT INTO b VALUES (1, 2)");
  // The file already has a "b" of another shape, so b's rows cannot go there.
  MakeDatabase(target, "CREATE TABLE b(only);");

  EXPECT_FALSE(Database_Utils::CopyToDisk(source, Item(target), true));
  EXPECT_TRUE(Attached(source).empty());
  EXPECT_EQ(QueryRows(target, "SELECT n FROM a"), std::vector<std::string>{"1"});
  EXPECT_EQ(QueryRows(target, "SELECT count(*) FROM b"), std::vector<std::string>{"0"});
  // Nothing is left open on the source: it can take the same file again.
  EXPECT_TRUE(source.AttachDatabase(Item(target), "diskdb"));
}

// The archive may be in the middle of a run; the file can only be attached once it has ended.
TEST_F(CopyToDiskTest, ATransactionOpenOnTheSourceIsCommittedFirst) {
  Run("CREATE TABLE a(n)");
  Run("BEGIN");
  Run("INSERT INTO a VALUES (1)");

  EXPECT_TRUE(Database_Utils::CopyToDisk(source, Item(target), false));
  EXPECT_FALSE(source.TransactionOpen());
  EXPECT_EQ(QueryRows(target, "SELECT n FROM a"), std::vector<std::string>{"1"});
  EXPECT_TRUE(Attached(source).empty());
}

TEST_F(CopyToDiskTest, AReadOnlySourceCannotWriteTheCopyAndSaysSo) {
  const fs::path file = folder / "sms.db";
  MakeDatabase(file, "CREATE TABLE message(id); INSERT INTO message VALUES (1);");
  ProtectedDBPtr db = Database_Utils::OpenAsDatabase(Item(file), false);
  ASSERT_TRUE(db->Connect());

  EXPECT_FALSE(Database_Utils::CopyToDisk(*db, Item(target), false));
  EXPECT_FALSE(fs::exists(target));
}

// --- Purge --------------------------------------------------------------------------------------

TEST_F(Database_UtilsTest, PurgeDeletesEveryRowOfTheSetFromItsTable) {
  const fs::path file = folder / "archive.db";
  MakeDatabase(file,
               "CREATE TABLE call(id INTEGER PRIMARY KEY, address TEXT);"
               "INSERT INTO call VALUES (1, 'a'), (2, 'b'), (3, 'c'), (4, 'd');");
  ProtectedDBPtr db = Database_Utils::OpenAsDatabase(Item(file), true);
  RecordSetPtr rows = Database_Utils::DoQuery(*db, "SELECT * FROM call WHERE id > 1 ORDER BY id DESC");
  ASSERT_NE(rows, nullptr);
  rows->MoveNext();  // Purge starts from the first row wherever the cursor stands

  Database_Utils::Purge(rows);
  EXPECT_TRUE(rows->IsEOF());
  EXPECT_EQ(rows->RecordCount(), 0);
  EXPECT_FALSE(db->Error()) << db->ErrorMessage();
  db->Close();
  EXPECT_EQ(QueryRows(file, "SELECT id, address FROM call"), std::vector<std::string>{"1|a"});
}

// A set whose rows cannot be deleted raises at its first row instead of trying it for ever.
TEST_F(Database_UtilsTest, PurgeOfASetThatCannotDeleteRaisesAndChangesNothing) {
  const fs::path file = folder / "sms.db";
  MakeDatabase(file, "CREATE TABLE message(text TEXT); INSERT INTO message VALUES ('x'), ('y');");
  const std::string before = ReadFile(file);
  {
    ProtectedDBPtr reader = Database_Utils::OpenAsDatabase(Item(file), false);
    RecordSetPtr rows = Database_Utils::DoQuery(*reader, "SELECT rowid, text FROM message");
    ASSERT_NE(rows, nullptr);
    EXPECT_THROW(Database_Utils::Purge(rows), DatabaseException);
    EXPECT_EQ(rows->RecordCount(), 2);
  }
  EXPECT_EQ(ReadFile(file), before);
  {
    ProtectedDBPtr writer = Database_Utils::OpenAsDatabase(Item(file), true);
    RecordSetPtr rows = Database_Utils::DoQuery(*writer, "SELECT text FROM message");
    ASSERT_NE(rows, nullptr);
    EXPECT_THROW(Database_Utils::Purge(rows), DatabaseException) << "no rowid to address a row by";
    EXPECT_EQ(rows->RecordCount(), 2);
  }
  EXPECT_EQ(QueryRows(file, "SELECT text FROM message"), (std::vector<std::string>{"x", "y"}));
  EXPECT_THROW(Database_Utils::Purge(nullptr), NilObjectException);
}

// --- OnlyTables, WasCutShort, QueryBudget ------------------------------------------------------

// A query that never ends by itself.
constexpr const char* kEndless =
    "WITH RECURSIVE r(x) AS (SELECT 1 UNION ALL SELECT x+1 FROM r) SELECT count(*) FROM r";

// Only ordinary tables pass: a view, a virtual table (full-text search over an endless view, a
// "table" to sqlite_master) or a virtual table's shadow table does not. A missing name passes.
TEST_F(Database_UtilsTest, OnlyOrdinaryTablesPass) {
  const fs::path file = folder / "kinds.db";
  MakeDatabase(file, "CREATE TABLE plain(a); CREATE TABLE \"Mixed Case\"(a);" +
                         test::EndlessVirtualTableSql("call", {"address", "date"}) +
                         test::EndlessViewSql("message", {"text"}) +
                         "CREATE VIRTUAL TABLE five USING fts5(a);");
  Database db(file.string());
  db.ReadOnly(true);
  ASSERT_TRUE(db.Connect());
  struct Case {
    std::string name;
    bool passes;
  } cases[] = {{"plain", true},          {"PLAIN", true}, {"mixed case", true}, {"missing", true},
               {"call", false},          {"CALL", false}, {"message", false},   {"endless_call", false},
               {"call_segments", false}, {"five", false}, {"five_data", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Database_Utils::OnlyTables(db, {c.name}), c.passes);
    EXPECT_EQ(Database_Utils::OnlyTables(db, {"plain", c.name}), c.passes);
  }
  EXPECT_TRUE(logCapture.ConsoleHas("Database_Utils.OnlyTables: call is no table"));
}

TEST_F(Database_UtilsTest, AQueryCutByTheLimitIsToldFromAFailedOne) {
  const fs::path file = folder / "cut.db";
  MakeDatabase(file, "CREATE TABLE t(a);");
  Database db(file.string());
  db.ReadOnly(true);
  ASSERT_TRUE(db.Connect());
  ScopedQueryLimit limit(0.05);
  EXPECT_FALSE(db.SQLSelect(kEndless));
  EXPECT_TRUE(Database_Utils::WasCutShort(db));
  EXPECT_FALSE(db.SQLSelect("SELECT * FROM missing"));
  EXPECT_FALSE(Database_Utils::WasCutShort(db));
  EXPECT_TRUE(db.SQLSelect("SELECT * FROM t"));
  EXPECT_FALSE(Database_Utils::WasCutShort(db));
}

// The queries of one budget share its time: once one of them has spent it, the next is not run at
// all, on any connection; and the platform's own limit is what it was afterwards.
TEST_F(Database_UtilsTest, QueriesOfOneBudgetShareItsTime) {
  const fs::path file = folder / "budget.db";
  MakeDatabase(file, "CREATE TABLE t(a); INSERT INTO t VALUES (1),(2);");
  Database first(file.string());
  first.ReadOnly(true);
  Database second(file.string());
  second.ReadOnly(true);
  ASSERT_TRUE(first.Connect());
  ASSERT_TRUE(second.Connect());
  const double limitBefore = Database::QueryTimeLimit();

  Database_Utils::QueryBudget budget(0.2);
  RecordSetPtr quick = budget.Select(first, "SELECT a FROM t");
  ASSERT_TRUE(quick);
  EXPECT_EQ(quick->RecordCount(), 2);
  EXPECT_FALSE(budget.Spent());
  // An endless query takes what is left of the budget, not the platform's 120 seconds.
  EXPECT_FALSE(budget.Select(first, kEndless, {}, "the endless count"));
  EXPECT_TRUE(Database_Utils::WasCutShort(first));
  EXPECT_TRUE(budget.Spent());
  EXPECT_TRUE(LogCapture::Has(
      "Database_Utils.QueryBudget: the endless count was cut short: the time for these queries is spent"));
  // The next query of the budget is not run: the other connection has no error of its own.
  EXPECT_FALSE(budget.Select(second, "SELECT a FROM t", {}, "the next"));
  EXPECT_EQ(second.ErrorCode(), 0);
  EXPECT_TRUE(
      LogCapture::Has("Database_Utils.QueryBudget: the next not run: the time for these queries is spent"));
  EXPECT_EQ(Database::QueryTimeLimit(), limitBefore);
  // Outside the budget the connection reads as before.
  EXPECT_TRUE(second.SQLSelect("SELECT a FROM t"));
}

// What a budget's queries spend is the time inside them, by its clock: 10 seconds, of which a
// first query takes 7, leave 3, and a third query finds nothing left.
double gFakeNow = 0;
std::vector<double> gFakeSteps;
double FakeClock() {
  const double now = gFakeNow;
  if (!gFakeSteps.empty()) {
    gFakeNow += gFakeSteps.front();
    gFakeSteps.erase(gFakeSteps.begin());
  }
  return now;
}

TEST_F(Database_UtilsTest, ABudgetCountsTheTimeItsQueriesTake) {
  const fs::path file = folder / "clock.db";
  MakeDatabase(file, "CREATE TABLE t(a); INSERT INTO t VALUES (1);");
  Database db(file.string());
  db.ReadOnly(true);
  ASSERT_TRUE(db.Connect());
  gFakeNow = 100;
  // Each query reads the clock at its start and at its end: 7 seconds inside the first, 3 between
  // the two, 3 inside the second.
  gFakeSteps = {7, 3, 3, 0};
  Database_Utils::QueryBudget budget(10, &FakeClock);
  EXPECT_TRUE(budget.Select(db, "SELECT a FROM t"));
  EXPECT_DOUBLE_EQ(budget.Remaining(), 3);
  EXPECT_TRUE(budget.Select(db, "SELECT a FROM t"));
  EXPECT_DOUBLE_EQ(budget.Remaining(), 0);
  EXPECT_TRUE(budget.Spent());
  EXPECT_FALSE(budget.Select(db, "SELECT a FROM t"));
  EXPECT_EQ(db.ErrorCode(), 0);
}

}  // namespace
}  // namespace qrv
