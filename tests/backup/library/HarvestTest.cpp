// The device collection: harvest of a backup root, duplicates, failures, the device list text and
// the list rows made from it.
#include "LibraryTestSupport.h"

#include <cstdio>

#include "backup/library/DeviceList.h"
#include "platform/text/Strings.h"

namespace qrv::test {
namespace {

namespace fs = std::filesystem;

class HarvestTest : public LibraryTest {
protected:
  // The new collection is also made the application's own, so code that goes through app.data
  // works on the same object as the test.
  std::shared_ptr<QRVData> Collection() {
    app.data = std::make_shared<QRVData>(false);
    return app.data;
  }

  // Lists the keys by index, so comparisons cover the filing order as well as the set of keys.
  static std::vector<std::string> Keys(const QRVData& data) {
    std::vector<std::string> keys;
    for (std::int64_t i = 0; i < data.Count(); ++i) keys.push_back(data.Key(i).StringValue());
    return keys;
  }
};

TEST_F(HarvestTest, RootGivesOneDevicePerBackup) {
  const std::vector<RootDevice> devices = WriteBackupRoot(app.Root());
  // Taken before the harvest so that the comparison further down catches any file added, changed
  // or removed under the backup root.
  const Fingerprint before = FingerprintOf(app.Root());
  auto data = Collection();
  data->Harvest();

  std::vector<std::string> expected;
  for (const RootDevice& d : devices) expected.push_back(d.identifier);
  EXPECT_EQ(Keys(*data), expected) << "one device per backup folder, in the folder's sorted order";
  EXPECT_TRUE(app.versionWarning()) << "the root holds a backup of a newer system";
  for (const RootDevice& d : devices) {
    qrvDevicePtr device = data->Device(d.identifier);
    ASSERT_TRUE(device) << d.folder;
    EXPECT_EQ(device->name(), d.name) << d.folder;
    EXPECT_EQ(device->IsEncrypted, d.encrypted) << d.folder;
    EXPECT_EQ(
        device->backup_format(),
        d.folder == "ufed" ? "UFED" : (d.folder == "mbdb-4" || d.folder == "newer-5" ? "mbdb" : "MobileSync"))
        << d.folder;
  }
  EXPECT_EQ(FingerprintDiff(before, FingerprintOf(app.Root())), std::vector<std::string>{});

  // The device list: one row per device, the lock and no key for the encrypted one.
  const std::string text = data->ListDevices();
  EXPECT_FALSE(text.ends_with("\r"));
  const std::vector<std::string> rows = Split(text, "\r");
  // The loop below indexes both lists with one counter, so unequal sizes must stop the test here.
  ASSERT_EQ(rows.size(), devices.size());
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const RootDevice& d = devices[i];
    qrvDevicePtr device = data->Device(d.identifier);
    DatePtr date = device->LastBackupDate();
    const std::string version = d.encrypted ? "Encrypted" : d.version;
    // A row is icon, name, date and version parted by tabs, then a zero character and the key. The
    // zero is built with a count because the literal "\0" would convert to an empty string. An
    // encrypted device ends right after the zero, leaving the key blank.
    const std::string expectedRow = std::string(d.encrypted ? "@devicelock" : "@deviceicon") + "\t" + d.name +
                                    "\t" + date->LongDate() + " " + date->ShortTime() + "\t" + version +
                                    std::string(1, '\0') + (d.encrypted ? "" : d.identifier);
    EXPECT_EQ(rows[i], expectedRow) << d.folder;
  }
}

TEST_F(HarvestTest, SkipsWhatIsNoBackupAndGoesOnAfterAFailure) {
  BackupBuilder(app.Root() / "a", BackupForm::Mbdb)
      .Info("A", "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa", "4.0")
      .Write();
  // Two broken neighbours, one cut off in the middle and one that is no list at all, sort between
  // good backups "a" and "c". Finding "c" shows that a failure costs its own folder and not the
  // rest of the run.
  WriteFile(app.Root() / "b" / "Info.plist", "<plist><dict><key>broken");
  WriteFile(app.Root() / "b0" / "Info.plist", "no property list at all");
  BackupBuilder(app.Root() / "c", BackupForm::Mbdb)
      .Info("C", "cccccccccccccccccccccccccccccccccccccccc", "4.0")
      .Write();
  WriteFile(app.Root() / "d.txt", "file");
  const fs::path elsewhere = Sandbox::NewFolder("linked");
  BackupBuilder(elsewhere, BackupForm::Mbdb)
      .Info("E", "eeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeee", "4.0")
      .Write();
  // A linked folder counts like a real one, so its device appears under the key E carries, while
  // the plain file d.txt is passed over.
  fs::create_directory_symlink(elsewhere, app.Root() / "e-link");

  auto data = Collection();
  data->Harvest();
  EXPECT_EQ(Keys(*data), (std::vector<std::string>{"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa",
                                                   "cccccccccccccccccccccccccccccccccccccccc",
                                                   "eeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeee"}));
  EXPECT_TRUE(Logged("QRVData.Harvest Exception"));

  auto empty = std::make_shared<QRVData>(false);
  // Removing the root deletes the link itself and not the folder it points to. The fresh
  // collection then meets an existing root with nothing in it.
  fs::remove_all(app.Root());
  fs::create_directories(app.Root());
  empty->Harvest();
  EXPECT_EQ(empty->Count(), 0);
}

TEST_F(HarvestTest, BackupsOfOneDeviceAreAllKept) {
  const std::string id = "9999999999999999999999999999999999999999";
  BackupBuilder(app.Root() / "A", BackupForm::Mbdb).Info("First", id, "4.0", 300000000).Write();
  BackupBuilder(app.Root() / "B", BackupForm::Mbdb).Info("Second", id, "4.0", 300000000).Write();
  // One hundred seconds later than the other two, so this is the newest backup and must end up
  // under the plain identifier.
  BackupBuilder(app.Root() / "C", BackupForm::Mbdb).Info("Third", id, "4.0", 300000100).Write();
  auto data = Collection();
  data->Harvest();

  const std::string stamp = "20100705-052000";
  // The result follows from filing in folder order: A takes the plain key; B, equally old, takes
  // it over and A moves to the stamped key; C takes it over in turn, and B, whose stamp is already
  // used, gets "-2".
  EXPECT_EQ(Keys(*data), (std::vector<std::string>{id, id + "-" + stamp, id + "-" + stamp + "-2"}));
  EXPECT_EQ(data->Device(id)->name(), "Third");
  EXPECT_EQ(data->Device(id + "-" + stamp + "-2")->name(), "Second");
  EXPECT_EQ(data->Device(id + "-" + stamp)->name(), "First");
  qrvDevicePtr refiled = data->Device(id + "-" + stamp + "-2");
  // Re-filing changes the key in the list held in memory, but identifier() keeps the value it read
  // earlier. Code that looks a device up in the collection must therefore use the filed key.
  EXPECT_EQ(refiled->info->KeyValue("Target Identifier").StringValue(), id + "-" + stamp + "-2");
  EXPECT_EQ(refiled->identifier(), id) << "the identifier read before stays";

  // Each row of the device list opens its own backup: its key is the one the device is filed
  // under, and the row shows that device's name.
  const std::string nul(1, '\0');
  std::vector<std::string> rowKeys;
  for (const std::string& row : Split(data->ListDevices(), "\r")) {
    // Fields count from 1: the part after the zero character is the key, and within the first part
    // the second tab field is the name, following the icon.
    const std::string key = NthField(row, nul, 2);
    rowKeys.push_back(key);
    qrvDevicePtr device = data->Device(key);
    ASSERT_TRUE(device) << key;
    EXPECT_EQ(NthField(NthField(row, nul, 1), "\t", 2), device->name()) << key;
  }
  EXPECT_EQ(rowKeys, Keys(*data));
}

// Copies of one backup folder: one identifier, one date to the second. Each takes the next
// number, and the harvest's work grows with the folders alone: the 300th twin costs no more
// look-ups than the second (the numbers used to be tried from 2 up for every twin).
TEST_F(HarvestTest, TwinsOfOneSecondCostTheHarvestNoMoreThanOtherFolders) {
  const std::string id = "8989898989898989898989898989898989898989";
  const int twins = 300;
  for (int i = 0; i < twins; ++i) {
    char name[16];
    // Three padded digits make the sorted folder order equal the numeric one, on which the
    // expected names below depend. "copy-299" needs nine bytes with its terminator, well within
    // the buffer.
    std::snprintf(name, sizeof name, "copy-%03d", i);
    WriteFile(app.Root() / name / "Info.plist",
              XmlPlistText(PlistValue::Dict({{"Display Name", PlistValue::String(name)},
                                             {"Target Identifier", PlistValue::String(id)},
                                             {"Last Backup Date", PlistValue::Date(300000000)}})));
  }
  auto data = Collection();
  data->Harvest();
  ASSERT_EQ(data->Count(), twins);
  const std::string stamp = id + "-20100705-052000";
  std::vector<std::string> expected{id, stamp};
  // The first displaced twin has the bare stamp, so numbers begin at 2. Two keys plus the numbers
  // 2 to 299 make the 300 expected.
  for (int n = 2; n < twins; ++n) expected.push_back(stamp + "-" + std::to_string(n));
  EXPECT_EQ(Keys(*data), expected);
  // Each later twin takes over the plain identifier, so the last folder holds it and the first was
  // the first to be moved.
  EXPECT_EQ(data->Device(id)->name(), "copy-299");
  EXPECT_EQ(data->Device(stamp)->name(), "copy-000");
  EXPECT_EQ(data->Device(stamp + "-2")->name(), "copy-001");
  // Allows four look-ups per folder, 1200 in all. Trying the numbers from 2 for every twin would
  // need about 300 * 300 / 2 = 45000, far beyond the limit.
  EXPECT_LE(data->KeyLookups(), static_cast<std::uint64_t>(4 * twins));
}

TEST_F(HarvestTest, NamesCannotShiftOrSplitTheListRows) {
  const std::string nul(1, '\0');
  const std::string a = "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa";
  const std::string b = "bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb";
  BackupBuilder(app.Root() / "a", BackupForm::Mbdb)
      .Info("Tab\there\rCR\nLF\x01SOH\x7f", a, "4.2\r1", 300000000, true)
      .Write();
  BackupBuilder(app.Root() / "b", BackupForm::Mbdb).Info("Plain", b, "4.0").Write();
  auto data = Collection();
  data->Harvest();
  ASSERT_EQ(data->Device(a)->name(), "Tab\there\rCR\nLF\x01SOH\x7f") << "the backup's own name is kept";

  const std::vector<std::string> rows = Split(data->ListDevices(), "\r");
  ASSERT_EQ(rows.size(), 2u);
  const std::vector<std::string> cells = Split(rows[0], nul);
  ASSERT_EQ(cells.size(), 2u);
  EXPECT_EQ(cells[1], a);
  const std::vector<std::string> fields = Split(cells[0], "\t");
  ASSERT_EQ(fields.size(), 4u);
  // Each control character becomes exactly one space, DEL included, which accounts for the space
  // at the end. Only the list text is altered; the device keeps its name, as checked above.
  EXPECT_EQ(fields[1], "Tab here CR LF SOH ");
  EXPECT_EQ(fields[3], "4.2 1");
  EXPECT_EQ(Split(rows[1], nul).back(), b);
}

TEST_F(HarvestTest, ListRowsFromText) {
  const std::string nul(1, '\0');
  // Newer backups first by time (a text sort would put "December" before "July"), undated last,
  // the icon only where the row names one.
  const std::string text = "@deviceicon\tOld\tWednesday, December 31, 2008 14:05\t3.1.2" + nul + "id-old" +
                           "\r" + "Plain\tno date\t1.0" + nul + "id-plain" + "\r" +
                           "@devicelock\tLocked\tSunday, July 4, 2010 09:00\tEncrypted" + nul + "\r" +
                           "@deviceicon" + nul + "id-icon";
  main.statuses.clear();
  const std::vector<DeviceListRow> rows = DeviceList::Util_DataboxList(text);
  ASSERT_EQ(rows.size(), 4u);
  EXPECT_EQ(rows[0].columns[0], "Locked\rSunday, July 4, 2010 09:00\rEncrypted");
  // A row without a key gets "/" and "beep" where a row with one gets "i" and the key itself. The
  // icon is taken off the text, and the remaining fields are joined by carriage returns.
  EXPECT_EQ(rows[0].columns[1], "/");
  EXPECT_EQ(rows[0].columns[2], "beep");
  EXPECT_EQ(rows[0].icon, "@devicelock");
  EXPECT_EQ(rows[1].columns[0], "Old\rWednesday, December 31, 2008 14:05\r3.1.2");
  EXPECT_EQ(rows[1].columns[1], "i");
  EXPECT_EQ(rows[1].columns[2], "id-old");
  EXPECT_FALSE(rows[1].columns[3].empty());
  EXPECT_EQ(rows[2].columns[0], "Plain\rno date\r1.0");
  EXPECT_EQ(rows[2].icon, "") << "a row naming no icon gets none";
  // An undated row leaves this column empty, while the dated row above fills it. Undated rows go
  // last and here keep the order they had in the text.
  EXPECT_EQ(rows[2].columns[3], "");
  // With no tab in the row, the icon name is also the whole text, so it appears in both places.
  EXPECT_EQ(rows[3].columns[0], "@deviceicon");
  EXPECT_EQ(rows[3].icon, "@deviceicon");
  EXPECT_EQ(rows[3].columns[2], "id-icon");
  ASSERT_EQ(main.statuses.size(), 4u);
  EXPECT_EQ(main.statuses.front().DoubleValue(), 0.0);
  EXPECT_EQ(main.statuses.back().DoubleValue(), 100.0);

  main.statuses.clear();
  // Progress from 0 to 100 over n rows has n - 1 steps, which is zero for a single row. That case
  // has to report 100 and not divide by nothing.
  EXPECT_EQ(DeviceList::Util_DataboxList("@deviceicon\tOne" + nul + "k").size(), 1u);
  ASSERT_EQ(main.statuses.size(), 1u);
  EXPECT_EQ(main.statuses.front().DoubleValue(), 100.0) << "one row is all the work";
  // Empty text must give no rows, not one blank row.
  EXPECT_TRUE(DeviceList::Util_DataboxList("").empty());
  // A row that lacks the zero character altogether is treated like one with an empty key.
  const std::vector<DeviceListRow> bare = DeviceList::Util_DataboxList("@deviceicon\tNo cells");
  ASSERT_EQ(bare.size(), 1u);
  EXPECT_EQ(bare[0].columns[2], "beep");
}

TEST_F(HarvestTest, FinishStopsTreeBuilders) {
  WriteBackupRoot(app.Root());
  auto data = Collection();
  data->Harvest();
  // Asking for the file tree is what sets a builder thread going, giving Finish something to stop.
  data->DeviceAt(0)->filetree();
  data->Finish();
  EXPECT_NE(data->DeviceAt(0)->TreeThread, nullptr);
  // The state is read straight after Finish with no waiting, so Finish must not return while the
  // builder still runs. The thread object itself stays with the device.
  EXPECT_EQ(data->DeviceAt(0)->TreeThread->State(), ThreadState::NotRunning);
}

}  // namespace
}  // namespace qrv::test
