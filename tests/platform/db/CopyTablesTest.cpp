/*
 * Runs CopyTables over a list of cases and compares what the target then holds, and what the
 * result reports, with expected values. Each case names a kind of source, a kind of target and the
 * statements that fill them; the loop builds both in a folder of their own, makes the copy, checks
 * the TableCopyResult and then reads the target back through Dump. Rewrite and DamageLastPage
 * prepare sources that plain SQL would not give: a schema entry with foreign text, and a table
 * with an unreadable page. The expected lists rely on Dump's order and quoting, so a change there
 * changes them too.
 */
#include "platform/db/CopyTables.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "fixtures/Sandbox.h"
#include "fixtures/SqliteFixture.h"
#include "platform/db/RecordSet.h"

namespace qrv {
namespace {

namespace fs = std::filesystem;
using Step = TableCopyResult::Step;

// The source's schema entry for `table` replaced by `sql`, as a crafted file can have it: SQLite
// reads the first statement of the text and keeps the rest.
std::string Rewrite(const std::string& table, const std::string& sql) {
  // The new text goes inside an SQL string literal, so each apostrophe is doubled: ATTACH 'f'
  // becomes ATTACH ''f''. Without this the literal would end at the first apostrophe of the text.
  std::string quoted;
  for (const char c : sql) quoted += c == '\'' ? std::string("''") : std::string(1, c);
  // SQLite refuses an UPDATE of sqlite_master unless writable_schema is on. The UPDATE changes the
  // stored text alone and runs none of it. The table name is pasted in as it is, so it must hold
  // no apostrophe.
  return "PRAGMA writable_schema = ON; UPDATE sqlite_master SET sql = '" + quoted + "' WHERE name = '" +
         table + "'; PRAGMA writable_schema = OFF;";
}

// What a database holds, to compare copies: each table, view, trigger and index by name (but
// SQLite's own), then each table's rows with every value quoted as SQL would write it.
std::vector<std::string> Dump(Database& db) {
  std::vector<std::string> out;
  // In LIKE a bare underscore matches any one character, which would also hide a user's table such
  // as sqlitex. The escape makes it a literal underscore, so just the names that start with
  // "sqlite_" are left out.
  RecordSetPtr names = db.SQLSelect(
      "SELECT type, name FROM sqlite_master WHERE name NOT LIKE 'sqlite\\_%' ESCAPE '\\' ORDER BY name");
  // A failed read gives one entry that no expected list holds, so the comparison fails and prints
  // SQLite's message.
  if (!names) return {"<error " + db.ErrorMessage() + ">"};
  std::vector<std::string> tables;
  for (; !names->IsEOF(); names->MoveNext()) {
    const std::string type = names->IdxField(1).StringValue();
    const std::string name = names->IdxField(2).StringValue();
    out.push_back(type + " " + name);
    if (type == "table") tables.push_back(name);
  }
  for (const std::string& table : tables) {
    RecordSetPtr columns = db.SQLSelect("SELECT name FROM pragma_table_info(?)", {table});
    std::string row;
    for (; columns && !columns->IsEOF(); columns->MoveNext()) {
      // Builds one text expression for the whole row: for table a it is quote("id") || '|' ||
      // quote("txt") || '|' || quote("data"), which gives 2|NULL|NULL for its second row. quote()
      // matters for more than looks: it turns NULL into the word NULL, where a bare NULL would
      // make the whole concatenation NULL.
      row += (row.empty() ? "quote(" : " || '|' || quote(") +
             QuoteIdentifier(columns->IdxField(1).StringValue()) + ")";
    }
    // Sorts by the text built above and not by rowid, so two copies compare equal whatever order
    // their rows were inserted in. It is text order: a row starting with 10 comes before one
    // starting with 2.
    RecordSetPtr rows = db.SQLSelect("SELECT " + row + " FROM " + QuoteIdentifier(table) + " ORDER BY 1");
    for (; rows && !rows->IsEOF(); rows->MoveNext())
      out.push_back(table + ": " + rows->IdxField(1).StringValue());
  }
  return out;
}

// The databases attached to a connection besides its own main and temp. A copy attaches one side
// to the other, so an empty list afterwards shows that it was detached again.
std::vector<std::string> Attached(Database& db) {
  std::vector<std::string> names;
  RecordSetPtr rows =
      db.SQLSelect("SELECT name FROM pragma_database_list WHERE name NOT IN ('main', 'temp')");
  for (; rows && !rows->IsEOF(); rows->MoveNext()) names.push_back(rows->IdxField(1).StringValue());
  return names;
}

// Covers the values and names a copy could spoil: NULL, a blob with a zero byte, an empty blob,
// text with an apostrophe, a real number, a keyword as a table name, and a name holding both
// quotes and a semicolon.
const std::string kTables =
    "CREATE TABLE a(id INTEGER PRIMARY KEY, txt TEXT, data BLOB);"
    "INSERT INTO a VALUES (1, 'one', x'00ff'), (2, NULL, NULL), (3, 'it''s', x'');"
    "CREATE TABLE \"select\" (n); INSERT INTO \"select\" VALUES (1.5);"
    "CREATE TABLE \"odd \"\"name\"\"; x\" (n); INSERT INTO \"odd \"\"name\"\"; x\" VALUES ('q');";
// In Dump's order: first the objects by name, then the rows, table after table in that same order.
// The empty blob must come back as X'' and not as NULL.
const std::vector<std::string> kTablesCopied = {
    "table a",        "table odd \"name\"; x", "table select",         "a: 1|'one'|X'00FF'",
    "a: 2|NULL|NULL", "a: 3|'it''s'|X''",      "odd \"name\"; x: 'q'", "select: 1.5"};

// A table that fills many pages, the last of them one of its leaves, and a small one before it.
const std::string kDamagedTable =
    "PRAGMA page_size = 1024; CREATE TABLE u(n); INSERT INTO u VALUES (1); CREATE TABLE t(a);"
    "WITH RECURSIVE c(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM c WHERE n < 500) "
    "INSERT INTO t SELECT printf('%0200d', n) FROM c;";

// The file's last page overwritten: the schema still reads, a full scan of the table does not.
void DamageLastPage(const fs::path& file) {
  // The 1024 bytes overwritten are one page, as kDamagedTable sets that page size; the two must
  // change together. The size check makes sure that there are more than four pages, so that the
  // last one is not the first, which holds the schema.
  std::string bytes = test::ReadFile(file);
  ASSERT_GT(bytes.size(), 4096u);
  std::fill(bytes.end() - 1024, bytes.end(), '\xFF');
  test::WriteFile(file, bytes);
}

// Every copier of the program goes through this one; its cases are theirs.
TEST(CopyTablesTest, CopiesEachTableByItsOwnStatementAndNothingElse) {
  // The kinds of source and target a case can combine. The same fault can be reported at another
  // step for another target: a file that is no database fails at Attach when copied into memory,
  // but at OpenSource when copied into a file.
  enum class Source { File, ReadOnlyFile, Memory, Missing, NotADatabase, Locked, DamagedTable };
  enum class Target { Memory, NewFile, ExistingFile, MissingFolder };
  const fs::path base = test::Sandbox::NewFolder("copytables");
  // The file that the rewritten schema entries try to attach and so create. It lies outside the
  // folders of the cases and must not exist after any of them.
  const fs::path victim = base / "victim.db";
  const struct Case {
    const char* what;
    Source source;
    std::string sql;  // the source's statements
    Target target;
    std::string targetSql;  // an existing target file's statements
    // The step that stopped the whole copy. Step::None does not mean that every table was copied:
    // tables left out are listed in notCopied while the rest of the copy goes on.
    Step failed;
    std::vector<std::string> notCopied;  // a table made but not filled ends in "*"
    std::vector<std::string> copy;       // the target's Dump; none when it must not exist
  } cases[] = {
      {"tables, rows and names that need quoting, into memory",
       Source::File,
       kTables,
       Target::Memory,
       "",
       Step::None,
       {},
       kTablesCopied},
      {"the same into a new file", Source::File, kTables, Target::NewFile, "", Step::None, {}, kTablesCopied},
      {"from a database in memory into a file, as the archive",
       Source::Memory,
       kTables,
       Target::NewFile,
       "",
       Step::None,
       {},
       kTablesCopied},
      {"an empty database into memory", Source::File, "", Target::Memory, "", Step::None, {}, {}},
      {"an empty database into a file", Source::File, "", Target::NewFile, "", Step::None, {}, {}},
      {"SQLite's own tables, views, triggers and indexes stay behind",
       Source::File,
       "CREATE TABLE msg(id INTEGER PRIMARY KEY AUTOINCREMENT, body TEXT UNIQUE);"
       "CREATE TABLE sqlitex(n); INSERT INTO sqlitex VALUES (7);"
       "INSERT INTO msg(body) VALUES ('hi'), ('there'); ANALYZE;"
       "CREATE INDEX msg_body ON msg(body); CREATE VIEW v AS SELECT body FROM msg;"
       "CREATE TRIGGER tr AFTER INSERT ON msg BEGIN DELETE FROM msg; END;",
       Target::Memory,
       "",
       Step::None,
       {},
       {"table msg", "table sqlitex", "msg: 1|'hi'", "msg: 2|'there'", "sqlitex: 7"}},
      {"statements after a table's CREATE never run",
       Source::File,
       "CREATE TABLE t(a); INSERT INTO t VALUES (1); CREATE TABLE u(b); INSERT INTO u VALUES ('kept');" +
           Rewrite("t", "CREATE TABLE t(a); ATTACH '" + victim.string() + "' AS v; CREATE TABLE v.x(y)"),
       Target::Memory,
       "",
       Step::None,
       {"t"},
       {"table u", "u: 'kept'"}},
      {"the same into a file",
       Source::File,
       "CREATE TABLE t(a); INSERT INTO t VALUES (1); CREATE TABLE u(b); INSERT INTO u VALUES ('kept');" +
           Rewrite("t", "CREATE TABLE t(a); ATTACH '" + victim.string() + "' AS v; CREATE TABLE v.x(y)"),
       Target::NewFile,
       "",
       Step::None,
       {"t"},
       {"table u", "u: 'kept'"}},
      {"a TEMP table in a table's place is refused",
       Source::File,
       "CREATE TABLE t1(a); CREATE TABLE ok(a);" + Rewrite("t1", "CREATE TEMP TABLE t1(a)"),
       Target::Memory,
       "",
       Step::None,
       {"t1"},
       {"table ok"}},
      {"a table whose rows cannot all be read is left empty, never half filled",
       Source::DamagedTable,
       kDamagedTable,
       Target::Memory,
       "",
       Step::None,
       {"t*"},
       {"table t", "table u", "u: 1"}},
      {"the same into a file",
       Source::DamagedTable,
       kDamagedTable,
       Target::NewFile,
       "",
       Step::None,
       {"t*"},
       {"table t", "table u", "u: 1"}},
      {"a table the target file has already is not made again",
       Source::File,
       "CREATE TABLE a(n); CREATE TABLE b(x, y); INSERT INTO a VALUES (1); INSERT INTO b VALUES (1, 2);",
       Target::ExistingFile,
       "CREATE TABLE b(only); INSERT INTO b VALUES (9);",
       Step::None,
       {"b"},
       {"table a", "table b", "a: 1", "b: 9"}},
      {"a missing source", Source::Missing, "", Target::Memory, "", Step::Attach, {}, {}},
      {"a source that is no database, into memory",
       Source::NotADatabase,
       "",
       Target::Memory,
       "",
       Step::Attach,
       {},
       {}},
      {"a source that is no database, into a file",
       Source::NotADatabase,
       "",
       Target::NewFile,
       "",
       Step::OpenSource,
       {},
       {}},
      {"a source locked by another connection",
       Source::Locked,
       "CREATE TABLE a(n);",
       Target::NewFile,
       "",
       Step::OpenSource,
       {},
       {}},
      {"a read-only source cannot write a file",
       Source::ReadOnlyFile,
       kTables,
       Target::NewFile,
       "",
       Step::OpenSource,
       {},
       {}},
      {"a source in memory cannot be seen from a target in memory",
       Source::Memory,
       kTables,
       Target::Memory,
       "",
       Step::OpenSource,
       {},
       {}},
      {"a target file in a missing folder",
       Source::File,
       kTables,
       Target::MissingFolder,
       "",
       Step::OpenTarget,
       {},
       {}},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case has its own numbered folder, starting at 1, so the source.db and copy.db of one
    // case are not found by the next.
    const fs::path folder = base / std::to_string(++n);
    fs::create_directories(folder);
    const fs::path sourceFile = folder / "source.db";
    Database source;
    // Declared outside the switch so that its connection, and the lock it holds in the Locked
    // case, lasts until after CopyTables has run.
    Database locker;
    switch (c.source) {
      case Source::File:
      case Source::ReadOnlyFile:
      case Source::Locked:
      case Source::DamagedTable:
        test::MakeDatabase(sourceFile, c.sql);
        // The page is overwritten once the file is complete and before the source connects, so no
        // connection of this test has the intact page in its cache.
        if (c.source == Source::DamagedTable) DamageLastPage(sourceFile);
        // The source gets its file but is not connected here: for a file, CopyTables has to open
        // the connection itself.
        source.DatabaseFile(sourceFile.string());
        source.ReadOnly(c.source == Source::ReadOnlyFile);
        if (c.source == Source::Locked) {
          locker.DatabaseFile(sourceFile.string());
          ASSERT_TRUE(locker.Connect());
          // With a rollback journal, an exclusive transaction keeps other connections from reading
          // as well as from writing, so even the source's first read of its schema fails.
          locker.SQLExecute("BEGIN EXCLUSIVE");
          ASSERT_FALSE(locker.Error()) << locker.ErrorMessage();
        }
        break;
      case Source::Memory:
        // A database in memory exists only as long as its connection, so this source must be
        // connected and filled before the copy.
        ASSERT_TRUE(source.Connect());
        source.SQLExecute(c.sql);
        ASSERT_FALSE(source.Error()) << source.ErrorMessage();
        break;
      case Source::Missing:
        source.DatabaseFile(sourceFile.string());
        break;
      case Source::NotADatabase:
        // SQLite can open such a file without an error, as it reads the header only when a
        // statement needs it. The file is found to be no database at that first read.
        test::WriteFile(sourceFile, std::string(4096, 'x'));
        source.DatabaseFile(sourceFile.string());
        break;
    }
    // The folder "missing" is not created, and SQLite makes no folders, so opening the target
    // there must fail.
    const fs::path targetFile =
        c.target == Target::MissingFolder ? folder / "missing" / "copy.db" : folder / "copy.db";
    if (c.target == Target::ExistingFile) test::MakeDatabase(targetFile, c.targetSql);
    Database target;
    if (c.target != Target::Memory) target.DatabaseFile(targetFile.string());

    const TableCopyResult result = CopyTables(source, target);

    EXPECT_EQ(result.failed, c.failed) << result.Describe();
    EXPECT_EQ(result.intoFile, c.target != Target::Memory);
    std::vector<std::string> notCopied;
    for (const TableCopyResult::Table& table : result.notCopied) {
      // Written as name, or name with "*" when the table was made but its rows were not copied.
      // The lists are compared in order, so the order in which CopyTables reports its tables
      // counts too.
      notCopied.push_back(table.name + (table.made ? "*" : ""));
      EXPECT_NE(table.code, 0);
      EXPECT_FALSE(table.message.empty());
    }
    EXPECT_EQ(notCopied, c.notCopied);
    // A copy that leaves out one table has Step::None and code 0, yet Copied() is false and
    // Describe() has text. The next two checks tie these together.
    EXPECT_EQ(result.Copied(), c.failed == Step::None && c.notCopied.empty());
    EXPECT_EQ(result.Describe().empty(), result.Copied());
    EXPECT_EQ(result.code != 0, c.failed != Step::None);

    // A file is expected when the copy got past its steps, or when the test made the file itself
    // beforehand.
    const bool madeFile =
        c.target != Target::Memory && (c.failed == Step::None || c.target == Target::ExistingFile);
    if (c.target == Target::Memory) {
      // Connecting again keeps an open connection, so the copied tables are still there. Where the
      // copy failed before the target was opened, this gives an empty database, which matches the
      // empty list expected.
      ASSERT_TRUE(target.Connect());
      EXPECT_EQ(Dump(target), c.copy);
      EXPECT_TRUE(Attached(target).empty());
    } else if (madeFile) {
      // A second, read-only connection reads the file, so what it sees has really been written and
      // is not just known to the target's own connection.
      Database reread(targetFile.string());
      reread.ReadOnly(true);
      ASSERT_TRUE(reread.Connect());
      EXPECT_EQ(Dump(reread), c.copy);
    } else {
      // A copy that cannot start writes nothing.
      EXPECT_FALSE(fs::exists(targetFile));
    }
    if (c.source == Source::Memory && c.target != Target::Memory) {
      // The source stays open, with nothing attached, and keeps working.
      EXPECT_TRUE(Attached(source).empty());
      // The one case that reaches this line fills its source from kTables, so table a exists. A
      // write that works shows that the copy left no lock or read-only state on the source.
      source.SQLExecute("INSERT INTO a(txt) VALUES ('more')");
      EXPECT_FALSE(source.Error()) << source.ErrorMessage();
    }
    // Checked after each case, so that the trace names the case whose schema text was run.
    EXPECT_FALSE(fs::exists(victim));
  }
}

}  // namespace
}  // namespace qrv
