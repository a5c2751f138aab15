// Device databases that cannot be read, and an archive that another program holds locked.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "archive/ArchiveDeviceFixture.h"
#include "archive/ArchiveTestSupport.h"
#include "archive/QRVArchiveThread.h"
#include "common/buildSettings.h"
#include "fixtures/HostileFixtures.h"
#include "fixtures/Sandbox.h"
#include "fixtures/SqliteFixture.h"
#include "fixtures/UnwritableFixtures.h"
#include "platform/runtime/Application.h"

namespace qrv {
namespace {

namespace fs = std::filesystem;
using test::DeviceContent;
using test::LogCapture;
using test::Rows;
using test::VersionBand;

constexpr const char* kId = "ffffffffffffffffffffffffffffffffffffffff";

class ArchiveFailureTest : public test::ArchiveTest {
protected:
  void SetUp() override { buildSettings::File_enableDirectRead(false); }
  void TearDown() override { buildSettings::File_enableDirectRead(true); }

  std::shared_ptr<qrvDevice> Device(const ProtectedDBPtr& archive, const DeviceContent& content) {
    const fs::path folder =
        test::WriteDeviceBackup(test::Sandbox::NewFolder("backup") / "dev", VersionBand::From40000, kId,
                                content, test::BackupForm::Mbdb);
    return test::LoadDevice(folder, archive);
  }
};

TEST_F(ArchiveFailureTest, AMissingOrDamagedDatabaseEndsItsCopyWithALogLine) {
  ProtectedDBPtr archive = test::NewArchive();
  auto device = Device(archive, {});
  auto thread = std::make_shared<QRVArchiveThread>(device, archive);
  const fs::path folder = test::Sandbox::NewFolder("bad");
  test::WriteFile(folder / "damaged.db", "SQLite format 3" + std::string(4000, '\x01'));

  // Each copy names its failure: "could not open" when SQLite cannot open the file, its
  // exception line when there is no database to open at all.
  const std::vector<std::string> failureLines{
      "QRVArchiveThread.ProcessSMS could not open ", "Exception QRVArchiveThread.ProcessSMS ",
      "QRVArchiveThread.ProcessNotes could not open ", "QRVArchiveThread.ProcessNotes Exception."};
  for (const char* file : {"missing.db", "damaged.db"}) {
    for (const bool notes : {false, true}) {
      SCOPED_TRACE(std::string(file) + (notes ? " notes" : " messages"));
      Logging::ClearHistoryForTesting();
      auto entry = std::make_shared<QRVmdbackup>(FolderItem::FromPath((folder / file).string()),
                                                 notes ? "Library/Notes/notes.sqlite" : "Library/SMS/sms.db");
      EXPECT_FALSE(notes ? thread->ProcessNotes(entry) : thread->ProcessSMS(entry));
      const std::size_t first = notes ? 2 : 0;
      EXPECT_TRUE(LogCapture::HasPrefix(failureLines[first]) ||
                  LogCapture::HasPrefix(failureLines[first + 1]));
    }
  }
  EXPECT_EQ(Rows(*archive, "SELECT (SELECT count(*) FROM message) + (SELECT count(*) FROM note_bodies)"),
            std::vector<std::string>{"0"});
}

TEST_F(ArchiveFailureTest, AnArchiveLockedByAnotherProgramFailsTheRunAndKeepsWhatItHeld) {
  const fs::path file = test::Sandbox::NewFolder("locked") / "Quorvane.data";
  ProtectedDBPtr archive = test::NewArchive(file);
  DeviceContent content = test::GeneratedContent(4, VersionBand::From40000, 0, 20, 0);
  content.withSms = content.withNotes = false;
  auto device = Device(archive, content);
  const auto before = test::QueryRows(file, "SELECT count(*) FROM call");

  Database other(file.string());
  ASSERT_TRUE(other.Connect());
  other.SQLExecute("BEGIN IMMEDIATE");  // holds the write lock
  ASSERT_FALSE(other.Error()) << other.ErrorMessage();

  QRVArchiveThreadPtr thread = test::RunToEnd(device, archive);
  EXPECT_TRUE(thread->failed);
  EXPECT_FALSE(device->wasArchived);
  EXPECT_TRUE(LogCapture::Has("! EXCEPTIONQRVArchiveThread.ProcessCalls"));
  other.Rollback();
  EXPECT_EQ(test::QueryRows(file, "SELECT count(*) FROM call"), before);
  EXPECT_EQ(Rows(*archive, "SELECT count(*) FROM call"), std::vector<std::string>{"0"});
}

// On a full disk SQLite rolls the whole transaction back by itself. The run must stop there: a
// later category's savepoint would open a transaction of its own and commit it, and the device
// would count as up to date while half of it is missing.
TEST_F(ArchiveFailureTest, AFullDiskFailsTheRunAndCommitsNothingOfIt) {
  const fs::path folder = test::Sandbox::NewFolder("full");
  const fs::path file = folder / "Quorvane.data";
  // The messages come first and fill the disk; the calls and notes after them would fit.
  DeviceContent content = test::GeneratedContent(7, VersionBand::From40000, 0, 5, 2);
  for (int i = 0; i < 60; ++i) {
    test::PhoneMessage message;
    message.date = 1262304000 + i;
    message.address = "+15550100";
    message.text = std::string(8000, static_cast<char>('a' + i % 26));
    content.messages.push_back(message);
  }
  // The backup is written first: where no small disk can be mounted, the limit on the size of
  // every file written stands in for it, and the backup's own files are larger than that.
  const fs::path backup =
      test::WriteDeviceBackup(test::Sandbox::NewFolder("backup") / "dev", VersionBand::From40000, kId,
                              content, test::BackupForm::Mbdb);
  test::FullDisk disk(folder, 256 * 1024, 128 * 1024);
  if (!disk.Active()) GTEST_SKIP() << "no way to fill a disk: " << disk.Why();
  {
    ProtectedDBPtr archive = test::NewArchive(file);
    // A small page cache, so that the inserts reach the disk before the end of the run.
    archive->SQLExecute("PRAGMA cache_size=4");
    auto device = test::LoadDevice(backup, archive);
    QRVArchiveThreadPtr thread = test::RunToEnd(device, archive);
    EXPECT_TRUE(thread->failed);
    EXPECT_FALSE(device->wasArchived);
    EXPECT_TRUE(LogCapture::Has("QRVArchiveThread.run exception @" + device->name())) << disk.How();
    archive->Close();
  }
  // What the file holds, read afresh.
  Database check(file.string());
  ASSERT_TRUE(check.Connect()) << check.ErrorMessage();
  EXPECT_EQ(Rows(check,
                 "SELECT (SELECT count(*) FROM message) || '|' || (SELECT count(*) FROM call)"
                 " || '|' || (SELECT count(*) FROM note_bodies)"),
            std::vector<std::string>{"0|0|0"});
  EXPECT_EQ(Rows(check, "SELECT count(*) FROM devices WHERE updated IS NOT NULL AND updated<>''"),
            std::vector<std::string>{"0"});
  check.Close();
}

}  // namespace
}  // namespace qrv
