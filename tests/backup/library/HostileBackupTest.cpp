// Backups made by somebody else, read as an attacker who controls the folder would shape them:
// pipes, links leading out of the backup, names that meet in the tree.
#include <algorithm>
#include <chrono>

#include "LibraryTestSupport.h"
#include "backup/index/QRVmanifest.h"
#include "fixtures/HostileFixtures.h"
#include "fixtures/PlistFixtures.h"

namespace qrv::test {
namespace {

namespace fs = std::filesystem;

class HostileBackupTest : public LibraryTest {
protected:
  void SetUp() override { devices = WriteBackupRoot(app.Root()); }

  // Loads the device and reads what the window reads at start: the file tree and the counts.
  void Browse(const fs::path& folder) {
    qrvDevicePtr device;
    try {
      device = Load(folder);
    } catch (const std::exception&) {
      return;  // a device whose Info.plist does not read is not loaded: the harvest skips it
    }
    if (!device->info) return;
    device->filetree();
    device->direct_smsCount();
    device->direct_noteCount();
  }

  std::vector<RootDevice> devices;
};

std::string Hashed(const std::string& domain, const std::string& path) { return HashedName(domain, path); }

TEST_F(HostileBackupTest, NamedPipesNeverStopTheProgram) {
  const fs::path root = app.Root();
  // Each case puts a pipe in place of one file a device reads at start.
  const std::vector<std::pair<std::string, fs::path>> cases = {
      {"Info.plist", root / "inline-2" / "Info.plist"},
      {"Manifest.plist", root / "mbdb-4" / "Manifest.plist"},
      {"Manifest.mbdx", root / "mbdb-4" / "Manifest.mbdx"},
      {"hashed database", root / "mbdb-4" / Hashed("HomeDomain", "Library/SMS/sms.db")},
      {"record file", root / "info-3" / (Hashed("HomeDomain", "Library/Notes/notes.db") + ".mdinfo")},
      {".mddata", root / "info-3" / (Hashed("HomeDomain", "Library/SMS/sms.db") + ".mddata")},
      {"PhoneInfo.xml", root / "ufed" / "Lockdown Service" / "PhoneInfo.xml"},
      {"UFED database", root / "ufed" / "Backup Service" / "Library" / "SMS" / "sms.db"},
  };
  for (const auto& [what, path] : cases) {
    fs::remove(path);
    FifoTrap fifo(path);
    const auto start = std::chrono::steady_clock::now();
    Browse(path.parent_path().filename() == "Lockdown Service" ||
                   path.string().find("Backup Service") != std::string::npos
               ? root / "ufed"
               : path.parent_path());
    EXPECT_FALSE(fifo.Sprung()) << what << ": the program waited on the pipe";
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1)) << what;
  }
}

// A small Info.plist, Manifest.plist or tree cache whose array refers thousands of times to one long
// string: 141 KB that would be a document of 656 MB. It is refused as a damaged file wherever the
// program opens it, and nothing is ever written from it: the backup is left byte for byte.
TEST_F(HostileBackupTest, ASmallListThatExpandsToHundredsOfMegabytesIsADamagedFile) {
  const fs::path root = app.Root();
  const auto found =
      std::find_if(devices.begin(), devices.end(), [](const RootDevice& d) { return d.folder == "mbdb-4"; });
  ASSERT_NE(found, devices.end());
  const RootDevice mbdb = *found;
  const fs::path folder = root / mbdb.folder;
  for (const std::uint64_t references : {std::uint64_t{1000}, std::uint64_t{65536}}) {
    SCOPED_TRACE(std::to_string(references) + " references");
    const std::string hostile = SharedStringPlist(references, 10000,
                                                  {{"Target Identifier", mbdb.identifier},
                                                   {"Display Name", "Spread Phone"},
                                                   {"Product Version", "4.2.1"}});

    // Info.plist: the device is not filed (as for any Info.plist that does not read), and neither
    // the harvest nor protection nor a rename writes anything.
    fs::remove_all(root);
    devices = WriteBackupRoot(root);
    WriteFile(folder / "Info.plist", hostile);
    const Fingerprint before = FingerprintOf(root);
    log.Clear();
    auto data = std::make_shared<QRVData>(false);
    app.data = data;
    data->Harvest();
    EXPECT_FALSE(data->HasKey(Variant(mbdb.identifier)));
    EXPECT_EQ(data->Count(), static_cast<std::int64_t>(devices.size()) - 1);
    EXPECT_TRUE(Logged("bplist.readpliststream malformed data @" + (folder / "Info.plist").string()));
    EXPECT_TRUE(Logged("QRVData.Harvest Exception"));
    data->AnceStore(true);
    EXPECT_EQ(FingerprintDiff(before, FingerprintOf(root)), std::vector<std::string>{});

    // A device loaded before its Info.plist became one: a rename or protection reads the file
    // again to write it, and leaves it as it is.
    fs::remove_all(root);
    devices = WriteBackupRoot(root);
    qrvDevicePtr held = Load(folder);
    WriteFile(folder / "Info.plist", hostile);
    const Fingerprint loaded = FingerprintOf(root);
    EXPECT_THROW(held->name("Renamed"), UnsupportedFormatException);
    EXPECT_EQ(FingerprintDiff(loaded, FingerprintOf(root)), std::vector<std::string>{});

    // Manifest.plist: refused, whether read with its data (the encryption flag) or without (the
    // file tree's hashes); the device is read without it.
    fs::remove_all(root);
    devices = WriteBackupRoot(root);
    WriteFile(folder / "Manifest.plist", hostile);
    const Fingerprint manifest = FingerprintOf(root);
    log.Clear();
    qrvDevicePtr device = Load(folder);
    ASSERT_TRUE(device->info);
    EXPECT_TRUE(Logged("bplist.readpliststream malformed data @" + (folder / "Manifest.plist").string()));
    device->filetree();
    EXPECT_EQ(device->direct_smsCount(), mbdb.messages);
    QRVmanifest list(Item(folder / "Manifest.plist"));
    EXPECT_FALSE(list.xmlplist);
    EXPECT_EQ(FingerprintDiff(manifest, FingerprintOf(root)), std::vector<std::string>{});

    // A tree cache of that shape.
    const fs::path cache = folder / (mbdb.identifier + ".qrvdata");
    WriteFile(cache, hostile);
    for (bool skipdata : {false, true}) {
      log.Clear();
      bplist tree(Item(cache), skipdata);
      EXPECT_FALSE(tree.xmlplist) << skipdata;
      EXPECT_TRUE(Logged("bplist.readpliststream malformed data @" + cache.string()));
    }
  }
}

// Files of the user's that a backup's links point at: a database with more messages than any
// backup of the root holds, so a count that reaches it shows at once.
class EscapingLinksTest : public HostileBackupTest {
protected:
  void SetUp() override {
    HostileBackupTest::SetUp();
    outside = Sandbox::NewFolder("users-own");
    WriteSmsDb(outside / "Library" / "SMS" / "sms.db", {"a", "b", "c", "d", "e", "f", "g"});
    before = FingerprintOf(outside);
  }
  void TearDown() override {
    EXPECT_EQ(FingerprintDiff(before, FingerprintOf(outside)), std::vector<std::string>{});
  }

  // Puts a link to the outside database in place of a file of the backup.
  void LinkOut(const fs::path& file) {
    fs::remove(file);
    fs::create_symlink(outside / "Library" / "SMS" / "sms.db", file);
  }

  fs::path outside;
  Fingerprint before;
};

TEST_F(EscapingLinksTest, DataFilesLeadingOutOfTheBackupAreRefusedAndBookedAsBad) {
  const fs::path root = app.Root();
  const std::vector<std::pair<std::string, fs::path>> cases = {
      {"hashed data file", root / "mbdb-4" / Hashed("HomeDomain", "Library/SMS/sms.db")},
      {".mddata", root / "info-3" / (Hashed("HomeDomain", "Library/SMS/sms.db") + ".mddata")},
      {"inline record", root / "inline-2" / (Hashed("HomeDomain", "Library/SMS/sms.db") + ".mdbackup")},
      {"UFED file", root / "ufed" / "Backup Service" / "Library" / "SMS" / "sms.db"},
  };
  for (const auto& [what, path] : cases) {
    SCOPED_TRACE(what);
    LinkOut(path);
    const fs::path folder = what == "UFED file" ? root / "ufed" : path.parent_path();
    qrvDevicePtr device = Load(folder);
    ASSERT_TRUE(device->info);
    EXPECT_NE(device->direct_smsCount(), 7) << "the outside database was read";
    QRVmdbackupPtr sms = device->mdbackup("/Files/HomeDomain/Library/SMS/sms.db");
    EXPECT_TRUE(!sms || !sms->Datafile() ||
                sms->Datafile()->AbsolutePath().find("users-own") == std::string::npos);
    if (what != "UFED file") {
      // Booked as a bad file of the backup.
      EXPECT_GE(device->TreeBadCount, 1);
    }
  }
}

TEST_F(EscapingLinksTest, UfedBackupServiceThatIsALinkIsNotWalked) {
  const fs::path extraction = app.Root() / "ufed";
  fs::remove_all(extraction / "Backup Service");
  fs::create_symlink(outside, extraction / "Backup Service");
  qrvDevicePtr device = Load(extraction);
  ASSERT_TRUE(device->info);
  EXPECT_EQ(device->direct_smsCount(), 0);
  EXPECT_TRUE(Logged("qrvDevice.Util_UFEDprocessFolderitem skips the folder link"));
  for (const auto& entry : fs::directory_iterator(device->BackupFolder()->NativePath())) {
    EXPECT_NE(entry.path().extension(), ".mdalias") << entry.path();
  }
}

TEST_F(EscapingLinksTest, ForeignAliasRecordInABackupIsNotFollowed) {
  // A backup that carries an alias record naming the user's database, with ".." to reach it.
  const fs::path folder = app.Root() / "info-3";
  const std::string climb =
      (folder / ".." / ".." / outside.filename() / "Library" / "SMS" / "sms.db").string();
  WriteFile(folder / (Hashed("HomeDomain", "Library/SMS/sms.db") + ".mdalias"),
            XmlPlistText(PlistValue::Dict({{"Path", PlistValue::String("Library/SMS/sms.db")},
                                           {"Domain", PlistValue::String("HomeDomain")},
                                           {"QRVmdalias", PlistValue::String(climb)},
                                           {"QRVmdaliasRoot", PlistValue::String("/")}})));
  fs::remove(folder / (Hashed("HomeDomain", "Library/SMS/sms.db") + ".mdinfo"));
  fs::remove(folder / (Hashed("HomeDomain", "Library/SMS/sms.db") + ".mddata"));
  qrvDevicePtr device = Load(folder);
  ASSERT_TRUE(device->info);
  EXPECT_NE(device->direct_smsCount(), 7);
  // The record itself, read as the full tree reads it, leads nowhere outside.
  auto record = std::make_shared<QRVmdbackup>(
      Item(folder / (Hashed("HomeDomain", "Library/SMS/sms.db") + ".mdalias")), std::string());
  EXPECT_TRUE(Logged("ignored QRVmdalias"));
  FolderItemPtr data = record->Datafile();
  EXPECT_TRUE(!data || data->AbsolutePath().find("users-own") == std::string::npos);
}

}  // namespace
}  // namespace qrv::test
