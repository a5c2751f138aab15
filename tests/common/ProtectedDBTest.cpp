/*
 * Opens database files through Database_Utils::OpenAsDatabase, read-only and writable, and checks
 * what happens to the file, its journal, the log, the Trash and the window's alerts. The hardest
 * case is a file with a hot journal, which MakeCrashedDatabase builds by copying a live database
 * in mid-transaction. Tests compare bytes or rows before and after, since a read-only open must
 * leave both files alone while a writable one lets SQLite undo the interrupted change. A failed
 * open still returns an object, so the tests ask Connect() whether it is usable.
 */
#include "common/ProtectedDB.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "common/Database_Utils.h"
#include "common/MainServices.h"
#include "fixtures/Sandbox.h"
#include "fixtures/ServiceFakes.h"
#include "fixtures/SqliteFixture.h"
#include "log/Logging.h"
#include "platform/files/SpecialFolder.h"

namespace qrv {
namespace {

namespace fs = std::filesystem;
using test::LogCapture;
using test::MakeDatabase;
using test::QueryRows;
using test::ReadFile;
using test::Sandbox;
using test::WriteFile;

// Gives each test a new folder, an empty Trash, a captured log and a recording window. The Trash
// is removed in SetUp because its path does not depend on the test, and files left by an earlier
// one would show up in TrashContents().
class ProtectedDBTest : public ::testing::Test {
protected:
  void SetUp() override {
    folder = Sandbox::NewFolder("protected");
    fs::remove_all(TrashPath());
  }
  static fs::path TrashPath() { return SpecialFolder::Trash()->NativePath(); }
  // Gives an empty list when the Trash folder does not exist, which is the usual state after
  // SetUp.
  static std::vector<std::string> TrashContents() {
    std::vector<std::string> names;
    if (fs::exists(TrashPath())) {
      for (const auto& entry : fs::directory_iterator(TrashPath())) names.push_back(entry.path().filename());
    }
    return names;
  }
  static FolderItemPtr Item(const fs::path& path) { return FolderItem::FromPath(path.string()); }

  // A database caught in the middle of a transaction, as a crash leaves it: changed pages already
  // in the file and the journal that undoes them beside it. The committed content is the table t
  // with the rows 1 to 200; the transaction was deleting all of them.
  fs::path MakeCrashedDatabase(const std::string& name) {
    // The live database sits in a folder of its own, so the rollback at the end cannot touch the
    // copy handed to the test.
    const fs::path live = Sandbox::NewFolder("live") / name;
    MakeDatabase(live,
                 "PRAGMA page_size=1024; CREATE TABLE t(n INTEGER, pad TEXT);"
                 "WITH RECURSIVE k(n) AS (SELECT 1 UNION ALL SELECT n+1 FROM k WHERE n<200)"
                 " INSERT INTO t SELECT n, printf('%.500c', 'x') FROM k;");
    Database writer(live.string());
    EXPECT_TRUE(writer.Connect());
    // A one-page cache forces SQLite to write changed pages to the file before the commit. The 200
    // rows of about 500 bytes would otherwise fit in memory, and the copied file would hold no
    // changes to undo.
    writer.SQLExecute("PRAGMA cache_size=1");
    writer.SQLExecute("BEGIN");
    // Turns the pad of all 200 rows from x to y, so a later count of pads starting with x tells
    // how many rows were restored.
    writer.SQLExecute("UPDATE t SET pad = printf('%.500c', 'y')");
    EXPECT_FALSE(writer.Error()) << writer.ErrorMessage();
    const fs::path crashed = folder / name;
    // Both copies must be made while the transaction is open, since the rollback ends it and the
    // journal with it. They keep the same base name because SQLite finds a journal by adding
    // "-journal" to the database's name.
    fs::copy_file(live, crashed);
    fs::copy_file(fs::path(live.string() + "-journal"), fs::path(crashed.string() + "-journal"));
    writer.Rollback();
    // The crash really left changed pages in the file, and a journal to undo them.
    EXPECT_NE(ReadFile(crashed).find(std::string(100, 'y')), std::string::npos);
    // More than one 1024-byte page, so the journal holds saved page content and not just a header.
    EXPECT_GT(fs::file_size(crashed.string() + "-journal"), 1024u);
    return crashed;
  }

  LogCapture log;
  test::RecordingMain window;
  // Declared after window, so it is destroyed first and the window outlives its installation.
  ScopedMainServices installed{window};
  fs::path folder;
};

TEST_F(ProtectedDBTest, ReadOnlyConnectionNeverChangesTheFile) {
  const fs::path file = folder / "sms.db";
  MakeDatabase(file, "CREATE TABLE t(n); INSERT INTO t VALUES (1);");
  const std::string before = ReadFile(file);

  // The second argument asks for a writable connection; false gives a read-only one.
  ProtectedDBPtr db = Database_Utils::OpenAsDatabase(Item(file), false);
  ASSERT_NE(db, nullptr);
  EXPECT_TRUE(db->readonly());
  ASSERT_TRUE(db->Connect());
  // On a read-only ProtectedDB this insert and the commit have no effect and raise no error,
  // unlike the direct call to the base class further down.
  db->SQLExecute("INSERT INTO t VALUES (2)");
  db->Commit();
  EXPECT_FALSE(db->Error());
  // The file is read-only below this class as well: a write that goes past it fails.
  db->Database::SQLExecute("INSERT INTO t VALUES (3)");
  EXPECT_TRUE(db->Error());
  RecordSetPtr rows = db->SQLSelect("SELECT n FROM t");
  ASSERT_NE(rows, nullptr);
  // Still the one original row, so neither insert took effect.
  EXPECT_EQ(rows->RecordCount(), 1);
  db->Close();

  EXPECT_EQ(ReadFile(file), before);
  EXPECT_FALSE(fs::exists(file.string() + "-journal"));
  EXPECT_TRUE(log.History().empty());
  EXPECT_TRUE(window.alerts.empty());
}

TEST_F(ProtectedDBTest, ReadOnlyConnectionLeavesAHotJournalAndItsFileAlone) {
  const fs::path file = MakeCrashedDatabase("notes.db");
  const fs::path journal = file.string() + "-journal";
  const std::string fileBefore = ReadFile(file);
  const std::string journalBefore = ReadFile(journal);

  ProtectedDBPtr db = Database_Utils::OpenAsDatabase(Item(file), false);
  ASSERT_TRUE(db->Connect());
  // Only checks that the query can be answered. The count is left open, since the file holds pages
  // from an unfinished transaction.
  EXPECT_NE(Database_Utils::DoQuery(*db, "SELECT count(*) FROM t"), nullptr);
  db->Close();

  EXPECT_EQ(log.History(), std::vector<std::string>{"notes.db.OpenAsDatabase: hasJournal"});
  EXPECT_EQ(ReadFile(file), fileBefore);
  EXPECT_EQ(ReadFile(journal), journalBefore);
  EXPECT_TRUE(TrashContents().empty());
}

TEST_F(ProtectedDBTest, WritableConnectionLetsSQLiteRollBackAHotJournal) {
  const fs::path file = MakeCrashedDatabase("archive.db");

  ProtectedDBPtr db = Database_Utils::OpenAsDatabase(Item(file), true);
  ASSERT_TRUE(db->Connect());
  EXPECT_FALSE(db->readonly());
  // Reading through the writable connection shows the rolled-back content: all 200 pads start with
  // x again, though the copied file contained y pages.
  RecordSetPtr rows = Database_Utils::DoQuery(*db, "SELECT count(*) AS n FROM t WHERE pad LIKE 'x%'");
  ASSERT_NE(rows, nullptr);
  EXPECT_EQ(rows->Field("n").IntegerValue(), 200);  // the interrupted change is undone
  db->Close();

  EXPECT_EQ(log.History(), std::vector<std::string>{"archive.db.OpenAsDatabase: hasJournal"});
  EXPECT_TRUE(TrashContents().empty());
  EXPECT_TRUE(window.alerts.empty());
}

TEST_F(ProtectedDBTest, WritableConnectionNeverMovesItsJournalAway) {
  // A hot journal SQLite cannot open (here a folder in its place) keeps the writable archive from
  // opening; it is reported, tried three times, and left where it is, since moving a journal away
  // from its database can leave the database corrupt.
  const fs::path file = MakeCrashedDatabase("archive.db");
  const fs::path journal = file.string() + "-journal";
  const std::string journalBytes = ReadFile(journal);
  // The real journal is set aside, not deleted, because the file needs it to get back to its
  // committed content.
  fs::rename(journal, folder / "saved-journal");
  WriteFile(journal / "inside", "x");

  ProtectedDBPtr db = Database_Utils::OpenAsDatabase(Item(file), true);
  ASSERT_NE(db, nullptr);
  // Only the first two attempts leave a line; the last failure adds none.
  EXPECT_EQ(log.History(),
            (std::vector<std::string>{"archive.db.OpenAsDatabase: hasJournal",
                                      "archive.db.OpenDatabase could not connect on attempt 1",
                                      "archive.db.OpenDatabase could not connect on attempt 2"}));
  EXPECT_TRUE(fs::exists(journal / "inside"));
  EXPECT_TRUE(TrashContents().empty());
  EXPECT_TRUE(window.alerts.empty());

  // Once the real journal is back, SQLite rolls the interrupted change back at the next open.
  db.reset();
  fs::remove_all(journal);
  fs::rename(folder / "saved-journal", journal);
  // Makes sure the rollback below works from the same journal that was set aside.
  EXPECT_EQ(ReadFile(journal), journalBytes);
  ProtectedDBPtr again = Database_Utils::OpenAsDatabase(Item(file), true);
  ASSERT_TRUE(again->Connect());
  RecordSetPtr rows = Database_Utils::DoQuery(*again, "SELECT count(*) AS n FROM t WHERE pad LIKE 'x%'");
  ASSERT_NE(rows, nullptr);
  EXPECT_EQ(rows->Field("n").IntegerValue(), 200);
}

// The same obstacle that blocks the writable archive, a folder in the journal's place, does not
// stop a read-only open.
TEST_F(ProtectedDBTest, ReadOnlyConnectionIgnoresAJournalItCannotRead) {
  const fs::path file = folder / "calls.db";
  MakeDatabase(file, "CREATE TABLE t(n);");
  WriteFile(fs::path(file.string() + "-journal") / "inside", "x");

  ProtectedDBPtr db = Database_Utils::OpenAsDatabase(Item(file), false);
  EXPECT_TRUE(db->Connect());
  EXPECT_EQ(log.History(), std::vector<std::string>{"calls.db.OpenAsDatabase: hasJournal"});
  EXPECT_TRUE(fs::exists(fs::path(file.string() + "-journal") / "inside"));
  EXPECT_TRUE(TrashContents().empty());
}

TEST_F(ProtectedDBTest, AFileThatNeverConnectsIsTriedThreeTimesAndItsJournalKept) {
  for (const bool writable : {false, true}) {
    SCOPED_TRACE(writable);
    // Both passes share one log capture, so the second must start from an empty history to match
    // its exact list.
    Logging::ClearHistoryForTesting();
    const fs::path file = folder / (writable ? "w.db" : "r.db");
    // A run of g bytes has no SQLite header, so no attempt can succeed in either mode.
    WriteFile(file, std::string(4096, 'g'));
    WriteFile(file.string() + "-journal", std::string(4096, 'j'));
    const std::string name = file.filename();

    ProtectedDBPtr db = Database_Utils::OpenAsDatabase(Item(file), writable);
    ASSERT_NE(db, nullptr);
    EXPECT_EQ(log.History(),
              (std::vector<std::string>{name + ".OpenAsDatabase: hasJournal",
                                        name + ".OpenDatabase could not connect on attempt 1",
                                        name + ".OpenDatabase could not connect on attempt 2"}));
    EXPECT_FALSE(db->Connect());
    EXPECT_TRUE(TrashContents().empty());
    EXPECT_TRUE(window.alerts.empty());
  }
}

// Two kinds of unreadable file, each in both modes. The returned object is never null and keeps
// the requested mode, but it does not connect.
TEST_F(ProtectedDBTest, AFileThatCannotBeReadIsReportedAndLeftUnconnected) {
  struct Case {
    const char* name;
    bool makeFolder;
    const char* reason;
  };
  for (const Case& c : {Case{"missing.db", false, "FileNotFound"}, Case{"folder.db", true, "AccessDenied"}}) {
    for (const bool writable : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (writable ? " writable" : " read-only"));
      Logging::ClearHistoryForTesting();
      const fs::path file = folder / c.name;
      if (c.makeFolder) fs::create_directories(file);
      // A journal is present, yet the expected log has no hasJournal line: an unreadable file is
      // reported without it. The call does nothing when the folder remains from the previous pass.
      fs::create_directories(file.string() + "-journal");

      ProtectedDBPtr db = Database_Utils::OpenAsDatabase(Item(file), writable);
      ASSERT_NE(db, nullptr);
      EXPECT_EQ(log.History(),
                (std::vector<std::string>{std::string(c.name) + ".OpenAsDatabase: " + c.reason,
                                          "!Exception Database_Utils.OpenAsDatabase returning Nil",
                                          "  reason: " + std::string(c.name) + " cannot be read"}));
      EXPECT_FALSE(db->Connect());
      EXPECT_EQ(db->readonly(), !writable);
      // The missing file must still be missing, so a writable open may not create an empty
      // database in its place.
      EXPECT_EQ(fs::exists(file), c.makeFolder);
      EXPECT_TRUE(fs::exists(file.string() + "-journal"));
      EXPECT_TRUE(window.alerts.empty());
    }
  }
}

TEST_F(ProtectedDBTest, WritableFileKeepsWhatIsCommitted) {
  const fs::path file = folder / "archive.db";
  MakeDatabase(file, "CREATE TABLE t(n);");

  ProtectedDBPtr db = Database_Utils::OpenAsDatabase(Item(file), true);
  ASSERT_TRUE(db->Connect());
  EXPECT_FALSE(db->Error());
  db->SQLExecute("BEGIN");
  db->SQLExecute("INSERT INTO t VALUES (1)");
  db->Commit();
  db->SQLExecute("BEGIN");
  db->SQLExecute("INSERT INTO t VALUES (2)");
  db->Rollback();
  db->Close();

  // Read back from the file after Close: row 1 was committed and row 2 rolled back, so only "1"
  // remains.
  EXPECT_EQ(QueryRows(file, "SELECT n FROM t"), std::vector<std::string>{"1"});
  EXPECT_TRUE(log.History().empty());
  EXPECT_TRUE(window.alerts.empty());
}

// Without a file there is nothing to protect, so a default-constructed ProtectedDB accepts writes,
// and the row is read back through the same connection.
TEST_F(ProtectedDBTest, ConnectionWithoutAFileIsAWritableDatabaseInMemory) {
  ProtectedDB db;
  EXPECT_FALSE(db.readonly());
  ASSERT_TRUE(db.Connect());
  db.SQLExecute("CREATE TABLE t(n)");
  db.SQLExecute("BEGIN");
  db.SQLExecute("INSERT INTO t VALUES (5)");
  db.Commit();
  EXPECT_FALSE(db.Error());
  RecordSetPtr rows = db.SQLSelect("SELECT n FROM t");
  ASSERT_NE(rows, nullptr);
  EXPECT_EQ(rows->Field("n").IntegerValue(), 5);
}

}  // namespace
}  // namespace qrv
