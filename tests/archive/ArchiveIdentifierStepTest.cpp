// The upgrade from 1.5 to 1.6: each backup's identifiers, stale device rows, repeated rows.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "archive/ArchiveSchema.h"
#include "archive/ArchiveTestSupport.h"
#include "common/ProtectedDB.h"
#include "fixtures/OldArchives.h"
#include "fixtures/Sandbox.h"
#include "fixtures/SqliteFixture.h"
#include "platform/files/FolderItem.h"

namespace qrv {
namespace {

namespace fs = std::filesystem;
using test::QueryRows;
using test::Sandbox;

// Writes the two identifiers by which the upgrade ties rows to a backup. The values go into the
// XML unescaped, so they must not contain "<" or "&". Mind the order of the parameters: the unique
// identifier comes first, although the file names the target first.
void WriteInfo(const fs::path& folder, const std::string& unique, const std::string& target) {
  test::WriteFile(folder / "Info.plist",
                  "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
                  "<key>Display Name</key><string>Phone</string>"
                  "<key>Target Identifier</key><string>" +
                      target +
                      "</string>"
                      "<key>Unique Identifier</key><string>" +
                      unique +
                      "</string>"
                      "</dict></plist>\n");
}

// Each test builds an old archive in a fresh folder, runs the update on it and then reads the file
// through separate queries. The window and the log collect what the update tells the user.
class ArchiveIdentifierStepTest : public ::testing::Test {
protected:
  void SetUp() override { folder = Sandbox::NewFolder("identifier"); }

  // The connection lives only for this call. A failed ASSERT leaves just this helper, so the test
  // goes on to its own checks.
  void Update(const fs::path& file) {
    ProtectedDB db(FolderItem::FromPath(file.string()), true);
    ASSERT_TRUE(db.Connect());
    ArchiveSchema::UpdateDatabase(db);
  }

  test::RecordingMain window;
  // The services are given the window, so it must be declared first: members are made in this
  // order and destroyed in reverse.
  ScopedMainServices installed{window};
  test::LogCapture log;
  fs::path folder;
};

// The target identifier becomes the key and the unique one is stored beside it. A device row leads
// through its backup_loc to the Info.plist there, which says that "uniq-a" and "DEVA" are the same
// device; rows filed under "uniq-a" then move to "DEVA".
TEST_F(ArchiveIdentifierStepTest, RowsAreRekeyedPerBackupAndRepeatsMergedWithoutLosingDatesOrTitles) {
  const fs::path a = folder / "backupA";
  const fs::path b = folder / "backupB";
  WriteInfo(a, "uniq-a", "DEVA");
  WriteInfo(b, "uniq-b", "DEVB");
  const fs::path file = folder / "Quorvane.data";
  // The script drops the "hash" index before it inserts the notes, so the index has no say over
  // the repeated ones.
  test::MakeDatabase(
      file,
      test::OldArchiveScript("1.5") +
          "INSERT INTO devices(device_name,identifier,backup_loc) VALUES "
          "('A','DEVA','" +
          a.string() +
          "'),"  // kept, gets its unique identifier
          "('A old','stale','" +
          a.string() +
          "'),"  // keyed by something else: dropped
          "('B','DEVB','" +
          b.string() +
          "'),"
          "('Gone','DEVG','" +
          (folder / "gone").string() +
          "');"  // folder gone: left as it is
          // Rows written under each backup's unique identifier, one message twice.
          "INSERT INTO message(ROWID,date,address,text,flags,device_id) VALUES "
          "(1,100,'+1','hi','2','uniq-a'),(1,100,'+1','hi','2','uniq-a'),(2,101,'+1','yo','3','uniq-b'),"
          "(3,102,'+1','kept','2','DEVG');"
          "INSERT INTO call(ROWID,address,date,duration,flags,id,device_id) VALUES "
          "(NULL,'+1','100',1,4,-1,'uniq-a'),(NULL,'+1','100',1,4,-1,'uniq-a');"
          // Two notes that differ only in their modification date; one note archived under
          // both identifiers with different titles.
          "DROP INDEX hash;"
          "INSERT INTO note_bodies VALUES (1,'<p>n</p>','uniq-a','1C','5C','T','s'),"
          "(1,'<p>n</p>','uniq-a','1C','9C','T','s'),"
          "(2,'<p>m</p>','uniq-b','2C','5C','first title','s'),"
          "(2,'<p>m</p>','DEVB','2C','5C','second title','s');");
  // Read before the update, since the update changes this file in place.
  const std::string before = test::ReadFile(file);

  Update(file);

  // Equal bytes show that the copy was taken before the first change to the archive.
  EXPECT_EQ(test::ReadFile(folder / "Quorvane.data_Backup"), before);
  // The update does not stop after the identifier step but goes on to 1.7.
  EXPECT_EQ(QueryRows(file, "SELECT version FROM version_info"), std::vector<std::string>{"1.7"});
  // Four rows become three: "stale" shares backupA with DEVA but matches neither of its
  // identifiers. DEVG has no Info.plist left to read, so its unique identifier stays NULL.
  EXPECT_EQ(QueryRows(file, "SELECT identifier, unique_identifier FROM devices ORDER BY identifier"),
            (std::vector<std::string>{"DEVA|uniq-a", "DEVB|uniq-b", "DEVG|NULL"}));
  // Message 1 went in twice and comes out once. The row of DEVG keeps its key, although its backup
  // folder is gone.
  EXPECT_EQ(QueryRows(file, "SELECT device_id, ROWID, text FROM message ORDER BY ROWID"),
            (std::vector<std::string>{"DEVA|1|hi", "DEVB|2|yo", "DEVG|3|kept"}));
  // Both calls went in with NULL as ROWID, so no number marks them as repeats; their equal values
  // do.
  EXPECT_EQ(QueryRows(file, "SELECT device_id, date FROM call"), std::vector<std::string>{"DEVA|100"});
  // Of two copies that differ only in the modification date, the one with the later date stays:
  // 9C, not 5C.
  EXPECT_EQ(QueryRows(file, "SELECT device_id, note_id, modification_date FROM note_bodies WHERE note_id=1"),
            std::vector<std::string>{"DEVA|1|9C"});
  // Both titles are kept; they keep the note index from being made, which is said in the log.
  EXPECT_EQ(QueryRows(file, "SELECT device_id, title FROM note_bodies WHERE note_id=2 ORDER BY title"),
            (std::vector<std::string>{"DEVB|first title", "DEVB|second title"}));
  // The script had already dropped the old index, so 0 means that the update made no new one.
  EXPECT_EQ(QueryRows(file, "SELECT count(*) FROM sqlite_master WHERE type='index' AND name='hash'"),
            std::vector<std::string>{"0"});
  EXPECT_TRUE(test::LogCapture::HasPrefix(
      "QRVData.updateDatabase: the note index is left out: notes of device DEVB"));
  // The missing index goes to the log alone; the user gets no alert.
  EXPECT_TRUE(window.alerts.empty());
}

TEST_F(ArchiveIdentifierStepTest, AnArchiveWithoutDevicesGetsNoBackupCopy) {
  const fs::path file = folder / "Quorvane.data";
  test::MakeDatabase(file, test::OldArchiveScript("1.5"));
  Update(file);
  // With no device rows there is nothing to rekey, so no copy is made, yet the version still
  // rises.
  EXPECT_FALSE(fs::exists(folder / "Quorvane.data_Backup"));
  EXPECT_EQ(QueryRows(file, "SELECT version FROM version_info"), std::vector<std::string>{"1.7"});
}

TEST_F(ArchiveIdentifierStepTest, ATableLeftInTemptableByAnInterruptedRunIsPutBack) {
  // An earlier release dropped "message" and stopped before renaming its copy.
  const fs::path file = folder / "Quorvane.data";
  // Renaming the table reproduces the interrupted state: "message" is missing and its only row
  // sits in "temptable". An update that simply made an empty "message" would lose that row.
  test::MakeDatabase(file, test::OldArchiveScript("1.5") +
                               "INSERT INTO message VALUES (1,100,'+1','only copy','2','DEV1');"
                               "ALTER TABLE message RENAME TO temptable;");
  Update(file);
  EXPECT_EQ(QueryRows(file, "SELECT text FROM message"), std::vector<std::string>{"only copy"});
  // The query names no type, so nothing at all may be left under this name, be it table or index.
  EXPECT_EQ(QueryRows(file, "SELECT count(*) FROM sqlite_master WHERE name='temptable'"),
            std::vector<std::string>{"0"});
  EXPECT_EQ(QueryRows(file, "SELECT version FROM version_info"), std::vector<std::string>{"1.7"});
}

TEST_F(ArchiveIdentifierStepTest, AnExistingBackupCopyIsKept) {
  const fs::path file = folder / "Quorvane.data";
  test::WriteOldArchive(file, "1.5");
  // This text is no database, so any fresh copy of the archive over it would show. Keeping the
  // first copy matters because a later one could hold an archive that is already partly upgraded.
  test::WriteFile(folder / "Quorvane.data_Backup", "the copy made the first time");
  Update(file);
  EXPECT_EQ(test::ReadFile(folder / "Quorvane.data_Backup"), "the copy made the first time");
  // The copy that was already there does not hold up the upgrade itself.
  EXPECT_EQ(QueryRows(file, "SELECT version FROM version_info"), std::vector<std::string>{"1.7"});
}

}  // namespace
}  // namespace qrv
