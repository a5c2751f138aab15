// The two starters of the archive thread: the display path and the queued path.
#include "archive/ArchiveStarter.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "archive/ArchiveDeviceFixture.h"
#include "archive/ArchiveLocation.h"
#include "archive/ArchiveTestSupport.h"
#include "common/buildSettings.h"
#include "fixtures/Sandbox.h"
#include "fixtures/SqliteFixture.h"
#include "platform/files/FolderItem.h"
#include "platform/files/SpecialFolder.h"
#include "platform/runtime/Application.h"

namespace qrv {
namespace {

namespace fs = std::filesystem;
using test::Count;
using test::DeviceContent;
using test::VersionBand;

class ArchiveStarterTest : public test::ArchiveTest {
protected:
  void SetUp() override {
    buildSettings::File_enableDirectRead(false);
    fs::create_directories(SpecialFolder::Documents()->NativePath());
    app.data = std::make_shared<QRVData>();
    ArchiveLocation::InitializeArchive(*app.data, app.data->Archive());
  }
  void TearDown() override { buildSettings::File_enableDirectRead(true); }

  qrvDevicePtr AddDevice(const std::string& id, std::size_t messages) {
    const DeviceContent content = test::GeneratedContent(9, VersionBand::From40000, messages, 5, 2);
    const fs::path folder = test::WriteDeviceBackup(
        test::Sandbox::NewFolder("backup") / id, VersionBand::From40000, id, content, test::BackupForm::Mbdb);
    qrvDevicePtr device = test::LoadDevice(folder, app.data->Archive());
    app.data->Value(Variant(id), Variant(device));
    return device;
  }
  std::int64_t Calls(const std::string& id) { return Count(*app.data->Archive(), "call", id); }

  // Starts the queued path for the device on a thread of its own; `result` gets the thread the
  // path returns.
  std::shared_ptr<Thread> StartQueued(const qrvDevicePtr& device, std::shared_ptr<QRVArchiveThread>& result) {
    auto queued = std::make_shared<Thread>([this, device, &result] {
      result = ArchiveStarter::MakeArchive(*app.data, archiver, device, false);
    });
    queued->Run();
    return queued;
  }

  std::shared_ptr<Thread> archiver;
};

TEST_F(ArchiveStarterTest, TheQueuedPathRunsOneRegisteredThreadAtATimeAndClearsIt) {
  const std::string a = "aaaa000000000000000000000000000000000000";
  const std::string b = "bbbb000000000000000000000000000000000000";
  qrvDevicePtr deviceA = AddDevice(a, 50);
  qrvDevicePtr deviceB = AddDevice(b, 5);

  // A's queued run is registered and under way on a thread of its own when B's starter comes.
  std::shared_ptr<QRVArchiveThread> threadA;
  auto queued = StartQueued(deviceA, threadA);
  while (!archiver) Application::YieldToNextThread();
  auto threadB = ArchiveStarter::MakeArchive(*app.data, archiver, deviceB, false);
  test::WaitEnded(*queued);

  ASSERT_TRUE(threadA && threadB);
  EXPECT_EQ(threadA->status, 100);
  EXPECT_EQ(threadB->status, 100);
  EXPECT_EQ(archiver, nullptr);
  EXPECT_EQ(Calls(a), 5);
  EXPECT_EQ(Calls(b), 5);
  // B's copy began only after A's had ended.
  EXPECT_EQ(test::Rows(*app.data->Archive(), "SELECT (SELECT max(_rowid_) FROM call WHERE device_id='" + a +
                                                 "') < (SELECT min(_rowid_) FROM call WHERE device_id='" + b +
                                                 "')"),
            std::vector<std::string>{"1"});
  EXPECT_TRUE(deviceA->Displayable());
}

TEST_F(ArchiveStarterTest, TheDisplayPathWaitsForAnotherDevicesRunAndRaisesItsOwnDevicesThread) {
  const std::string a = "aaaa111111111111111111111111111111111111";
  const std::string b = "bbbb111111111111111111111111111111111111";
  qrvDevicePtr deviceA = AddDevice(a, 200);
  qrvDevicePtr deviceB = AddDevice(b, 5);

  // A's queued run, registered and under way on a thread of its own.
  std::shared_ptr<QRVArchiveThread> threadA;
  auto queued = StartQueued(deviceA, threadA);
  while (!archiver) Application::YieldToNextThread();
  auto registered = std::dynamic_pointer_cast<QRVArchiveThread>(archiver);
  ASSERT_NE(registered, nullptr);

  // Displaying A itself starts nothing new: A's thread only gets a higher priority.
  EXPECT_EQ(ArchiveStarter::MakeArchive(*app.data, archiver, deviceA, true), registered);
  EXPECT_EQ(registered->Priority(), 20);

  // Displaying B part way through A's copy: A is never suspended; B's run begins after A's.
  while (Count(*app.data->Archive(), "message", a) == 0) Application::YieldToNextThread();
  bool suspended = false;
  auto watcher = std::make_shared<Thread>([&] {
    while (registered->State() != ThreadState::NotRunning) {
      suspended = suspended || registered->State() == ThreadState::Suspended;
      Application::YieldToNextThread();
    }
  });
  watcher->Run();
  auto threadB = ArchiveStarter::MakeArchive(*app.data, archiver, deviceB, true);
  ASSERT_NE(threadB, nullptr);
  EXPECT_EQ(threadB->status, 100);
  EXPECT_EQ(threadB->Priority(), 5);
  EXPECT_TRUE(deviceB->Displayable());
  EXPECT_EQ(registered->status, 100);
  EXPECT_FALSE(suspended);

  test::WaitEnded(*queued);
  test::WaitEnded(*watcher);
  EXPECT_EQ(archiver, nullptr);
  EXPECT_EQ(Calls(a), 5);
  EXPECT_EQ(Calls(b), 5);
  EXPECT_EQ(test::Rows(*app.data->Archive(),
                       "SELECT (SELECT max(_rowid_) FROM message WHERE device_id='" + a +
                           "') < (SELECT min(_rowid_) FROM message WHERE device_id='" + b + "')"),
            std::vector<std::string>{"1"});
}

TEST_F(ArchiveStarterTest,
       ARunThatFailsAfterTheDisplayPathCameLeavesNothingAndTheDisplayedDeviceKeepsItsRows) {
  // An archive file, so that what was committed can be read beside the connection.
  const fs::path file = fs::path(SpecialFolder::Documents()->NativePath()) / "Quorvane.data";
  fs::remove(file);
  app.preferences->SetKey("/Options/ddat", Variant(true));
  ArchiveLocation::InitializeArchive(*app.data, app.data->Archive());
  ASSERT_EQ(app.data->Archive()->DatabaseName(), "DISK NEW UPDATED");
  const std::string a = "aaaa222222222222222222222222222222222222";
  const std::string b = "bbbb222222222222222222222222222222222222";
  qrvDevicePtr deviceA = AddDevice(a, 200);
  qrvDevicePtr deviceB = AddDevice(b, 5);
  // A's run fails at its very end, after all its copies.
  app.data->Archive()->SQLExecute(
      "CREATE TEMP TRIGGER refuse_a BEFORE UPDATE OF updated ON devices WHEN "
      "new.identifier='" +
      a + "' BEGIN SELECT RAISE(ABORT, 'refused'); END");
  ASSERT_FALSE(app.data->Archive()->Error()) << app.data->Archive()->ErrorMessage();
  const auto committed = [&](const std::string& id) {
    return test::QueryRows(file, "SELECT (SELECT count(*) FROM message WHERE device_id='" + id +
                                     "') + (SELECT count(*) FROM call WHERE device_id='" + id +
                                     "') + (SELECT count(*) FROM note_bodies WHERE device_id='" + id +
                                     "')")[0];
  };
  const auto visible = [&](const std::string& id) {
    return std::to_string(Count(*app.data->Archive(), "message", id) + Calls(id) +
                          Count(*app.data->Archive(), "note_bodies", id));
  };

  std::shared_ptr<QRVArchiveThread> threadA;
  auto queued = StartQueued(deviceA, threadA);
  while (Count(*app.data->Archive(), "message", a) == 0) Application::YieldToNextThread();
  auto threadB = ArchiveStarter::MakeArchive(*app.data, archiver, deviceB, true);
  test::WaitEnded(*queued);

  ASSERT_TRUE(threadA && threadB);
  EXPECT_TRUE(threadA->failed);
  EXPECT_FALSE(threadB->failed);
  EXPECT_EQ(visible(a), "0");
  EXPECT_EQ(committed(a), "0");
  EXPECT_EQ(Calls(b), 5);
  EXPECT_EQ(committed(b), visible(b));
  EXPECT_TRUE(deviceB->wasArchived);
  EXPECT_FALSE(deviceA->wasArchived);
}

TEST_F(ArchiveStarterTest, TheRunOverAllDevicesStopsAtTheFinishSignalAndCommits) {
  AddDevice("cccc000000000000000000000000000000000000", 5);
  AddDevice("dddd000000000000000000000000000000000000", 5);
  app.data->FinishSignal = true;
  ArchiveStarter::MakeArchiveAll(*app.data, archiver);
  EXPECT_FALSE(app.data->IsArchiving);
  EXPECT_EQ(Calls("cccc000000000000000000000000000000000000"), 0);
  // However the run ends, the status line is left showing the program's version.
  ASSERT_FALSE(window.statuses.empty());
  EXPECT_EQ(window.StatusTexts().back(), app.versionInfo);

  app.data->FinishSignal = false;
  window.statuses.clear();
  ArchiveStarter::MakeArchiveAll(*app.data, archiver);
  EXPECT_EQ(Calls("cccc000000000000000000000000000000000000"), 5);
  EXPECT_EQ(Calls("dddd000000000000000000000000000000000000"), 5);
  EXPECT_FALSE(app.data->IsArchiving);
  ASSERT_FALSE(window.statuses.empty());
  EXPECT_EQ(window.StatusTexts().back(), app.versionInfo);
}

// Each path redraws the window once as its thread starts, after the status line says it works.
TEST_F(ArchiveStarterTest, EachPathRedrawsTheWindowAsItsThreadStarts) {
  qrvDevicePtr device = AddDevice("ffff000000000000000000000000000000000000", 5);
  for (const bool display : {true, false}) {
    SCOPED_TRACE(display ? "display path" : "queued path");
    window.refreshes.clear();
    window.statuses.clear();
    auto thread = ArchiveStarter::MakeArchive(*app.data, archiver, device, display);
    ASSERT_NE(thread, nullptr);
    EXPECT_EQ(thread->status, 100);
    ASSERT_FALSE(window.statuses.empty());
    EXPECT_EQ(window.StatusTexts().front(), "Processing");
    // Redrawn once, with that status already shown.
    ASSERT_EQ(window.refreshes.size(), 1u);
    EXPECT_GE(window.refreshes.front(), 1u) << "redrawn before the status line said it works";
  }
}

// With protection on, the run after the first device moves the generations of its backups on and
// deletes the old "+1", whose device leaves the collection before its turn. Every other device is
// still archived: none is skipped because the collection shrank under the run.
TEST_F(ArchiveStarterTest, TheRunOverAllDevicesArchivesEveryDeviceProtectionLeaves) {
  const fs::path root = test::Sandbox::NewFolder("root");
  app.root = FolderItem::FromPath(root.string());
  app.preferences->SetKey("/Options/AnCS", Variant(true));
  const std::string id(40, 'a');
  const DeviceContent content = test::GeneratedContent(3, VersionBand::From40000, 2, 2, 1);
  const std::int64_t day = 86400;
  for (const auto& [suffix, date] : {std::pair<std::string, std::int64_t>{"", 300000000},
                                     {" QRV +0", 300000000 - day},
                                     {" QRV +1", 300000000 - 2 * day}}) {
    const fs::path folder = test::WriteDeviceBackup(root / (id + suffix), VersionBand::From40000, id, content,
                                                    test::BackupForm::Mbdb, date);
    if (!suffix.empty()) test::MarkProtected(folder);
  }
  test::WriteDeviceBackup(root / std::string(40, 'f'), VersionBand::From40000, std::string(40, 'f'), content);
  app.data->Harvest();
  ASSERT_EQ(app.data->Count(), 4);
  std::vector<qrvDevicePtr> devices;
  for (std::int64_t i = 0; i < app.data->Count(); ++i) devices.push_back(app.data->DeviceAt(i));

  ArchiveStarter::MakeArchiveAll(*app.data, archiver);
  ASSERT_EQ(app.data->Count(), 3) << "the device of the deleted generation left";
  for (const qrvDevicePtr& device : devices) {
    SCOPED_TRACE(device->BackupFolder()->Name());
    bool held = false;
    for (std::int64_t i = 0; i < app.data->Count(); ++i) held = held || app.data->DeviceAt(i) == device;
    EXPECT_EQ(device->wasArchived, held);
  }
}

TEST_F(ArchiveStarterTest, AFailedRunEndsTheWaitAndLeavesTheDeviceNotDisplayable) {
  qrvDevicePtr device = AddDevice("eeee000000000000000000000000000000000000", 5);
  fs::remove_all(device->BackupFolder()->NativePath());
  for (const bool display : {true, false}) {
    auto thread = ArchiveStarter::MakeArchive(*app.data, archiver, device, display);
    ASSERT_NE(thread, nullptr);
    EXPECT_EQ(archiver, nullptr);
    // The display path runs the thread, which fails; the queued path does not run it at all.
    EXPECT_EQ(thread->failed, display);
    EXPECT_EQ(thread->status, display ? 100 : -1);
    EXPECT_FALSE(device->wasArchived);
  }
}

}  // namespace
}  // namespace qrv
