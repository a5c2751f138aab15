// The archive run's queries on the backup's databases: tables that are no ordinary tables are not
// read, and the run's queries share one time budget, so that one device costs the query time
// limit once, however many of its databases take long.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "archive/ArchiveDeviceFixture.h"
#include "archive/ArchiveTestSupport.h"
#include "archive/QRVArchiveThread.h"
#include "common/buildSettings.h"
#include "fixtures/Sandbox.h"
#include "fixtures/ScopedQueryLimit.h"
#include "fixtures/SqliteFixture.h"
#include "platform/db/Database.h"

namespace qrv {
namespace {

using test::ScopedQueryLimit;

namespace fs = std::filesystem;
using test::Count;
using test::DeviceContent;
using test::LogCapture;
using test::VersionBand;

class ArchiveQueryTimeTest : public test::ArchiveTest {
protected:
  void SetUp() override {
    buildSettings::File_enableDirectRead(false);
    archive = test::NewArchive();
  }
  void TearDown() override { buildSettings::File_enableDirectRead(true); }

  std::shared_ptr<qrvDevice> Device(const std::string& id, const DeviceContent& content) {
    const fs::path folder = test::WriteDeviceBackup(
        test::Sandbox::NewFolder("backup") / id, VersionBand::From40000, id, content, test::BackupForm::Mbdb);
    return test::LoadDevice(folder, archive);
  }

  // The bytes of a database made by the script.
  static std::string DatabaseBytes(const std::string& script) {
    const fs::path file = test::Sandbox::NewFolder("made") / "made.db";
    test::MakeDatabase(file, script);
    return test::ReadFile(file);
  }

  ProtectedDBPtr archive;
};

// Messages and calls that are full-text tables over endless views: "tables" to sqlite_master. The
// run reads neither, at once, and copies the notes; the device is not taken for archived.
TEST_F(ArchiveQueryTimeTest, VirtualTablesAreNotRead) {
  // Were they read, each would take the limit and then fail.
  ScopedQueryLimit limit(1);
  const std::string id(40, 'e');
  DeviceContent content = test::GeneratedContent(5, VersionBand::From40000, 10, 10, 3);
  content.replaced.push_back(
      {"sms.db", DatabaseBytes(test::EndlessVirtualTableSql("message", {"date", "address", "text", "flags"}) +
                               "CREATE TABLE msg_pieces(message_id, part_id);")});
  content.replaced.push_back(
      {"call_history.db",
       DatabaseBytes(test::EndlessVirtualTableSql("call", {"date", "address", "duration", "flags", "id"}))});
  auto device = Device(id, content);
  QRVArchiveThreadPtr thread = test::RunToEnd(device, archive);
  EXPECT_FALSE(thread->failed);
  EXPECT_TRUE(LogCapture::Has("Database_Utils.OnlyTables: message is no table"));
  EXPECT_TRUE(LogCapture::Has("Database_Utils.OnlyTables: call is no table"));
  EXPECT_EQ(Count(*archive, "message", id), 0);
  EXPECT_EQ(Count(*archive, "call", id), 0);
  EXPECT_GT(Count(*archive, "note_bodies", id), 0);
  EXPECT_FALSE(device->wasArchived);
  EXPECT_FALSE(thread->Budget().Spent()) << "nothing took the run's time";
}

// One budget for the run: a run that begins with no time for queries reads none of the device's
// databases, and says so for each; each copy fails as a copy of an unreadable database does.
TEST_F(ArchiveQueryTimeTest, TheRunsQueriesShareOneBudget) {
  const std::string id(40, 'f');
  auto device = Device(id, test::GeneratedContent(6, VersionBand::From40000, 10, 10, 3));
  {
    ScopedQueryLimit none(0);
    QRVArchiveThreadPtr thread = test::RunToEnd(device, archive);
    EXPECT_FALSE(thread->failed);
    EXPECT_TRUE(thread->Budget().Spent());
  }
  for (const std::string what : {"the messages of ", "the calls of ", "the notes of "}) {
    EXPECT_TRUE(LogCapture::HasPrefix("Database_Utils.QueryBudget: " + what)) << what;
  }
  EXPECT_EQ(Count(*archive, "message", id), 0);
  EXPECT_EQ(Count(*archive, "call", id), 0);
  EXPECT_EQ(Count(*archive, "note_bodies", id), 0);
  EXPECT_FALSE(device->wasArchived);

  // The next run has a budget of its own, and copies everything.
  QRVArchiveThreadPtr again = test::RunToEnd(device, archive);
  EXPECT_FALSE(again->Budget().Spent());
  EXPECT_EQ(Count(*archive, "call", id), 10);
  EXPECT_GT(Count(*archive, "message", id), 0);
  EXPECT_TRUE(device->wasArchived);
}

}  // namespace
}  // namespace qrv
