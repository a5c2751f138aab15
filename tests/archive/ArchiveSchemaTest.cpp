/*
 * Checks that an archive of any earlier version, or a new one, ends with the same schema at
 * version 1.7 and keeps its rows. Most tests write a file at a chosen version, pass it through
 * Update and compare the result with ExpectCurrentSchema. The others cover steps that were half
 * done or cannot be done, versions that are unknown or absent, and a note index that is missing.
 * Update closes its connection before the file is read, so the checks see what was really stored.
 */
#include "archive/ArchiveSchema.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "archive/ArchiveTestSupport.h"
#include "common/ProtectedDB.h"
#include "fixtures/OldArchives.h"
#include "fixtures/Sandbox.h"
#include "fixtures/SqliteFixture.h"
#include "platform/db/RecordSet.h"
#include "platform/files/FolderItem.h"

namespace qrv {
namespace {

namespace fs = std::filesystem;
using test::CurrentSchema;
using test::LogCapture;
using test::QueryRows;
using test::Sandbox;
using test::TableSchema;

// A table added to the schema must be added here too, or ExpectCurrentSchema will not compare it.
const std::vector<std::string> kTables{"devices", "message", "note_bodies", "call", "version_info"};

class ArchiveSchemaTest : public ::testing::Test {
protected:
  void SetUp() override { folder = Sandbox::NewFolder("schema"); }

  // Opens the file as the archive is opened, brings it up to date and closes it.
  void Update(const fs::path& file) {
    ProtectedDB db(FolderItem::FromPath(file.string()), true);
    // A failed assertion leaves only this helper, not the test that called it; the test then goes
    // on and fails at its own checks.
    ASSERT_TRUE(db.Connect());
    ArchiveSchema::UpdateDatabase(db);
    db.Close();
  }

  // Compares the columns of each table, the text of the index, the single version row, and that no
  // temptable remains from an upgrade.
  void ExpectCurrentSchema(const fs::path& file) {
    for (const std::string& table : kTables) {
      EXPECT_EQ(TableSchema(file, table), CurrentSchema(table)) << table;
    }
    // The stored SQL is compared letter by letter, so code that creates the index must keep this
    // exact spelling, spaces included.
    EXPECT_EQ(QueryRows(file, "SELECT sql FROM sqlite_master WHERE type='index' AND name='hash'"),
              std::vector<std::string>{"CREATE UNIQUE INDEX hash ON note_bodies(device_id,data)"});
    EXPECT_EQ(QueryRows(file, "SELECT version FROM version_info"), std::vector<std::string>{"1.7"});
    EXPECT_EQ(QueryRows(file, "SELECT count(*) FROM sqlite_master WHERE name='temptable'"),
              std::vector<std::string>{"0"});
  }

  // The order of these members matters: the services refer to the window, and members are
  // destroyed in reverse, so the window outlives them.
  test::RecordingMain window;
  ScopedMainServices installed{window};
  LogCapture log;
  fs::path folder;
};

TEST_F(ArchiveSchemaTest, NewArchiveFileGetsTheWholeSchemaInOneOpening) {
  const fs::path file = folder / "Quorvane.data";
  ProtectedDB db;
  // Only the file is named here; no Connect is called before MakeNewArchive.
  db.DatabaseFile(FolderItem::FromPath(file.string()));
  ArchiveSchema::MakeNewArchive(db);
  ArchiveSchema::UpdateDatabase(db);
  EXPECT_EQ(db.DatabaseName(), "app.updateDatabase 1.7");
  db.Close();

  ExpectCurrentSchema(file);
  EXPECT_FALSE(fs::exists(folder / "Quorvane.data_Backup"));
  EXPECT_TRUE(LogCapture::Has("App.MakeNewMasterDB @" + file.string()));
  EXPECT_EQ(LogCapture::History().back(), "targetdb DB reports version as 1.7 Quorvane.data");
  EXPECT_TRUE(window.alerts.empty());
}

TEST_F(ArchiveSchemaTest, NewArchiveInMemoryGetsTheSameSchema) {
  // No DatabaseFile is set, which is what makes the new archive a memory one.
  ProtectedDB db;
  ArchiveSchema::MakeNewArchive(db);
  ArchiveSchema::UpdateDatabase(db);
  EXPECT_EQ(LogCapture::History().back(), "targetdb DB reports version as 1.7 In Memory");
  EXPECT_EQ(ArchiveSchema::StoredVersion(db), "1.7");
  // Copy the memory archive out to compare its schema the same way.
  const fs::path copy = folder / "copy.data";
  // SQLite writes a complete copy to a file that must not yet hold anything; the new test folder
  // sees to that.
  db.SQLExecute("VACUUM INTO ?", {copy.string()});
  ASSERT_FALSE(db.Error()) << db.ErrorMessage();
  ExpectCurrentSchema(copy);
  EXPECT_TRUE(window.alerts.empty());
}

TEST_F(ArchiveSchemaTest, EveryOldVersionIsUpgradedWithItsRowsKept) {
  for (const std::string& version : test::OldArchiveVersions()) {
    SCOPED_TRACE(version);
    const fs::path file = folder / ("v" + version + ".data");
    test::WriteOldArchive(file, version);
    Update(file);

    ExpectCurrentSchema(file);
    // The quote in the first name would break an upgrade that pasted values into SQL text, and the
    // NULL must not turn into an empty string.
    EXPECT_EQ(QueryRows(file, "SELECT identifier, device_name, ab_loc FROM devices ORDER BY identifier"),
              (std::vector<std::string>{"DEV1|Phone 'A'|ab1", "DEV2|Phone B|NULL"}));
    // DEV1 and DEV2 both have a message with ROWID 1, so the number is unique only within a
    // device. An upgrade that treated it as a key of the whole table would lose a row.
    EXPECT_EQ(QueryRows(file, "SELECT device_id, ROWID, date, text FROM message ORDER BY device_id, ROWID"),
              (std::vector<std::string>{"DEV1|1|300000000|héllo 👋", "DEV1|2|300000100|second",
                                        "DEV2|1|300000050|other device"}));
    EXPECT_EQ(QueryRows(file, "SELECT address, date, duration FROM call ORDER BY date"),
              (std::vector<std::string>{"+1555|300000000|12", "+1666|300000200|0"}));
    EXPECT_EQ(QueryRows(file, "SELECT note_id, data FROM note_bodies ORDER BY note_id"),
              (std::vector<std::string>{"1|<p>first</p>", "2|<p>second</p>"}));
    EXPECT_EQ(LogCapture::History().back(), "targetdb DB reports version as 1.7 " + file.filename().string());
  }
  EXPECT_TRUE(window.alerts.empty());
}

TEST_F(ArchiveSchemaTest, AStepLeftHalfDoneByAnEarlierRunIsCompleted) {
  // A release that added the column but stopped before writing its version; another that added
  // the first note columns only.
  struct Case {
    const char* version;
    const char* extra;
  };
  // Each script keeps the old version number but already holds part of the next step. SQLite
  // refuses to add a column or create an index that exists, so a step has to look before it acts.
  // In the 1.6 case call has its modification_date and message does not.
  for (const Case& c : {Case{"1.0", "ALTER TABLE devices ADD updated text;"},
                        Case{"1.2", "ALTER TABLE note_bodies ADD creation_date text;"},
                        Case{"1.4", "CREATE UNIQUE INDEX hash ON note_bodies(device_id,data);"},
                        Case{"1.6", "ALTER TABLE call ADD modification_date text;"}}) {
    SCOPED_TRACE(c.version);
    const fs::path file = folder / (std::string("half") + c.version + ".data");
    // The rows go in after the extra statement, so they must fit a table that is already partly
    // upgraded.
    test::MakeDatabase(file, test::OldArchiveScript(c.version) + c.extra + test::OldArchiveRows(c.version));
    Update(file);
    ExpectCurrentSchema(file);
  }
}

TEST_F(ArchiveSchemaTest, AStepThatCannotBeCompletedKeepsItsVersionAndIsTriedAgain) {
  const fs::path file = folder / "broken.data";
  test::WriteOldArchive(file, "1.6");
  {
    ProtectedDB db(FolderItem::FromPath(file.string()), true);
    ASSERT_TRUE(db.Connect());
    db.SQLExecute("DROP TABLE call");
    // SQLite cannot add a column to a view, so the step to 1.7 fails at call, whatever it managed
    // on message.
    db.SQLExecute("CREATE VIEW call AS SELECT 1 AS ROWID");  // a "call" no column can be added to
    ASSERT_FALSE(db.Error()) << db.ErrorMessage();
  }
  Update(file);
  // The version stays at 1.6 so that the next opening tries the step again. The message table must
  // be back at 6 columns; the completed step would have given it a seventh, modification_date.
  EXPECT_EQ(QueryRows(file, "SELECT version FROM version_info"), std::vector<std::string>{"1.6"});
  // The half of the step that could be done was undone with it.
  EXPECT_EQ(TableSchema(file, "message").size(), 6u);
  EXPECT_TRUE(LogCapture::HasPrefix("QRVData.updateDatabase: the step to 1.7 could not be completed"));

  {
    ProtectedDB db(FolderItem::FromPath(file.string()), true);
    ASSERT_TRUE(db.Connect());
    db.SQLExecute("DROP VIEW call");
    // The table comes back in its 1.6 form, without modification_date, so the second attempt has
    // the whole step to do.
    db.SQLExecute(
        "CREATE table call(ROWID INTEGER,address TEXT,date TEXT,duration INTEGER, flags INTEGER,id "
        "INTEGER,device_id text)");
  }
  Update(file);
  ExpectCurrentSchema(file);
}

TEST_F(ArchiveSchemaTest, AVersionNoStepKnowsIsWrittenBackUnchanged) {
  const fs::path file = folder / "future.data";
  test::WriteOldArchive(file, "1.6");
  {
    ProtectedDB db(FolderItem::FromPath(file.string()), true);
    ASSERT_TRUE(db.Connect());
    // 2.0 matches no upgrade step, as the version of an archive made by a newer program would.
    db.SQLExecute("UPDATE version_info SET version='2.0'");
  }
  const auto before = TableSchema(file, "message");
  Update(file);
  EXPECT_EQ(QueryRows(file, "SELECT version FROM version_info"), std::vector<std::string>{"2.0"});
  // Writing the version back is allowed, but the columns must not be touched.
  EXPECT_EQ(TableSchema(file, "message"), before);
  EXPECT_EQ(LogCapture::History().back(), "targetdb DB reports version as 2.0 future.data");
}

TEST_F(ArchiveSchemaTest, AnArchiveWithoutAVersionRowIsReportedAndLeftAlone) {
  const fs::path file = folder / "norow.data";
  test::MakeDatabase(file, test::OldArchiveScript("1.0") + "DELETE FROM version_info;");
  Update(file);
  ASSERT_EQ(window.alerts.size(), 1u);
  // rfind with position 0 looks only at the start of the text, so this checks the prefix of the
  // alert and leaves its remainder open.
  EXPECT_EQ(window.alerts[0][0].rfind("QRVData.UpdateDatabase ", 0), 0u);
  // Version 1.0 has 4 columns in devices; a fifth would mean that the first step ran without
  // knowing the version.
  EXPECT_EQ(TableSchema(file, "devices").size(), 4u);
}

TEST_F(ArchiveSchemaTest, AnArchiveOfTheCurrentVersionWithoutTheNoteIndexGetsItAtTheNextOpening) {
  // A copy made without the index, holding no repeats, repeats alike in every column, or one body
  // of a device archived twice with different titles.
  const std::string copyFirst = "INSERT INTO note_bodies SELECT * FROM note_bodies WHERE note_id=1;";
  struct Case {
    std::string name;
    std::string extra;
    std::vector<std::string> notes;
    bool indexed;
  };
  // The index allows one row per device and body. Without repeats it is simply created. Alike rows
  // are first reduced from 3 to 2, which loses nothing. When the titles differ, dropping a row
  // would lose one, so all 3 stay and the index is left out.
  for (const Case& c :
       {Case{"no repeats", "", {"1|<p>first</p>|First", "2|<p>second</p>|Second"}, true},
        Case{"alike", copyFirst, {"1|<p>first</p>|First", "2|<p>second</p>|Second"}, true},
        Case{"differing",
             copyFirst + "UPDATE note_bodies SET title='Renamed' WHERE rowid=(SELECT max(rowid) "
                         "FROM note_bodies);",
             {"1|<p>first</p>|First", "2|<p>second</p>|Second", "1|<p>first</p>|Renamed"},
             false}}) {
    SCOPED_TRACE(c.name);
    const fs::path file = folder / ("noindex " + c.name + ".data");
    // A 1.6 archive is raised to 1.7 by hand and loses its index before the rows go in; with the
    // index present, the repeated note would be refused. As the version is already current, no
    // version step can bring the index back.
    test::MakeDatabase(file, test::OldArchiveScript("1.6") +
                                 "ALTER TABLE message ADD modification_date text;"
                                 "ALTER TABLE call ADD modification_date text;"
                                 "UPDATE version_info SET version='1.7'; DROP INDEX hash;" +
                                 test::OldArchiveRows("1.6") + c.extra);
    Update(file);
    // Ordering by rowid also pins which of the repeated rows survives: the first one.
    EXPECT_EQ(QueryRows(file, "SELECT note_id, data, title FROM note_bodies ORDER BY rowid"), c.notes);
    EXPECT_EQ(QueryRows(file, "SELECT count(*) FROM sqlite_master WHERE type='index' AND name='hash'"),
              std::vector<std::string>{c.indexed ? "1" : "0"});
    // The log line is expected only when the index is left out. Nothing in this loop clears the
    // log, so the differing case has to stay last, or its line would be found by the cases after
    // it.
    EXPECT_EQ(
        LogCapture::HasPrefix("QRVData.updateDatabase: the note index is left out: notes of device DEV1"),
        !c.indexed);
    EXPECT_EQ(QueryRows(file, "SELECT version FROM version_info"), std::vector<std::string>{"1.7"});
  }
  EXPECT_TRUE(window.alerts.empty());
}

}  // namespace
}  // namespace qrv
