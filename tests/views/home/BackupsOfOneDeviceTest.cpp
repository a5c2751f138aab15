// Several backups of one phone in the device list: each row opens, names and renames its own
// backup, also after protection has moved their folders during the session.
#include <gtest/gtest.h>

#include <ctime>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "app/App.h"
#include "archive/QRVDataArchive.h"
#include "backup/library/QRVData.h"
#include "backup/library/qrvDevice.h"
#include "common/StringTools.h"
#include "fixtures/BackupFixtures.h"
#include "fixtures/DeviceDatabases.h"
#include "fixtures/HomeFixtures.h"
#include "fixtures/NavigationFixture.h"
#include "fixtures/Sandbox.h"
#include "platform/db/RecordSet.h"
#include "platform/files/FolderItem.h"
#include "platform/runtime/DesktopServices.h"
#include "plist/bplist.h"
#include "ui/controls/DataList.h"
#include "ui/window/Main.h"

namespace qrv::test {
namespace {

namespace fs = std::filesystem;

constexpr const char* kId = "5151515151515151515151515151515151515151";

class BackupsOfOneDeviceTest : public NavigationFixture {
protected:
  void TearDown() override {
    FinishData();
    NavigationFixture::TearDown();
  }

  // A 4.2.1 phone of the identifier kId with its calls and notes.
  static HomeDevice Phone(const std::string& folder, const std::string& name, std::int64_t since2001,
                          int calls, int notes) {
    HomeDevice d = HomePhone(folder, kId, name, since2001);
    d.calls = calls;
    d.notes = notes;
    return d;
  }
  // Seconds since 2001 of `days` days before now: recent enough for no stale-backup warning.
  static std::int64_t DaysAgo(int days) {
    return static_cast<std::int64_t>(std::time(nullptr)) - kUnixAt2001 - days * 86400;
  }

  // The row of the main list whose first line is `text`; -1 when there is none.
  static int RowOf(const std::string& text) {
    const DataList& list = *MainWindow().Databox;
    for (int row = 0; row < list.ListCount(); ++row) {
      if (StringTools::firstLine(list.Cell(row, 0)) == text) return row;
    }
    return -1;
  }

  // The home screen's text of a category row by its title ("Call History\r3 call records").
  static std::string Category(const std::string& title) {
    const int row = RowOf(title);
    return row < 0 ? "no row " + title : MainWindow().Databox->Cell(row, 0);
  }

  // The device list as the first screen, as Back to it leaves the window.
  static Main& ShowDevices() {
    Main& w = MainWindow();
    w.init_NavXML();
    w.Display_ListDevices();
    return w;
  }

  // Opens the device of a row of the device list, as a double-click does.
  static Main& Open(const std::string& name) {
    Main& w = ShowDevices();
    const int row = RowOf(name);
    EXPECT_GE(row, 0) << name;
    if (row >= 0) w.UI_DataboxPick(row);
    return w;
  }

  // The call history of a 4.x phone: its key path in the file tree, and its data file's name.
  static std::string CallsPath() {
    const DeviceFileLocation calls = CallHistoryDbLocation(VersionBand::From40000);
    return "/Files/" + calls.domain + "/" + calls.path;
  }
  static std::string CallsFile() {
    const DeviceFileLocation calls = CallHistoryDbLocation(VersionBand::From40000);
    return HashedName(calls.domain, calls.path);
  }
};

// Three backups of one phone, two of them made in the same second: every row opens its own, and
// its verbs (Rename, Info, Reveal Folder) act on that backup alone.
TEST_F(BackupsOfOneDeviceTest, EveryRowOpensAndRenamesItsOwnBackup) {
  const fs::path root = Sandbox::NewFolder("twins-root");
  const std::int64_t twins = DaysAgo(2);
  const std::vector<HomeDevice> backups = {Phone("a", "Phone A", twins, 1, 1),
                                           Phone("b", "Phone B", twins, 2, 1),
                                           Phone("c", "Phone C", DaysAgo(1), 3, 1)};
  for (const HomeDevice& d : backups) WriteHomeDevice(root, d);
  HarvestRoot(root);
  Main& w = ShowDevices();
  ASSERT_EQ(w.Databox->ListCount(), 3);

  std::set<std::string> keys;
  for (const HomeDevice& d : backups) {
    SCOPED_TRACE(d.name);
    Open(d.name);
    ASSERT_TRUE(w.CurrentDevice());
    EXPECT_EQ(w.CurrentDevice()->BackupFolder()->Name(), d.folder);
    EXPECT_EQ(Category("Call History"), "Call History\r" + std::to_string(d.calls) + " call records");
    ShowDevices();
    keys.insert(w.Databox->Cell(RowOf(d.name), 2));
  }
  EXPECT_EQ(keys.size(), 3u) << "each row has a key of its own";

  // Info and Reveal Folder show the row's own backup.
  std::vector<DesktopServices::Call> revealed;
  DesktopServices::SetOpenerForTesting([&](const DesktopServices::Call& call) { revealed.push_back(call); });
  for (const HomeDevice& d : backups) {
    SCOPED_TRACE(d.name);
    ShowDevices();
    Answer({DialogAnswer::Choose("Info")});
    w.UI_DisclosureClicked(RowOf(d.name));
    EXPECT_NE(w.Content().find(d.name), std::string::npos);
    ShowDevices();
    Answer({DialogAnswer::Choose("Reveal Folder")});
    w.UI_DisclosureClicked(RowOf(d.name));
    ASSERT_FALSE(revealed.empty());
    EXPECT_TRUE(revealed.back().target.ends_with("/" + d.folder)) << revealed.back().target;
  }
  DesktopServices::SetOpenerForTesting(nullptr);

  // Renaming the second of the twins writes its own Info.plist and no other.
  const std::string infoA = ReadFile(root / "a" / "Info.plist");
  const std::string infoC = ReadFile(root / "c" / "Info.plist");
  ShowDevices();
  Answer({DialogAnswer::Choose("Rename"), DialogAnswer::Choose("OK", "Work phone")});
  w.UI_DisclosureClicked(RowOf("Phone B"));
  bplist renamed(FolderItem::FromPath((root / "b" / "Info.plist").string()), false);
  EXPECT_EQ(renamed.KeyValue("/Display Name").StringValue(), "Work phone");
  EXPECT_EQ(ReadFile(root / "a" / "Info.plist"), infoA);
  EXPECT_EQ(ReadFile(root / "c" / "Info.plist"), infoC);
  EXPECT_GE(RowOf("Work phone"), 0) << "the list shows the new name at once";
  EXPECT_GE(RowOf("Phone A"), 0);
  EXPECT_GE(RowOf("Phone C"), 0);
}

// A link of a device's pages (a camera roll, a message's picture) names the backup it was made
// from: followed, it opens that backup, not the other backup of the phone.
TEST_F(BackupsOfOneDeviceTest, ALinkOpensTheBackupOfThePageItIsOn) {
  const fs::path root = Sandbox::NewFolder("links-root");
  const std::vector<HomeDevice> backups = {Phone("old", "Old", DaysAgo(3), 1, 1),
                                           Phone("new", "New", DaysAgo(1), 2, 1)};
  for (const HomeDevice& d : backups) WriteHomeDevice(root, d);
  HarvestRoot(root);
  for (const HomeDevice& d : backups) {
    SCOPED_TRACE(d.name);
    Main& w = Open(d.name);
    ASSERT_TRUE(w.CurrentDevice());
    const std::string key = Main::NAV_LinkKey(*w.CurrentDevice());
    ShowDevices();
    EXPECT_EQ(key, w.Databox->Cell(RowOf(d.name), 2));
    w.NAV_LoadURL("qrv://backups/" + key + "/files");
    ASSERT_TRUE(w.CurrentDevice());
    EXPECT_EQ(w.CurrentDevice()->BackupFolder()->Name(), d.folder);
  }
}

// With "Always protect backups" on, opening a device protects it: its folder takes the name
// "<id> QRV +0" while the device is open. The device goes on reading its backup there: the
// counts of its home screen, its call page with the hash of the database it names, its notes,
// and the export of a file.
TEST_F(BackupsOfOneDeviceTest, AProtectedDeviceReadsItsBackupWhereItWasMoved) {
  ScopedArchiveHooks hooks;
  TheTestApp().prefs()->SetKey("/Options/AnCS", Variant(true));
  const fs::path root = Sandbox::NewFolder("protected-root");
  WriteHomeDevice(root, Phone(kId, "Phone", DaysAgo(1), 3, 2));
  HarvestRoot(root);
  const fs::path zero = root / (std::string(kId) + " QRV +0");

  Main& w = Open("Phone");
  ASSERT_TRUE(fs::exists(zero / "Info.plist.backup")) << "the backup was protected";
  EXPECT_EQ(Category("Call History"), "Call History\r3 call records");
  EXPECT_EQ(Category("Notes"), "Notes\r2 note records");

  // The call page names its database with the hash of the file where it lies now.
  Answer({DialogAnswer::Choose("Yes")});
  w.UI_DataboxPick(RowOf("Call History"));
  ASSERT_EQ(asked_.size(), 1u);
  EXPECT_EQ(asked_[0].prompt, "Include Source Info?");
  ASSERT_TRUE(w.Shown().records);
  EXPECT_EQ(w.Shown().records->RecordCount(), 3);
  EXPECT_NE(w.Content().find(HexText(Sha1(ReadFile(zero / CallsFile())))), std::string::npos);

  w.Display_ListCategories();
  w.UI_DataboxPick(RowOf("Notes"));
  EXPECT_EQ(w.Databox->ListCount(), 2);

  const fs::path out = Sandbox::NewFolder("exported");
  w.Export_File(Variant(CallsPath()), out.string(), false);
  EXPECT_EQ(ReadFile(out / "call_history.db"), ReadFile(zero / CallsFile()));
}

// Protection also moves the generation before it ("+0" to "+1") while its device is listed. Each
// row then shows and exports its own backup: the older one does not read the newer backup that
// took its former name.
TEST_F(BackupsOfOneDeviceTest, EachBackupIsReadWhereProtectionMovedIt) {
  ScopedArchiveHooks hooks;
  TheTestApp().prefs()->SetKey("/Options/AnCS", Variant(true));
  const fs::path root = Sandbox::NewFolder("generations-root");
  const std::string zero = std::string(kId) + " QRV +0";
  const std::string one = std::string(kId) + " QRV +1";
  WriteHomeDevice(root, Phone(kId, "Newer", DaysAgo(1), 3, 1));
  MarkProtected(WriteHomeDevice(root, Phone(zero, "Older", DaysAgo(3), 1, 1)));
  HarvestRoot(root);

  Main& w = Open("Newer");
  ASSERT_TRUE(fs::exists(root / one / "Info.plist.backup")) << "the older backup moved on";
  EXPECT_EQ(Category("Call History"), "Call History\r3 call records");

  Open("Older");
  ASSERT_TRUE(w.CurrentDevice());
  EXPECT_EQ(w.CurrentDevice()->BackupFolder()->Name(), one);
  EXPECT_EQ(Category("Call History"), "Call History\r1 call records");
  Answer({DialogAnswer::Choose("No")});
  w.UI_DataboxPick(RowOf("Call History"));
  ASSERT_TRUE(w.Shown().records);
  EXPECT_EQ(w.Shown().records->RecordCount(), 1);
  const fs::path out = Sandbox::NewFolder("exported");
  w.Export_File(Variant(CallsPath()), out.string(), false);
  EXPECT_EQ(ReadFile(out / "call_history.db"), ReadFile(root / one / CallsFile()));
}

}  // namespace
}  // namespace qrv::test
