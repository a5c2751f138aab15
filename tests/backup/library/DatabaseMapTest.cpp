// The database map per version band, the look-ups between paths, hashed names and tree nodes, the
// file tree waits and the direct counts, on real backup folders.
#include "LibraryTestSupport.h"
#include "backup/library/CoreRestoreMethods.h"
#include "common/MyLocalizableStrings.h"
#include "platform/runtime/Timer.h"
#include "platform/xml/XmlDocument.h"

namespace qrv::test {
namespace {

namespace fs = std::filesystem;

// Each test gets a freshly written root with one backup folder per form and version, and the list
// of what each should hold. Device loads a new object for each call, so caches of tree, map and
// counts are not shared between two calls, even for the same folder.
class DatabaseMapTest : public LibraryTest {
protected:
  void SetUp() override { devices = WriteBackupRoot(app.Root()); }

  qrvDevicePtr Device(const std::string& folder) { return Load(app.Root() / folder); }

  // Reads the keys by position, so comparisons with the result check the order of the map's
  // entries as well as their names.
  static std::vector<std::string> Keys(Dictionary& map) {
    std::vector<std::string> keys;
    for (std::int64_t i = 0; i < map.Count(); ++i) keys.push_back(map.Key(i).StringValue());
    return keys;
  }

  std::vector<RootDevice> devices;
};

TEST_F(DatabaseMapTest, MapPerVersionBand) {
  using V = std::vector<std::string>;
  struct Case {
    std::string folder;
    V keys;
    std::string smsPath;
  };
  const std::vector<Case> cases = {
      {"old-1", {"SMS Messages"}, "/RootDomain/Library/SMS/sms.db"},
      {"inline-2", {"SMS Messages", "Call History", "Notes"}, "/HomeDomain/Library/SMS/sms.db"},
      {"info-3", {"SMS Messages", "Call History", "Notes"}, "/HomeDomain/Library/SMS/sms.db"},
      // Its calendar file is no database: found out when opened, and left out.
      {"mbdb-4", {"SMS Messages", "Call History", "Notes"}, "/HomeDomain/Library/SMS/sms.db"},
      // Encrypted: version 0 looks for the RootDomain paths, which the backup does not have.
      {"crypt", {}, ""},
  };
  for (const Case& c : cases) {
    // No tree is built by hand here: asking for the databases makes the device build one itself,
    // which the log entry checked below shows.
    qrvDevicePtr device = Device(c.folder);
    Dictionary& map = device->Databases();
    EXPECT_EQ(Keys(map), c.keys) << c.folder;
    for (std::int64_t i = 0; i < map.Count(); ++i) {
      auto entry = map.ValueAt(i).As<DatabaseMapEntry>();
      ASSERT_TRUE(entry && entry->record) << c.folder << " " << map.Key(i).StringValue();
      EXPECT_TRUE(entry->record->IsValid);
    }
    if (!c.smsPath.empty()) {
      DatabasePtr db = device->Database("sms messages");
      ASSERT_TRUE(db) << c.folder;
      // The look-up ignores the case of the name. Both spellings must return the same object, so
      // callers share one database instead of each opening its own.
      EXPECT_EQ(device->Database("SMS Messages"), db) << "one database object for every caller";
    }
    // A name that is not in the map gives null. Callers have to test the result before use.
    EXPECT_EQ(device->Database("Mitteilungen"), nullptr);
    EXPECT_EQ(device->Database("ContactPhotos"), nullptr);
    EXPECT_TRUE(Logged("QRVdevice.makeFileTree")) << c.folder;
  }
  // The call history of system 4 lies in the wireless domain.
  auto calls = Device("mbdb-4")->Databases().Value(Variant("Call History")).As<DatabaseMapEntry>();
  ASSERT_TRUE(calls);
  EXPECT_EQ(calls->record->Path(), "/Files/WirelessDomain/Library/CallHistory/call_history.db");
}

TEST_F(DatabaseMapTest, VersionBoundariesChooseTheLocations) {
  // One backup holding each database at every location, with a different number of rows per
  // location, so the counts tell which location the map chose.
  const fs::path db = Sandbox::NewFolder("bands");
  // The row counts serve as labels: messages have 1 row in the RootDomain and 2 in the HomeDomain,
  // calls 1 in the HomeDomain and 3 in the WirelessDomain, notes 1 in notes.db and 4 in
  // notes.sqlite.
  WriteSmsDb(db / "root.db", {"r"});
  WriteSmsDb(db / "home.db", {"h", "h"});
  WriteCallDb(db / "home-calls.db", {"1"});
  WriteCallDb(db / "wireless-calls.db", {"1", "2", "3"});
  WriteNotesDb(db / "notes.db", false, {"n"});
  WriteNotesDb(db / "notes.sqlite", true, {"n", "n", "n", "n"});
  struct Case {
    std::string version;
    int messages, calls, notes;
  };
  // The versions sit on both sides of the limits 2.0 and 4.0. Version 1.99.99 sees only the
  // RootDomain messages, hence 1, 0, 0. From 2.0 the HomeDomain files count, giving 2, 1, 1. At
  // 4.0 calls move to the WirelessDomain and notes to notes.sqlite, giving 2, 3, 4, while messages
  // stay where they were.
  const std::vector<Case> cases = {
      {"1.99.99", 1, 0, 0}, {"2.0", 2, 1, 1}, {"3.99.99", 2, 1, 1}, {"4.0", 2, 3, 4}};
  for (const Case& c : cases) {
    const fs::path folder = Sandbox::NewFolder("band");
    BackupBuilder b(folder, BackupForm::Mbdb);
    b.Info("Band", "1212121212121212121212121212121212121212", c.version);
    b.Add("RootDomain", "Library/SMS/sms.db", ReadFile(db / "root.db"));
    b.Add("HomeDomain", "Library/SMS/sms.db", ReadFile(db / "home.db"));
    b.Add("HomeDomain", "Library/CallHistory/call_history.db", ReadFile(db / "home-calls.db"));
    b.Add("WirelessDomain", "Library/CallHistory/call_history.db", ReadFile(db / "wireless-calls.db"));
    b.Add("HomeDomain", "Library/Notes/notes.db", ReadFile(db / "notes.db"));
    b.Add("HomeDomain", "Library/Notes/notes.sqlite", ReadFile(db / "notes.sqlite"));
    b.Write();
    qrvDevicePtr device = Load(folder);
    device->makeFileTree(false);
    EXPECT_EQ(device->direct_smsCount(), c.messages) << c.version;
    EXPECT_EQ(device->direct_callCount(), c.calls) << c.version;
    EXPECT_EQ(device->direct_noteCount(), c.notes) << c.version;
  }
}

TEST_F(DatabaseMapTest, DirectCounts) {
  for (const RootDevice& expected : devices) {
    if (expected.folder == "ufed") continue;  // its map needs the full tree (see the UFED tests)
    qrvDevicePtr device = Device(expected.folder);
    // An encrypted backup lists its messages in the expectations but cannot be counted, so 0 is
    // expected whatever the list says.
    EXPECT_EQ(device->direct_smsCount(), expected.encrypted ? 0 : expected.messages) << expected.folder;
    EXPECT_EQ(device->direct_callCount(), expected.calls) << expected.folder;
    EXPECT_EQ(device->direct_noteCount(), expected.notes) << expected.folder;
    // Cached: a second read gives the same without asking again.
    EXPECT_EQ(device->direct_smsCount(), expected.encrypted ? 0 : expected.messages) << expected.folder;
  }
}

TEST_F(DatabaseMapTest, EmptyTableIsCountedAgain) {
  const fs::path folder = Sandbox::NewFolder("emptysms");
  const fs::path sms = Sandbox::NewFolder("db") / "sms.db";
  WriteSmsDb(sms, {});
  BackupBuilder b(folder, BackupForm::Mbdb);
  b.Info("Quiet", "9999999999999999999999999999999999999999", "3.1.2");
  b.Add("HomeDomain", "Library/SMS/sms.db", ReadFile(sms));
  b.Write();
  qrvDevicePtr device = Load(folder);
  // An existing table without rows and a missing database both give 0. A connection that failed is
  // told apart by -1, as a later test shows. The second call must give 0 again.
  EXPECT_EQ(device->direct_smsCount(), 0);
  EXPECT_EQ(device->direct_smsCount(), 0);
  EXPECT_EQ(device->direct_noteCount(), 0) << "no notes database: nothing to count";
}

TEST_F(DatabaseMapTest, RecordsByPathAndByHashedName) {
  qrvDevicePtr device = Device("mbdb-4");
  std::shared_ptr<bplist> quick = device->filetree();
  ASSERT_TRUE(quick);
  // The first tree is the quick one, and this has to be checked before any look-up by hashed name,
  // because that look-up replaces it with the full tree.
  EXPECT_TRUE(quick->KeyValue("/Minitree").BooleanValue());

  const std::string hashed = HashedName("HomeDomain", "Library/SMS/sms.db");
  QRVmdbackupPtr byPath = device->mdbackup("/Files/HomeDomain/Library/SMS/sms.db");
  QRVmdbackupPtr byName = device->mdbackup(hashed);
  ASSERT_TRUE(byPath && byName);
  EXPECT_EQ(byPath->name(), hashed);
  EXPECT_EQ(byName->name(), hashed);
  // The record keeps the path it was found by. Found by path it has the "/Files" in front; found
  // by hashed name the path comes without it, in the form Util_getDataPathFor returns.
  EXPECT_EQ(byPath->KeyValue("Path").StringValue(), "/Files/HomeDomain/Library/SMS/sms.db");
  EXPECT_EQ(byName->KeyValue("Path").StringValue(), "/HomeDomain/Library/SMS/sms.db");
  // The look-up by name needed the full tree.
  EXPECT_FALSE(device->filetree()->KeyValue("/Minitree").BooleanValue());
  EXPECT_EQ(device->Util_getDataPathFor(HashedName("CameraRollDomain", "Media/DCIM/100APPLE/IMG_0001.JPG")),
            "/CameraRollDomain/Media/DCIM/100APPLE/IMG_0001.JPG");

  log.Clear();
  // A failed look-up returns the text "Not Found", not an empty string, and writes a log entry.
  // Code that uses the result as a path has to compare with that text.
  EXPECT_EQ(device->Util_getDataPathFor("0000"), "Not Found");
  EXPECT_TRUE(Logged("!Exception qrvDevice.Util_getDataPathFor @ 0000"));
  EXPECT_EQ(device->Util_getDataPathFor("a'b\"c"), "Not Found");

  XmlNodePtr folderNode = device->Util_GetFileTreeNode("/Files/HomeDomain/Library/SMS");
  ASSERT_TRUE(folderNode);
  EXPECT_EQ(folderNode->Name(), "dict");
  XmlNodePtr fileNode = device->Util_GetFileTreeNode("/Files/HomeDomain/Library/SMS/sms.db");
  ASSERT_TRUE(fileNode);
  // For a file the key element is returned, whose text is the file's name; the hashed name is in
  // the string after it. For a folder it is the dict. A missing path gives null and a log entry.
  EXPECT_EQ(fileNode->Name(), "key");
  EXPECT_EQ(fileNode->Value(), "sms.db");
  EXPECT_EQ(device->Util_GetFileTreeNode("/Files/HomeDomain/Nothing/here"), nullptr);
  EXPECT_TRUE(Logged("!EXCEPTION Util_GetFileTreeNode(/Files/HomeDomain/Nothing/here)"));
}

TEST_F(DatabaseMapTest, NamesWithBothQuoteKindsAreLookedUpLiterally) {
  auto device = std::make_shared<qrvDevice>();
  device->BackupFolder(Item(Sandbox::NewFolder("quotes")));
  auto document = std::make_shared<XmlDocument>();
  document->LoadXml(
      "<plist version=\"1.0\"><dict><key>Minitree</key><false/><key>Files</key><dict>"
      "<key>HomeDomain</key><dict><key>it's \"odd\"</key><dict>"
      "<key>a'b\"c.txt</key><string>x'y\"z</string>"
      "<key>plain.txt</key><string>') or ('1'='1</string>"
      "</dict></dict></dict></dict></plist>");
  device->SetFileTree(std::make_shared<bplist>(document));
  // An XPath 1.0 string literal has no escape for its own quote mark, so a name holding both kinds
  // cannot be written as a single literal. The look-up still has to find it by its exact text.
  EXPECT_EQ(device->Util_getDataPathFor("x'y\"z"), "/HomeDomain/it's \"odd\"/a'b\"c.txt");
  // This value is the real content of the entry for plain.txt and has to match as text. The
  // similar text in the next check belongs to no entry; read as a condition it would hold for any
  // node, so a result other than "Not Found" would show that it was evaluated.
  EXPECT_EQ(device->Util_getDataPathFor("') or ('1'='1"), "/HomeDomain/it's \"odd\"/plain.txt");
  EXPECT_EQ(device->Util_getDataPathFor("1' or '1'='1"), "Not Found") << "no injected condition matches";
}

// A tree the program builds holds its names escaped: the path of a file is made of the names as
// they are (it is stored again as a record's path, and shown), and a name or value holding
// quotes, brackets, "&" or an escape's text is found by its own text.
TEST_F(DatabaseMapTest, PathsOfABuiltTreeNameEveryFolderAndFileAsItIs) {
  auto device = std::make_shared<qrvDevice>();
  device->BackupFolder(Item(Sandbox::NewFolder("built")));
  auto tree = std::make_shared<bplist>();
  tree->SetKey("/Minitree", Variant(false));
  // The second path holds "&amp;" and "&apos;" as literal characters of its names. They have to
  // come back as they are and not shortened to "&" and a quote mark, which would happen if a name
  // were unescaped once too often. The third value tests the same for the look-up by value.
  const std::vector<std::pair<std::string, std::string>> files = {
      {"/HomeDomain/Anna's <b> & Co/Anna's <b> \"x\" & Co.txt", "0a"},
      {"/HomeDomain/R&amp;D/R&amp;D &apos;x.txt", "x'y\"z"},
      {"/HomeDomain/a&b.txt", "&lt;0c&gt;"},
  };
  for (const auto& [path, value] : files) tree->SetKey("/Files" + path, Variant(value));
  device->SetFileTree(tree);
  for (const auto& [path, value] : files) {
    SCOPED_TRACE(path);
    EXPECT_EQ(device->Util_getDataPathFor(value), path);
    const XmlNodePtr key = device->Util_GetFileTreeNode("/Files" + path);
    ASSERT_NE(key, nullptr);
    // The key's text is still escaped in a tree built with SetKey, so it is unescaped once before
    // it is compared with the last part of the path, for example "a&b.txt".
    EXPECT_EQ(bplist::Util_UnEscape(key->Value()), path.substr(path.rfind('/') + 1));
  }
  // The stored value is the text "&lt;0c&gt;". Its unescaped form is another value and must not
  // find the file.
  EXPECT_EQ(device->Util_getDataPathFor("<0c>"), "Not Found");
}

TEST_F(DatabaseMapTest, FileTreeIsBuiltOnceAndFullOnDemand) {
  qrvDevicePtr device = Device("info-3");
  main.statuses.clear();
  std::shared_ptr<bplist> tree = device->filetree();
  ASSERT_TRUE(tree);
  // The same pointer is expected, not just an equal tree. Marks are attributes in the tree, so a
  // rebuild on each read would lose them.
  EXPECT_EQ(device->filetree(), tree) << "the second read builds nothing";
  ASSERT_GE(main.statuses.size(), 2u);
  EXPECT_EQ(main.statuses.front().StringValue(), "Loading 'Info Phone'");
  EXPECT_EQ(main.statuses.back(), Variant(0));

  main.statuses.clear();
  device->makeFileTree(false);
  // The status text tells the two builds apart: the quick one names the device, the full one says
  // "Loading files". Both end with the number 0.
  EXPECT_EQ(main.statuses.front().StringValue(), "Loading files");
  EXPECT_FALSE(device->filetree()->KeyValue("/Minitree").BooleanValue());
  // In this record form the tree's value is the hashed name with ".mdinfo" added; in the Mbdb form
  // it is the bare hash.
  EXPECT_EQ(device->filetree()->KeyValue("/Files/MediaDomain/Library/SMS/Parts/00/1-1.jpg").StringValue(),
            HashedName("MediaDomain", "Library/SMS/Parts/00/1-1.jpg") + ".mdinfo");

  // The device already has a full tree at this point. In safe mode a request for the full one
  // still gives a quick tree, and that takes the full tree's place.
  app.safeMode = true;
  device->makeFileTree(false);
  EXPECT_TRUE(device->filetree()->KeyValue("/Minitree").BooleanValue())
      << "safe mode builds the quick tree only";
}

TEST_F(DatabaseMapTest, EncryptedDeviceAndMissingFolder) {
  qrvDevicePtr crypt = Device("crypt");
  ASSERT_TRUE(crypt->filetree());
  EXPECT_TRUE(crypt->filetree()->KeyValue("IsEncrypted").BooleanValue());
  EXPECT_EQ(crypt->direct_callCount(), 0);

  // A device whose folder went away: the builder ends, the wait ends, no tree and no map.
  const fs::path folder = Sandbox::NewFolder("gone");
  // A copy is used so that the root stays whole. The device is loaded while the folder exists,
  // which gives it its information, and the folder goes before the first tree is asked for.
  fs::copy(app.Root() / "crypt", folder, fs::copy_options::recursive);
  qrvDevicePtr gone = Load(folder);
  fs::remove_all(folder);
  main.alerts.clear();
  EXPECT_EQ(gone->filetree(), nullptr);
  EXPECT_EQ(gone->Databases().Count(), 0);
  EXPECT_EQ(gone->direct_smsCount(), 0);
  // The three calls above raise two alerts between them. A map build that asked for the tree again
  // for each kind of database would raise more.
  EXPECT_EQ(main.alerts.size(), 2u) << "one failed build per request, not one per category";
}

TEST_F(DatabaseMapTest, ATreeBuiltDuringTheWaitForAnotherIsNotOverwritten) {
  struct Case {
    std::string what;
    bool outerQuick;
    bool innerQuick;
    bool innerKept;  // else the outer build's (fuller) tree
  };
  // The fuller tree wins, and between two full ones the tree that was finished during the wait. So
  // the outer result is dropped in the first two cases; in the third the inner tree is only the
  // quick one and the outer full tree replaces it.
  const std::vector<Case> cases = {
      {"the full tree asked for while the quick one is built", true, false, true},
      {"the full tree asked for again while one is built", false, false, true},
      {"the quick tree asked for while the full one is built", false, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    qrvDevicePtr device = Device("info-3");
    std::shared_ptr<bplist> inner;
    // An event handled while the first build is waited for: it builds a tree and marks a file.
    Timer during([&] {
      // This runs inside the outer makeFileTree, while that waits for its own build. The tree is
      // kept in inner so that it can be compared by identity, and the mark is set in it; an outer
      // build that stored its result regardless would lose that mark.
      device->makeFileTree(c.innerQuick);
      inner = device->filetree();
      XmlNodePtr sms = device->Util_GetFileTreeNode("/Files/HomeDomain/Library/SMS/sms.db");
      CoreRestoreMethods::Restore_SetFileNode(sms, true);
    });
    // A period of 0 in single mode fires once, as soon as events are handled, which happens during
    // the wait below. The timer is declared after the variables its lambda refers to, so it is
    // destroyed before them.
    during.SetPeriod(0);
    during.SetMode(TimerMode::Single);
    device->makeFileTree(c.outerQuick);
    // Without this a timer that never fired would leave nothing to compare, and the remaining
    // checks would say nothing about two overlapping builds.
    ASSERT_TRUE(inner) << "the event came during the wait";
    EXPECT_FALSE(device->filetree()->KeyValue("/Minitree").BooleanValue()) << "the fuller tree stays";
    EXPECT_EQ(device->filetree() == inner, c.innerKept);
    if (c.innerKept) {
      EXPECT_EQ(CoreRestoreMethods::CoreRestoreItemCount(device), 1) << "the mark is kept";
    }
  }
}

TEST_F(DatabaseMapTest, AFailedMapBuildKeepsOnlyTheEntriesItTested) {
  const fs::path dbs = Sandbox::NewFolder("dbs");
  WriteSmsDb(dbs / "sms.db", {"one", "two"});
  WriteNotesDb(dbs / "notes.db", false, {"note"});
  const fs::path folder = Sandbox::NewFolder("halfmap");
  BackupBuilder b(folder, BackupForm::Mbdb);
  b.Info("Half", "5656565656565656565656565656565656565656", "3.1.2");
  b.Add("HomeDomain", "Library/SMS/sms.db", ReadFile(dbs / "sms.db"));
  b.Add("HomeDomain", "Library/Notes/notes.db", ReadFile(dbs / "notes.db"));
  b.Write();
  qrvDevicePtr device = Load(folder);
  // A tree in which the call history's place is a folder: the build fails there, after the
  // messages and before the notes were tested.
  auto tree = std::make_shared<bplist>();
  tree->SetKey("/Minitree", Variant(false));
  tree->SetKey("/Files/HomeDomain/Library/SMS/sms.db",
               Variant(HashedName("HomeDomain", "Library/SMS/sms.db")));
  // The extra part "/inner" turns call_history.db into a dict where the map expects the string of
  // a file, and the build fails at that entry.
  tree->SetKey("/Files/HomeDomain/Library/CallHistory/call_history.db/inner", Variant("x"));
  tree->SetKey("/Files/HomeDomain/Library/Notes/notes.db",
               Variant(HashedName("HomeDomain", "Library/Notes/notes.db")));
  device->SetFileTree(tree);

  Dictionary& map = device->Databases();
  EXPECT_TRUE(Logged("! EXCEPTION QRVdevice(5656565656565656565656565656565656565656).listDatabases"));
  // The map is filled in the order messages, calls, notes. The messages were tested before the
  // failure and stay usable with their 2 rows. The notes entry is left out although its file is
  // good, because the build never reached it, so its database is null and its count 0.
  EXPECT_EQ(Keys(map), std::vector<std::string>{"SMS Messages"});
  auto sms = map.Value(Variant("SMS Messages")).As<DatabaseMapEntry>();
  ASSERT_TRUE(sms && sms->record);
  EXPECT_EQ(device->direct_smsCount(), 2);
  EXPECT_EQ(device->Database("Notes"), nullptr);
  EXPECT_EQ(device->direct_noteCount(), 0);
}

TEST_F(DatabaseMapTest, AFailedConnectionIsCountedOnceAsMinusOne) {
  const fs::path dbs = Sandbox::NewFolder("dbs");
  WriteCallDb(dbs / "calls.db", {"1", "2"});
  const fs::path folder = Sandbox::NewFolder("lostcalls");
  BackupBuilder b(folder, BackupForm::Mbdb);
  b.Info("Calls", "3434343434343434343434343434343434343434", "4.2.1");
  b.Add("WirelessDomain", "Library/CallHistory/call_history.db", ReadFile(dbs / "calls.db"));
  b.Write();
  qrvDevicePtr device = Load(folder);
  // The map is built here, while the file is still in place. Without this call the map would first
  // be built after the file is gone, and the entry would be missing instead of its connection
  // failing.
  ASSERT_TRUE(device->Databases().HasKey(Variant("Call History")));
  // The file goes away after the map found it: the count's own connection fails.
  const fs::path data = folder / HashedName("WirelessDomain", "Library/CallHistory/call_history.db");
  const fs::path away = dbs / "away.db";
  fs::rename(data, away);
  EXPECT_EQ(device->direct_callCount(), -1);
  fs::rename(away, data);
  // The file is back, yet the result stays -1, because the failed count is remembered in the
  // device object. A newly loaded device reads the 2 rows.
  EXPECT_EQ(device->direct_callCount(), -1) << "a failed connection is not tried again";
  EXPECT_EQ(Load(folder)->direct_callCount(), 2) << "another device object counts afresh";
}

TEST_F(DatabaseMapTest, ReadingChangesNothingInTheRoot) {
  // Taken after SetUp has written the root, so whatever differs at the end comes from the reads in
  // the loop.
  const Fingerprint before = FingerprintOf(app.Root());
  // The "ufed" folder is not skipped here as it is in DirectCounts: the values returned do not
  // matter, only that building trees, opening databases and looking up names leave the folders as
  // they were.
  for (const RootDevice& expected : devices) {
    qrvDevicePtr device = Device(expected.folder);
    device->makeFileTree(false);
    device->Databases();
    device->direct_smsCount();
    device->direct_callCount();
    device->direct_noteCount();
    device->Util_getDataPathFor(HashedName("HomeDomain", "Library/SMS/sms.db"));
  }
  EXPECT_EQ(FingerprintDiff(before, FingerprintOf(app.Root())), std::vector<std::string>{});
}

}  // namespace
}  // namespace qrv::test
