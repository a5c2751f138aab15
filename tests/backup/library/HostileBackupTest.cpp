// Backups made by somebody else, read as an attacker who controls the folder would shape them:
// pipes, links leading out of the backup, names that meet in the tree.
#include <algorithm>

#include "LibraryTestSupport.h"
#include "backup/index/QRVmanifest.h"
#include "fixtures/HostileFixtures.h"
#include "fixtures/PlistFixtures.h"
#include "fixtures/ScopedQueryLimit.h"
#include "fixtures/SqliteFixture.h"
#include "platform/db/Database.h"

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
    Browse(path.parent_path().filename() == "Lockdown Service" ||
                   path.string().find("Backup Service") != std::string::npos
               ? root / "ufed"
               : path.parent_path());
    EXPECT_FALSE(fifo.Sprung()) << what << ": the program waited on the pipe";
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

// A count over a virtual table (full-text search over an endless view: a "table" by type) is not
// run at all, and a count the query time limit cuts is no number: both are "unknown" (-1), as for
// a database that does not open, and are not tried again.
TEST_F(HostileBackupTest, ACountOverAVirtualTableOrCutByTheLimitIsUnknown) {
  ScopedQueryLimit limit(0.5);
  const fs::path dbs = Sandbox::NewFolder("endless");
  MakeDatabase(dbs / "calls.db",
               EndlessVirtualTableSql("call", {"date", "address", "duration", "flags", "id"}));
  std::vector<std::string> many(50000, "a message");
  WriteSmsDb(dbs / "sms.db", many);
  const fs::path folder = Sandbox::NewFolder("slow") / "backup";
  BackupBuilder b(folder, BackupForm::Mbdb);
  b.Info("Slow", "5656565656565656565656565656565656565656", "4.2.1");
  b.Add("WirelessDomain", "Library/CallHistory/call_history.db", ReadFile(dbs / "calls.db"));
  b.Add("HomeDomain", "Library/SMS/sms.db", ReadFile(dbs / "sms.db"));
  b.Write();

  qrvDevicePtr device = Load(folder);
  ASSERT_TRUE(device->Databases().HasKey(Variant("Call History")));
  EXPECT_EQ(device->direct_callCount(), -1);
  EXPECT_TRUE(Logged("Database_Utils.OnlyTables: call is no table"));
  EXPECT_EQ(device->direct_callCount(), -1);

  // No time at all: the count of 50,000 messages is cut at its first turn.
  Database::QueryTimeLimit(0);
  log.Clear();
  EXPECT_EQ(device->direct_smsCount(), -1);
  EXPECT_TRUE(Logged("qrvDevice.CountIn: counting message was cut short"));
  Database::QueryTimeLimit(0.5);
  EXPECT_EQ(device->direct_smsCount(), -1) << "not tried again";
  EXPECT_EQ(Load(folder)->direct_smsCount(), 50000) << "another device object counts afresh";

  // Stopped before its limit (Esc, a quit), a count may have been of a sound database that is only
  // slow: the next look counts again.
  Database::QueryTimeLimit(120);
  qrvDevicePtr stopped = Load(folder);
  Database::SetStopCheck([] { return true; });
  EXPECT_EQ(stopped->direct_smsCount(), -1);
  Database::SetStopCheck(nullptr);
  EXPECT_EQ(stopped->direct_smsCount(), 50000) << "counted again once nothing stops it";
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

// A backup folder whose files are links into another backup of the root: read through them, it
// would be listed as that other device, with its identifier and its files' names. Every file read
// from inside a backup folder must be a regular file of that folder, not a link.
class LinkedFilesTest : public HostileBackupTest {
protected:
  // A folder "mirror" in the root holding a link to every entry of the backup `of`; the entries
  // named in `own` are copies instead.
  fs::path Mirror(const std::string& of, const std::vector<std::string>& own = {}) {
    const fs::path source = app.Root() / of;
    const fs::path mirror = app.Root() / "mirror";
    fs::remove_all(mirror);
    fs::create_directories(mirror);
    for (const auto& entry : fs::directory_iterator(source)) {
      const std::string name = entry.path().filename().string();
      if (std::find(own.begin(), own.end(), name) != own.end()) {
        fs::copy(entry.path(), mirror / name, fs::copy_options::recursive);
      } else if (entry.is_directory()) {
        fs::create_directory_symlink(entry.path(), mirror / name);
      } else {
        fs::create_symlink(entry.path(), mirror / name);
      }
    }
    return mirror;
  }

  // Gives the mirror's own Info.plist an identifier and a name of its own.
  static void OwnInfo(const fs::path& mirror) {
    WriteFile(mirror / "Info.plist",
              XmlPlistText(PlistValue::Dict({{"Display Name", PlistValue::String("Mirror")},
                                             {"Target Identifier", PlistValue::String(std::string(40, 'f'))},
                                             {"Product Version", PlistValue::String("4.2.1")},
                                             {"Last Backup Date", PlistValue::Date(340000000)}})));
  }

  const RootDevice& Device(const std::string& folder) const {
    return *std::find_if(devices.begin(), devices.end(),
                         [&](const RootDevice& d) { return d.folder == folder; });
  }
};

TEST_F(LinkedFilesTest, AFolderOfLinksIsNotListedAsTheBackupTheyLeadTo) {
  for (const std::string of : {"mbdb-4", "info-3", "inline-2"}) {
    SCOPED_TRACE(of);
    const fs::path mirror = Mirror(of);
    log.Clear();
    auto data = std::make_shared<QRVData>(false);
    app.data = data;
    data->Harvest();
    EXPECT_EQ(data->Count(), static_cast<std::int64_t>(devices.size())) << "the mirror is no device";
    ASSERT_TRUE(data->Device(Device(of).identifier));
    EXPECT_EQ(data->Device(Device(of).identifier)->BackupFolder()->Name(), of);
    EXPECT_TRUE(Logged("qrvDevice.initDevice Info.plist of mirror is no file of the backup"));
    EXPECT_THROW(Load(mirror), UnsupportedFormatException);
  }
}

TEST_F(LinkedFilesTest, IndexAndRecordFilesThatAreLinksAreNotRead) {
  // The mirror's own Info.plist, and links for every other file: its tree names none of the other
  // backup's files, and nothing of it is counted.
  for (const std::string of : {"mbdb-4", "info-3", "inline-2"}) {
    SCOPED_TRACE(of);
    const fs::path mirror = Mirror(of, {"Info.plist"});
    OwnInfo(mirror);
    log.Clear();
    qrvDevicePtr device = Load(mirror);
    ASSERT_TRUE(device->info);
    EXPECT_EQ(device->name(), "Mirror");
    device->makeFileTree(false);
    std::shared_ptr<bplist> tree = device->filetree();
    ASSERT_TRUE(tree);
    for (const std::string path :
         {"HomeDomain/Library/SMS/sms.db", "HomeDomain/Library/Notes/notes.db",
          "HomeDomain/Library/Notes/notes.sqlite", "HomeDomain/Library/CallHistory/call_history.db",
          "WirelessDomain/Library/CallHistory/call_history.db", "MediaDomain/Library/SMS/Parts/00/1-1.jpg",
          "CameraRollDomain/Media/DCIM/100APPLE/IMG_0001.JPG"}) {
      EXPECT_EQ(tree->KeyValue("/Files/" + path).StringValue(), bplist::kNotFound) << path;
    }
    EXPECT_EQ(device->direct_smsCount(), 0);
    EXPECT_EQ(device->Databases().Count(), 0);
  }

  // A Manifest.plist that is a link (to the encrypted backup's) is not read: neither its flag nor
  // its hashes.
  const fs::path mirror = Mirror("mbdb-4", {"Info.plist"});
  OwnInfo(mirror);
  fs::remove(mirror / "Manifest.plist");
  fs::create_symlink(app.Root() / "crypt" / "Manifest.plist", mirror / "Manifest.plist");
  log.Clear();
  qrvDevicePtr device = Load(mirror);
  EXPECT_FALSE(device->IsEncrypted);
  EXPECT_TRUE(Logged("qrvDevice.initDevice Manifest.plist of mirror is no file of the backup"));
}

TEST_F(LinkedFilesTest, AUfedExtractionOfLinksIsNoDevice) {
  const fs::path ufed = app.Root() / "ufed";
  // "Lockdown Service" a link to the extraction's, or its PhoneInfo.xml a link.
  for (bool folderLink : {true, false}) {
    SCOPED_TRACE(folderLink ? "folder link" : "file link");
    const fs::path mirror = app.Root() / "mirror";
    fs::remove_all(mirror);
    if (folderLink) {
      fs::create_directories(mirror);
      fs::create_directory_symlink(ufed / "Lockdown Service", mirror / "Lockdown Service");
    } else {
      fs::create_directories(mirror / "Lockdown Service");
      fs::create_symlink(ufed / "Lockdown Service" / "PhoneInfo.xml",
                         mirror / "Lockdown Service" / "PhoneInfo.xml");
    }
    fs::create_directory_symlink(ufed / "Backup Service", mirror / "Backup Service");
    qrvDevicePtr device = Load(mirror);
    EXPECT_FALSE(device->info);
  }
  // Files of the extraction that are links are not imported, wherever they lead.
  fs::remove(ufed / "Backup Service" / "Library" / "Notes" / "notes.db");
  fs::create_symlink(ufed / "Backup Service" / "Library" / "SMS" / "sms.db",
                     ufed / "Backup Service" / "Library" / "Notes" / "notes.db");
  qrvDevicePtr device = Load(ufed);
  ASSERT_TRUE(device->info);
  EXPECT_EQ(device->direct_smsCount(), 2);
  EXPECT_EQ(device->direct_noteCount(), 0);
  EXPECT_TRUE(Logged("qrvDevice.Util_UFEDprocessFolderitem skips " +
                     (ufed / "Backup Service" / "Library" / "Notes" / "notes.db").string()));
}

}  // namespace
}  // namespace qrv::test
