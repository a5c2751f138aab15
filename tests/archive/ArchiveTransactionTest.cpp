// One run, one transaction: what a failed, killed, temporary or successful run leaves in the
// archive.
#include "archive/ArchiveTransaction.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "archive/ArchiveDeviceFixture.h"
#include "archive/ArchiveSchema.h"
#include "archive/ArchiveTestSupport.h"
#include "archive/QRVArchiveThread.h"
#include "common/buildSettings.h"
#include "fixtures/DeviceDataGenerator.h"
#include "fixtures/Sandbox.h"
#include "fixtures/SqliteFixture.h"
#include "platform/runtime/Application.h"

namespace qrv {
namespace {

namespace fs = std::filesystem;
using test::Count;
using test::DeviceContent;
using test::LogCapture;
using test::Rows;
using test::VersionBand;

// A database file whose first pages (its schema) read well and whose later pages are damaged.
std::string DamagedLater(const std::string& bytes) {
  std::string damaged = bytes;
  for (std::size_t i = damaged.size() / 2; i < damaged.size() / 2 + 8192 && i < damaged.size(); ++i) damaged[i] = 'X';
  return damaged;
}

class ArchiveTransactionTest : public test::ArchiveTest {
 protected:
  void SetUp() override {
    buildSettings::File_enableDirectRead(false);
    file = test::Sandbox::NewFolder("archive") / "Quorvane.data";
    archive = std::make_shared<ProtectedDB>();
    archive->DatabaseFile(FolderItem::FromPath(file.string()));
    ArchiveSchema::MakeNewArchive(*archive);
    ArchiveSchema::UpdateDatabase(*archive);
  }
  void TearDown() override { buildSettings::File_enableDirectRead(true); }

  DeviceContent Content(std::size_t messages, std::size_t calls, std::size_t notes) {
    test::DeviceDataGenerator generator(21);
    DeviceContent content;
    content.messages = generator.Messages(messages, VersionBand::From40000);
    content.calls = generator.Calls(calls);
    content.notes = generator.Notes(notes);
    return content;
  }
  std::shared_ptr<qrvDevice> Device(const std::string& id, const DeviceContent& content) {
    const fs::path folder = test::WriteDeviceBackup(test::Sandbox::NewFolder("backup") / id, VersionBand::From40000, id,
                                                    content, test::BackupForm::Mbdb);
    return test::LoadDevice(folder, archive);
  }
  QRVArchiveThreadPtr Run(const std::shared_ptr<qrvDevice>& device) {
    auto thread = std::make_shared<QRVArchiveThread>(device, archive);
    thread->Run();
    while (thread->State() != ThreadState::NotRunning) Application::YieldToNextThread();
    return thread;
  }
  // What the file holds for a device, read through a connection of its own (committed rows only).
  std::vector<std::string> Committed(const std::string& id) {
    return test::QueryRows(file, "SELECT (SELECT count(*) FROM message WHERE device_id='" + id +
                                     "') || ',' || (SELECT count(*) FROM call WHERE device_id='" + id +
                                     "') || ',' || (SELECT count(*) FROM note_bodies WHERE device_id='" + id + "')");
  }
  std::int64_t Visible(const std::string& id) {
    return Count(*archive, "message", id) + Count(*archive, "call", id) + Count(*archive, "note_bodies", id);
  }

  fs::path file;
  ProtectedDBPtr archive;
};

TEST_F(ArchiveTransactionTest, ASuccessfulRunIsCommittedAtItsEnd) {
  const std::string id = "1111111111111111111111111111111111111111";
  auto device = Device(id, Content(30, 20, 5));
  QRVArchiveThreadPtr thread = Run(device);
  EXPECT_FALSE(thread->failed);
  EXPECT_EQ(Committed(id), std::vector<std::string>{std::to_string(Count(*archive, "message", id)) + ",20," +
                                                    std::to_string(Count(*archive, "note_bodies", id))});
  EXPECT_GT(Count(*archive, "message", id), 0);
  EXPECT_EQ(test::QueryRows(file, "SELECT updated IS NOT NULL FROM devices WHERE identifier='" + id + "'"),
            std::vector<std::string>{"1"});
}

TEST_F(ArchiveTransactionTest, ARunThatFailsPartWayLeavesTheArchiveAsItWas) {
  const std::string id = "2222222222222222222222222222222222222222";
  DeviceContent content = Content(30, 3000, 5);
  // Write once to get the call database's bytes, then damage its later pages.
  const fs::path work = test::Sandbox::NewFolder("calls") / "call_history.db";
  test::WriteCallHistoryDb(work, VersionBand::From40000, content.calls);
  content.replaced.push_back({"call_history.db", DamagedLater(test::ReadFile(work))});
  auto device = Device(id, content);
  const auto devicesBefore = Rows(*archive, "SELECT * FROM devices ORDER BY identifier");

  QRVArchiveThreadPtr thread = Run(device);
  EXPECT_TRUE(thread->failed);
  EXPECT_EQ(thread->status, 100);
  EXPECT_FALSE(device->IsEncrypted);
  EXPECT_FALSE(device->wasArchived);
  EXPECT_EQ(Visible(id), 0);  // the messages copied before the calls were undone as well
  EXPECT_EQ(Committed(id), std::vector<std::string>{"0,0,0"});
  EXPECT_EQ(Rows(*archive, "SELECT * FROM devices ORDER BY identifier"), devicesBefore);
  EXPECT_TRUE(LogCapture::Has("! EXCEPTIONQRVArchiveThread.ProcessCalls"));
  EXPECT_TRUE(LogCapture::HasPrefix("QRVArchiveThread.run exception @"));
}

TEST_F(ArchiveTransactionTest, ADamagedMessagesDatabaseEndsOnlyItsOwnCategory) {
  const std::string id = "3333333333333333333333333333333333333333";
  // Parts without their content_loc column: the copy fails at the third message, after two rows.
  const fs::path sms = test::Sandbox::NewFolder("sms") / "sms.db";
  test::MakeDatabase(sms,
                     "CREATE TABLE message(ROWID INTEGER PRIMARY KEY, address TEXT, date INTEGER, text TEXT, "
                     "flags INTEGER, subject TEXT, recipients BLOB);"
                     "CREATE TABLE msg_pieces(ROWID INTEGER PRIMARY KEY, message_id INTEGER, part_id INTEGER, "
                     "preview_part INTEGER, content_id INTEGER, content_type TEXT, flags INTEGER, data BLOB);"
                     "INSERT INTO message VALUES (1,'+1',100,'one',2,NULL,NULL),(2,'+1',101,'two',2,NULL,NULL),"
                     "(3,'+1',102,'three',2,'s',NULL);"
                     "INSERT INTO msg_pieces VALUES (1,3,1,-1,1,'image/jpeg',0,NULL);");
  DeviceContent content = Content(0, 10, 4);
  content.replaced.push_back({"sms.db", test::ReadFile(sms)});
  auto device = Device(id, content);

  QRVArchiveThreadPtr thread = Run(device);
  EXPECT_FALSE(thread->failed);
  EXPECT_EQ(Count(*archive, "message", id), 0);
  EXPECT_EQ(Count(*archive, "call", id), 10);
  EXPECT_GT(Count(*archive, "note_bodies", id), 0);
  EXPECT_TRUE(LogCapture::HasPrefix("Exception QRVArchiveThread.ProcessSMS "));
  EXPECT_TRUE(device->Displayable());
}

TEST_F(ArchiveTransactionTest, AKilledRunIsUndoneAndReportsItsEnd) {
  const std::string id = "4444444444444444444444444444444444444444";
  auto device = Device(id, Content(400, 10, 4));
  auto thread = std::make_shared<QRVArchiveThread>(device, archive);
  thread->Run();
  while (Count(*archive, "message", id) == 0 && thread->State() != ThreadState::NotRunning) {
    Application::YieldToNextThread();
  }
  ASSERT_NE(thread->State(), ThreadState::NotRunning);
  thread->Kill();
  EXPECT_EQ(thread->status, 100);
  EXPECT_TRUE(thread->failed);
  EXPECT_EQ(Visible(id), 0);
  EXPECT_EQ(AppServices::Current().backgrounders().Count(), 0);
}

TEST_F(ArchiveTransactionTest, ATemporaryDeviceIsNeverCommitted) {
  const std::string temp = "5555555555555555555555555555555555555555";
  const std::string kept = "6666666666666666666666666666666666666666";
  auto dropped = Device(temp, Content(20, 10, 3));
  dropped->isDragitem = true;
  QRVArchiveThreadPtr first = Run(dropped);
  EXPECT_FALSE(first->failed);
  EXPECT_GT(Visible(temp), 0);  // shown while the program runs
  EXPECT_EQ(Committed(temp), std::vector<std::string>{"0,0,0"});

  auto device = Device(kept, Content(20, 10, 3));
  QRVArchiveThreadPtr second = Run(device);
  EXPECT_FALSE(second->failed);
  EXPECT_EQ(Committed(kept)[0].substr(Committed(kept)[0].find(',')),
            ",10," + std::to_string(Count(*archive, "note_bodies", kept)));
  EXPECT_EQ(Committed(temp), std::vector<std::string>{"0,0,0"});
  EXPECT_EQ(Visible(temp), 0);
  EXPECT_FALSE(dropped->wasArchived);  // a later display copies it again

  // Closing commits what is left, and nothing of a temporary device.
  Run(dropped);
  ArchiveTransaction::CloseArchive(*archive);
  EXPECT_EQ(Committed(temp), std::vector<std::string>{"0,0,0"});
}

}  // namespace
}  // namespace qrv
