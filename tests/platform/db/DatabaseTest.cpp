/*
 * Pins down how Database behaves over SQLite: opening and closing, running statements, binding
 * values, transactions, attached files, read-only use, locks and damaged files. Each test builds
 * its own database, in memory or through MakeDatabase in a new sandbox folder, so the tests share
 * no data. Failures are read from the connection's error state, which the next statement replaces,
 * so a test must look at the code before it runs another query, including one made through the
 * helper One. The tests that promise unchanged files compare a Snapshot of the folder from before
 * with one from after the connection is closed.
 */
#include "platform/db/Database.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <limits>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "fixtures/Sandbox.h"
#include "platform/db/DatabaseRecord.h"
#include "platform/files/FolderItem.h"
#include "platform/runtime/Exceptions.h"

namespace qrv {
namespace {

namespace fs = std::filesystem;
using Value = Database::Value;

// SQLite's primary result codes the tests look for (the low byte of an extended code).
constexpr int kSqliteError = 1;
constexpr int kSqliteReadOnly = 8;
constexpr int kSqliteCorrupt = 11;
constexpr int kSqliteCantOpen = 14;
constexpr int kSqliteConstraint = 19;
constexpr int kSqliteMisuse = 21;
constexpr int kSqliteRange = 25;
constexpr int kSqliteNotADb = 26;
constexpr int kSqliteConstraintUnique = 2067;

// An extended code keeps its primary code in the low byte: 2067 is 8 * 256 + 19, so it gives 19, a
// constraint failure. Tests use this where the exact extended code does not matter.
int Primary(int code) { return code & 0xFF; }

// The single value of a one-row, one-column query, as text ("<error>" when it fails).
std::string One(Database& db, const std::string& sql, const std::vector<Value>& params = {}) {
  RecordSetPtr rs = db.SQLSelect(sql, params);
  // Failure and an empty result give marked texts instead of ending the test, so the EXPECT_EQ at
  // the caller fails and shows the reason.
  if (!rs) return "<error " + db.ErrorMessage() + ">";
  if (rs->IsEOF()) return "<no row>";
  return rs->IdxField(1).StringValue();
}

// A file database in a new folder, holding table t (id, name) with the given names.
fs::path MakeDatabase(const std::vector<std::string>& names, const std::string& file = "data.sqlite") {
  // Each call makes a new folder, so the folder holds this database and nothing else, and a
  // Snapshot of it covers the file with any journal beside it.
  const fs::path path = test::Sandbox::NewFolder("db") / file;
  Database db(path.string());
  EXPECT_TRUE(db.CreateDatabaseFile()) << db.ErrorMessage();
  db.SQLExecute("CREATE TABLE t (id INTEGER PRIMARY KEY, name TEXT)");
  // The ids are given by SQLite in the order of the list, starting at 1; tests rely on that when
  // they expect LastRowID to be 2 after one more insert.
  for (const std::string& name : names) db.SQLExecute("INSERT INTO t (name) VALUES (?)", {name});
  EXPECT_FALSE(db.Error()) << db.ErrorMessage();
  return path;
}

// Every file of a folder with its bytes, to prove that nothing in it changed.
std::map<std::string, std::string> Snapshot(const fs::path& folder) {
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::directory_iterator(folder)) {
    // Keyed by file name, so two snapshots differ when a file changed and also when one appeared
    // or went, such as a journal left behind. Subfolders are not entered.
    files[entry.path().filename().string()] = test::ReadFile(entry.path());
  }
  return files;
}

std::string ShellQuote(const std::string& s) {
  std::string out = "'";
  for (const char c : s) {
    if (c == '\'') {
      // Inside single quotes a shell has no escape for the quote itself, so the string is closed,
      // an escaped quote is added and a new string is opened: it's becomes 'it'\''s'.
      out += "'\\''";
    } else {
      out += c;
    }
  }
  return out + "'";
}

// Runs a python3 script with arguments; false when python3 is missing or the script fails.
bool RunPython(const std::string& script, const std::vector<std::string>& args) {
  const char* python = std::getenv("PYTHON3");
  // The environment variable PYTHON3 picks the interpreter; unset or empty, python3 is looked up
  // on the PATH.
  const std::string interpreter = (python != nullptr && *python != '\0') ? python : "python3";
  const fs::path file = test::Sandbox::NewFolder("py") / "script.py";
  test::WriteFile(file, script);
  std::string command = ShellQuote(interpreter) + " " + ShellQuote(file.string());
  for (const std::string& a : args) command += " " + ShellQuote(a);
  // A missing interpreter makes the shell itself return a nonzero status, so it counts as a
  // failure just like a script that ends with an error.
  return std::system(command.c_str()) == 0;
}

// The one table for quoting a name into SQL, which every table copier, the archive and the
// scrubber build their statements with: SQLite must read each quoted name back as exactly that
// name, whatever quotes, brackets, semicolons or comment marks it holds.
TEST(DatabaseTest, QuoteIdentifierGivesEveryNameBackUnchanged) {
  struct Case {
    std::string name;
    std::string quoted;
  };
  const Case cases[] = {
      {"plain", "\"plain\""},
      {"", "\"\""},
      {"a\"b", "\"a\"\"b\""},
      {"\"", "\"\"\"\""},
      {"x\"; DROP TABLE t; --", "\"x\"\"; DROP TABLE t; --\""},
      {"[br]`tick`'apos'", "\"[br]`tick`'apos'\""},
      {"caf\xC3\xA9 table", "\"caf\xC3\xA9 table\""},
  };
  auto db = std::make_shared<Database>();
  ASSERT_TRUE(db->Connect());
  for (const Case& c : cases) {
    EXPECT_EQ(QuoteIdentifier(c.name), c.quoted) << c.name;
    if (c.name.empty()) continue;  // SQLite takes no table without a name
    // The name serves as both table and column, so one statement checks both places. Were the
    // quoting wrong for the name with DROP TABLE in it, the text after the quote would be read as
    // SQL.
    db->SQLExecute("CREATE TABLE " + QuoteIdentifier(c.name) + " (" + QuoteIdentifier(c.name) + " INTEGER)");
    ASSERT_FALSE(db->Error()) << c.name << ": " << db->ErrorMessage();
    // The name is bound as a value here, so the comparison does not depend on QuoteIdentifier: it
    // is the raw name against the one SQLite stored.
    RecordSetPtr rows =
        db->SQLSelect("SELECT name FROM sqlite_master WHERE type = 'table' AND name = ?", {c.name});
    ASSERT_TRUE(rows) << db->ErrorMessage();
    EXPECT_EQ(rows->RecordCount(), 1) << c.name;
    db->SQLExecute("DROP TABLE " + QuoteIdentifier(c.name));
    EXPECT_FALSE(db->Error()) << c.name << ": " << db->ErrorMessage();
  }
}

// Follows one path through its states: absent, refused to a read-only connection, created, then
// opened again. The order matters, as each early step must leave the file absent for the next, and
// the object named missing is used again at the end, when the file exists.
TEST(DatabaseTest, ConnectOpensOnlyAnExistingFileAndCreateDatabaseFileMakesOne) {
  const fs::path folder = test::Sandbox::NewFolder("db");
  const fs::path path = folder / "new.sqlite";

  Database missing(path.string());
  EXPECT_FALSE(missing.Connect());
  EXPECT_TRUE(missing.Error());
  // SQLite may give an extended form of this code that tells why the file could not be opened, so
  // only the primary code is compared.
  EXPECT_EQ(Primary(missing.ErrorCode()), kSqliteCantOpen);
  EXPECT_FALSE(missing.ErrorMessage().empty());
  EXPECT_FALSE(fs::exists(path)) << "Connect must never create the file";
  EXPECT_EQ(missing.SQLSelect("SELECT 1"), nullptr);

  Database readOnly(path.string());
  readOnly.ReadOnly(true);
  EXPECT_FALSE(readOnly.CreateDatabaseFile());
  EXPECT_FALSE(fs::exists(path)) << "a read-only connection never creates the file";

  Database missingFolder((folder / "no such folder" / "x.sqlite").string());
  EXPECT_FALSE(missingFolder.CreateDatabaseFile());
  EXPECT_EQ(Primary(missingFolder.ErrorCode()), kSqliteCantOpen);

  {
    Database created(path.string());
    ASSERT_TRUE(created.CreateDatabaseFile()) << created.ErrorMessage();
    EXPECT_FALSE(created.Error());
    EXPECT_TRUE(fs::exists(path));
    created.SQLExecute("CREATE TABLE t (v); INSERT INTO t VALUES ('kept')");
    EXPECT_FALSE(created.Error()) << created.ErrorMessage();
  }
  // On an existing file CreateDatabaseFile only connects, and Connect now succeeds.
  Database again(path.string());
  ASSERT_TRUE(again.CreateDatabaseFile());
  EXPECT_EQ(One(again, "SELECT v FROM t"), "kept");
  ASSERT_TRUE(missing.Connect()) << "a failed Connect can be retried";
  EXPECT_FALSE(missing.Error());
  EXPECT_EQ(One(missing, "SELECT v FROM t"), "kept");
}

// TEMP tables and attachments belong to a connection and end with it. That they survive further
// calls of Connect shows that the connection was kept and not closed and reopened behind the
// caller's back.
TEST(DatabaseTest, ConnectingAgainKeepsTheConnectionItsTempTablesAndAttachments) {
  const fs::path mainFile = MakeDatabase({"main"});
  const fs::path otherFile = MakeDatabase({"other"});
  Database db(mainFile.string());
  ASSERT_TRUE(db.Connect());
  db.SQLExecute("CREATE TEMP TABLE scratch (v); INSERT INTO scratch VALUES (42)");
  ASSERT_TRUE(db.AttachDatabase(otherFile.string(), "other"));

  // Changing the file does not touch an open connection; it is used at the next one.
  db.DatabaseFile(otherFile.string());
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(db.Connect());
  EXPECT_EQ(One(db, "SELECT v FROM scratch"), "42");
  EXPECT_EQ(One(db, "SELECT name FROM other.t"), "other");
  EXPECT_EQ(One(db, "SELECT name FROM main.t"), "main");

  // Only after a Close does Connect use the file set above, so main.t now holds the row of the
  // other file.
  db.Close();
  ASSERT_TRUE(db.Connect());
  EXPECT_EQ(One(db, "SELECT name FROM main.t"), "other");
  EXPECT_EQ(db.SQLSelect("SELECT v FROM scratch"), nullptr) << "TEMP tables end with their connection";
}

// An empty DatabaseFile means a private database in memory. Connect and CreateDatabaseFile both
// open one, and the table made through a is unknown to b.
TEST(DatabaseTest, WithoutAFileEachConnectionHasItsOwnDatabaseInMemory) {
  Database a;
  Database b;
  EXPECT_EQ(a.DatabaseFile(), "");
  ASSERT_TRUE(a.Connect());
  ASSERT_TRUE(b.CreateDatabaseFile());
  a.SQLExecute("CREATE TABLE t (v)");
  EXPECT_FALSE(a.Error());
  EXPECT_EQ(b.SQLSelect("SELECT * FROM t"), nullptr);

  // The file can be given as an item; a nil item means memory again. The name is only a label.
  const fs::path path = MakeDatabase({"x"});
  Database c;
  c.DatabaseFile(FolderItem::FromPath(path.string()));
  EXPECT_EQ(c.DatabaseFile(), path.string());
  c.DatabaseName("Dummy");
  EXPECT_EQ(c.DatabaseName(), "Dummy");
  ASSERT_TRUE(c.Connect());
  EXPECT_EQ(One(c, "SELECT name FROM t"), "x");
  // This sets the path back to empty but does not close c, whose open connection still belongs to
  // the file.
  c.DatabaseFile(FolderItemPtr());
  EXPECT_EQ(c.DatabaseFile(), "");
}

TEST(DatabaseTest, SeveralConnectionsShareOneFile) {
  const fs::path path = MakeDatabase({});
  Database writer(path.string());
  Database reader(path.string());
  ASSERT_TRUE(writer.Connect());
  ASSERT_TRUE(reader.Connect());
  // The set is read before the insert and looked at after it. If it still held an open read of the
  // file, the writer could not finish its commit with a rollback journal, so the writer's lack of
  // an error matters here as well.
  RecordSetPtr before = reader.SQLSelect("SELECT count(*) FROM t");
  writer.SQLExecute("INSERT INTO t (name) VALUES ('a'), ('b')");
  EXPECT_FALSE(writer.Error());
  EXPECT_EQ(One(reader, "SELECT count(*) FROM t"), "2");
  ASSERT_TRUE(before);
  EXPECT_EQ(before->IdxField(1).IntegerValue(), 0) << "a set keeps the rows of its own moment";
}

// After the first statement only spaces, comments and further semicolons may follow. Any other
// text makes the call fail before the first statement gives rows, even when that text is not valid
// SQL.
TEST(DatabaseTest, SQLSelectRunsExactlyOneStatement) {
  const fs::path path = MakeDatabase({"a", "b"});
  Database db(path.string());
  ASSERT_TRUE(db.Connect());
  const struct {
    const char* sql;
    bool ok;
  } cases[] = {
      {"SELECT name FROM t", true},
      {"SELECT name FROM t;", true},
      {"  SELECT name FROM t ;; \n\t; ", true},
      {"SELECT name FROM t -- the names\n", true},
      {"SELECT name FROM t; /* done */ ;", true},
      {"SELECT 'a;b' AS name", true},
      {"SELECT name FROM t; SELECT 1", false},
      {"SELECT name FROM t; DROP TABLE t", false},
      {"SELECT name FROM t; garbage", false},
      {"", false},
      {" ; ", false},
      {"SELEC name FROM t", false},
      {"SELECT name FROM no_such_table", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.sql);
    RecordSetPtr rs = db.SQLSelect(c.sql);
    EXPECT_EQ(rs != nullptr, c.ok);
    // The error state must match each result: a success clears what the failed case before it
    // left.
    EXPECT_EQ(db.Error(), !c.ok);
    if (!c.ok) {
      EXPECT_EQ(Primary(db.ErrorCode()), kSqliteError);
      EXPECT_FALSE(db.ErrorMessage().empty());
    }
  }
  EXPECT_EQ(One(db, "SELECT count(*) FROM t"), "2") << "the statement after the first never runs";

  // SQL text holding NUL is refused: SQLite would stop reading at the NUL and drop the rest.
  EXPECT_EQ(db.SQLSelect(std::string("SELECT 1\0; DROP TABLE t", 24)), nullptr);
  EXPECT_TRUE(db.Error());
  // The length is passed because a string built from the literal alone would end at the NUL. The
  // 23 bytes are the 9 before it, the NUL itself and the 13 of the DROP statement.
  db.SQLExecute(std::string("SELECT 1;\0 DROP TABLE t", 23));
  EXPECT_TRUE(db.Error());
  EXPECT_EQ(One(db, "SELECT count(*) FROM t"), "2");
}

// The SQL text of a table read from another file's schema: it may make that one table, with
// what a real schema's table brings along, and nothing else.
TEST(DatabaseTest, CreateTableOnlyMakesTheNamedTableAndRefusesEveryOtherAction) {
  const fs::path folder = test::Sandbox::NewFolder("create");
  const std::string victim = (folder / "victim.db").string();
  // kMade: the table exists and is empty. kRefused: the statement does something other than making
  // the named table, and the code is kNotAuthorized. kFailed: SQLite cannot run the text for
  // another reason, or more than one statement was given. In the last two cases the schema stays
  // as it was.
  enum Outcome { kMade, kRefused, kFailed };
  const struct {
    std::string sql;
    std::string table;
    Outcome outcome;
  } cases[] = {
      {"CREATE TABLE t (a)", "t", kMade},
      {"create table \"T\" (a); -- done", "t", kMade},
      {"CREATE TABLE k (id INTEGER PRIMARY KEY AUTOINCREMENT, name TEXT UNIQUE NOT NULL "
       "CHECK (length(name) < 9), n AS (id + 1), FOREIGN KEY (id) REFERENCES other (x))",
       "k", kMade},
      {"CREATE TABLE w (a PRIMARY KEY, b) WITHOUT ROWID", "w", kMade},
      {"CREATE TABLE other (a)", "t", kRefused},
      {"CREATE TEMP TABLE t (a)", "t", kRefused},
      {"CREATE TABLE temp.t (a)", "t", kRefused},
      {"CREATE TABLE src.t (a)", "t", kRefused},
      {"CREATE VIRTUAL TABLE t USING fts5(a)", "t", kRefused},
      {"CREATE TABLE t AS SELECT * FROM s", "t", kRefused},
      {"CREATE VIEW t AS SELECT 1", "t", kRefused},
      {"CREATE TRIGGER tr AFTER INSERT ON s BEGIN SELECT 1; END", "t", kRefused},
      {"CREATE INDEX i ON s (a)", "s", kRefused},
      {"ATTACH '" + victim + "' AS v", "t", kRefused},
      {"VACUUM INTO '" + victim + "'", "t", kRefused},
      {"EXPLAIN CREATE TABLE t (a)", "t", kRefused},
      {"PRAGMA writable_schema = ON", "t", kRefused},
      {"SELECT 1", "t", kRefused},
      {"CREATE TABLE t (a); ATTACH '" + victim + "' AS v", "t", kFailed},
      {"CREATE TABLE s (a)", "s", kFailed},  // exists already
      {"CREATE TABLE t (a", "t", kFailed},
      {"", "t", kFailed},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.sql);
    Database db;
    ASSERT_TRUE(db.Connect());
    // Gives the statements a second schema to aim at, so that "CREATE TABLE src.t" would work if
    // it were not refused. Table s is there for the cases that need an existing table: CREATE
    // TABLE AS, the trigger, the index and the name already taken.
    ASSERT_TRUE(db.AttachDatabase(":memory:", "src"));
    db.SQLExecute("CREATE TABLE s (a)");
    EXPECT_EQ(db.CreateTableOnly(c.sql, c.table), c.outcome == kMade);
    // Code and message are kept before One runs, as its query replaces the connection's error
    // state.
    const int code = db.ErrorCode();
    const std::string message = db.ErrorMessage();
    // Lists the names in both schemas, main and src, as one sorted text. It must be just "s" after
    // a refusal or a failure; a table made in src would show up here too.
    const std::string tables = One(db,
                                   "SELECT group_concat(name) FROM (SELECT name FROM sqlite_master "
                                   "UNION ALL SELECT name FROM src.sqlite_master ORDER BY 1)");
    switch (c.outcome) {
      case kMade:
        EXPECT_EQ(code, 0) << message;
        // The query fails if the table is missing, so "0" shows that it exists and has no rows.
        // The case that makes "T" is found as t, since SQLite compares table names without regard
        // to ASCII case.
        EXPECT_EQ(One(db, "SELECT count(*) FROM " + c.table), "0");
        break;
      case kRefused:
        EXPECT_EQ(Primary(code), Database::kNotAuthorized) << message;
        EXPECT_EQ(tables, "s");
        break;
      case kFailed:
        EXPECT_NE(code, 0);
        // A failure must not look like a refusal: a caller can then tell text that SQLite cannot
        // run from text that tried to do something else.
        EXPECT_NE(Primary(code), Database::kNotAuthorized) << message;
        EXPECT_EQ(tables, "s");
        break;
    }
    // The connection keeps no authorizer: other statements run as before.
    EXPECT_EQ(One(db, "SELECT count(*) FROM src.sqlite_master"), "0");
    // Making a TEMP table is one of the actions refused during CreateTableOnly, so its success
    // here shows that the limit ended with that call.
    db.SQLExecute("CREATE TEMP TABLE scratch (a)");
    EXPECT_FALSE(db.Error()) << db.ErrorMessage();
    EXPECT_FALSE(fs::exists(victim));
  }
}

TEST(DatabaseTest, SQLExecuteRunsStatementsInOrderAndStopsAtTheFirstFailure) {
  Database db;
  ASSERT_TRUE(db.Connect());
  // The semicolons inside the string and inside the comment must not split a statement. A plain
  // split at each semicolon would break both inserts.
  db.SQLExecute(
      "CREATE TABLE t (v UNIQUE);\n"
      "INSERT INTO t VALUES ('x;y'); -- a comment; with a semicolon\n"
      "INSERT INTO t VALUES (2);");
  EXPECT_FALSE(db.Error()) << db.ErrorMessage();
  EXPECT_EQ(One(db, "SELECT count(*) FROM t"), "2");

  // No transaction is open, so each statement commits by itself: 3 stays in the table, the second
  // 2 breaks the UNIQUE rule, and 4 is not reached.
  db.SQLExecute("INSERT INTO t VALUES (3); INSERT INTO t VALUES (2); INSERT INTO t VALUES (4)");
  EXPECT_EQ(db.ErrorCode(), kSqliteConstraintUnique) << "the extended code tells which constraint";
  EXPECT_NE(db.ErrorMessage().find("UNIQUE"), std::string::npos) << db.ErrorMessage();
  EXPECT_EQ(One(db, "SELECT group_concat(v) FROM t"), "x;y,2,3") << "the first ran, the last did not";

  // Text without a statement is no error for SQLExecute and clears the earlier one, while
  // SQLSelect treats the same text as a failure.
  db.SQLExecute("");
  EXPECT_FALSE(db.Error());
  db.SQLExecute("SELECT v FROM t");  // rows are read and dropped
  EXPECT_FALSE(db.Error());
}

// Callers may look at the error after other calls in between. Here a syntax error has to outlast
// the getters, a repeated Connect, and a Commit and Rollback without a transaction, until a
// statement runs.
TEST(DatabaseTest, ErrorStateStaysUntilTheNextStatement) {
  Database db;
  ASSERT_TRUE(db.Connect());
  EXPECT_EQ(db.SQLSelect("SELECT FROM WHERE"), nullptr);
  EXPECT_TRUE(db.Error());
  EXPECT_EQ(db.ErrorCode(), kSqliteError);
  EXPECT_NE(db.ErrorMessage().find("syntax error"), std::string::npos) << db.ErrorMessage();

  // Reading state, connecting again and a Commit with nothing to commit leave it alone.
  (void)db.LastRowID();
  (void)db.Changes();
  EXPECT_TRUE(db.Connect());
  db.Commit();
  db.Rollback();
  EXPECT_EQ(db.ErrorCode(), kSqliteError);

  // One runs a statement that succeeds, which resets the code to 0 and the message to an empty
  // text.
  EXPECT_EQ(One(db, "SELECT 1"), "1");
  EXPECT_FALSE(db.Error());
  EXPECT_EQ(db.ErrorCode(), 0);
  EXPECT_EQ(db.ErrorMessage(), "");
}

TEST(DatabaseTest, BoundValuesReachSQLiteUnchanged) {
  Database db;
  ASSERT_TRUE(db.Connect());
  // Four bytes: a, NUL, b, NUL. The length is needed to keep those after the first NUL. As a blob
  // its hex is 61006200; the text case takes the first three bytes, 610062.
  const std::string withNul("a\0b\0", 4);
  const std::string hostile = "O'Brien'); DROP TABLE t; --";
  // The expected type is what SQLite's typeof reports for the bound value. An unsigned number
  // above the int64 range has no integer form in SQLite, so it arrives as a real and keeps about
  // 15 digits in the text.
  const struct {
    const char* label;
    Value value;
    const char* type;
    std::string text;  // CAST(? AS TEXT), or hex(?) for blobs
  } cases[] = {
      {"null", Value(), "null", ""},
      {"null pointer", Value(static_cast<const char*>(nullptr)), "null", ""},
      {"int", Value(42), "integer", "42"},
      {"bool", Value(true), "integer", "1"},
      {"int64 max", Value(std::numeric_limits<std::int64_t>::max()), "integer", "9223372036854775807"},
      {"int64 min", Value(std::numeric_limits<std::int64_t>::min()), "integer", "-9223372036854775808"},
      {"unsigned beyond int64", Value(std::numeric_limits<std::uint64_t>::max()), "real",
       "1.84467440737096e+19"},
      {"double", Value(2.5), "real", "2.5"},
      {"text with apostrophes", Value(hostile), "text", hostile},
      {"text with NUL", Value(withNul.substr(0, 3)), "text", "610062"},
      {"empty text", Value(""), "text", ""},
      {"blob with NUL", Value::Blob(withNul), "blob", "61006200"},
      {"empty blob", Value::Blob(""), "blob", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    // Blobs and the text with a NUL are compared as hex, since their bytes would not show reliably
    // as plain text. That one text case is recognised by its expected value, 610062.
    const bool hex = std::string(c.type) == "blob" || c.text == "610062";
    // ?1 stands three times for one bound value, so a single parameter gives its type, its text or
    // hex, and the value itself.
    RecordSetPtr rs = db.SQLSelect(
        hex ? "SELECT typeof(?1), hex(?1), ?1" : "SELECT typeof(?1), CAST(?1 AS TEXT), ?1", {c.value});
    ASSERT_TRUE(rs) << db.ErrorMessage();
    EXPECT_EQ(rs->IdxField(1).StringValue(), c.type);
    EXPECT_EQ(rs->IdxField(2).StringValue(), c.text);
    if (c.value.Type() == Value::Kind::Text || c.value.Type() == Value::Kind::Blob) {
      // For text and blobs the third column is compared byte by byte with what was bound, so a
      // value cut off at a NUL shows here.
      EXPECT_EQ(rs->IdxField(3).NativeValue(), c.value.Bytes());
    }
  }

  // Values are stored as given, whatever they hold.
  db.SQLExecute("CREATE TABLE t (name TEXT, data BLOB)");
  db.SQLExecute("INSERT INTO t VALUES (?, ?)", {hostile, Value::Blob(withNul)});
  ASSERT_FALSE(db.Error()) << db.ErrorMessage();
  RecordSetPtr rs = db.SQLSelect("SELECT name, data FROM t WHERE name = ?", {hostile});
  ASSERT_TRUE(rs);
  ASSERT_EQ(rs->RecordCount(), 1);
  EXPECT_EQ(rs->Field("name").StringValue(), hostile);
  EXPECT_EQ(rs->Field("data").NativeValue(), withNul);
}

// SQLite itself would take a parameter without a value as NULL, so a missing value could go
// unnoticed. The count is checked before anything runs, which is why the table is still empty
// after every case.
TEST(DatabaseTest, ParameterCountMustMatchAndNothingRunsWhenItDoesNot) {
  Database db;
  ASSERT_TRUE(db.Connect());
  db.SQLExecute("CREATE TABLE t (a, b)");
  const struct {
    const char* sql;
    std::vector<Value> params;
  } cases[] = {
      {"INSERT INTO t VALUES (?, ?)", {1}},
      {"INSERT INTO t VALUES (?, ?)", {1, 2, 3}},
      {"INSERT INTO t VALUES (?, ?)", {}},
      {"INSERT INTO t VALUES (1, 2)", {1}},
      {"", {1}},
      // With values, one statement only: which value belongs where would be a guess.
      {"INSERT INTO t VALUES (?, 0); INSERT INTO t VALUES (?, 0)", {1, 2}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.sql);
    db.SQLExecute(c.sql, c.params);
    EXPECT_TRUE(db.Error());
    // Two cases need not give the range code: empty SQL with a value, and two statements sharing
    // two values. For these it is enough that the call fails.
    if (*c.sql != '\0' && c.params.size() != 2) {
      EXPECT_EQ(db.ErrorCode(), kSqliteRange) << db.ErrorMessage();
    }
    EXPECT_EQ(db.SQLSelect(c.sql, c.params), nullptr);
    EXPECT_TRUE(db.Error());
  }
  EXPECT_EQ(One(db, "SELECT count(*) FROM t"), "0");

  // Numbered and named parameters count by their highest number.
  db.SQLExecute("INSERT INTO t VALUES (?1, ?1)", {"same"});
  // SQLite numbers :a and :b as 1 and 2 in the order in which they appear, so the list is bound by
  // position: x goes to a and y to b. The statement before has ?1 twice and so takes a single
  // value.
  db.SQLExecute("INSERT INTO t VALUES (:a, :b)", {"x", "y"});
  EXPECT_FALSE(db.Error()) << db.ErrorMessage();
  EXPECT_EQ(One(db, "SELECT group_concat(a || b) FROM t"), "samesame,xy");
}

TEST(DatabaseTest, InsertRecordQuotesNamesAndBindsEveryValue) {
  Database db;
  ASSERT_TRUE(db.Connect());
  db.SQLExecute(
      "CREATE TABLE \"my \"\"odd\"\" table\" (id INTEGER PRIMARY KEY, \"it's \"\"x\"\"\" TEXT, big INTEGER, "
      "ratio REAL, data BLOB, fallback TEXT DEFAULT 'default')");
  ASSERT_FALSE(db.Error()) << db.ErrorMessage();
  // The blob starts and ends with a zero byte and has a byte that is not valid UTF-8, so both
  // cutting it off and converting it as text would show.
  const std::string blob("\0\xff\0", 3);

  DatabaseRecord record;
  record.Column("it's \"x\"", "first'); DROP TABLE x; --");
  // The column was created as big: the record's names need not match the table's in case.
  record.Int64Column("BIG", std::numeric_limits<std::int64_t>::min());
  record.DoubleColumn("ratio", 0.25);
  record.BlobColumn("data", blob);
  record.Column("IT'S \"X\"", "O'Brien");  // the same column again: replaced, not added
  // The table name is passed raw, as my "odd" table; InsertRecord has to quote it and the column
  // names itself. The tests write the quoted form by hand in their own SQL.
  db.InsertRecord("my \"odd\" table", record);
  ASSERT_FALSE(db.Error()) << db.ErrorMessage();
  EXPECT_EQ(db.LastRowID(), 1);
  EXPECT_EQ(db.Changes(), 1);

  db.InsertRecord("my \"odd\" table", DatabaseRecord());  // a row of defaults
  ASSERT_FALSE(db.Error()) << db.ErrorMessage();
  EXPECT_EQ(db.LastRowID(), 2);

  RecordSetPtr rs = db.SQLSelect("SELECT * FROM \"my \"\"odd\"\" table\" ORDER BY id");
  ASSERT_TRUE(rs);
  ASSERT_EQ(rs->RecordCount(), 2);
  EXPECT_EQ(rs->Field("it's \"x\"").StringValue(), "O'Brien");
  EXPECT_EQ(rs->Field("big").Int64Value(), std::numeric_limits<std::int64_t>::min());
  EXPECT_EQ(rs->Field("ratio").DoubleValue(), 0.25);
  EXPECT_EQ(rs->Field("data").NativeValue(), blob);
  EXPECT_EQ(rs->Field("fallback").StringValue(), "default");
  rs->MoveNext();
  // The second row came from an empty record: a column with no default is NULL, the other has its
  // default text, and the id was given by SQLite.
  EXPECT_TRUE(rs->Field("it's \"x\"").IsNull());
  EXPECT_EQ(rs->Field("fallback").StringValue(), "default");

  // Failures show only in the error state.
  DatabaseRecord bad;
  bad.Column("nope", "x");
  EXPECT_NO_THROW(db.InsertRecord("my \"odd\" table", bad));
  EXPECT_EQ(Primary(db.ErrorCode()), kSqliteError);
  EXPECT_NO_THROW(db.InsertRecord("no such table", record));
  EXPECT_TRUE(db.Error());
  // Up to the NUL this is the name of the real table, so a name cut off there would add a row. The
  // call must fail instead.
  EXPECT_NO_THROW(db.InsertRecord(std::string("my \"odd\" table\0x", 17), record));
  EXPECT_TRUE(db.Error());
  DatabaseRecord duplicate;
  duplicate.IntegerColumn("id", 1);
  // Row 1 exists already, so this breaks the primary key. The count below shows that none of the
  // four failed inserts changed the table.
  db.InsertRecord("my \"odd\" table", duplicate);
  EXPECT_EQ(Primary(db.ErrorCode()), kSqliteConstraint);
  EXPECT_EQ(One(db, "SELECT count(*) FROM \"my \"\"odd\"\" table\""), "2");
}

// A connection that can be told to refuse writes, as a read-only wrapper of the archive does.
class WriteRefusingDatabase : public Database {
public:
  using Database::Database;
  // A refused statement is dropped without a sign: the error state is left as it was, so the
  // caller sees no failure.
  void SQLExecute(const std::string& sql, const std::vector<Value>& params = {}) override {
    if (!refuse) Database::SQLExecute(sql, params);
  }
  void Commit() override {
    if (!refuse) Database::Commit();
  }
  // Off at first, so that a test can create its table and begin a transaction before it turns the
  // refusal on.
  bool refuse = false;
};

// InsertRecord has to go through the virtual SQLExecute, or an insert would get past a wrapper
// that refuses writes. AttachDatabase and SQLSelect must not depend on it, as they still have to
// work while writes are refused.
TEST(DatabaseTest, OverridingSQLExecuteAndCommitCoversInsertsButNotAttachOrSelect) {
  const fs::path other = MakeDatabase({"other"});
  WriteRefusingDatabase db;
  ASSERT_TRUE(db.Connect());
  db.SQLExecute("CREATE TABLE t (v)");
  db.SQLExecute("BEGIN");
  db.refuse = true;

  // The calls go through a reference to the base class, as code that knows nothing of the wrapper
  // would make them, so they reach the overrides by virtual dispatch alone.
  Database& base = db;
  base.SQLExecute("INSERT INTO t VALUES (1)");
  base.SQLExecute("INSERT INTO t VALUES (?)", {2});
  DatabaseRecord record;
  record.IntegerColumn("v", 3);
  base.InsertRecord("t", record);
  base.Commit();
  EXPECT_FALSE(db.Error());
  EXPECT_EQ(One(db, "SELECT count(*) FROM t"), "0");
  EXPECT_TRUE(db.AttachDatabase(other.string(), "other"));
  EXPECT_EQ(One(db, "SELECT name FROM other.t"), "other");

  // The transaction is still open: Commit was refused; Rollback is not overridden.
  db.refuse = false;
  // Tells whether the refused Commit had any effect. With the transaction still open, Rollback
  // removes this row and the count is 0; had it been committed, the row would have been stored at
  // once and the count would be 1.
  db.SQLExecute("INSERT INTO t VALUES (4)");
  db.Rollback();
  EXPECT_FALSE(db.Error());
  EXPECT_EQ(One(db, "SELECT count(*) FROM t"), "0");
}

TEST(DatabaseTest, CommitAndRollbackEndAnOpenTransactionAndOtherwiseDoNothing) {
  const fs::path path = MakeDatabase({});
  Database db(path.string());
  // A second connection sees only what has been committed, so its counts tell a finished
  // transaction from one still open.
  Database other(path.string());
  ASSERT_TRUE(db.Connect());
  ASSERT_TRUE(other.Connect());

  db.Commit();
  db.Rollback();
  EXPECT_FALSE(db.Error()) << "nothing open: no error";

  db.SQLExecute("INSERT INTO t (name) VALUES ('auto')");
  EXPECT_EQ(One(other, "SELECT count(*) FROM t"), "1") << "without BEGIN a statement commits itself";

  db.SQLExecute("BEGIN");
  db.SQLExecute("INSERT INTO t (name) VALUES ('undone')");
  EXPECT_EQ(One(db, "SELECT count(*) FROM t"), "2");
  db.Rollback();
  EXPECT_FALSE(db.Error());
  EXPECT_EQ(One(db, "SELECT count(*) FROM t"), "1");

  db.SQLExecute("BEGIN TRANSACTION");
  db.SQLExecute("INSERT INTO t (name) VALUES ('kept')");
  // The new row is pending on db, so the other connection still counts 1. It counts 2 once Commit
  // has run.
  EXPECT_EQ(One(other, "SELECT count(*) FROM t"), "1");
  db.Commit();
  EXPECT_FALSE(db.Error());
  EXPECT_EQ(One(other, "SELECT count(*) FROM t"), "2");

  // A transaction may also be begun and ended by the SQL text itself, all in one call.
  db.SQLExecute("BEGIN; INSERT INTO t (name) VALUES ('by statement'); COMMIT;");
  EXPECT_FALSE(db.Error()) << db.ErrorMessage();
  EXPECT_EQ(One(other, "SELECT count(*) FROM t"), "3");

  // Closing with a transaction open loses it, and nothing else.
  db.SQLExecute("BEGIN; INSERT INTO t (name) VALUES ('lost')");
  // SQLite rolls back an open transaction when its connection closes, so the other connection
  // still counts 3.
  db.Close();
  EXPECT_EQ(One(other, "SELECT count(*) FROM t"), "3");
}

TEST(DatabaseTest, AttachQuotesTheAliasAndTakesAnyPath) {
  const fs::path folder = test::Sandbox::NewFolder("db") / "it's a folder";
  fs::create_directories(folder);
  // In a file URI "?", "#", "%20" and "&" have a meaning of their own. If the path were put into a
  // URI unescaped, SQLite would open a file with another name.
  const fs::path odd = folder / "my dé?#%20&.sqlite";
  {
    Database maker(odd.string());
    ASSERT_TRUE(maker.CreateDatabaseFile()) << maker.ErrorMessage();
    maker.SQLExecute("CREATE TABLE t (v); INSERT INTO t VALUES ('attached')");
  }
  ASSERT_TRUE(fs::exists(odd)) << "the file lands under its own name, '?' and '%' included";
  // The folder was new and holds one file, so its first entry is the file just made, whatever name
  // it was given.
  EXPECT_EQ(fs::directory_iterator(folder)->path().filename(), odd.filename());

  Database db;
  ASSERT_TRUE(db.Connect());
  // The alias is passed raw and quoted by AttachDatabase. In the test's own SQL it has to be
  // written as "o'ne ""two""".
  const std::string alias = "o'ne \"two\"";
  ASSERT_TRUE(db.AttachDatabase(odd.string(), alias)) << db.ErrorMessage();
  EXPECT_FALSE(db.Error());
  EXPECT_EQ(One(db, "SELECT v FROM \"o'ne \"\"two\"\"\".t"), "attached");
  db.DetachDatabase(alias);
  EXPECT_FALSE(db.Error()) << db.ErrorMessage();
  // The same query worked before the detach, so its failure shows that the alias is gone.
  EXPECT_EQ(db.SQLSelect("SELECT v FROM \"o'ne \"\"two\"\"\".t"), nullptr);

  ASSERT_TRUE(db.AttachDatabase(FolderItem::FromPath(odd.string()), "item"));
  EXPECT_EQ(One(db, "SELECT v FROM item.t"), "attached");
  EXPECT_FALSE(db.AttachDatabase(odd.string(), "item")) << "the alias is taken";
  EXPECT_TRUE(db.Error());
  EXPECT_FALSE(db.AttachDatabase((folder / "no such folder" / "x.db").string(), "missing"));
  EXPECT_EQ(Primary(db.ErrorCode()), kSqliteCantOpen);
  // A nil item is refused with an error. It is not taken as a database in memory, which is what a
  // nil item means for DatabaseFile.
  EXPECT_FALSE(db.AttachDatabase(FolderItemPtr(), "nil"));
  EXPECT_TRUE(db.Error());
  db.DetachDatabase("never attached");
  EXPECT_TRUE(db.Error());
}

// Unlike Connect, AttachDatabase creates a missing file when the connection is writable. This is
// how a database in memory gets to disk: attach the new file, create the table there, copy the
// rows and detach.
TEST(DatabaseTest, AttachOnAWritableConnectionCreatesTheFileSoAMemoryDatabaseCanBeCopiedToDisk) {
  const fs::path target = test::Sandbox::NewFolder("db") / "copy.sqlite";
  Database memory;
  ASSERT_TRUE(memory.Connect());
  memory.SQLExecute("CREATE TABLE t (v); INSERT INTO t VALUES ('copied')");
  ASSERT_TRUE(memory.AttachDatabase(target.string(), "diskdb")) << memory.ErrorMessage();
  // The t without a prefix is the table in memory, since SQLite looks in the main database before
  // the attached ones.
  memory.SQLExecute("CREATE TABLE diskdb.t (v); INSERT INTO diskdb.t SELECT * FROM t");
  EXPECT_FALSE(memory.Error()) << memory.ErrorMessage();
  memory.DetachDatabase("diskdb");

  Database disk(target.string());
  // Connect opens existing files only, so its success already shows that the attach made the file.
  ASSERT_TRUE(disk.Connect());
  EXPECT_EQ(One(disk, "SELECT v FROM t"), "copied");
}

TEST(DatabaseTest, AfterCloseEveryCallFailsCleanlyAndConnectReopens) {
  const fs::path path = MakeDatabase({"a"});
  Database db(path.string());
  ASSERT_TRUE(db.Connect());
  db.SQLExecute("INSERT INTO t (name) VALUES ('b')");
  EXPECT_EQ(db.LastRowID(), 2);
  db.Close();
  // Closing twice is allowed and changes nothing.
  db.Close();

  EXPECT_EQ(db.SQLSelect("SELECT 1"), nullptr);
  EXPECT_EQ(db.ErrorCode(), kSqliteMisuse);
  EXPECT_FALSE(db.ErrorMessage().empty());
  // Each of these must end with the misuse code and without an exception. That includes Commit and
  // Rollback, which on an open connection without a transaction do nothing and set no error.
  const std::vector<std::function<void()>> calls = {
      [&] { db.SQLExecute("INSERT INTO t (name) VALUES ('c')"); },
      [&] { db.Commit(); },
      [&] { db.Rollback(); },
      [&] { db.InsertRecord("t", DatabaseRecord()); },
      [&] { EXPECT_FALSE(db.AttachDatabase(path.string(), "x")); },
      [&] { db.DetachDatabase("x"); },
  };
  for (std::size_t i = 0; i < calls.size(); ++i) {
    SCOPED_TRACE(i);
    // The code is set anew before each call, so the check below shows that the call itself did not
    // clear it.
    EXPECT_NO_THROW(db.SQLSelect("SELECT 1"));  // sets the error again
    EXPECT_NO_THROW(calls[i]());
    EXPECT_EQ(db.ErrorCode(), kSqliteMisuse);
  }
  EXPECT_EQ(db.LastRowID(), 0);
  EXPECT_EQ(db.Changes(), 0);

  ASSERT_TRUE(db.Connect());
  EXPECT_FALSE(db.Error());
  // Two rows, a and b: neither the insert of c nor the row of defaults reached the file while the
  // connection was closed.
  EXPECT_EQ(One(db, "SELECT count(*) FROM t"), "2");
}

// Work noted against a connection (rows left uncommitted on it) is keyed by its serial: no other
// connection has it, neither this object's next one nor one of an object made later in the same
// place, and it stays once the connection is closed, for whatever is settled after the closing.
TEST(DatabaseTest, EachConnectionHasASerialNoOtherHas) {
  // An optional keeps its value inside itself, so the object made after reset() lies at the same
  // address as the first. That is the case in which a key made from the address would mix up two
  // connections.
  std::optional<Database> db;
  db.emplace();
  const Database* place = &*db;
  // 0 stands for an object that has not connected yet, so no open connection may have it as its
  // serial.
  EXPECT_EQ(db->ConnectionSerial(), 0u);
  ASSERT_TRUE(db->Connect());
  const std::uint64_t first = db->ConnectionSerial();
  EXPECT_NE(first, 0u);
  ASSERT_TRUE(db->Connect());
  EXPECT_EQ(db->ConnectionSerial(), first) << "connecting again keeps the connection";
  db->Close();
  // Closing keeps the serial; opening the connection anew gives another.
  EXPECT_EQ(db->ConnectionSerial(), first);
  ASSERT_TRUE(db->Connect());
  const std::uint64_t second = db->ConnectionSerial();
  EXPECT_NE(second, first);

  db.reset();
  db.emplace();
  // Makes sure that the new object really is in the old place; otherwise the checks below would
  // prove less than they are meant to.
  ASSERT_EQ(&*db, place);
  EXPECT_EQ(db->ConnectionSerial(), 0u);
  ASSERT_TRUE(db->Connect());
  EXPECT_NE(db->ConnectionSerial(), first);
  EXPECT_NE(db->ConnectionSerial(), second);
}

TEST(DatabaseTest, ChangesCountsTheRowsOfTheLastStatement) {
  const fs::path path = MakeDatabase({"a", "b", "c"});
  Database db(path.string());
  ASSERT_TRUE(db.Connect());
  // Of a, b and c the condition leaves out b, so two rows change. The DELETE after it counts all
  // three.
  db.SQLExecute("UPDATE t SET name = upper(name) WHERE name <> 'b'");
  EXPECT_EQ(db.Changes(), 2);
  db.SQLExecute("DELETE FROM t");
  EXPECT_EQ(db.Changes(), 3);
  // MakeDatabase did its inserts on a connection of its own, and SQLite keeps the last row id per
  // connection.
  EXPECT_EQ(db.LastRowID(), 0) << "no insert on this connection yet";
}

TEST(DatabaseTest, LibraryVersionIsSQLitesOwn) {
  const std::string version = Database::LibraryVersion();
  // The shortest possible version, such as 3.x.y, has five characters.
  ASSERT_GE(version.size(), 5u);
  EXPECT_EQ(version.substr(0, 2), "3.");
  Database db;
  ASSERT_TRUE(db.Connect());
  EXPECT_EQ(One(db, "SELECT sqlite_version()"), version);
}

TEST(DatabaseTest, ReadOnlyConnectionReadsButNeverWritesItsFilesOrTheAttachedOnes) {
  const fs::path path = MakeDatabase({"a", "b"});
  const fs::path otherPath = MakeDatabase({"other"});
  // Taken before the first open, so that the comparison at the end also covers what opening and
  // closing do to the folder.
  const auto before = Snapshot(path.parent_path());
  const auto otherBefore = Snapshot(otherPath.parent_path());

  Database db(path.string());
  db.ReadOnly(true);
  ASSERT_TRUE(db.Connect()) << db.ErrorMessage();
  EXPECT_EQ(One(db, "SELECT group_concat(name) FROM t"), "a,b");
  // Rows, schema and a value in the file's header are each written in a different way, and each
  // must give the read-only code.
  const struct {
    const char* sql;
  } writes[] = {
      {"INSERT INTO t (name) VALUES ('x')"},
      {"UPDATE t SET name = 'x'"},
      {"CREATE TABLE u (v)"},
      {"DROP TABLE t"},
      {"PRAGMA user_version = 7"},
  };
  for (const auto& w : writes) {
    SCOPED_TRACE(w.sql);
    db.SQLExecute(w.sql);
    EXPECT_EQ(Primary(db.ErrorCode()), kSqliteReadOnly) << db.ErrorMessage();
  }
  DatabaseRecord record;
  record.Column("name", "x");
  db.InsertRecord("t", record);
  EXPECT_EQ(Primary(db.ErrorCode()), kSqliteReadOnly);

  // No read-only argument is passed here: a read-only connection must attach other files read-only
  // by itself.
  ASSERT_TRUE(db.AttachDatabase(otherPath.string(), "other")) << db.ErrorMessage();
  EXPECT_EQ(One(db, "SELECT name FROM other.t"), "other");
  db.SQLExecute("DELETE FROM other.t");
  EXPECT_EQ(Primary(db.ErrorCode()), kSqliteReadOnly);
  // A transaction that only reads is allowed, so BEGIN and COMMIT are not refused as such.
  db.SQLExecute("BEGIN; SELECT * FROM t; COMMIT");
  EXPECT_FALSE(db.Error()) << db.ErrorMessage();
  // Closed before the snapshots are compared, as SQLite may clear or write files beside the
  // database at that point.
  db.Close();

  EXPECT_EQ(Snapshot(path.parent_path()), before);
  EXPECT_EQ(Snapshot(otherPath.parent_path()), otherBefore);
}

// A database left as a crashed writer leaves it: a hot rollback journal (a transaction begun and
// never committed) or a write-ahead log holding a commit that was never copied into the file.
// The file's committed rows are "row 0" .. "row 49".
constexpr const char* kCrashedWriter = R"py(
import os, sqlite3, sys
path, mode = sys.argv[1], sys.argv[2]
con = sqlite3.connect(path, isolation_level=None)
con.execute("PRAGMA journal_mode=" + ("WAL" if mode == "wal" else "DELETE"))
con.execute("CREATE TABLE t (id INTEGER PRIMARY KEY, name TEXT)")
con.executemany("INSERT INTO t (name) VALUES (?)", [("row %d" % i,) for i in range(50)])
if mode == "wal":
    con.execute("PRAGMA wal_checkpoint(TRUNCATE)")
    con.execute("PRAGMA wal_autocheckpoint=0")
    con.execute("INSERT INTO t (name) VALUES ('only in the log')")
else:
    # Unsynced, so the journal's header is complete at once: the journal is hot.
    con.execute("PRAGMA synchronous=OFF")
    con.execute("BEGIN")
    con.execute("INSERT INTO t (name) VALUES ('never committed')")
os._exit(0)
)py";

// To read such a database, SQLite would normally first replay or roll back what the writer left,
// and that changes the files. A read-only connection must read the file as it stands and leave the
// journal or log where it is.
TEST(DatabaseTest, ReadOnlyOpenLeavesALeftoverJournalOrLogAndTheFileByteIdentical) {
  const struct {
    const char* mode;
    const char* sidecar;
  } cases[] = {{"journal", "-journal"}, {"wal", "-wal"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mode);
    const fs::path folder = test::Sandbox::NewFolder("crashed");
    const fs::path path = folder / "sms.db";
    // Needs a real process that ends without closing its connection. Where python3 or its sqlite3
    // module is missing, the test is skipped and not failed.
    if (!RunPython(kCrashedWriter, {path.string(), c.mode})) GTEST_SKIP() << "python3 with sqlite3 is needed";
    const fs::path sidecar = folder / (path.filename().string() + c.sidecar);
    ASSERT_TRUE(fs::exists(sidecar));
    // An empty journal or log would have nothing to replay, and the test would then pass without
    // checking anything.
    ASSERT_GT(fs::file_size(sidecar), 0u);
    const auto before = Snapshot(folder);

    // A writable connection to a copy replays or clears what was left: the fixture is real.
    const fs::path copyFolder = test::Sandbox::NewFolder("crashed-copy");
    // The journal or log is copied along with the database under its own name, since SQLite finds
    // it by the name of the database file.
    for (const auto& [name, bytes] : before) test::WriteFile(copyFolder / name, bytes);
    {
      Database writable((copyFolder / "sms.db").string());
      ASSERT_TRUE(writable.Connect()) << writable.ErrorMessage();
      // The count is not compared because it differs by case: 50 with the journal, 51 with the
      // log. The query is here to make SQLite read the file, which starts the recovery.
      EXPECT_NE(One(writable, "SELECT count(*) FROM t"), "");
    }
    EXPECT_NE(Snapshot(copyFolder), before);

    Database db(path.string());
    db.ReadOnly(true);
    ASSERT_TRUE(db.Connect()) << db.ErrorMessage();
    // The file's own committed rows; what waits in a leftover log is not read.
    EXPECT_EQ(One(db, "SELECT count(*) FROM t"), "50");
    // The ids start at 1 and the names at "row 0", so the fiftieth row is "row 49".
    EXPECT_EQ(One(db, "SELECT name FROM t WHERE id = 50"), "row 49");
    db.SQLExecute("INSERT INTO t (name) VALUES ('attempt')");
    EXPECT_TRUE(db.Error());
    EXPECT_EQ(Primary(db.ErrorCode()), kSqliteReadOnly) << db.ErrorMessage();
    db.Commit();
    db.Close();

    // Attached read-only to a writable database, as a backup's database is when it is copied.
    Database memory;
    ASSERT_TRUE(memory.Connect());
    // This connection is writable, so the third argument is needed to attach the file read-only.
    // The insert into src.t below checks that it takes effect.
    ASSERT_TRUE(memory.AttachDatabase(path.string(), "src", true)) << memory.ErrorMessage();
    memory.SQLExecute("CREATE TABLE copy AS SELECT * FROM src.t");
    EXPECT_FALSE(memory.Error()) << memory.ErrorMessage();
    EXPECT_EQ(One(memory, "SELECT count(*) FROM copy"), "50");
    memory.SQLExecute("INSERT INTO src.t (name) VALUES ('attempt')");
    EXPECT_EQ(Primary(memory.ErrorCode()), kSqliteReadOnly) << memory.ErrorMessage();
    // Releases the attached file before the folder is compared with its first snapshot.
    memory.DetachDatabase("src");
    memory.Close();

    EXPECT_EQ(Snapshot(folder), before) << "file, sidecars and folder listing unchanged";
  }
}

TEST(DatabaseTest, AWriteLockHeldByAnotherConnectionGivesBusyWithinTheTimeout) {
  const fs::path path = MakeDatabase({"a"});
  Database holder(path.string());
  Database waiter(path.string());
  ASSERT_TRUE(holder.Connect());
  ASSERT_TRUE(waiter.Connect());
  // BEGIN IMMEDIATE takes the write lock at once. With a rollback journal others can still read
  // until the commit, but a second writer has to wait.
  holder.SQLExecute("BEGIN IMMEDIATE; INSERT INTO t (name) VALUES ('pending')");
  ASSERT_FALSE(holder.Error()) << holder.ErrorMessage();

  EXPECT_EQ(One(waiter, "SELECT count(*) FROM t"), "1") << "readers are not blocked by a pending write";
  const auto start = std::chrono::steady_clock::now();
  waiter.SQLExecute("INSERT INTO t (name) VALUES ('blocked')");
  const auto waited = std::chrono::steady_clock::now() - start;
  EXPECT_EQ(Primary(waiter.ErrorCode()), SQLITE_BUSY) << waiter.ErrorMessage();
  EXPECT_FALSE(waiter.ErrorMessage().empty());
  // Half of the timeout leaves room for how SQLite divides its waiting into sleeps, yet is long
  // enough to tell waiting from giving up at once.
  EXPECT_GE(waited, std::chrono::milliseconds(Database::kBusyTimeoutMs / 2))
      << "it waits for the lock a while";
  // And then gives up: SQLite counts the sleeps it asks for against the connection's timeout, so
  // the wait is bounded by that setting and not by how soon a loaded machine wakes it.
  EXPECT_EQ(One(waiter, "PRAGMA busy_timeout"), std::to_string(Database::kBusyTimeoutMs));

  holder.Commit();
  EXPECT_FALSE(holder.Error());
  waiter.SQLExecute("INSERT INTO t (name) VALUES ('after')");
  EXPECT_FALSE(waiter.Error()) << waiter.ErrorMessage();
  // The rows are a, pending and after. The blocked insert was given up and is not tried again
  // later.
  EXPECT_EQ(One(waiter, "SELECT count(*) FROM t"), "3");
}

std::string RandomBytes(std::size_t n, unsigned seed) {
  // A fixed seed gives the same bytes on each run with the same library, so a failure can be
  // repeated.
  std::mt19937 gen(seed);
  std::uniform_int_distribution<int> byte(0, 255);
  std::string out(n, '\0');
  for (char& c : out) c = static_cast<char>(byte(gen));
  return out;
}

// Damage may show at any stage, from Connect to the integrity check. The test does not say at
// which one, but it must show somewhere, in a writable and in a read-only connection alike.
TEST(DatabaseTest, DamagedFilesGiveAnErrorNotACrash) {
  // A real database whose table spans many pages, to damage in different ways.
  const fs::path good = test::Sandbox::NewFolder("db") / "good.sqlite";
  {
    Database db(good.string());
    ASSERT_TRUE(db.CreateDatabaseFile());
    // The index gives the file a second tree of pages, which the queries below can walk as well as
    // the table.
    db.SQLExecute("CREATE TABLE t (id INTEGER PRIMARY KEY, name TEXT); CREATE INDEX byname ON t (name)");
    // One transaction for the 400 inserts; without it each of them would be committed to disk by
    // itself.
    db.SQLExecute("BEGIN");
    for (int i = 0; i < 400; ++i)
      db.SQLExecute("INSERT INTO t (name) VALUES (?)", {std::string(200, 'a' + i % 26)});
    db.Commit();
    ASSERT_FALSE(db.Error());
  }
  const std::string bytes = test::ReadFile(good);
  // The cases keep the first 4096 bytes or the first half of the file, so it must be much longer
  // than that for real content to be lost.
  ASSERT_GT(bytes.size(), 16384u);

  const struct {
    const char* label;
    std::string content;
  } cases[] = {
      {"random bytes", RandomBytes(8192, 1)},
      {"text", "this is not a database at all\n"},
      {"header, then random pages", bytes.substr(0, 4096) + RandomBytes(bytes.size() - 4096, 2)},
      {"cut in half", bytes.substr(0, bytes.size() / 2)},
      {"header only", bytes.substr(0, 100)},
  };
  for (const bool readOnly : {false, true}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.label) + (readOnly ? " (read-only)" : ""));
      const fs::path path = test::Sandbox::NewFolder("damaged") / "bad.sqlite";
      test::WriteFile(path, c.content);
      Database db(path.string());
      db.ReadOnly(readOnly);
      // Each stage runs only if the one before found nothing wrong, so the error state at the end
      // belongs to the stage that failed.
      bool failed = !db.Connect();
      if (!failed) {
        RecordSetPtr rs = db.SQLSelect("SELECT count(*), max(length(name)) FROM t WHERE name > ''");
        failed = rs == nullptr;
        if (!failed) {
          db.SQLExecute("PRAGMA integrity_check; SELECT * FROM t ORDER BY name");
          failed = db.Error();
          if (!failed) {
            RecordSetPtr check = db.SQLSelect("PRAGMA integrity_check");
            failed = !check || check->IdxField(1).StringValue() != "ok";
          }
        }
      }
      EXPECT_TRUE(failed) << "damage must show";
      // When only the text of the integrity check showed the damage, no error is set and there is
      // no code to compare.
      if (db.Error()) {
        EXPECT_TRUE(Primary(db.ErrorCode()) == kSqliteNotADb || Primary(db.ErrorCode()) == kSqliteCorrupt)
            << db.ErrorCode() << " " << db.ErrorMessage();
      }
    }
  }
}

}  // namespace
}  // namespace qrv
