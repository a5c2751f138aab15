/*
 * Checks editing and deleting rows through a record set against real SQLite files. A fixture
 * builds a file and opens it with Database; each case selects a set, changes its current row, then
 * compares two views: what the set still holds, and what the tables contain when read by path.
 * Updates run as Edit, then the setters, then Update, while DeleteRecord acts at once on the row
 * under the cursor. The refusal cases also expect an error code and an unchanged set or file.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "fixtures/Sandbox.h"
#include "fixtures/SqliteFixture.h"
#include "platform/db/Database.h"
#include "platform/db/RecordSet.h"
#include "platform/runtime/Exceptions.h"

namespace qrv {
namespace {

namespace fs = std::filesystem;
using test::MakeDatabase;
using test::QueryRows;

// SQLite result codes. Failing cases look for them in the exception's ErrorNumber(), and several
// also in ErrorCode() of the database that ran the query.
constexpr int kMisuse = 21;
constexpr int kReadOnly = 8;
constexpr int kNotFound = 12;

// A file holding t (plain rowid table, rowids 1..5 with 5 kept for the compound case) and dev
// (an INTEGER PRIMARY KEY table), opened through the layer under test.
class RecordSetEditTest : public ::testing::Test {
protected:
  void SetUp() override {
    file_ = test::Sandbox::NewFolder("rsedit") / "edit.sqlite";
    // Rowids are given explicitly and skip 4, so a row's position in a set and its rowid can
    // differ: eve is the fourth row but has rowid 5.
    MakeDatabase(
        file_,
        "CREATE TABLE t (name TEXT, n INTEGER);"
        "INSERT INTO t (rowid, name, n) VALUES (1, 'ann', 1), (2, 'bob', 2), (3, 'cy', 3), (5, 'eve', 5);"
        "CREATE TABLE dev (id INTEGER PRIMARY KEY, name TEXT, n INTEGER, note TEXT);"
        "INSERT INTO dev VALUES (7, 'phone', 1, 'kept'), (8, 'pad', 2, 'other');");
    db_ = std::make_shared<Database>(file_.string());
    // A fatal failure here makes GoogleTest skip the test body, so the cases can use db_ without
    // checking the connection again.
    ASSERT_TRUE(db_->Connect()) << db_->ErrorMessage();
  }

  // Uses EXPECT because the ASSERT macros need a function returning void. A null set is therefore
  // still returned, and callers must ASSERT_TRUE it before the first dereference.
  RecordSetPtr Select(const std::string& sql) {
    RecordSetPtr rs = db_->SQLSelect(sql);
    EXPECT_TRUE(rs) << sql << ": " << db_->ErrorMessage();
    return rs;
  }

  // Reads by file path instead of through db_, so it reports what reached the file, not what a set
  // remembers, and it still works once db_ is closed or gone. Columns of a row come back joined by
  // a bar, as in 1|ann.
  std::vector<std::string> Rows(const std::string& sql) { return QueryRows(file_, sql); }

  fs::path file_;
  std::shared_ptr<Database> db_;
};

// Runs `action`, which must raise DatabaseException with `code`.
template <typename Action>
void ExpectDatabaseFailure(Action action, int code, const std::string& what) {
  try {
    action();
    ADD_FAILURE() << what << ": no exception";
  } catch (const DatabaseException& e) {
    EXPECT_EQ(e.ErrorNumber(), code) << what << ": " << e.what();
  }
}

// The WHERE clause picks bob, cy and eve. Ann, with n = 1, lies outside the set and has to
// survive, as do the two rows of dev.
TEST_F(RecordSetEditTest, DeletingEveryRowEmptiesTheSetAndOnlyItsRowsOfTheTable) {
  RecordSetPtr rs = Select("SELECT rowid, * FROM t WHERE n >= 2 ORDER BY n");
  ASSERT_TRUE(rs);
  ASSERT_EQ(rs->RecordCount(), 3);
  int deleted = 0;
  rs->MoveFirst();
  while (!rs->IsEOF()) {
    rs->DeleteRecord();
    rs->MoveFirst();
    // Bounds the loop: if a delete stopped shrinking the set, MoveFirst would find a row again and
    // the test would hang. The fourth pass fails here instead.
    ASSERT_LE(++deleted, 3) << "the loop must end";
  }
  EXPECT_EQ(rs->RecordCount(), 0);
  EXPECT_FALSE(db_->Error());
  EXPECT_EQ(Rows("SELECT rowid, name FROM t"), std::vector<std::string>{"1|ann"});
  EXPECT_EQ(Rows("SELECT count(*) FROM dev"), std::vector<std::string>{"2"});
}

TEST_F(RecordSetEditTest, AfterADeleteTheCursorStandsOnTheNextRowAndTheCountDrops) {
  RecordSetPtr rs = Select("SELECT rowid, name FROM t ORDER BY rowid");
  ASSERT_TRUE(rs);
  // A fresh set stands on its first row, ann, so one step reaches bob.
  rs->MoveNext();
  const DatabaseField taken = rs->Field("name");
  rs->DeleteRecord();  // bob
  EXPECT_EQ(rs->RecordCount(), 3);
  EXPECT_EQ(rs->Field("name").StringValue(), "cy");
  EXPECT_EQ(taken.StringValue(), "bob") << "a field taken before keeps its value";

  // The delete already moved the cursor to cy, so this single step lands on eve. Deleting eve
  // leaves no next row, hence the end of the set and a count of 4 - 2 = 2.
  rs->MoveNext();
  rs->DeleteRecord();  // eve, the last row
  EXPECT_TRUE(rs->IsEOF());
  EXPECT_EQ(rs->RecordCount(), 2);
  // With no current row the failure is a bounds error, not a DatabaseException, and the count
  // checked above is the one the set keeps.
  EXPECT_THROW(rs->DeleteRecord(), OutOfBoundsException);

  rs->MoveFirst();
  std::vector<std::string> left;
  for (; !rs->IsEOF(); rs->MoveNext()) left.push_back(rs->Field("name").StringValue());
  EXPECT_EQ(left, (std::vector<std::string>{"ann", "cy"}));
  EXPECT_EQ(Rows("SELECT name FROM t ORDER BY rowid"), (std::vector<std::string>{"ann", "cy"}));
}

TEST_F(RecordSetEditTest, UpdateWritesTextIntegerAndNullOfTheCurrentRowOnly) {
  RecordSetPtr rs = Select("SELECT * FROM dev ORDER BY id");
  ASSERT_TRUE(rs);
  rs->Edit();
  // The column is declared as name: field lookup ignores case.
  rs->SetField("NAME", "tablet");
  // 2 to the power 40 is 1099511627776, too large for 32 bits, so a value narrowed on its way to
  // or from the table would show up below.
  rs->SetInt64Field("n", std::int64_t{1} << 40);
  rs->SetNullField("note");
  rs->Update();

  EXPECT_FALSE(db_->Error()) << db_->ErrorMessage();
  // typeof(note) tells a real NULL from an empty string or the text null.
  EXPECT_EQ(Rows("SELECT id, name, n, typeof(note) FROM dev ORDER BY id"),
            (std::vector<std::string>{"7|tablet|1099511627776|null", "8|pad|2|text"}));
  EXPECT_EQ(rs->RecordCount(), 2);
  EXPECT_EQ(rs->Field("id").IntegerValue(), 7) << "the cursor stays on the row";
  EXPECT_EQ(rs->Field("name").StringValue(), "tablet");
  EXPECT_EQ(rs->Field("n").Int64Value(), std::int64_t{1} << 40);
  EXPECT_EQ(rs->ColumnType(3), 19) << "the column's type code follows the new value";
  EXPECT_TRUE(rs->Field("note").IsNull());
  rs->MoveNext();
  EXPECT_EQ(rs->Field("note").StringValue(), "other");
}

// Aliases hide the real columns: count has to be written to n and label to name, while oid is one
// of SQLite's own names for the rowid and makes the row addressable.
TEST_F(RecordSetEditTest, UpdateReadsBackWhatTheTableStoresThroughAliasedColumns) {
  RecordSetPtr rs =
      Select("SELECT oid AS k, n AS count, name AS label, n * 2 AS twice FROM t WHERE rowid = 2");
  ASSERT_TRUE(rs);
  rs->Edit();
  rs->SetField("count", "42");  // an INTEGER column stores this as the integer 42
  // The column has TEXT affinity, so SQLite stores the number 2.5 as the text 2.5, and the set
  // must show that stored form after Update.
  rs->SetDoubleField("label", 2.5);
  // Both bad names fail in SetField itself and leave the edit open, so the Update below still
  // writes the two valid fields.
  EXPECT_THROW(rs->SetField("twice", "9"), UnsupportedOperationException) << "an expression is no column";
  EXPECT_THROW(rs->SetField("nosuch", "9"), NilObjectException);
  rs->Update();

  EXPECT_EQ(Rows("SELECT typeof(n), n, typeof(name), name FROM t WHERE rowid = 2"),
            std::vector<std::string>{"integer|42|text|2.5"});
  EXPECT_EQ(rs->Field("count").Int64Value(), 42);
  EXPECT_EQ(rs->ColumnType(2), 3);
  EXPECT_EQ(rs->Field("label").StringValue(), "2.5");
  // Stays at 2 * 2 = 4 although n is now 42; the expression is not evaluated again.
  EXPECT_EQ(rs->Field("twice").IntegerValue(), 4) << "an expression keeps the value the query gave";
}

TEST_F(RecordSetEditTest, EditingNeedsEditAndNeverChangesTheRowid) {
  RecordSetPtr rs = Select("SELECT id, name FROM dev WHERE id = 8");
  ASSERT_TRUE(rs);
  EXPECT_THROW(rs->SetField("name", "x"), UnsupportedOperationException);
  EXPECT_THROW(rs->Update(), UnsupportedOperationException);

  rs->Edit();
  // An INTEGER PRIMARY KEY is the rowid under another name. The setter accepts the value, and it
  // is Update that refuses.
  rs->SetInt64Field("id", 99);
  ExpectDatabaseFailure([&] { rs->Update(); }, kMisuse, "setting the INTEGER PRIMARY KEY");
  EXPECT_EQ(db_->ErrorCode(), kMisuse);

  // Without this the pending id of 99 could carry over. The new edit starts with no fields set, so
  // its Update succeeds and row 8 stays as it was.
  rs->MoveFirst();  // drops the edit
  rs->Edit();
  rs->Update();  // nothing set: nothing written
  EXPECT_EQ(Rows("SELECT id, name FROM dev ORDER BY id"), (std::vector<std::string>{"7|phone", "8|pad"}));
}

// The set holds its own copy of the rows, so ann remains visible after the table has lost her.
// Update then has no row to change and reports that, whereas DeleteRecord finds its goal already
// met and just drops the row from the set, going from 4 rows to 3.
TEST_F(RecordSetEditTest, ARowThatAnotherStatementDeletedCannotBeUpdatedButLeavesOnDelete) {
  RecordSetPtr rs = Select("SELECT rowid, name FROM t ORDER BY rowid");
  ASSERT_TRUE(rs);
  db_->SQLExecute("DELETE FROM t WHERE rowid = 1");
  rs->Edit();
  rs->SetField("name", "ghost");
  ExpectDatabaseFailure([&] { rs->Update(); }, kNotFound, "updating a vanished row");
  EXPECT_EQ(db_->ErrorCode(), kNotFound);
  EXPECT_EQ(rs->Field("name").StringValue(), "ann") << "the set is left as it was";
  EXPECT_EQ(Rows("SELECT count(*) FROM t WHERE name = 'ghost'"), std::vector<std::string>{"0"});

  rs->DeleteRecord();
  EXPECT_FALSE(db_->Error());
  EXPECT_EQ(rs->RecordCount(), 3);
  EXPECT_EQ(rs->Field("name").StringValue(), "bob");
}

// Sets whose rows are no single row of one table: every change refuses before any statement
// runs, and the file is left byte for byte as it was.
TEST_F(RecordSetEditTest, QueriesWhoseRowsAreNotAddressableRefuseAndTouchNothing) {
  MakeDatabase(file_,
               "CREATE TABLE t (name TEXT, n INTEGER);"
               "INSERT INTO t (rowid, name, n) VALUES (1, 'ann', 1), (5, 'eve', 5);"
               "CREATE TABLE u (x INTEGER, label TEXT); INSERT INTO u VALUES (1, 'one');"
               "CREATE TABLE w (k TEXT PRIMARY KEY, v) WITHOUT ROWID; INSERT INTO w VALUES ('a', 1);"
               "CREATE TABLE r (rowid TEXT, name TEXT); INSERT INTO r VALUES ('5', 'shadow');"
               "CREATE VIEW tv AS SELECT rowid, name FROM t;");
  // Reconnecting makes db_ work on the rebuilt file, and the snapshot is taken only after that, so
  // opening the connection cannot count as a change.
  db_->Close();
  ASSERT_TRUE(db_->Connect());
  const std::string before = test::ReadFile(file_);

  // Several of these offer something that looks like a usable rowid: a computed column with that
  // name, a literal 5, or in r a declared text column that hides the real one. Going by the
  // column's name or value alone would change the wrong row.
  const struct {
    const char* sql;
    const char* why;
  } cases[] = {
      {"SELECT name, n FROM t", "no rowid selected"},
      {"SELECT rowid + 0 AS rowid, name FROM t", "a rowid computed, not selected"},
      {"SELECT t.rowid, t.name, u.label FROM t JOIN u ON u.x = t.n", "a join"},
      {"SELECT rowid, name FROM t WHERE n IN (SELECT x FROM u)", "another table read by a subquery"},
      {"SELECT rowid, name FROM t WHERE n = 1 UNION ALL SELECT 5, 'x'", "a compound select"},
      {"SELECT * FROM (SELECT rowid AS rowid, name FROM t)", "a subquery in FROM"},
      {"SELECT * FROM tv", "a view"},
      {"SELECT * FROM w", "a table WITHOUT ROWID"},
      {"SELECT oid, rowid, name FROM r", "a table with a column named rowid"},
      {"SELECT count(*) AS n FROM t", "an aggregate"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.sql);
    RecordSetPtr rs = Select(c.sql);
    ASSERT_TRUE(rs);
    // The last row: in the compound select it claims rowid 5, which is eve's in t.
    for (int i = 1; i < rs->RecordCount(); ++i) rs->MoveNext();
    const int count = rs->RecordCount();
    ExpectDatabaseFailure([&] { rs->DeleteRecord(); }, kMisuse, c.why);
    EXPECT_EQ(db_->ErrorCode(), kMisuse) << c.why;
    EXPECT_FALSE(db_->ErrorMessage().empty());
    // Edit, SetField and Update share one lambda, so the refusal may come from whichever of them
    // notices first. IdxField counts from 1, which makes FieldCount() the index of the last
    // column.
    ExpectDatabaseFailure(
        [&] {
          rs->Edit();
          rs->SetField(rs->IdxField(rs->FieldCount()).Name(), "changed");
          rs->Update();
        },
        kMisuse, c.why);
    EXPECT_EQ(rs->RecordCount(), count);
  }
  db_->Close();
  EXPECT_EQ(test::ReadFile(file_), before);
}

// A set can outlive its connection. Its rows stay readable and Edit and SetField still work, but
// DeleteRecord and Update need the very connection that produced the set.
TEST_F(RecordSetEditTest, AClosedOrDestroyedDatabaseFailsCleanly) {
  RecordSetPtr rs = Select("SELECT rowid, name FROM t ORDER BY rowid");
  ASSERT_TRUE(rs);
  db_->Close();
  ExpectDatabaseFailure([&] { rs->DeleteRecord(); }, kMisuse, "closed");
  EXPECT_EQ(db_->ErrorCode(), kMisuse);

  // Connected again: possibly to another file, so the set still may not write through it.
  ASSERT_TRUE(db_->Connect());
  ExpectDatabaseFailure([&] { rs->DeleteRecord(); }, kMisuse, "reconnected");

  // Releases the fixture's own reference, so the set must notice that its database is gone instead
  // of reaching through a stale pointer. From here only the exception can be checked, since db_ is
  // null.
  db_.reset();
  ExpectDatabaseFailure([&] { rs->DeleteRecord(); }, kMisuse, "destroyed");
  rs->Edit();
  rs->SetField("name", "x");
  ExpectDatabaseFailure([&] { rs->Update(); }, kMisuse, "destroyed");
  EXPECT_EQ(rs->RecordCount(), 4);
  EXPECT_EQ(rs->Field("name").StringValue(), "ann");
  EXPECT_EQ(Rows("SELECT count(*) FROM t"), std::vector<std::string>{"4"});
}

TEST_F(RecordSetEditTest, AReadOnlyConnectionFailsAndLeavesTheFileByteIdentical) {
  // Closes the writable connection before the snapshot, leaving reader as the one under test.
  // ReadOnly must be set before Connect.
  db_->Close();
  const std::string before = test::ReadFile(file_);
  Database reader(file_.string());
  reader.ReadOnly(true);
  ASSERT_TRUE(reader.Connect());
  RecordSetPtr rs = reader.SQLSelect("SELECT rowid, * FROM t");
  ASSERT_TRUE(rs);

  // The query selects a rowid from one table, so the set itself is editable; the code is
  // kReadOnly, not kMisuse, because the connection refuses the write.
  ExpectDatabaseFailure([&] { rs->DeleteRecord(); }, kReadOnly, "delete");
  EXPECT_EQ(reader.ErrorCode(), kReadOnly);
  rs->Edit();
  rs->SetField("name", "x");
  ExpectDatabaseFailure([&] { rs->Update(); }, kReadOnly, "update");
  EXPECT_EQ(rs->RecordCount(), 4);
  reader.Close();
  EXPECT_EQ(test::ReadFile(file_), before);
}

TEST_F(RecordSetEditTest, NamesAndValuesWithQuotesAreBoundAndQuoted) {
  // Inside a quoted SQL identifier a doubled quote stands for one, so the table is called it's
  // "odd" and its first column o'clock "x".
  db_->SQLExecute(
      "CREATE TABLE \"it's \"\"odd\"\"\" (\"o'clock \"\"x\"\"\" TEXT, keep TEXT);"
      "INSERT INTO \"it's \"\"odd\"\"\" VALUES ('a', 'k1'), ('b', 'k2');");
  ASSERT_FALSE(db_->Error()) << db_->ErrorMessage();
  RecordSetPtr rs = Select("SELECT rowid, * FROM \"it's \"\"odd\"\"\" ORDER BY rowid");
  ASSERT_TRUE(rs);
  // Pasted into the statement as text, this value would end the string early and drop t. Bound as
  // a parameter it is stored unchanged, and t keeps its 4 rows.
  const std::string value = "O'Brien'); DROP TABLE t; --\"";
  rs->Edit();
  rs->SetField("o'clock \"x\"", value);
  rs->Update();
  EXPECT_EQ(rs->Field("o'clock \"x\"").StringValue(), value);
  rs->MoveNext();
  rs->DeleteRecord();
  EXPECT_EQ(Rows("SELECT * FROM \"it's \"\"odd\"\"\""), std::vector<std::string>{value + "|k1"});
  EXPECT_EQ(Rows("SELECT count(*) FROM t"), std::vector<std::string>{"4"});
}

// The main and attached files both have a table t with a rowid 1. SQLite looks for a bare t in
// main before attached databases, so an update that lost the schema name would rename ann instead.
TEST_F(RecordSetEditTest, RowsOfTempAndAttachedTablesChangeInTheirOwnDatabase) {
  const fs::path other = file_.parent_path() / "other.sqlite";
  MakeDatabase(other, "CREATE TABLE t (name TEXT); INSERT INTO t (rowid, name) VALUES (1, 'attached');");
  ASSERT_TRUE(db_->AttachDatabase(other.string(), "o'ther"));
  db_->SQLExecute("CREATE TEMP TABLE scratch (v TEXT); INSERT INTO scratch (rowid, v) VALUES (1, 'temp');");
  ASSERT_FALSE(db_->Error()) << db_->ErrorMessage();

  RecordSetPtr attached = Select("SELECT rowid, name FROM \"o'ther\".t");
  ASSERT_TRUE(attached);
  attached->Edit();
  attached->SetField("name", "changed");
  attached->Update();
  RecordSetPtr scratch = Select("SELECT rowid, v FROM scratch");
  ASSERT_TRUE(scratch);
  scratch->DeleteRecord();
  EXPECT_FALSE(db_->Error()) << db_->ErrorMessage();

  EXPECT_EQ(Rows("SELECT rowid, name FROM t WHERE rowid = 1"), std::vector<std::string>{"1|ann"});
  EXPECT_EQ(QueryRows(other, "SELECT name FROM t"), std::vector<std::string>{"changed"});
  // Temporary tables are visible only to the connection that created them, so this count has to go
  // through db_ rather than Rows.
  RecordSetPtr left = Select("SELECT count(*) FROM scratch");
  ASSERT_TRUE(left);
  EXPECT_EQ(left->IdxField(1).IntegerValue(), 0);
}

}  // namespace
}  // namespace qrv
