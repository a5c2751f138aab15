// Backup protection: the "+0"/"+1" generations, and that no backup is ever lost on the way.
#include "LibraryTestSupport.h"

#include <algorithm>
#include <cctype>
#include <functional>
#include <optional>
#include <set>

#include "common/MyLocalizableStrings.h"
#include "fixtures/DeviceDatabases.h"
#include "fixtures/HomeFixtures.h"
#include "platform/text/Strings.h"

namespace qrv::test {
namespace {

namespace fs = std::filesystem;

constexpr const char* kId = "7777777777777777777777777777777777777777";
constexpr std::int64_t kNewer = 300000000;  // 2010-07-05 05:20:00 UTC
constexpr std::int64_t kOlder = 290000000;
constexpr const char* kNewerStamp = "20100705-052000";

double UnixOf(std::int64_t since2001) { return 978307200.0 + static_cast<double>(since2001); }

double ModifiedUnix(const fs::path& path) {
  return std::chrono::duration<double>(
             std::chrono::file_clock::to_sys(fs::last_write_time(path)).time_since_epoch())
      .count();
}

class ProtectionTest : public LibraryTest {
protected:
  void SetUp() override { app.Protect(true); }

  fs::path Backup(const std::string& folder, const std::string& name, std::int64_t date,
                  const std::string& id = kId, bool binaryInfo = false) {
    BackupBuilder b(app.Root() / folder, BackupForm::Mbdb);
    b.Info(name, id, "4.2.1", date, binaryInfo);
    b.Add("HomeDomain", "Library/Notes/notes.txt", "content of " + name);
    return b.Write();
  }

  // A generation protected earlier: its own copy of the information list is there.
  fs::path Protected(const std::string& suffix, const std::string& name, std::int64_t date,
                     bool binaryInfo = false) {
    const fs::path folder = Backup(std::string(kId) + suffix, name, date, kId, binaryInfo);
    MarkProtected(folder);
    return folder;
  }

  std::string Key(const fs::path& folder, const std::string& key) {
    bplist list(Item(folder / "Info.plist"), false);
    return list.KeyValue(key).StringValue();
  }

  fs::path Zero() const { return app.Root() / (std::string(kId) + " QRV +0"); }
  fs::path One() const { return app.Root() / (std::string(kId) + " QRV +1"); }
};

TEST_F(ProtectionTest, OffChangesNothing) {
  app.Protect(false);
  Backup(kId, "Phone", kNewer);
  Protected(" QRV +0", "Older", kOlder);
  auto data = std::make_shared<QRVData>(false);
  app.data = data;
  data->Harvest();
  const Fingerprint before = FingerprintOf(app.Root());
  log.Clear();
  data->AnceStore();
  EXPECT_EQ(FingerprintDiff(before, FingerprintOf(app.Root())), std::vector<std::string>{});
  EXPECT_FALSE(Logged("qrvDevice.AnceStore"));
}

// A Yes to protecting at quit protects for that one run, although the preference is off.
TEST_F(ProtectionTest, AskedForProtectsWhileTheSettingIsOff) {
  app.Protect(false);
  const fs::path folder = Backup(kId, "Phone", kNewer);
  auto data = std::make_shared<QRVData>(false);
  app.data = data;
  data->Harvest();
  data->AnceStore(true);
  EXPECT_FALSE(fs::exists(folder));
  EXPECT_TRUE(fs::exists(Zero()));
}

TEST_F(ProtectionTest, FreshBackupBecomesZero) {
  const fs::path folder = Backup(kId, "Phone", kNewer);
  const std::string original = ReadFile(folder / "Info.plist");
  qrvDevicePtr device = Load(folder);
  device->AnceStore();

  EXPECT_FALSE(fs::exists(folder));
  ASSERT_TRUE(fs::exists(Zero()));
  EXPECT_EQ(ReadFile(Zero() / "Info.plist.backup"), original);
  EXPECT_EQ(Key(Zero(), "Unique Identifier"), std::string(kId) + "-" + kNewerStamp);
  EXPECT_EQ(Key(Zero(), "Display Name"), "Phone");
  EXPECT_NEAR(ModifiedUnix(Zero()), UnixOf(kNewer), 1.0);
  EXPECT_TRUE(Logged("qrvDevice.AnceStore " + std::string(kId)));
  EXPECT_TRUE(Logged("qrvDevice.AnceStore modifying child"));

  // A second run on the same device copies nothing again and rotates nothing.
  const std::string kept = ReadFile(Zero() / "Info.plist.backup");
  device->AnceStore();
  EXPECT_EQ(ReadFile(Zero() / "Info.plist.backup"), kept);
  EXPECT_FALSE(fs::exists(One()));
}

TEST_F(ProtectionTest, RotationMovesZeroToOneAndDropsTheOldOne) {
  for (bool withOne : {false, true}) {
    SCOPED_TRACE(withOne ? "with +1" : "without +1");
    fs::remove_all(app.Root());
    fs::create_directories(app.Root());
    const fs::path folder = Backup(kId, "Phone", kNewer);
    Protected(" QRV +0", "Older", kOlder);
    if (withOne) Protected(" QRV +1", "Oldest", 280000000);
    const std::string olderNotes = ReadFile(Zero() / HashedName("HomeDomain", "Library/Notes/notes.txt"));

    Load(folder)->AnceStore();
    ASSERT_TRUE(fs::exists(One()));
    ASSERT_TRUE(fs::exists(Zero()));
    EXPECT_FALSE(fs::exists(folder));
    EXPECT_EQ(Key(One(), "Display Name"), std::string("Older RB [") + kNewerStamp + "]");
    EXPECT_EQ(ReadFile(One() / HashedName("HomeDomain", "Library/Notes/notes.txt")), olderNotes);
    EXPECT_NEAR(ModifiedUnix(One()), UnixOf(kOlder), 1.0);
    EXPECT_EQ(Key(Zero(), "Display Name"), "Phone");
    EXPECT_NEAR(ModifiedUnix(Zero()), UnixOf(kNewer), 1.0);
    EXPECT_EQ(Logged("qrvDevice.AnceStore removing grandparent"), withOne);
    // Nothing else is left in the root: the old "+1" is gone, no folder was kept aside.
    std::size_t entries = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(app.Root())) ++entries;
    EXPECT_EQ(entries, 2u);
  }
}

// The replaced mark follows the older generation's name as it was typed, in the form its
// Info.plist has: any reader of property lists reads the name whole. A name that a list written
// before held in its escaped form ("&amp;apos;" in the file) comes out as it was meant.
TEST_F(ProtectionTest, TheReplacedMarkKeepsTheNameAsTyped) {
  struct Case {
    std::string stored;  // the name as the "+0" generation's Info.plist holds it
    bool binary;
    std::string meant;
  };
  std::vector<Case> cases = {{"Anna&apos;s &lt;iPhone&gt;", false, "Anna's <iPhone>"}};
  for (const TypedName& typed : TypedNames()) {
    cases.push_back({typed.name, true, typed.name});
    if (!typed.escapeAsText) cases.push_back({typed.name, false, typed.name});
  }
  std::vector<fs::path> written;
  std::vector<std::string> expected;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored + (c.binary ? " (binary)" : " (XML)"));
    fs::remove_all(app.Root());
    fs::create_directories(app.Root());
    const fs::path folder = Backup(kId, "Phone", kNewer);
    Protected(" QRV +0", c.stored, kOlder, c.binary);
    Load(folder)->AnceStore();
    ASSERT_TRUE(fs::exists(One() / "Info.plist"));
    const std::string marked = c.meant + " RB [" + kNewerStamp + "]";
    EXPECT_EQ(Key(One(), "Display Name"), marked);
    written.push_back(Sandbox::NewFolder("marked") / "Info.plist");
    fs::copy_file(One() / "Info.plist", written.back());
    expected.push_back(marked);
  }
  if (!HavePython()) GTEST_SKIP() << "python3 with plistlib is not available";
  EXPECT_EQ(PlistlibDisplayNames(written), expected);
}

TEST_F(ProtectionTest, UnreadableCopyStopsProtection) {
  const fs::path folder = Backup(kId, "Phone", kNewer);
  WriteFile(folder / "Info.plist.backup", "not a property list");
  const Fingerprint before = FingerprintOf(app.Root());
  Load(folder)->AnceStore();
  EXPECT_EQ(FingerprintDiff(before, FingerprintOf(app.Root())), std::vector<std::string>{});
  EXPECT_TRUE(Logged("qrvDevice.AnceStore could not modify info.plist to make +0"));
  EXPECT_FALSE(Logged("modifying child"));
}

TEST_F(ProtectionTest, ZeroWithoutReadableCopyStaysAndNothingIsReplaced) {
  const fs::path folder = Backup(kId, "Phone", kNewer);
  const fs::path zero = Backup(std::string(kId) + " QRV +0", "Older", kOlder);
  WriteFile(zero / "Info.plist.backup", "garbage");
  Protected(" QRV +1", "Oldest", 280000000);
  const Fingerprint zeroBefore = FingerprintOf(Zero());
  const Fingerprint oneBefore = FingerprintOf(One());
  Load(folder)->AnceStore();
  EXPECT_TRUE(Logged("qrvDevice.AnceStore could not modify info.plist to make +1"));
  EXPECT_EQ(FingerprintDiff(zeroBefore, FingerprintOf(Zero())), std::vector<std::string>{});
  EXPECT_EQ(FingerprintDiff(oneBefore, FingerprintOf(One())), std::vector<std::string>{})
      << "+1 is not deleted";
  EXPECT_TRUE(fs::exists(folder)) << "the name +0 is taken: the backup keeps its own";
}

// The contents of every file below a fingerprinted folder, wherever it lies: what a rename keeps.
std::multiset<std::string> Contents(const Fingerprint& print) {
  std::multiset<std::string> contents;
  for (const auto& [path, value] : print) {
    if (value != "dir") contents.insert(value);
  }
  return contents;
}

TEST_F(ProtectionTest, ARefusedStepOfTheRotationKeepsEveryGeneration) {
  const std::string own = kId;
  const std::string zero = own + " QRV +0";
  const std::string one = own + " QRV +1";
  struct Case {
    std::string what;
    std::vector<RefusedRename::Rule> refused;  // empty: "+0" is pinned by the file system instead
    std::string logged;
    bool namesKept;  // every folder keeps its name (else: only no file is lost)
  };
  const std::vector<Case> cases = {
      {"+1 cannot be moved aside", {{one, ""}}, "qrvDevice.AnceStore could not move +1 aside", true},
      {"+0 cannot become +1", {{zero, one}}, "qrvDevice.AnceStore could not move +0 to +1", true},
      {"+0 pinned", {}, "qrvDevice.AnceStore could not move +0 to +1", true},
      {"the backup cannot become +0", {{own, zero}}, "qrvDevice.AnceStore could not make +0 (", true},
      {"the backup cannot become +0, nor +0 get its name back",
       {{own, zero}, {one, zero}},
       "qrvDevice.AnceStore could not give " + zero + " its name back",
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(app.Root());
    fs::create_directories(app.Root());
    log.Clear();
    const fs::path folder = Backup(kId, "Phone", kNewer);
    Protected(" QRV +0", "Older", kOlder);
    Protected(" QRV +1", "Oldest", 280000000);
    const Fingerprint before = FingerprintOf(app.Root());
    qrvDevicePtr device = Load(folder);
    {
      std::optional<ScopedImmutable> pinned;
      std::optional<RefusedRename> refusal;
      if (c.refused.empty()) {
        pinned.emplace(Zero());
        if (!pinned->Active()) continue;  // the file system cannot pin a folder; the refusals cover it
      } else {
        refusal.emplace(c.refused);
      }
      device->AnceStore();
      if (refusal) {
        EXPECT_GT(refusal->refused, 0);
      }
    }
    EXPECT_TRUE(Logged(c.logged));
    EXPECT_FALSE(Logged("qrvDevice.AnceStore removing grandparent"));
    EXPECT_FALSE(Logged("qrvDevice.AnceStore modifying child"));
    const Fingerprint after = FingerprintOf(app.Root());
    if (c.namesKept) {
      // Every file of every generation is where it was; only the device's own copy of its
      // information list may have been added.
      for (const std::string& line : FingerprintDiff(before, after)) {
        EXPECT_EQ(line, "+ " + own + "/Info.plist.backup");
      }
      EXPECT_EQ(device->BackupFolder()->Name(), own);
    } else {
      // No file is lost, whatever names the generations were left with.
      const std::multiset<std::string> kept = Contents(after);
      for (const std::string& content : Contents(before)) {
        EXPECT_TRUE(kept.contains(content)) << content;
      }
      EXPECT_EQ(Key(folder, "Display Name"), "Phone");
    }
  }
}

// A protected generation is no folder the synchronisation software would overwrite: a device
// loaded from "+0" or "+1" is left as it is, the generation beside it too.
TEST_F(ProtectionTest, GenerationsAreLeftAlone) {
  const fs::path zero = Protected(" QRV +0", "Older", kOlder);
  const fs::path one = Protected(" QRV +1", "Oldest", 280000000);
  const Fingerprint before = FingerprintOf(app.Root());
  const double zeroDate = ModifiedUnix(zero);
  const double oneDate = ModifiedUnix(one);
  for (const fs::path& folder : {zero, one}) {
    SCOPED_TRACE(folder.filename().string());
    log.Clear();
    Load(folder)->AnceStore();
    EXPECT_TRUE(Logged("qrvDevice.AnceStore leaves " + folder.filename().string() +
                       " alone: only the folder named by its identifier " + kId + " is protected"));
  }
  EXPECT_EQ(FingerprintDiff(before, FingerprintOf(app.Root())), std::vector<std::string>{});
  EXPECT_EQ(ModifiedUnix(zero), zeroDate);
  EXPECT_EQ(ModifiedUnix(one), oneDate);
  EXPECT_FALSE(Logged("qrvDevice.AnceStore removing grandparent"));
  EXPECT_FALSE(Logged("qrvDevice.AnceStore modifying child"));
}

// The collection protects only the folder named by the identifier; a copy beside it, however it
// is named and whatever date its Info.plist claims, keeps its name and costs no generation.
TEST_F(ProtectionTest, OnlyTheFolderNamedByTheIdentifierIsRotatedIn) {
  Backup(kId, "Phone", kNewer - 100);
  const fs::path copy = Backup(std::string(kId) + " copy", "Copy", kNewer);
  Protected(" QRV +0", "Older", kOlder);
  Protected(" QRV +1", "Oldest", 280000000);
  const Fingerprint copyBefore = FingerprintOf(copy);
  auto data = std::make_shared<QRVData>(false);
  app.data = data;
  data->Harvest();
  ASSERT_EQ(data->Count(), 4);
  data->AnceStore();

  EXPECT_EQ(Key(Zero(), "Display Name"), "Phone");
  EXPECT_NEAR(ModifiedUnix(Zero()), UnixOf(kNewer - 100), 1.0);
  EXPECT_EQ(Key(One(), "Display Name"), "Older RB [20100705-051820]");
  EXPECT_NEAR(ModifiedUnix(One()), UnixOf(kOlder), 1.0);
  EXPECT_EQ(FingerprintDiff(copyBefore, FingerprintOf(copy)), std::vector<std::string>{});
  EXPECT_TRUE(Logged("qrvDevice.AnceStore leaves " + copy.filename().string() + " alone"));
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(app.Root()))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{Zero().filename().string(), One().filename().string(),
                                             copy.filename().string()}));
}

// The devices of the collection follow the folders a protection moves: the one protected to
// "+0", the one from "+0" to "+1", each reading its own databases there (the map was built before,
// as a device's first display builds it); the device whose "+1" folder went leaves the collection.
TEST_F(ProtectionTest, DevicesFollowTheFoldersProtectionMoves) {
  const std::int64_t days = 86400;
  struct Generation {
    std::string suffix;
    std::string name;
    std::int64_t date;
    int calls;
  };
  const std::vector<Generation> generations = {{"", "Newest", kNewer, 3},
                                               {" QRV +0", "Older", kNewer - days, 1},
                                               {" QRV +1", "Oldest", kNewer - 2 * days, 2}};
  for (const Generation& g : generations) {
    HomeDevice d = HomePhone(std::string(kId) + g.suffix, kId, g.name, g.date);
    d.calls = g.calls;
    const fs::path folder = WriteHomeDevice(app.Root(), d);
    if (!g.suffix.empty()) MarkProtected(folder);
  }
  auto data = std::make_shared<QRVData>(false);
  app.data = data;
  data->Harvest();
  ASSERT_EQ(data->Count(), 3);
  auto named = [&](const std::string& name) -> qrvDevicePtr {
    for (std::int64_t i = 0; i < data->Count(); ++i) {
      if (data->DeviceAt(i)->name() == name) return data->DeviceAt(i);
    }
    return nullptr;
  };
  const qrvDevicePtr newest = named("Newest");
  const qrvDevicePtr older = named("Older");
  const qrvDevicePtr oldest = named("Oldest");
  for (const qrvDevicePtr& device : {newest, older, oldest}) ASSERT_GT(device->Databases().Count(), 0);

  data->AnceStore();
  const DeviceFileLocation calls = CallHistoryDbLocation(VersionBand::From40000);
  const std::string callsFile = HashedName(calls.domain, calls.path);
  const std::string category = MyLocalizableStrings::kCallCategory();
  struct Expected {
    qrvDevicePtr device;
    fs::path folder;
    int calls;
  };
  for (const Expected& e : {Expected{newest, Zero(), 3}, Expected{older, One(), 1}}) {
    SCOPED_TRACE(e.device->name());
    EXPECT_EQ(e.device->BackupFolder()->NativePath(), e.folder.string());
    EXPECT_EQ(e.device->info->origfile->NativePath(), (e.folder / "Info.plist").string());
    EXPECT_EQ(e.device->direct_callCount(), e.calls);
    auto entry = e.device->Databases().Value(Variant(category)).As<DatabaseMapEntry>();
    ASSERT_TRUE(entry && entry->record);
    EXPECT_EQ(entry->record->Datafile()->NativePath(), (e.folder / callsFile).string());
  }
  for (std::int64_t i = 0; i < data->Count(); ++i) {
    EXPECT_NE(data->DeviceAt(i), oldest) << "its backup was deleted";
  }
  EXPECT_FALSE(oldest->BackupFolder()->Exists());
  EXPECT_TRUE(Logged("QRVData.AnceStore drops "));
  EXPECT_EQ(Split(data->ListDevices(), "\r").size(), 2u);
}

TEST_F(ProtectionTest, DevicesWhoseBackupWasMovedOnAreSkipped) {
  // A new backup that is older than "+0": its rotation moves "+0" on, and the device loaded from
  // "+0" must not then touch the folder that now bears that name.
  const std::int64_t restored = 285000000;
  Backup(kId, "Restored", restored);
  Protected(" QRV +0", "Older", kOlder);
  Protected(" QRV +1", "Oldest", 280000000);
  auto data = std::make_shared<QRVData>(false);
  app.data = data;
  data->Harvest();
  data->AnceStore();
  EXPECT_EQ(Key(Zero(), "Display Name"), "Restored");
  EXPECT_NEAR(ModifiedUnix(Zero()), UnixOf(restored), 1.0) << "+0 keeps the date of the backup it holds";
  EXPECT_EQ(Key(One(), "Display Name").substr(0, 9), "Older RB ");
  EXPECT_NEAR(ModifiedUnix(One()), UnixOf(kOlder), 1.0);
  // The device loaded from "+0" followed its backup to "+1" and left "+0" alone.
  EXPECT_TRUE(Logged("qrvDevice.AnceStore leaves " + One().filename().string() + " alone"));

  // A second run finds every device it loaded moved on or protected: nothing changes.
  const Fingerprint before = FingerprintOf(app.Root());
  data->AnceStore();
  EXPECT_EQ(FingerprintDiff(before, FingerprintOf(app.Root())), std::vector<std::string>{});
  EXPECT_NEAR(ModifiedUnix(Zero()), UnixOf(restored), 1.0);
  EXPECT_NEAR(ModifiedUnix(One()), UnixOf(kOlder), 1.0);
}

TEST_F(ProtectionTest, FoldersOutsideTheRootAndOlderGenerationsAreLeftAlone) {
  const fs::path outside = Sandbox::NewFolder("dropped") / kId;
  BackupBuilder(outside, BackupForm::Mbdb).Info("Dropped", kId, "4.2.1", kNewer).Write();
  const fs::path one = Protected(" QRV +1", "Oldest", 280000000);
  const Fingerprint outsideBefore = FingerprintOf(outside.parent_path());
  const Fingerprint rootBefore = FingerprintOf(app.Root());
  Load(outside)->AnceStore();
  Load(one)->AnceStore();
  EXPECT_EQ(FingerprintDiff(outsideBefore, FingerprintOf(outside.parent_path())), std::vector<std::string>{});
  EXPECT_EQ(FingerprintDiff(rootBefore, FingerprintOf(app.Root())), std::vector<std::string>{});
}

TEST_F(ProtectionTest, OneDeviceFailingDoesNotStopTheOthers) {
  const std::string other = "8888888888888888888888888888888888888888";
  const fs::path first = Backup(kId, "Stuck", kNewer);
  Backup(other, "Other", kNewer, other);
  auto data = std::make_shared<QRVData>(false);
  app.data = data;
  // A device that raises (it has no information list at all) comes first.
  auto broken = std::make_shared<qrvDevice>();
  broken->info.reset();
  data->Value(Variant("broken"), Variant(broken));
  data->Harvest();
  ASSERT_EQ(data->Count(), 3);
  {
    RefusedRename stuck(kId);
    data->AnceStore();
  }
  EXPECT_TRUE(Logged("! EXCEPTION QRVData.AnceStore broken"));
  EXPECT_TRUE(Logged("qrvDevice.AnceStore could not make +0 ("));
  EXPECT_TRUE(fs::exists(first)) << "the backup that cannot be moved keeps its name";
  EXPECT_TRUE(fs::exists(app.Root() / (other + " QRV +0")));
}

std::string Upper(std::string text) {
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

// Any folder can claim a device's identifier and a later date in its Info.plist. Only the folder
// named by the identifier itself takes part in the rotation; every impostor, with no, one or two
// genuine generations beside it, leaves every folder as it was, byte for byte, and says so.
TEST_F(ProtectionTest, ImpostorNamesNeverCostAGenuineBackup) {
  const std::string id = kId;
  const fs::path dropped = Sandbox::NewFolder("dropped-impostor");
  const std::vector<std::string> impostors = {id + " copy",        id + "-x", id + "-20990101-000000",
                                              Upper(id) + " copy", id + ".",  "(dropped)"};
  for (int generations = 0; generations <= 2; ++generations) {
    for (const std::string& name : impostors) {
      SCOPED_TRACE(name + " with " + std::to_string(generations) + " generations");
      fs::remove_all(app.Root());
      fs::create_directories(app.Root());
      fs::remove_all(dropped);
      fs::create_directories(dropped);
      if (generations >= 1) Protected(" QRV +0", "Genuine", kOlder);
      if (generations >= 2) Protected(" QRV +1", "Genuine before", kOlder - 1000);
      // The impostor claims the identifier and a date later than every genuine backup.
      const bool isDropped = name == "(dropped)";
      const fs::path folder = isDropped ? dropped / id : app.Root() / name;
      BackupBuilder b(folder, BackupForm::Mbdb);
      b.Info("Impostor", id, "4.2.1", 3000000000);
      b.Add("HomeDomain", "Library/Notes/notes.txt", "the impostor's");
      b.Write();
      const Fingerprint rootBefore = FingerprintOf(app.Root());
      const Fingerprint droppedBefore = FingerprintOf(dropped);
      log.Clear();

      qrvDevicePtr device = Load(folder);
      device->AnceStore();
      // The collection's run, with the device as a dropped folder joins it.
      auto data = std::make_shared<QRVData>(false);
      app.data = data;
      data->Harvest();
      data->Value(Variant("impostor"), Variant(device));
      data->AnceStore();

      EXPECT_EQ(FingerprintDiff(rootBefore, FingerprintOf(app.Root())), std::vector<std::string>{});
      EXPECT_EQ(FingerprintDiff(droppedBefore, FingerprintOf(dropped)), std::vector<std::string>{});
      EXPECT_TRUE(Logged(
          isDropped ? "qrvDevice.AnceStore leaves " + folder.string() + " alone: not in the backup root"
                    : "qrvDevice.AnceStore leaves " + name +
                          " alone: only the folder named by its identifier " + id + " is protected"));
      EXPECT_FALSE(Logged("qrvDevice.AnceStore modifying"));
      EXPECT_FALSE(Logged("qrvDevice.AnceStore removing grandparent"));
    }
  }
}

// The folder named by the identifier is protected, whatever the letter case of its name; but two
// such folders (a file system that tells cases apart) leave it unknown which one the
// synchronisation software writes, and neither is moved.
TEST_F(ProtectionTest, TheIdentifierFolderIsTheOnlyOneAndItsCaseDoesNotMatter) {
  const std::string upper = Upper("abcdefabcdefabcdefabcdefabcdefabcdefabcd");
  const std::string lower = "abcdefabcdefabcdefabcdefabcdefabcdefabcd";
  Backup(upper, "Upper case", kNewer, lower);
  auto data = std::make_shared<QRVData>(false);
  app.data = data;
  data->Harvest();
  data->AnceStore();
  EXPECT_TRUE(fs::exists(app.Root() / (lower + " QRV +0")));
  EXPECT_FALSE(fs::exists(app.Root() / upper));

  fs::remove_all(app.Root());
  fs::create_directories(app.Root());
  Backup(lower, "Genuine", kOlder, lower);
  Backup(upper, "Other case", kNewer, lower);
  if (!fs::exists(app.Root() / lower)) GTEST_SKIP() << "the file system does not tell letter cases apart";
  const Fingerprint before = FingerprintOf(app.Root());
  data = std::make_shared<QRVData>(false);
  app.data = data;
  data->Harvest();
  ASSERT_EQ(data->Count(), 2);
  log.Clear();
  data->AnceStore();
  EXPECT_EQ(FingerprintDiff(before, FingerprintOf(app.Root())), std::vector<std::string>{});
  EXPECT_TRUE(Logged("QRVData.AnceStore skips " + lower));
  EXPECT_TRUE(Logged("more than one folder of the backup root is named by its identifier"));
}

// The generations move on only when both are the program's own: each holds its own
// "Info.plist.backup" and names the identifier. Anything else in their names (a genuine backup
// somebody named so, another device's, a link) stops the protection before anything is written,
// deleted or renamed.
TEST_F(ProtectionTest, OnlyTheProgramsOwnGenerationsMoveOnOrGo) {
  struct Case {
    std::string what;
    std::string suffix;  // the generation that is not the program's own
    std::function<void(const fs::path&)> spoil;
    std::string why;
  };
  const fs::path elsewhere = Sandbox::NewFolder("elsewhere-generation");
  const std::vector<Case> cases = {
      {"+1 without its copy", " QRV +1", [](const fs::path& f) { fs::remove(f / "Info.plist.backup"); },
       "holds no Info.plist.backup of its own"},
      {"+0 without its copy", " QRV +0", [](const fs::path& f) { fs::remove(f / "Info.plist.backup"); },
       "holds no Info.plist.backup of its own"},
      {"+1 of another identifier", " QRV +1",
       [](const fs::path& f) {
         BackupBuilder(f, BackupForm::Mbdb).Info("Other", std::string(40, '8'), "4.2.1", kOlder).Write();
       },
       "names the identifier 8888888888888888888888888888888888888888"},
      {"+1 whose copy is a link", " QRV +1",
       [&](const fs::path& f) {
         fs::copy_file(f / "Info.plist.backup", elsewhere / "copy.plist",
                       fs::copy_options::overwrite_existing);
         fs::remove(f / "Info.plist.backup");
         fs::create_symlink(elsewhere / "copy.plist", f / "Info.plist.backup");
       },
       "holds no Info.plist.backup of its own"},
      {"+0 that is a link", " QRV +0",
       [&](const fs::path& f) {
         fs::remove_all(elsewhere / "zero");
         fs::rename(f, elsewhere / "zero");
         fs::create_directory_symlink(elsewhere / "zero", f);
       },
       "is a link"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(app.Root());
    fs::create_directories(app.Root());
    log.Clear();
    const fs::path folder = Backup(kId, "Phone", kNewer);
    Protected(" QRV +0", "Older", kOlder);
    Protected(" QRV +1", "Oldest", 280000000);
    c.spoil(app.Root() / (std::string(kId) + c.suffix));
    const Fingerprint before = FingerprintOf(app.Root());
    Load(folder)->AnceStore();
    EXPECT_EQ(FingerprintDiff(before, FingerprintOf(app.Root())), std::vector<std::string>{});
    EXPECT_TRUE(Logged("qrvDevice.AnceStore changes nothing: " + std::string(kId) + c.suffix + " " + c.why));
    EXPECT_FALSE(Logged("qrvDevice.AnceStore modifying"));
  }

  // A "+1" without "+0" is not in the rotation's way: it stays, whatever it is, and the backup
  // takes the "+0" name.
  fs::remove_all(app.Root());
  fs::create_directories(app.Root());
  const fs::path folder = Backup(kId, "Phone", kNewer);
  const fs::path one = Backup(std::string(kId) + " QRV +1", "Not ours", kOlder);
  const Fingerprint oneBefore = FingerprintOf(one);
  Load(folder)->AnceStore();
  EXPECT_EQ(FingerprintDiff(oneBefore, FingerprintOf(one)), std::vector<std::string>{});
  EXPECT_EQ(Key(Zero(), "Display Name"), "Phone");
}

}  // namespace
}  // namespace qrv::test
