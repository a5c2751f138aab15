// Renaming devices and backups, and temporary devices made from dropped folders.
#include "LibraryTestSupport.h"
#include "backup/library/MainDeviceActions.h"
#include "platform/text/Strings.h"

namespace qrv::test {
namespace {

namespace fs = std::filesystem;
using namespace MainDeviceActions;

// Serves as both the folder name and the device identifier, so a test can tell the two apart once
// one of them changes.
constexpr const char* kTempDevice = "4242424242424242424242424242424242424242";

class TempDeviceTest : public LibraryTest {
protected:
  // Writes a small backup into the app root and then harvests it. The order matters: harvesting
  // reads what is on disk, so the builder must have written its files first. The returned pointer
  // is the same object as app.data, so a test sees the changes made through either.
  std::shared_ptr<QRVData> Harvested() {
    BackupBuilder b(app.Root() / kTempDevice, BackupForm::Mbdb);
    b.Info("Phone", kTempDevice, "4.2.1");
    // The content is plain text, not a database; these tests need the file to be listed, not
    // opened.
    b.Add("HomeDomain", "Library/SMS/sms.db", "not read");
    b.Write();
    app.data = std::make_shared<QRVData>(false);
    app.data->Harvest();
    return app.data;
  }
};

// The rename acts on main.current, which therefore has to be set first; the first argument has no
// bearing on the result here.
TEST_F(TempDeviceTest, RenameChangesOnlyTheDisplayName) {
  auto data = Harvested();
  qrvDevicePtr device = data->Device(kTempDevice);
  main.current = device;
  const fs::path info = app.Root() / kTempDevice / "Info.plist";
  const std::string before = ReadFile(info);

  // The device is called "Phone", so "PHONE" differs in case alone. The file stays byte for byte
  // the same, yet the list is still shown again, which takes the counter from 0 to 1.
  Util_RenameBackup("ignored", "PHONE");
  EXPECT_EQ(ReadFile(info), before) << "a change of letter case only writes nothing";
  EXPECT_EQ(main.listShown, 1);

  Util_RenameBackup("ignored", "Work Phone");
  EXPECT_EQ(main.listShown, 2);
  // Parsed again from disk, so the check covers what was saved and not just what the device object
  // holds.
  bplist saved(Item(info), false);
  EXPECT_EQ(saved.KeyValue("Display Name").StringValue(), "Work Phone");
  EXPECT_NE(data->ListDevices().find("\tWork Phone\t"), std::string::npos);
  EXPECT_TRUE(fs::exists(app.Root() / kTempDevice)) << "the folder keeps its name";

  // Without a current device there is nothing to rename, and the call throws instead of returning
  // quietly.
  main.current.reset();
  EXPECT_THROW(Util_RenameBackup("", "x"), NilObjectException);
}

// A name is written into Info.plist as it was typed, in the form the file has: any reader of
// property lists reads it whole, and so does the program when it reads the file again.
TEST_F(TempDeviceTest, RenameWritesTheNameAsTyped) {
  std::vector<fs::path> written;
  std::vector<std::string> typedNames;
  for (const bool binary : {false, true}) {
    SCOPED_TRACE(binary ? "binary" : "XML");
    // Both rounds use the same folder name, so the XML backup has to go before the binary one is
    // built.
    fs::remove_all(app.Root());
    BackupBuilder b(app.Root() / kTempDevice, BackupForm::Mbdb);
    b.Info("Phone", kTempDevice, "4.2.1", 300000000, binary);
    b.Write();
    app.data = std::make_shared<QRVData>(false);
    app.data->Harvest();
    main.current = app.data->Device(kTempDevice);
    const fs::path info = app.Root() / kTempDevice / "Info.plist";
    for (const TypedName& typed : TypedNames()) {
      SCOPED_TRACE(typed.name);
      Util_RenameBackup("ignored", typed.name);
      EXPECT_EQ(main.current->name(), typed.name);
      EXPECT_EQ(ReadFile(info).starts_with("bplist"), binary) << "saved in the form it was read in";
      // The next name overwrites this Info.plist, and the next round deletes it. Each result is
      // therefore copied to a folder of its own, and written and typedNames grow in step so that
      // they can be compared by position at the end.
      written.push_back(Sandbox::NewFolder("renamed") / "Info.plist");
      fs::copy_file(info, written.back());
      typedNames.push_back(typed.name);
      // In the XML round, names flagged escapeAsText skip this reload through Load; they still
      // take part in the plistlib comparison below.
      if (binary || !typed.escapeAsText) {
        EXPECT_EQ(Load(app.Root() / kTempDevice)->name(), typed.name);
      }
    }
  }
  // Skipping comes after the loops, so the checks above have run even on a machine without Python.
  if (!HavePython()) GTEST_SKIP() << "python3 with plistlib is not available";
  EXPECT_EQ(PlistlibDisplayNames(written), typedNames);
}

// A name the device's binary Info.plist holds (written by another writer, whichever form of string
// it took there) is the name the device list shows, and a rename of the device, which writes other
// keys of that list, leaves it as it was in the file ("Device Name" holds it too).
TEST_F(TempDeviceTest, ANameReadFromABinaryListStaysAsItReads) {
  std::vector<fs::path> written;
  std::vector<std::string> expected;
  for (const TypedName& typed : TypedNames()) {
    SCOPED_TRACE(typed.name);
    fs::remove_all(app.Root());
    BackupBuilder b(app.Root() / kTempDevice, BackupForm::Mbdb);
    b.Info(typed.name, kTempDevice, "4.2.1", 300000000, true);
    b.Write();
    app.data = std::make_shared<QRVData>(false);
    app.data->Harvest();
    main.current = app.data->Device(kTempDevice);
    // Stops the test here, because the next line dereferences the pointer.
    ASSERT_NE(main.current, nullptr);
    EXPECT_EQ(main.current->name(), typed.name);
    // The surrounding tabs make the match cover a whole field, so a name that is merely part of a
    // longer one does not count. This has to be checked before the rename below changes the shown
    // name.
    EXPECT_NE(app.data->ListDevices().find("\t" + typed.name + "\t"), std::string::npos)
        << app.data->ListDevices();
    Util_RenameBackup("ignored", "Work Phone");
    const fs::path info = app.Root() / kTempDevice / "Info.plist";
    bplist saved(Item(info), false);
    EXPECT_EQ(saved.KeyValue("Device Name").StringValue(), typed.name);
    EXPECT_EQ(saved.KeyValue("Display Name").StringValue(), "Work Phone");
    written.push_back(Sandbox::NewFolder("kept") / "Info.plist");
    fs::copy_file(info, written.back());
    expected.push_back(typed.name);
  }
  if (!HavePython()) GTEST_SKIP() << "python3 with plistlib is not available";
  EXPECT_EQ(PlistlibValues(written, "Device Name"), expected);
}

// A taken target name throws and leaves both folders as they were. A free one moves the folder and
// writes the new name into two keys of Info.plist, while the device object keeps its old
// identifier and is still found under it.
TEST_F(TempDeviceTest, RenameBackupRenamesTheFolderAndNeverReplaces) {
  auto data = Harvested();
  qrvDevicePtr device = data->Device(kTempDevice);
  WriteFile(app.Root() / "Taken" / "keep.txt", "keep");
  EXPECT_THROW(device->RenameBackup("Taken"), IOException);
  EXPECT_EQ(ReadFile(app.Root() / "Taken" / "keep.txt"), "keep");
  EXPECT_TRUE(fs::exists(app.Root() / kTempDevice / "Info.plist"));

  device->RenameBackup("Renamed Backup");
  EXPECT_FALSE(fs::exists(app.Root() / kTempDevice));
  bplist saved(Item(app.Root() / "Renamed Backup" / "Info.plist"), false);
  EXPECT_EQ(saved.KeyValue("Display Name").StringValue(), "Renamed Backup");
  EXPECT_EQ(saved.KeyValue("Unique Identifier").StringValue(), "Renamed Backup");
  EXPECT_EQ(device->identifier(), kTempDevice);
  EXPECT_EQ(data->Device(kTempDevice), device);
}

// The dropped copy carries the same identifier as the harvested device, so it takes that device's
// place and the count stays at 1.
TEST_F(TempDeviceTest, DroppedCopyReplacesTheHarvestedDevice) {
  auto data = Harvested();
  const fs::path copy = Sandbox::NewFolder("dropped") / "copy";
  fs::copy(app.Root() / kTempDevice, copy, fs::copy_options::recursive);
  const Fingerprint before = FingerprintOf(copy);

  qrvDevicePtr temp = Util_ProcessTempDeviceFolder(Item(copy));
  ASSERT_TRUE(temp);
  EXPECT_TRUE(temp->isDragitem);
  // The prefix exists only in the info held in memory, giving "TEMP4242..."; the lookup below
  // still uses the plain identifier, and the fingerprint at the end shows that the file on disk
  // did not change.
  EXPECT_EQ(temp->info->KeyValue("Unique Identifier").StringValue(), std::string("TEMP") + kTempDevice);
  EXPECT_EQ(data->Count(), 1);
  EXPECT_EQ(data->Device(kTempDevice), temp);
  EXPECT_EQ(CountFields(data->ListDevices(), "\r"), 1);
  EXPECT_TRUE(temp->Displayable()) << "prepared before the list is shown";
  EXPECT_TRUE(temp->filetree());
  EXPECT_EQ(main.covers, std::vector<bool>{true});
  EXPECT_EQ(main.listShown, 1);
  EXPECT_EQ(FingerprintDiff(before, FingerprintOf(copy)), std::vector<std::string>{})
      << "nothing on disk records it";
}

TEST_F(TempDeviceTest, DroppedFolderThatIsNoBackupFilesNothing) {
  auto data = Harvested();
  struct Case {
    std::string folder;
    std::string file;
    std::string content;
  };
  // Three ways to fail: no Info.plist at all, one that is not a property list, and one that breaks
  // off in the middle of a tag.
  const std::vector<Case> cases = {
      {"holiday pictures", "a.jpg", "jpeg"},
      {"unreadable info", "Info.plist", "this is no property list"},
      {"cut info", "Info.plist", "<plist version=\"1.0\"><dict><key>Display Name</key><str"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.folder);
    // Alerts are cleared so that each case can expect exactly one. The covers and the list counter
    // are not reset, so their checks also hold for the cases before.
    main.alerts.clear();
    const fs::path folder = Sandbox::NewFolder(c.folder);
    WriteFile(folder / c.file, c.content);
    const Fingerprint before = FingerprintOf(folder);
    qrvDevicePtr device;
    EXPECT_NO_THROW(device = Util_ProcessTempDeviceFolder(Item(folder)));
    EXPECT_EQ(device, nullptr);
    EXPECT_EQ(data->Count(), 1);
    ASSERT_EQ(main.alerts.size(), 1u);
    EXPECT_NE(main.alerts[0][0].find(folder.filename().string()), std::string::npos);
    EXPECT_TRUE(main.covers.empty());
    EXPECT_EQ(main.listShown, 0);
    EXPECT_EQ(FingerprintDiff(before, FingerprintOf(folder)), std::vector<std::string>{});
  }
  // Asks the archive database itself, after all the cases, since a stray row there would not show
  // in the in-memory count.
  EXPECT_EQ(app.data->Archive()->SQLSelect("SELECT * FROM devices")->RecordCount(), 1)
      << "only the harvested device";
}

// The order sets up the failure: the device is loaded while its folder exists, the folder is then
// removed, and only after that is the device asked to prepare itself.
TEST_F(TempDeviceTest, ReadinessWaitEndsWhenThePreparationFails) {
  auto data = Harvested();
  const fs::path copy = Sandbox::NewFolder("vanishing") / "copy";
  fs::copy(app.Root() / kTempDevice, copy, fs::copy_options::recursive);
  qrvDevicePtr device = Load(copy);
  fs::remove_all(copy);
  device->Displayable(false);
  // No tree can be built: the preparing run ends; the wait ends with it.
  EXPECT_FALSE(device->Displayable());
  // The log line shows that the preparation ran and stopped at the absent folder, so the false
  // result above has the expected cause.
  EXPECT_TRUE(Logged("QRVData.MakeArchive no backup folder"));
}

}  // namespace
}  // namespace qrv::test
