#include <gtest/gtest.h>

#include <functional>

#include "IndexTestSupport.h"
#include "backup/index/ListFileTree.h"
#include "fixtures/PlistFixtures.h"
#include "platform/text/Strings.h"
#include "platform/xml/XmlNode.h"

namespace qrv::test {
namespace {

using TreeFixture = IndexTest;

const std::string kSmsPath = "Library/SMS/sms.db";

std::shared_ptr<FakeDevice> Device(const std::filesystem::path& folder, const std::string& format) {
  auto device = std::make_shared<FakeDevice>(folder, format);
  device->date = std::make_shared<Date>();
  return device;
}

std::string Leaf(const bplist& tree, const std::string& path) { return tree.KeyValue(path).StringValue(); }

std::string HashAttribute(const bplist& tree, const std::string& path) {
  auto node = tree.Key(path, true).As<XmlNode>();
  return node ? node->GetAttribute("hash") : std::string("<no leaf>");
}

bool Minitree(const bplist& tree) { return tree.KeyValue("/Minitree").BooleanValue(); }

TEST(KnownDatabases, EveryGroupFollowsTheNamingRule) {
  struct Group {
    std::string tag;
    std::string path;
    std::string bareDomain;
    std::string barePath;
  };
  const std::vector<Group> groups = {
      {"//SMSD", "Library/SMS/sms.db", "HomeDomain", "Library/SMS/sms.db"},
      {"//CALH", "Library/CallHistory/call_history.db", "WirelessDomain",
       "Library/CallHistory/call_history.db"},
      {"//NOTE", "Library/Notes/notes.db", "HomeDomain", "Library/Notes/notes.sqlite"},
      {"//ADBK", "Library/AddressBook/AddressBook.sqlitedb", "HomeDomain",
       "Library/AddressBook/AddressBook.sqlitedb"},
      {"//ABIM", "Library/AddressBook/AddressBookImages.sqlitedb", "HomeDomain",
       "Library/AddressBook/AddressBookImages.sqlitedb"},
      {"//CALD", "Library/Calendar/Calendar.sqlitedb", "HomeDomain", "Library/Calendar/Calendar.sqlitedb"},
  };
  std::vector<std::string> lines;
  std::string text = ListFileTree::kKnownDatabases;
  for (std::size_t start = 0; start <= text.size();) {
    const std::size_t end = text.find('\n', start);
    lines.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  ASSERT_GE(lines.size(), 2 + groups.size() * 5);
  std::size_t at = 2;
  for (const Group& g : groups) {
    SCOPED_TRACE(g.tag);
    EXPECT_EQ(lines[at], g.tag);
    EXPECT_EQ(lines[at + 1], HexText(Sha1(g.path)) + ".mdbackup");
    EXPECT_EQ(lines[at + 2], HashedName("HomeDomain", g.path) + ".mdbackup");
    EXPECT_EQ(lines[at + 3], HashedName("HomeDomain", g.path) + ".mdinfo");
    EXPECT_EQ(lines[at + 4], HashedName(g.bareDomain, g.barePath));
    at += 5;
  }
}

TEST_F(TreeFixture, MbdbBackupGivesLeavesHashesAndCounts) {
  const auto folder = Sandbox::NewFolder("mbdb");
  BackupBuilder(folder, BackupForm::Mbdb)
      .Add("HomeDomain", kSmsPath, "sms")
      .Add("AppDomain-com.example.app", "Documents/It's here.txt", "apostrophe")
      .Add("MediaDomain", "Media/DCIM/100APPLE/IMG_0001.JPG", "jpg")
      .Add("HomeDomain", "Library/Gone.db", "gone")
      .Write();
  std::filesystem::remove(folder / HashedName("HomeDomain", "Library/Gone.db"));
  auto device = Device(folder, "mbdb");
  auto builder = BuildTree(device, false);
  ASSERT_EQ(builder->status, 100);
  ASSERT_TRUE(builder->filetree);
  const bplist& tree = *builder->filetree;
  EXPECT_EQ(Leaf(tree, "/Files/HomeDomain/Library/SMS/sms.db"), HashedName("HomeDomain", kSmsPath));
  EXPECT_EQ(HashAttribute(tree, "/Files/HomeDomain/Library/SMS/sms.db"), HexText(Sha1("sms")));
  EXPECT_EQ(Leaf(tree, "/Files/AppDomain/com.example.app/Documents/It's here.txt"),
            HashedName("AppDomain-com.example.app", "Documents/It's here.txt"));
  EXPECT_EQ(Leaf(tree, "/Files/HomeDomain/Library/Gone.db"), "Not Found");
  EXPECT_EQ(Leaf(tree, "/Device Name"), "Test Phone");
  EXPECT_FALSE(Minitree(tree));
  // The quick pass found the messages database, the scan listed it again with two more files.
  EXPECT_EQ(device->TreeFileCount, 3);
  // Files, HomeDomain, Library, SMS, AppDomain, com.example.app, Documents, MediaDomain, Media,
  // DCIM, 100APPLE, plus the top level: 12 dictionaries, minus 2.
  EXPECT_EQ(device->TreeFolderCount, 10);
  for (std::int32_t percent : device->statuses) {
    EXPECT_GE(percent, 1);
    EXPECT_LE(percent, 100);
  }
  EXPECT_EQ(app.backgrounders().Count(), 0);
}

// The data files are looked up in one listing of the folder, with the answers a look-up per file
// gives: a link stands for a file even when it leads nowhere; a name in capitals, a folder entry
// of the right length that is no hexadecimal name, and a missing file stand for nothing.
TEST_F(TreeFixture, DataFilesAreFoundInOneListingOfTheFolder) {
  const auto folder = Sandbox::NewFolder("listing");
  BackupBuilder(folder, BackupForm::Mbdb)
      .Add("HomeDomain", "Library/a.db", "a")
      .Add("HomeDomain", "Library/linked.db", "l")
      .Add("HomeDomain", "Library/capitals.db", "c")
      .Add("HomeDomain", "Library/missing.db", "m")
      .Write();
  const std::string linked = HashedName("HomeDomain", "Library/linked.db");
  std::filesystem::remove(folder / linked);
  std::filesystem::create_symlink(folder / "nowhere", folder / linked);
  std::string capitals = HashedName("HomeDomain", "Library/capitals.db");
  std::filesystem::remove(folder / HashedName("HomeDomain", "Library/missing.db"));
  std::filesystem::rename(folder / capitals, folder / Uppercase(capitals));
  std::filesystem::create_directory(folder / std::string(40, 'x'));
  auto device = Device(folder, "mbdb");
  auto builder = BuildTree(device, false);
  const bplist& tree = *builder->filetree;
  EXPECT_EQ(Leaf(tree, "/Files/HomeDomain/Library/a.db"), HashedName("HomeDomain", "Library/a.db"));
  EXPECT_EQ(Leaf(tree, "/Files/HomeDomain/Library/linked.db"), linked);
  EXPECT_EQ(Leaf(tree, "/Files/HomeDomain/Library/capitals.db"), "Not Found");
  EXPECT_EQ(Leaf(tree, "/Files/HomeDomain/Library/missing.db"), "Not Found");
  EXPECT_EQ(device->TreeFileCount, 2);
  EXPECT_EQ(device->TreeBadCount, 0);
}

// The count shown to the user is the number of files in the tree, whatever builds the device had
// before: opening a device builds a quick tree first, and a tree can be built again.
TEST_F(TreeFixture, FileCountIsTheTreesWhicheverBuildsRanBefore) {
  struct Form {
    BackupForm form;
    const char* format;
  };
  struct Sequence {
    const char* label;
    std::vector<bool> quick;  // the builds in order
  };
  const std::vector<Sequence> sequences = {
      {"full", {false}},
      {"quick, then full", {true, false}},
      {"full twice", {false, false}},
      {"quick twice", {true, true}},
      {"full, then quick", {false, true}},
  };
  for (const Form& f : {Form{BackupForm::Mbdb, "mbdb"}, Form{BackupForm::InfoRecord, "MobileSync"}}) {
    const auto folder = Sandbox::NewFolder("counts");
    BackupBuilder(folder, f.form)
        .Add("HomeDomain", kSmsPath, "sms")
        .Add("HomeDomain", "Library/Other.db", "other")
        .Add("MediaDomain", "Media/DCIM/100APPLE/IMG_0001.JPG", "jpg")
        .Write();
    for (const Sequence& s : sequences) {
      SCOPED_TRACE(std::string(f.format) + ": " + s.label);
      auto device = Device(folder, f.format);
      for (bool quick : s.quick) {
        BuildTree(device, quick);
      }
      // A quick tree holds the messages database only.
      EXPECT_EQ(device->TreeFileCount, s.quick.back() ? 1 : 3);
    }
  }
}

TEST_F(TreeFixture, PerFileRecordBackupWithManifestBadFilesAndApostrophes) {
  const auto folder = Sandbox::NewFolder("records");
  BackupBuilder(folder, BackupForm::InfoRecord)
      .Add("HomeDomain", kSmsPath, "sms")
      .Add("HomeDomain", "Library/Notes/It's.db", "notes")
      .Manifest({false, true, true, false, false})
      .Write();
  WriteFile(folder / "bad.mdbackup", BinaryPlistBytes(PlistValue::Dict({{"Data", PlistValue::Data("x")}})));
  WriteFile(folder / "junk.md", "no property list");
  WriteFile(folder / "Info.plist", "ignored");
  auto device = Device(folder, "MobileSync");
  auto builder = BuildTree(device, false);
  ASSERT_TRUE(builder->filetree);
  const bplist& tree = *builder->filetree;
  const std::string smsLeaf = "/Files/HomeDomain/Library/SMS/sms.db";
  EXPECT_EQ(Leaf(tree, smsLeaf), HashedName("HomeDomain", kSmsPath) + ".mdinfo");
  EXPECT_EQ(HashAttribute(tree, smsLeaf), HexText(Sha1("sms")));
  // An apostrophe of a record's path stays one, as in a manifest's: the file is listed by its own
  // name and found by the path a database names.
  EXPECT_EQ(Leaf(tree, "/Files/HomeDomain/Library/Notes/It's.db"),
            HashedName("HomeDomain", "Library/Notes/It's.db") + ".mdinfo");
  EXPECT_EQ(builder->filetree->Util_GetDataFromPath("*/Library/Notes/It's.db"),
            HashedName("HomeDomain", "Library/Notes/It's.db") + ".mdinfo");
  // Neither names its path, and the folder has no index to look it up in: the look-up fails
  // before the record is counted, with no path in the message.
  EXPECT_EQ(Leaf(tree, "/BadFiles/!EXCEPTION ListFileTree.ProcessMDBackup >bad.mdbackup "), "bad.mdbackup");
  EXPECT_EQ(Leaf(tree, "/BadFiles/!EXCEPTION ListFileTree.ProcessMDBackup >junk.md "), "junk.md");
  EXPECT_EQ(device->TreeFileCount, 2);
  EXPECT_EQ(device->TreeBadCount, 2);  // counted up
  EXPECT_FALSE(Minitree(tree));
  EXPECT_TRUE(window.alerts.empty());  // a release build only logs bad files
}

TEST_F(TreeFixture, BadFileMessageNestsAtSlashesAndAlertsInDevelopmentBuilds) {
  const auto folder = Sandbox::NewFolder("nested");
  BackupBuilder(folder, BackupForm::InfoRecord).Add("HomeDomain", kSmsPath, "sms").Write();
  std::filesystem::remove(folder / (HashedName("HomeDomain", kSmsPath) + ".mddata"));
  app.stage = 1;
  auto device = Device(folder, "MobileSync");
  auto builder = BuildTree(device, false);
  const std::string name = HashedName("HomeDomain", kSmsPath) + ".mdinfo";
  EXPECT_EQ(Leaf(*builder->filetree,
                 "/BadFiles/!EXCEPTION ListFileTree.ProcessMDBackup >" + name + " Library/SMS/sms.db"),
            name);
  ASSERT_FALSE(window.alerts.empty());
  EXPECT_EQ(window.alerts[0].size(), 2u);
  EXPECT_EQ(window.alerts[0][1], "OK");
  EXPECT_EQ(device->TreeBadCount, 1);
}

TEST_F(TreeFixture, QuickSafeUnknownAndStoppedBuilds) {
  const auto folder = Sandbox::NewFolder("modes");
  BackupBuilder(folder, BackupForm::InlineRecord)
      .Add("HomeDomain", kSmsPath, "sms")
      .Add("HomeDomain", "Library/Other.db", "other")
      .Add("HomeDomain", "Library/Third.db", "third")
      .Write();
  const std::string other = "/Files/HomeDomain/Library/Other.db";
  {
    auto builder = BuildTree(Device(folder, "MobileSync"), true);
    EXPECT_TRUE(Minitree(*builder->filetree));
    EXPECT_EQ(Leaf(*builder->filetree, "/Files/HomeDomain/Library/SMS/sms.db"),
              HashedName("HomeDomain", kSmsPath) + ".mdbackup");
    EXPECT_EQ(Leaf(*builder->filetree, other), "Not Found");
  }
  {
    app.safeMode = true;
    auto builder = BuildTree(Device(folder, "MobileSync"), false);
    EXPECT_TRUE(Minitree(*builder->filetree));
    app.safeMode = false;
  }
  {
    auto builder = BuildTree(Device(folder, "Something else"), false);
    EXPECT_FALSE(Minitree(*builder->filetree));
    EXPECT_EQ(Leaf(*builder->filetree, other), "Not Found");
  }
  {
    window.escPressed = true;
    auto device = Device(folder, "MobileSync");
    auto builder = BuildTree(device, false);
    EXPECT_FALSE(Minitree(*builder->filetree));
    EXPECT_EQ(device->TreeFileCount, 1);  // stopped after the first item
    window.escPressed = false;
  }
}

// Two records of one file (its domain and path): the one processed last holds the leaf, and
// neither is a bad file. The leaf's hash was the earlier record's and goes with it. Records are
// processed in name order: "zzzz.mdbackup" after the builder's hashed name.
TEST_F(TreeFixture, DuplicatePathsLeaveTheLastRecordAndBookNone) {
  const auto folder = Sandbox::NewFolder("dup");
  BackupBuilder builder(folder, BackupForm::InlineRecord);
  builder.Add("HomeDomain", "Library/A.db", "a").Manifest({}).Write();
  WriteFile(folder / "zzzz.mdbackup",
            BinaryPlistBytes(PlistValue::Dict({{"Data", PlistValue::Data("b")},
                                               {"Path", PlistValue::String("Library/A.db")},
                                               {"Domain", PlistValue::String("HomeDomain")}})));
  auto device = Device(folder, "MobileSync");
  auto built = BuildTree(device, false);
  const std::string leaf = "/Files/HomeDomain/Library/A.db";
  EXPECT_EQ(Leaf(*built->filetree, leaf), "zzzz.mdbackup");
  EXPECT_EQ(HashAttribute(*built->filetree, leaf), "");
  EXPECT_EQ(Leaf(*built->filetree, "/BadFiles"), "Not Found");
  EXPECT_EQ(device->TreeFileCount, 2);
  EXPECT_EQ(device->TreeBadCount, 0);
  // The records of the file, read by the key path as the device reads them: the last one's bytes.
  device->tree = built->filetree;
  auto record = device->mdbackup(leaf);
  ASSERT_TRUE(record);
  BinaryStreamPtr bytes = record->Datastream();
  ASSERT_TRUE(bytes);
  EXPECT_EQ(bytes->Read(bytes->Length()), "b");
}

// A folder with both forms of one database: the quick pass and the full scan both meet the
// ".mdbackup" before its newer ".mdinfo" form, which is what the tree then leads to.
TEST_F(TreeFixture, TheNewerFormOfARecordBesideTheOlderHoldsTheLeaf) {
  const auto folder = Sandbox::NewFolder("two-forms");
  BackupBuilder(folder, BackupForm::InlineRecord).Add("HomeDomain", kSmsPath, "older").Write();
  BackupBuilder(folder, BackupForm::InfoRecord).Add("HomeDomain", kSmsPath, "newer").Write();
  const std::string leaf = "/Files/HomeDomain/Library/SMS/sms.db";
  for (const bool quick : {true, false}) {
    SCOPED_TRACE(quick ? "quick" : "full");
    auto device = Device(folder, "MobileSync");
    auto built = BuildTree(device, quick);
    EXPECT_EQ(Leaf(*built->filetree, leaf), kSmsHash + ".mdinfo");
    EXPECT_EQ(Leaf(*built->filetree, "/BadFiles"), "Not Found");
    EXPECT_EQ(device->TreeBadCount, 0);
  }
}

// Keys that meet once cleaned ("Home-Domain"/x and "Home/Domain"/x, a NUL and U+FFFD) are one
// place in the tree: the first record keeps it, the later one is booked as bad, and neither is
// lost unseen.
TEST_F(TreeFixture, RecordsWhoseKeysMeetKeepTheFirstAndBookTheLater) {
  struct Case {
    BackupForm form;
    std::pair<std::string, std::string> a, b;  // domain, path
    std::string leaf;
  };
  const std::vector<Case> cases = {
      {BackupForm::InfoRecord,
       {"Home-Domain", "x.txt"},
       {"Home/Domain", "x.txt"},
       "/Files/Home/Domain/x.txt"},
      {BackupForm::Mbdb, {"Home-Domain", "x.txt"}, {"Home/Domain", "x.txt"}, "/Files/Home/Domain/x.txt"},
      {BackupForm::Mbdb,
       {"HomeDomain", std::string("n\0.txt", 6)},
       {"HomeDomain", "n\xEF\xBF\xBD.txt"},
       "/Files/HomeDomain/n\xEF\xBF\xBD.txt"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.leaf);
    const auto folder = Sandbox::NewFolder("meet");
    BackupBuilder b(folder, c.form);
    b.Add(c.a.first, c.a.second, "first");
    b.Add(c.b.first, c.b.second, "second");
    b.Write();
    const std::string nameA = b.ItemName(c.a.first, c.a.second);
    const std::string nameB = b.ItemName(c.b.first, c.b.second);
    auto device = Device(folder, c.form == BackupForm::Mbdb ? "mbdb" : "MobileSync");
    auto built = BuildTree(device, false);
    EXPECT_EQ(device->TreeBadCount, 1) << "the later record is booked as bad";
    // The record met first holds the place: records in name order, index entries in their order.
    const std::string first = c.form == BackupForm::Mbdb ? nameA : std::min(nameA, nameB);
    EXPECT_EQ(Leaf(*built->filetree, c.leaf), first);
  }
}

// A record file of 256 GiB (sparse) whose trailer claims 2^38 objects: the record is a bad file,
// and the tree is built with the others.
TEST_F(TreeFixture, ARecordClaimingMoreObjectsThanItHoldsIsABadFile) {
  const auto folder = Sandbox::NewFolder("claims");
  BackupBuilder(folder, BackupForm::InfoRecord).Add("HomeDomain", kSmsPath, "sms").Write();
  constexpr std::uint64_t kMany = std::uint64_t{1} << 38;
  const std::string crafted = std::string(40, 'c') + ".mdbackup";
  WriteListClaimingObjects(folder / crafted, 8 + kMany + 32, kMany, 8);
  auto device = Device(folder, "MobileSync");
  auto built = BuildTree(device, false);
  ASSERT_TRUE(built->filetree);
  EXPECT_EQ(Leaf(*built->filetree, "/Files/HomeDomain/Library/SMS/sms.db"), kSmsHash + ".mdinfo");
  EXPECT_EQ(Leaf(*built->filetree, "/BadFiles/!EXCEPTION ListFileTree.ProcessMDBackup >" + crafted + " "),
            crafted);
  EXPECT_FALSE(Minitree(*built->filetree));
  // Its path is not known, so it fails before it is counted, as any unreadable record does.
  EXPECT_EQ(device->TreeFileCount, 1);
  EXPECT_EQ(device->TreeBadCount, 1);
}

// A record or manifest beyond what is read whole is refused before it is read, with its reason:
// a record so refused is a bad file, a manifest so refused gives no hashes, and the tree is built
// with the other records. The large values are holes of their files: no disk and, refused, no
// memory.
TEST_F(TreeFixture, RecordsBeyondWhatIsReadWholeAreRefusedUnreadAndTheTreeStands) {
  const std::string crafted = std::string(40, 'd') + ".mdinfo";
  const std::string metadata = BinaryPlistBytes(PlistValue::Dict(
      {{"Domain", PlistValue::String("HomeDomain")}, {"Path", PlistValue::String("Library/x.db")}}));
  const auto beyond = static_cast<std::uint64_t>(bplist::kMaxPlistFileBytes) + 1;
  struct Case {
    const char* what;
    std::function<void(const std::filesystem::path&)> craft;
    std::string reason;
    std::int32_t bad;
    std::string smsHash;
  };
  const std::vector<Case> cases = {
      // Its Metadata is small, but the record is read again with all its data to decode it.
      {"an info record larger than a property list",
       [&](const std::filesystem::path& folder) {
         WriteListWithDataHole(folder / crafted, {{"Metadata", metadata, true}, {"Version", "3.0"}}, "Extra",
                               beyond);
         WriteFile(folder / (std::string(40, 'd') + ".mddata"), "x");
       },
       "more than a property list holds: not read with its data", 1, HexText(Sha1("sms"))},
      {"a manifest whose inner list is larger than a property list",
       [&](const std::filesystem::path& folder) {
         WriteListWithDataHole(folder / "Manifest.plist", {}, "Data", beyond);
       },
       "a data value of " + std::to_string(beyond) + " bytes, more than is read whole", 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto folder = Sandbox::NewFolder("beyond");
    BackupBuilder(folder, BackupForm::InfoRecord)
        .Add("HomeDomain", kSmsPath, "sms")
        .Add("HomeDomain", "Library/Notes/notes.db", "notes")
        .Manifest({})
        .Write();
    c.craft(folder);
    LogCapture log;
    auto device = Device(folder, "MobileSync");
    auto built = BuildTree(device, false);
    ASSERT_TRUE(built->filetree);
    const bplist& tree = *built->filetree;
    const std::string smsLeaf = "/Files/HomeDomain/Library/SMS/sms.db";
    EXPECT_EQ(Leaf(tree, smsLeaf), kSmsHash + ".mdinfo");
    EXPECT_EQ(HashAttribute(tree, smsLeaf), c.smsHash);
    EXPECT_EQ(Leaf(tree, "/Files/HomeDomain/Library/Notes/notes.db"),
              HashedName("HomeDomain", "Library/Notes/notes.db") + ".mdinfo");
    EXPECT_EQ(Leaf(tree, "/Files/HomeDomain/Library/x.db"), "Not Found");
    EXPECT_FALSE(Minitree(tree));
    EXPECT_EQ(device->TreeBadCount, c.bad);
    EXPECT_TRUE(log.ConsoleHas(c.reason));
  }
}

TEST_F(TreeFixture, FailuresStillFinishAndUnregister) {
  // An mbdb backup without its index: the scan fails, the run ends all the same.
  const auto folder = Sandbox::NewFolder("noindex");
  BackupBuilder(folder, BackupForm::Mbdb).Add("HomeDomain", kSmsPath, "sms").Write();
  std::filesystem::remove(folder / "Manifest.mbdx");
  LogCapture log;
  auto device = Device(folder, "mbdb");
  auto builder = BuildTree(device, false);
  EXPECT_EQ(builder->status, 100);
  EXPECT_TRUE(log.ConsoleHas("! EXCEPTION ListFileTree.Run" + device->id));
  EXPECT_TRUE(Minitree(*builder->filetree));
  EXPECT_EQ(app.backgrounders().Count(), 0);

  // A missing backup folder: reported through the window, no tree.
  auto missing = Device(Sandbox::NewFolder("gone") / "nothing", "mbdb");
  auto none = BuildTree(missing, false);
  EXPECT_EQ(none->status, 100);
  EXPECT_FALSE(none->filetree);
  ASSERT_FALSE(window.alerts.empty());
  EXPECT_EQ(window.alerts.back(), std::vector<std::string>{"Error initializing ListTree thread"});
  EXPECT_TRUE(window.boxes.empty());
  EXPECT_EQ(app.backgrounders().Count(), 0);
}

const std::string kReplaced = "\xEF\xBF\xBD";  // U+FFFD

// Saves the tree as XML and reads it back: what the tree holds must survive both.
std::shared_ptr<bplist> SavedAndReread(bplist& tree) {
  const auto saved = Sandbox::NewFolder("saved") / "tree.plist";
  tree.Save(Item(saved), false);
  return std::make_shared<bplist>(Item(saved), false);
}

TEST_F(TreeFixture, TextXmlCannotHoldIsCleanedSoTheTreeSavesAndReadsBack) {
  struct Case {
    std::string label;
    BackupForm form;
    std::string path;
    std::string cleaned;
  };
  const std::string kept = "Media/h\xEF\xBF\xBD\xF0\x9F\x98\x80\xEF\xBF\xBC\x7F\t.jpg";
  const std::vector<Case> cases = {
      {"index: U+FFFE", BackupForm::Mbdb, "Media/a\xEF\xBF\xBE.jpg", "Media/a" + kReplaced + ".jpg"},
      {"index: U+FFFF", BackupForm::Mbdb, "Media/b\xEF\xBF\xBF.jpg", "Media/b" + kReplaced + ".jpg"},
      {"index: a lone surrogate", BackupForm::Mbdb, "Media/c\xED\xB0\x80.jpg",
       "Media/c" + kReplaced + kReplaced + kReplaced + ".jpg"},
      {"index: an escape character", BackupForm::Mbdb, "Media/d\x1B.jpg", "Media/d" + kReplaced + ".jpg"},
      {"index: what XML holds stays", BackupForm::Mbdb, kept, kept},
      {"inline record: U+FFFF", BackupForm::InlineRecord, "Media/e\xEF\xBF\xBF.jpg",
       "Media/e" + kReplaced + ".jpg"},
      {"inline record: a control character", BackupForm::InlineRecord, "Media/f\x01.jpg",
       "Media/f" + kReplaced + ".jpg"},
      {"info record: U+FFFE", BackupForm::InfoRecord, "Media/g\xEF\xBF\xBE.jpg",
       "Media/g" + kReplaced + ".jpg"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const auto folder = Sandbox::NewFolder("oddtext");
    BackupBuilder builder(folder, c.form);
    builder.Add("MediaDomain", c.path, "x").Write();
    auto device = Device(folder, c.form == BackupForm::Mbdb ? "mbdb" : "MobileSync");
    auto built = BuildTree(device, false);
    ASSERT_TRUE(built->filetree);
    const std::string leaf = "/Files/MediaDomain/" + c.cleaned;
    EXPECT_EQ(Leaf(*built->filetree, leaf), builder.ItemName("MediaDomain", c.path));
    EXPECT_EQ(device->TreeBadCount, 0);
    auto reread = SavedAndReread(*built->filetree);
    ASSERT_TRUE(reread->xmlplist);
    EXPECT_EQ(Leaf(*reread, leaf), builder.ItemName("MediaDomain", c.path));
  }

  // Record file names go into leaves and bad-file entries.
  const auto folder = Sandbox::NewFolder("oddnames");
  WriteFile(folder / "odd\x01\xFF.mdbackup",
            BinaryPlistBytes(PlistValue::Dict({{"Data", PlistValue::Data("x")},
                                               {"Path", PlistValue::String("Library/odd.db")},
                                               {"Domain", PlistValue::String("HomeDomain")}})));
  WriteFile(folder / "bad\x02.mdbackup",
            BinaryPlistBytes(PlistValue::Dict({{"Data", PlistValue::Data("x")}})));
  auto device = Device(folder, "MobileSync");
  auto built = BuildTree(device, false);
  const std::string oddName = "odd" + kReplaced + kReplaced + ".mdbackup";
  const std::string badName = "bad" + kReplaced + ".mdbackup";
  const std::string badKey = "/BadFiles/!EXCEPTION ListFileTree.ProcessMDBackup >" + badName + " ";
  auto reread = SavedAndReread(*built->filetree);
  ASSERT_TRUE(reread->xmlplist);
  EXPECT_EQ(Leaf(*reread, "/Files/HomeDomain/Library/odd.db"), oddName);
  EXPECT_EQ(Leaf(*reread, badKey), badName);
  EXPECT_EQ(device->TreeBadCount, 1);
}

int LinesHolding(const LogCapture& log, const std::string& text) {
  return static_cast<int>(
      std::count_if(log.Console().begin(), log.Console().end(),
                    [&](const std::string& line) { return line.find(text) != std::string::npos; }));
}

// A key path that would leave the entry's place: an empty part leads back to the top of the
// tree (and from there to "Device Name", "Minitree" or the whole "Files"), a file put where the
// tree has a folder would replace the folder's content, a path through a file has no place.
TEST_F(TreeFixture, HostileIndexEntriesStayOutOfTheTreeAsBadFiles) {
  const std::vector<std::pair<std::string, std::string>> hostile = {
      {"", "Device Name"},
      {"HomeDomain", "/Files"},
      {"HomeDomain", "Library//Minitree"},
      {"AppDomain-", "Last Backup Date"},
      {"HomeDomain", ""},
      {"HomeDomain", "Library/SMS/"},
      {"HomeDomain", "Library/SMS"},
      {"HomeDomain", "Library/SMS/sms.db/inner"},
  };
  const auto folder = Sandbox::NewFolder("hostilembdb");
  BackupBuilder builder(folder, BackupForm::Mbdb);
  builder.Add("HomeDomain", kSmsPath, "sms");
  for (const auto& [domain, path] : hostile) {
    builder.Add(domain, path, "hostile");
  }
  builder.Write();
  LogCapture log;
  auto device = Device(folder, "mbdb");
  auto built = BuildTree(device, false);
  const bplist& tree = *built->filetree;
  EXPECT_EQ(Leaf(tree, "/Device Name"), "Test Phone");
  EXPECT_FALSE(Minitree(tree));
  auto date = tree.Key("/Last Backup Date", true).As<XmlNode>();
  ASSERT_TRUE(date);
  EXPECT_EQ(date->Name(), "date");
  EXPECT_EQ(Leaf(tree, "/Files/HomeDomain/Library/SMS/sms.db"), HashedName("HomeDomain", kSmsPath));
  EXPECT_EQ(HashAttribute(tree, "/Files/HomeDomain/Library/SMS/sms.db"), HexText(Sha1("sms")));
  EXPECT_EQ(device->TreeFileCount, 1);  // the messages database, listed by the quick pass and the scan
  EXPECT_EQ(device->TreeBadCount, static_cast<std::int32_t>(hostile.size()));
  EXPECT_EQ(LinesHolding(log, "names no place in the tree"), static_cast<int>(hostile.size()));
  // Files, HomeDomain, Library, SMS and the top level.
  EXPECT_EQ(device->TreeFolderCount, 3);
}

TEST_F(TreeFixture, HostileRecordsStayOutOfTheTreeAsBadFiles) {
  const auto folder = Sandbox::NewFolder("hostilerecords");
  const auto record = [&](const std::string& name, const std::string& domain, const std::string& path) {
    WriteFile(folder / name, BinaryPlistBytes(PlistValue::Dict({{"Data", PlistValue::Data("x")},
                                                                {"Path", PlistValue::String(path)},
                                                                {"Domain", PlistValue::String(domain)}})));
  };
  // The folder lists its items by name: the good record comes first.
  record("a.mdbackup", "HomeDomain", kSmsPath);
  record("b.mdbackup", "HomeDomain", "Library/SMS");
  record("c.mdbackup", "HomeDomain", "x//Device Name");
  record("d.mdbackup", "HomeDomain", "/Minitree");
  record("e.mdbackup", "AppDomain-", "Device Name");
  record("f.mdbackup", "HomeDomain", "Library/SMS/sms.db/deeper");
  auto device = Device(folder, "MobileSync");
  auto built = BuildTree(device, false);
  const bplist& tree = *built->filetree;
  EXPECT_EQ(Leaf(tree, "/Device Name"), "Test Phone");
  EXPECT_FALSE(Minitree(tree));
  EXPECT_EQ(Leaf(tree, "/Files/HomeDomain/Library/SMS/sms.db"), "a.mdbackup");
  EXPECT_EQ(device->TreeFileCount, 6);
  EXPECT_EQ(device->TreeBadCount, 5);
  const std::string bad = "/BadFiles/!EXCEPTION ListFileTree.ProcessMDBackup >";
  EXPECT_EQ(Leaf(tree, bad + "b.mdbackup Library/SMS"), "b.mdbackup");
  // The message nests at its "/"; an empty part is dropped rather than lead to the top.
  EXPECT_EQ(Leaf(tree, bad + "c.mdbackup x/Device Name"), "c.mdbackup");
  EXPECT_EQ(Leaf(tree, bad + "f.mdbackup Library/SMS/sms.db/deeper"), "f.mdbackup");
}

// Records as the UFED import writes them: XML lists with "Path", "QRVmdalias" and "Domain".
TEST_F(TreeFixture, AliasRecordTreesInEitherRecordFormat) {
  for (const std::string format : {"UFED", "MobileSync"}) {
    SCOPED_TRACE(format);
    const auto folder = NewUfedFolder();
    const auto extraction = Sandbox::NewFolder("extraction");
    const auto alias = [&](const std::string& path, bool targetThere) {
      const auto target = extraction / path;
      if (targetThere) {
        std::filesystem::create_directories(target.parent_path());
        WriteFile(target, "content of " + path);
      }
      WriteFile(folder / (HexText(Sha1(path)) + ".mdalias"),
                XmlPlistText(PlistValue::Dict({{"Path", PlistValue::String(path)},
                                               {"QRVmdalias", PlistValue::String(target.string())},
                                               {"QRVmdaliasRoot", PlistValue::String(extraction.string())},
                                               {"Domain", PlistValue::String("HomeDomain")}})));
    };
    alias(kSmsPath, true);
    alias("Media/DCIM/100APPLE/IMG_0001.JPG", true);
    alias("Library/Gone.db", false);
    auto device = Device(folder, format);
    auto built = BuildTree(device, false);
    const bplist& tree = *built->filetree;
    EXPECT_FALSE(Minitree(tree));
    EXPECT_EQ(Leaf(tree, "/Files/HomeDomain/Library/SMS/sms.db"), HexText(Sha1(kSmsPath)) + ".mdalias");
    EXPECT_EQ(Leaf(tree, "/Files/HomeDomain/Media/DCIM/100APPLE/IMG_0001.JPG"),
              HexText(Sha1("Media/DCIM/100APPLE/IMG_0001.JPG")) + ".mdalias");
    EXPECT_EQ(Leaf(tree, "/Files/HomeDomain/Library/Gone.db"), "Not Found");
    EXPECT_EQ(Leaf(tree, "/BadFiles/!EXCEPTION ListFileTree.ProcessMDBackup >" +
                             HexText(Sha1("Library/Gone.db")) + ".mdalias Library/Gone.db"),
              HexText(Sha1("Library/Gone.db")) + ".mdalias");
    EXPECT_EQ(device->TreeFileCount, 3);
    EXPECT_EQ(device->TreeBadCount, 1);

    // The quick tree of safe mode holds the known databases of an extraction, and only those.
    auto quickBuilt = BuildTree(Device(folder, format), true);
    const bplist& quick = *quickBuilt->filetree;
    EXPECT_TRUE(Minitree(quick));
    EXPECT_EQ(Leaf(quick, "/Files/HomeDomain/Library/SMS/sms.db"),
              format == "UFED" ? HexText(Sha1(kSmsPath)) + ".mdalias" : "Not Found");
    EXPECT_EQ(Leaf(quick, "/Files/HomeDomain/Media/DCIM/100APPLE/IMG_0001.JPG"), "Not Found");
  }
}

// A build names its files one by one only where the stage keeps detail lines; in a release it
// writes one closing line with the counts (of a Manifest.mbdb backup, next to nothing else,
// whatever its size). A large backup's scan reports its progress now and then, not once per
// file, and still lists every file.
TEST_F(TreeFixture, ABuildLogsOneClosingLineAndEachFileOnlyAtTheDetailLevel) {
  constexpr int kFiles = 600;
  struct Form {
    BackupForm form;
    const char* format;
    const char* perFileLine;  // the line each file of the form gives at the detail level
  };
  for (const Form& f : {Form{BackupForm::Mbdb, "mbdb", "\tbplist.key SET /Files/MediaDomain/Media/f"},
                        Form{BackupForm::InfoRecord, "MobileSync", "ListFileTree.ProcessMDBackup > "}}) {
    const auto folder = Sandbox::NewFolder("logged");
    BackupBuilder backup(folder, f.form);
    for (int i = 0; i < kFiles; ++i) backup.Add("MediaDomain", "Media/f" + std::to_string(i), "x");
    backup.Write();
    for (const int stage : {3, 2}) {
      SCOPED_TRACE(std::string(f.format) + ", stage " + std::to_string(stage));
      app.stage = stage;
      LogCapture log;
      auto device = Device(folder, f.format);
      auto builder = BuildTree(device, false);
      ASSERT_EQ(builder->status, 100);
      EXPECT_EQ(device->TreeFileCount, kFiles);
      EXPECT_EQ(Leaf(*builder->filetree, "/Files/MediaDomain/Media/f599"),
                backup.ItemName("MediaDomain", "Media/f599"));
      int perFile = 0;
      int closing = 0;
      for (const std::string& line : log.Console()) {
        if (line.starts_with(f.perFileLine)) ++perFile;
        if (line.starts_with("ListFileTree.Run for Test Phone finished ")) {
          ++closing;
          EXPECT_TRUE(line.ends_with("s elapsed: 600 files, 0 bad")) << line;
        }
      }
      EXPECT_EQ(closing, 1);
      if (stage == 3) {
        EXPECT_EQ(perFile, 0);
        // A record of the per-file forms still logs what it reads of itself.
        if (f.form == BackupForm::Mbdb) {
          EXPECT_LT(log.Console().size(), 20u)
              << "lines of a release build, such as: " << log.Console()[log.Console().size() / 2];
        }
      } else {
        EXPECT_GE(perFile, kFiles);
      }
      if (f.form == BackupForm::Mbdb) {
        EXPECT_LT(device->statuses.size(), static_cast<std::size_t>(kFiles / 10));
      }
    }
    app.stage = 3;
  }
}

TEST_F(TreeFixture, RegisteredWhileRunning) {
  const auto folder = Sandbox::NewFolder("reg");
  BackupBuilder(folder, BackupForm::InlineRecord).Add("HomeDomain", kSmsPath, "sms").Write();
  auto builder = std::make_shared<ListFileTree>();
  builder->Caller = Device(folder, "MobileSync");
  builder->Run();
  Application::DoEvents(0);
  ASSERT_EQ(app.backgrounders().Count(), 1);
  EXPECT_EQ(app.backgrounders().ValueAt(0).StringValue(),
            "ListFileTree.Run " + builder->Caller->identifier());
  while (builder->status != 100) {
    Application::DoEvents(0);
  }
  EXPECT_EQ(app.backgrounders().Count(), 0);
}

}  // namespace
}  // namespace qrv::test
