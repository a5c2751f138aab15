/*
 * Checks where the archive lives: in memory or in a file in the documents folder, as the
 * preference says, and how it gets from one to the other. Initialize plays a program start and may
 * be called again on the same collection to play the next one. The outcome is read from the
 * archive's DatabaseName, which gathers words such as MEM, DISK, NEW and UPDATED, and from the
 * files left in the folder. The later tests move a memory archive to disk, once at rest and once
 * while a run is still filling it.
 */
#include "archive/ArchiveLocation.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "archive/ArchiveDeviceFixture.h"
#include "archive/ArchiveSchema.h"
#include "archive/ArchiveTestSupport.h"
#include "archive/QRVArchiveThread.h"
#include "common/buildSettings.h"
#include "fixtures/OldArchives.h"
#include "fixtures/Sandbox.h"
#include "fixtures/SqliteFixture.h"
#include "platform/db/RecordSet.h"
#include "platform/files/SpecialFolder.h"
#include "platform/runtime/Application.h"

namespace qrv {
namespace {

namespace fs = std::filesystem;
using test::LogCapture;
using test::QueryRows;

// Each test begins with an empty documents folder and a new collection, because a file left there
// would change which branch the start takes.
class ArchiveLocationTest : public test::ArchiveTest {
protected:
  void SetUp() override {
    documents = SpecialFolder::Documents()->NativePath();
    fs::remove_all(documents);
    fs::create_directories(documents);
    data = std::make_shared<QRVData>();
  }
  void TearDown() override { fs::remove_all(documents); }

  void SetPreference(bool toDisk) { app.preferences->SetKey("/Options/ddat", Variant(toDisk)); }
  std::string Preference() { return app.preferences->KeyValue("/Options/ddat").StringValue(); }
  // Hands over the archive the collection holds at this moment; the result must be read through
  // data->Archive() again, since the start may replace it.
  void Initialize() { ArchiveLocation::InitializeArchive(*data, data->Archive()); }
  fs::path DataFile() const { return documents / "Quorvane.data"; }
  fs::path OlderFile() const { return documents / "Quorvane Data"; }

  fs::path documents;
  std::shared_ptr<QRVData> data;
};

TEST_F(ArchiveLocationTest, FirstStartKeepsTheArchiveInMemoryAndWritesThePreference) {
  Initialize();
  EXPECT_EQ(data->Archive()->DatabaseName(), "MEM UPDATED");
  EXPECT_FALSE(data->archiveToDisk);
  // The preference was never set here, so the start itself must have written the False.
  EXPECT_EQ(Preference(), "False");
  EXPECT_TRUE(data->Archive()->DatabaseFile().empty());
  EXPECT_EQ(ArchiveSchema::StoredVersion(*data->Archive()), "1.7");
  EXPECT_TRUE(fs::is_empty(documents));
  EXPECT_TRUE(LogCapture::Has("QRVData.InitializeArchive: Creating Archive in memory"));
}

TEST_F(ArchiveLocationTest, ThePreferenceOnCreatesOrOpensTheArchiveFile) {
  SetPreference(true);
  Initialize();
  EXPECT_EQ(data->Archive()->DatabaseName(), "DISK NEW UPDATED");
  EXPECT_TRUE(data->archiveToDisk);
  ASSERT_TRUE(fs::exists(DataFile()));
  // A marker row: finding it after the second start shows that the file was opened and not made
  // anew.
  data->Archive()->SQLExecute("INSERT INTO devices(identifier) VALUES ('kept')");

  Initialize();  // the next start
  // NEW is gone from the name because the file existed this time.
  EXPECT_EQ(data->Archive()->DatabaseName(), "DISK UPDATED");
  EXPECT_FALSE(data->Archive()->readonly());
  EXPECT_EQ(data->Archive()->DatabaseFile(), DataFile().string());
  EXPECT_EQ(QueryRows(DataFile(), "SELECT identifier FROM devices"), std::vector<std::string>{"kept"});
  EXPECT_TRUE(LogCapture::Has("QRVData.InitializeArchive: Disk-based archive found."));
}

TEST_F(ArchiveLocationTest, AnArchiveUnderItsOlderNameIsMovedOnlyOntoAFreeName) {
  struct Case {
    bool preference;
    bool currentExists;
  };
  // With the preference off the older file is still renamed, although the archive stays in memory.
  // With both names taken nothing is moved, and the file under the current name is the one opened.
  for (const Case c : {Case{false, false}, Case{true, false}, Case{true, true}}) {
    SCOPED_TRACE(std::to_string(c.preference) + std::to_string(c.currentExists));
    fs::remove_all(documents);
    fs::create_directories(documents);
    test::WriteOldArchive(OlderFile(), "1.6");
    if (c.currentExists) test::WriteOldArchive(DataFile(), "1.4");
    // Kept as bytes, so that even an upgrade in place of the older file would show.
    const std::string older = test::ReadFile(OlderFile());
    SetPreference(c.preference);
    Initialize();
    if (c.currentExists) {
      EXPECT_EQ(test::ReadFile(OlderFile()), older);  // both kept
    } else {
      EXPECT_FALSE(fs::exists(OlderFile()));
    }
    ASSERT_TRUE(fs::exists(DataFile()));
    if (c.preference) {
      EXPECT_EQ(data->Archive()->DatabaseName(), "DISK UPDATED");
      // The file began at 1.6 when it was moved from the older name and at 1.4 when it was already
      // there; both must end at 1.7.
      EXPECT_EQ(QueryRows(DataFile(), "SELECT version FROM version_info"), std::vector<std::string>{"1.7"});
    }
  }
}

TEST_F(ArchiveLocationTest, AnArchiveFileThatCannotBeOpenedIsReportedAndNotUpgraded) {
  // 8192 bytes of x carry no SQLite header, so the file exists but is no database.
  test::WriteFile(DataFile(), std::string(8192, 'x'));
  SetPreference(true);
  Initialize();
  // The name without UPDATED shows that the schema update was not reached; the byte comparison
  // below shows that the file was not overwritten either.
  EXPECT_EQ(data->Archive()->DatabaseName(), "DISK");
  ASSERT_EQ(window.alerts.size(), 1u);
  EXPECT_EQ(
      window.alerts[0],
      (std::vector<std::string>{
          "QRVData.InitializeArchive\\nAn error occured when accessing the master Archive file.", "OK"}));
  EXPECT_EQ(test::ReadFile(DataFile()), std::string(8192, 'x'));
}

TEST_F(ArchiveLocationTest, MoveToDiskCopiesTheMemoryArchiveWithItsIndexAndReopensItFromTheFile) {
  Initialize();
  ProtectedDBPtr memory = data->Archive();
  // This row matters twice: it is copied to the file, and its device and body are repeated later
  // to provoke the unique index.
  memory->SQLExecute("INSERT INTO note_bodies(note_id,data,device_id) VALUES (1,'body','DEV')");
  memory->SQLExecute("INSERT INTO message(ROWID,date,text,device_id) VALUES (1,5,'héllo','DEV')");

  EXPECT_TRUE(ArchiveLocation::MoveToDisk(*data, [] { return false; }));
  EXPECT_EQ(Preference(), "True");
  // The memory connection is replaced, so handles taken before a move no longer refer to the
  // collection's archive.
  EXPECT_NE(data->Archive(), memory);
  EXPECT_EQ(data->Archive()->DatabaseName(), "DISK UPDATED");
  EXPECT_EQ(QueryRows(DataFile(), "SELECT text FROM message"), std::vector<std::string>{"héllo"});
  EXPECT_EQ(QueryRows(DataFile(), "SELECT count(*) FROM sqlite_master WHERE type='index' AND name='hash'"),
            std::vector<std::string>{"1"});
  // The index does its work in the file: the same body is refused for the device.
  data->Archive()->SQLExecute("INSERT INTO note_bodies(note_id,data,device_id) VALUES (2,'body','DEV')");
  // The pair DEV and body is already in the file, so the insert must fail although its note_id is
  // 2 and not 1.
  EXPECT_TRUE(data->Archive()->Error());

  // A second move finds the file and leaves it alone.
  const std::string before = test::ReadFile(DataFile());
  // False here means that nothing was moved; the bytes are compared to show that the existing file
  // was not rewritten.
  EXPECT_FALSE(ArchiveLocation::MoveToDisk(*data, [] { return false; }));
  EXPECT_TRUE(LogCapture::Has("QRVData.MoveToDisk Archive already exists."));
  EXPECT_EQ(test::ReadFile(DataFile()), before);
}

TEST_F(ArchiveLocationTest, MoveToDiskWaitsForARunThatNoThreadRegisteredAndCopiesItWhole) {
  buildSettings::File_enableDirectRead(false);
  Initialize();
  // 200 messages make the run long enough to be caught in the middle, while the 5 calls are the
  // count expected in the file at the end.
  const test::DeviceContent content = test::GeneratedContent(6, test::VersionBand::From40000, 200, 5, 2);
  const std::string id(40, 'd');
  const fs::path folder =
      test::WriteDeviceBackup(test::Sandbox::NewFolder("backup") / id, test::VersionBand::From40000, id,
                              content, test::BackupForm::Mbdb);
  qrvDevicePtr device = test::LoadDevice(folder, data->Archive());

  // A run as the display path starts it (not registered), part way through its messages.
  auto run = std::make_shared<QRVArchiveThread>(device, data->Archive());
  run->Run();
  while (test::Count(*data->Archive(), "message", id) == 0) Application::YieldToNextThread();
  // The loop above ends as soon as one message row is visible, so the move is asked for during the
  // run. A move that did not wait would copy only some of the rows.
  const bool moved = ArchiveLocation::MoveToDisk(*data, [] { return false; });
  // TearDown in this class does not restore the setting, so it is put back here, before the
  // expectations.
  buildSettings::File_enableDirectRead(true);

  EXPECT_TRUE(moved);
  // The run must have ended by the time the move returns, and without failing: waiting is allowed,
  // breaking the run off is not.
  EXPECT_EQ(run->State(), ThreadState::NotRunning);
  EXPECT_FALSE(run->failed);
  // The file holds the whole run: its last category and its last write.
  EXPECT_EQ(QueryRows(DataFile(), "SELECT count(*) FROM call WHERE device_id='" + id + "'"),
            std::vector<std::string>{"5"});
  // The updated column is filled at the end of a run, so a value here shows that the copy was
  // taken after the run's last write.
  EXPECT_EQ(QueryRows(DataFile(), "SELECT updated IS NOT NULL FROM devices WHERE identifier='" + id + "'"),
            std::vector<std::string>{"1"});
  EXPECT_EQ(data->Archive()->DatabaseName(), "DISK UPDATED");
}

}  // namespace
}  // namespace qrv
