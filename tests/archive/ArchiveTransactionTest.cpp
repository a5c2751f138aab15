// One run, one transaction: what a failed, killed, temporary or successful run leaves in the
// archive.
#include "archive/ArchiveTransaction.h"

#include <gtest/gtest.h>

#include <array>
#include <cstddef>
#include <filesystem>
#include <new>
#include <string>
#include <vector>

#include "archive/ArchiveDeviceFixture.h"
#include "archive/ArchiveSchema.h"
#include "archive/ArchiveTestSupport.h"
#include "archive/QRVArchiveThread.h"
#include "common/buildSettings.h"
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
  for (std::size_t i = damaged.size() / 2; i < damaged.size() / 2 + 8192 && i < damaged.size(); ++i)
    damaged[i] = 'X';
  return damaged;
}

class ArchiveTransactionTest : public test::ArchiveTest {
protected:
  void SetUp() override {
    buildSettings::File_enableDirectRead(false);
    file = test::Sandbox::NewFolder("archive") / "Quorvane.data";
    archive = test::NewArchive(file);
  }
  void TearDown() override { buildSettings::File_enableDirectRead(true); }

  DeviceContent Content(std::size_t messages, std::size_t calls, std::size_t notes) {
    return test::GeneratedContent(21, VersionBand::From40000, messages, calls, notes);
  }
  // A device backed up with this content, reading and writing through `on` (the test's archive
  // unless given).
  std::shared_ptr<qrvDevice> Device(const std::string& id, const DeviceContent& content,
                                    const ProtectedDBPtr& on = nullptr) {
    const fs::path folder = test::WriteDeviceBackup(
        test::Sandbox::NewFolder("backup") / id, VersionBand::From40000, id, content, test::BackupForm::Mbdb);
    return test::LoadDevice(folder, on ? on : archive);
  }
  QRVArchiveThreadPtr Run(const std::shared_ptr<qrvDevice>& device) {
    return test::RunToEnd(device, archive);
  }
  // What the file holds for a device, read through a connection of its own (committed rows only).
  std::vector<std::string> Committed(const std::string& id) {
    return test::QueryRows(file, "SELECT (SELECT count(*) FROM message WHERE device_id='" + id +
                                     "') || ',' || (SELECT count(*) FROM call WHERE device_id='" + id +
                                     "') || ',' || (SELECT count(*) FROM note_bodies WHERE device_id='" + id +
                                     "')");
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

TEST_F(ArchiveTransactionTest, ARunThatFailsAfterItsCopiesLeavesTheArchiveAsItWas) {
  const std::string id = "2222222222222222222222222222222222222222";
  auto device = Device(id, Content(30, 20, 5));
  const auto devicesBefore = Rows(*archive, "SELECT * FROM devices ORDER BY identifier");
  // The last write of the run, its device row's date, is refused: every category has been
  // copied by then.
  archive->SQLExecute(
      "CREATE TEMP TRIGGER refuse_the_end BEFORE UPDATE OF updated ON devices "
      "BEGIN SELECT RAISE(ABORT, 'refused'); END");
  ASSERT_FALSE(archive->Error()) << archive->ErrorMessage();

  QRVArchiveThreadPtr thread = Run(device);
  EXPECT_TRUE(thread->failed);
  EXPECT_EQ(thread->status, 100);
  EXPECT_FALSE(device->IsEncrypted);
  EXPECT_FALSE(device->wasArchived);
  EXPECT_EQ(Visible(id), 0);
  EXPECT_EQ(Committed(id), std::vector<std::string>{"0,0,0"});
  EXPECT_EQ(Rows(*archive, "SELECT * FROM devices ORDER BY identifier"), devicesBefore);
  EXPECT_TRUE(LogCapture::HasPrefix("QRVArchiveThread.run exception @"));
}

TEST_F(ArchiveTransactionTest, ADamagedDatabaseEndsOnlyItsOwnCategoryAndLeavesTheDeviceToBeTriedAgain) {
  // Messages: parts without their content_loc column make the copy fail at the third message,
  // after two rows. Calls: the later pages of the file are damaged, so the copy fails part way.
  const fs::path sms = test::Sandbox::NewFolder("sms") / "sms.db";
  test::MakeDatabase(
      sms,
      "CREATE TABLE message(ROWID INTEGER PRIMARY KEY, address TEXT, date INTEGER, text TEXT, "
      "flags INTEGER, subject TEXT, recipients BLOB);"
      "CREATE TABLE msg_pieces(ROWID INTEGER PRIMARY KEY, message_id INTEGER, part_id INTEGER, "
      "preview_part INTEGER, content_id INTEGER, content_type TEXT, flags INTEGER, data BLOB);"
      "INSERT INTO message VALUES (1,'+1',100,'one',2,NULL,NULL),(2,'+1',101,'two',2,NULL,NULL),"
      "(3,'+1',102,'three',2,'s',NULL);"
      "INSERT INTO msg_pieces VALUES (1,3,1,-1,1,'image/jpeg',0,NULL);");
  const fs::path calls = test::Sandbox::NewFolder("calls") / "call_history.db";
  test::WriteCallHistoryDb(calls, VersionBand::From40000, Content(0, 3000, 0).calls);

  struct Case {
    std::string id;
    std::string damaged;  // the database replaced by damaged bytes
    std::string bytes;
    std::string logLine;
  };
  for (const Case& c :
       {Case{std::string(40, '3'), "sms.db", test::ReadFile(sms), "Exception QRVArchiveThread.ProcessSMS "},
        Case{std::string(40, '4'), "call_history.db", DamagedLater(test::ReadFile(calls)),
             "! EXCEPTIONQRVArchiveThread.ProcessCalls"}}) {
    SCOPED_TRACE(c.damaged);
    const bool smsDamaged = c.damaged == "sms.db";
    DeviceContent content = Content(30, smsDamaged ? 10 : 3000, 4);
    content.replaced.push_back({c.damaged, c.bytes});
    auto device = Device(c.id, content);

    QRVArchiveThreadPtr thread = Run(device);
    EXPECT_FALSE(thread->failed);
    EXPECT_TRUE(LogCapture::HasPrefix(c.logLine));
    // The damaged category left nothing; the others were copied and committed.
    const std::int64_t messages = Count(*archive, "message", c.id);
    const std::int64_t callRows = Count(*archive, "call", c.id);
    const std::int64_t notes = Count(*archive, "note_bodies", c.id);
    EXPECT_EQ(messages == 0, smsDamaged);
    EXPECT_EQ(callRows, smsDamaged ? 10 : 0);
    EXPECT_GT(notes, 0);
    EXPECT_EQ(Committed(c.id),
              std::vector<std::string>{std::to_string(messages) + "," + std::to_string(callRows) + "," +
                                       std::to_string(notes)});
    // Shown as far as it was copied, but not taken for archived: a later display tries again.
    EXPECT_FALSE(device->wasArchived);
    EXPECT_TRUE(LogCapture::Has("QRVArchiveThread.run: a category was not copied @" + device->name()));
  }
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

TEST_F(ArchiveTransactionTest, ADroppedCopyOfAnArchivedDeviceTakesOutOnlyWhatItsOwnRunWrote) {
  const std::string id = "7777777777777777777777777777777777777777";
  auto harvested = Device(id, Content(20, 10, 3));
  ASSERT_FALSE(Run(harvested)->failed);
  const auto committed = Committed(id);
  const std::int64_t archived = Visible(id);
  const auto deviceRow = test::QueryRows(file, "SELECT * FROM devices WHERE identifier='" + id + "'");
  ASSERT_GT(archived, 0);

  // A later backup of the same device, dropped: it holds newer messages and calls as well.
  auto dropped = Device(id, Content(30, 25, 6));
  dropped->isDragitem = true;
  ASSERT_FALSE(Run(dropped)->failed);
  EXPECT_GT(Visible(id), archived);
  EXPECT_EQ(Committed(id), committed);

  // The next commit takes out the dropped copy's rows and its change to the device row, and
  // nothing that was archived before.
  ASSERT_TRUE(ArchiveTransaction::CommitArchive(*archive));
  EXPECT_EQ(Visible(id), archived);
  EXPECT_EQ(Committed(id), committed);
  EXPECT_EQ(test::QueryRows(file, "SELECT * FROM devices WHERE identifier='" + id + "'"), deviceRow);
  EXPECT_FALSE(dropped->wasArchived);
}

// A connection let go while a dropped device's run waits uncommitted on it (the Debug menu's
// archive replacing it) undoes that run as it closes. A connection made later in the same place
// in memory is another one: its commit takes out only the runs waiting on it, and the rows the
// first run's numbers would cover there, of an archived device of the same identifier, stay.
TEST_F(ArchiveTransactionTest, ARunLeftOnAConnectionLetGoTakesNothingOutOfTheNextOneInItsPlace) {
  const std::string id = "8888888888888888888888888888888888888888";
  auto harvested = Device(id, Content(20, 10, 3));
  ASSERT_FALSE(Run(harvested)->failed);
  const auto committed = Committed(id);
  const auto deviceRow = test::QueryRows(file, "SELECT * FROM devices WHERE identifier='" + id + "'");
  ASSERT_NE(committed, std::vector<std::string>{"0,0,0"});
  archive->Close();

  // Both connections are made in one place, as the allocator may well do.
  alignas(ProtectedDB) std::array<std::byte, sizeof(ProtectedDB)> place{};
  const auto destroy = [](ProtectedDB* db) { db->~ProtectedDB(); };
  {
    ProtectedDBPtr first(new (place.data()) ProtectedDB(), destroy);
    ArchiveSchema::MakeNewArchive(*first);
    ArchiveSchema::UpdateDatabase(*first);
    auto dropped = Device(id, Content(30, 25, 6), first);
    dropped->isDragitem = true;
    ASSERT_FALSE(test::RunToEnd(dropped, first)->failed);
    ASSERT_GT(Count(*first, "message", id), 0);
  }
  ProtectedDBPtr second(new (place.data()) ProtectedDB(FolderItem::FromPath(file.string()), true), destroy);
  ASSERT_TRUE(second->Connect()) << second->ErrorMessage();
  // A dropped device of its own keeps a transaction open there until the commit.
  const std::string other = "9999999999999999999999999999999999999999";
  auto droppedHere = Device(other, Content(5, 5, 1), second);
  droppedHere->isDragitem = true;
  ASSERT_FALSE(test::RunToEnd(droppedHere, second)->failed);

  ASSERT_TRUE(ArchiveTransaction::CommitArchive(*second));
  EXPECT_EQ(Committed(id), committed);
  EXPECT_EQ(test::QueryRows(file, "SELECT * FROM devices WHERE identifier='" + id + "'"), deviceRow);
  EXPECT_EQ(Count(*second, "message", other) + Count(*second, "call", other), 0);
  EXPECT_FALSE(droppedHere->wasArchived);
}

}  // namespace
}  // namespace qrv
