/*
 * Drives the SQL viewer's controller without a window, against a small SQLite file on disk. Each
 * test builds a Fixture, hands its record set, connection and query to a controller, and calls
 * update() before it looks at the label, table and button states. An edited query goes in through
 * TextChanged and is run by Requery(false), while Requery(true) goes back to the query and set the
 * caller gave.
 */
#include "views/files/SQLviewerController.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "fixtures/BackupFixtures.h"
#include "fixtures/Sandbox.h"
#include "fixtures/SqliteFixture.h"
#include "platform/db/Database.h"
#include "platform/db/RecordSet.h"

namespace qrv {
namespace {

// A backup's database, opened as the program opens one: read-only.
struct Fixture {
  std::filesystem::path file;
  std::shared_ptr<Database> db;
  std::shared_ptr<RecordSet> original;
  // ROWID stands in the select list because the row tags are expected to hold it; ORDER BY fixes
  // which person is at which row index.
  std::string query = "SELECT ROWID, name, note FROM people ORDER BY ROWID";

  Fixture() {
    file = test::Sandbox::NewFolder("sqlviewer") / "people.db";
    // The notes are NULL, an empty string and text, so a test can tell a NULL cell from an empty
    // one. With no key column declared, SQLite numbers the three rows 1, 2 and 3.
    test::MakeDatabase(file,
                       "CREATE TABLE people(name TEXT, note TEXT);"
                       "INSERT INTO people VALUES('Ann', NULL), ('Bob', ''), ('Cy', 'x');"
                       "CREATE TABLE empty(a);");
    db = std::make_shared<Database>(file.string());
    // Set before Connect, which opens the file; the DELETE test below depends on this connection
    // refusing writes.
    db->ReadOnly(true);
    EXPECT_TRUE(db->Connect());
    original = db->SQLSelect(query);
  }
};

TEST(SQLviewerControllerTest, TheCallersSetFillsTheTableWithNilsTagsAndItsCount) {
  Fixture f;
  SQLviewerController c(f.original, f.db, f.query);
  c.update();
  EXPECT_EQ(c.label(), "Original - 3 records returned");
  EXPECT_EQ(c.table().headings, (std::vector<std::string>{"rowid", "name", "note"}));
  ASSERT_EQ(c.table().rows.size(), 3u);
  // Ann's NULL note reads "NIL", while Bob's empty note in the next row stays an empty cell.
  EXPECT_EQ(c.table().rows[0], (std::vector<std::string>{"1", "Ann", "NIL"}));
  EXPECT_EQ(c.table().rows[1], (std::vector<std::string>{"2", "Bob", ""}));
  EXPECT_EQ(c.table().tags, (std::vector<std::string>{"1", "2", "3"}));
  EXPECT_FALSE(c.requeryEnabled());
  EXPECT_FALSE(c.modifiedEnabled());
  // The set is back at its first record for whoever gets it.
  EXPECT_EQ(f.original->IdxField(2).StringValue(), "Ann");

  // Index 1 is Bob's row, which has the tag "2", so a delete is offered.
  EXPECT_EQ(c.ContextMenu(1).text, "Delete Row");
  EXPECT_TRUE(c.ContextMenu(1).enabled);
  EXPECT_EQ(c.ContextMenu(-1).text, "Add ROWID to query") << "no row selected";
  EXPECT_FALSE(c.ContextMenu(-1).enabled);

  c.ChooseOriginal();
  EXPECT_EQ(c.result(), f.original) << "the caller's own set";
}

TEST(SQLviewerControllerTest, RequeryRevertAndFailure) {
  Fixture f;
  SQLviewerController c(f.original, f.db, f.query);
  c.update();
  // Return before any edit pushes the disabled Requery: nothing runs.
  c.Requery(false);
  EXPECT_EQ(c.modRS(), nullptr);
  EXPECT_EQ(c.label(), "Original - 3 records returned");

  // A valid query that matches nobody: zero rows still count as a result, so Modified becomes
  // available, unlike after the rejected query further down.
  c.TextChanged("SELECT name FROM people WHERE name = 'Zed'");
  EXPECT_TRUE(c.requeryEnabled());
  EXPECT_TRUE(c.requeryDefault());
  c.Requery(false);
  EXPECT_EQ(c.label(), "Modified - 0 records returned");
  EXPECT_EQ(c.table().headings, (std::vector<std::string>{"name"}));
  EXPECT_TRUE(c.table().rows.empty());
  EXPECT_TRUE(c.table().tags.empty());
  // This result has no ROWID column and so no tags, and even index 0 gets the offer to add one.
  EXPECT_EQ(c.ContextMenu(0).text, "Add ROWID to query");
  EXPECT_TRUE(c.modifiedEnabled());
  EXPECT_TRUE(c.modifiedDefault());
  EXPECT_FALSE(c.requeryDefault());

  // Revert: the caller's query and set again, and Modified goes with the set it stood for.
  c.Requery(true);
  EXPECT_EQ(c.queryText(), f.query);
  EXPECT_EQ(c.modRS(), nullptr);
  EXPECT_FALSE(c.requeryEnabled());
  EXPECT_FALSE(c.modifiedEnabled());
  EXPECT_EQ(c.label(), "Original - 3 records returned");

  // A query the database rejects: its message, an empty table, Modified stays off.
  c.TextChanged("SELECT x FROM nowhere");
  c.Requery(false);
  EXPECT_NE(c.label().find("no such table"), std::string::npos) << c.label();
  EXPECT_TRUE(c.table().rows.empty());
  EXPECT_FALSE(c.modifiedEnabled());
}

TEST(SQLviewerControllerTest, AChangeTypedIntoTheQueryFailsOnABackupAndLeavesTheFile) {
  Fixture f;
  // Hashed after the fixture has connected and selected, so a difference at the end could only
  // come from the steps in between.
  const std::string before = test::HexText(test::Sha1(test::ReadFile(f.file)));
  SQLviewerController c(f.original, f.db, f.query);
  c.update();
  c.TextChanged("DELETE FROM people");
  c.Requery(false);
  EXPECT_FALSE(c.modifiedEnabled());
  EXPECT_FALSE(c.label().empty());
  EXPECT_EQ(test::HexText(test::Sha1(test::ReadFile(f.file))), before);
  EXPECT_EQ(test::QueryRows(f.file, "SELECT count(*) FROM people"), (std::vector<std::string>{"3"}));
}

}  // namespace
}  // namespace qrv
