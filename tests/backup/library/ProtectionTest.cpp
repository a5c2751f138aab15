// Backup protection: the "+0"/"+1" generations, and that no backup is ever lost on the way.
#include "LibraryTestSupport.h"

#include <algorithm>
#include <optional>
#include <set>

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
                  const std::string& id = kId) {
    BackupBuilder b(app.Root() / folder, BackupForm::Mbdb);
    b.Info(name, id, "4.2.1", date);
    b.Add("HomeDomain", "Library/Notes/notes.txt", "content of " + name);
    return b.Write();
  }

  // A generation protected earlier: its own copy of the information list is there.
  fs::path Protected(const std::string& suffix, const std::string& name, std::int64_t date) {
    const fs::path folder = Backup(std::string(kId) + suffix, name, date);
    fs::copy_file(folder / "Info.plist", folder / "Info.plist.backup");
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

TEST_F(ProtectionTest, ZeroIsNotRotatedAgainAndKeepsTheOneBesideIt) {
  const fs::path zero = Protected(" QRV +0", "Older", kOlder);
  Protected(" QRV +1", "Oldest", 280000000);
  const Fingerprint before = FingerprintOf(app.Root());
  Load(zero)->AnceStore();
  EXPECT_EQ(FingerprintDiff(before, FingerprintOf(app.Root())), std::vector<std::string>{});
  EXPECT_NEAR(ModifiedUnix(Zero()), UnixOf(kOlder), 1.0);
  EXPECT_FALSE(Logged("qrvDevice.AnceStore removing grandparent"));
  EXPECT_FALSE(Logged("qrvDevice.AnceStore modifying child"));
}

TEST_F(ProtectionTest, BackupsOfOneDeviceAreProtectedOldestFirst) {
  // Two new backups of the device besides both generations protected earlier. The newer one is
  // met first in the collection: protected in that order, the older would end as "+0".
  Backup(kId, "Phone", kNewer - 100);
  Backup(std::string(kId) + " copy", "Copy", kNewer);
  Protected(" QRV +0", "Older", kOlder);
  Protected(" QRV +1", "Oldest", 280000000);
  auto data = std::make_shared<QRVData>(false);
  app.data = data;
  data->Harvest();
  ASSERT_EQ(data->Count(), 4);
  data->AnceStore();

  EXPECT_EQ(Key(Zero(), "Display Name"), "Copy");
  EXPECT_NEAR(ModifiedUnix(Zero()), UnixOf(kNewer), 1.0);
  EXPECT_EQ(Key(One(), "Display Name"), std::string("Phone RB [") + kNewerStamp + "]");
  EXPECT_NEAR(ModifiedUnix(One()), UnixOf(kNewer - 100), 1.0);
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(app.Root()))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{Zero().filename().string(), One().filename().string()}));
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
  EXPECT_TRUE(Logged("QRVData.AnceStore skips"));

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

// Any folder can claim a device's identifier and a later date in its Info.plist; only folders
// named for the identifier take part in the rotation, so an impostor cannot push the genuine
// generations out.
TEST_F(ProtectionTest, OnlyFoldersNamedByTheirIdentifierAreProtected) {
  Protected(" QRV +0", "Genuine", kOlder);
  Protected(" QRV +1", "Older still", kOlder - 1000);
  struct Case {
    std::string folder;
    bool protectedNow;
  };
  const std::vector<Case> cases = {
      {"impostor", false},
      {std::string(kId) + "x", false},
      {"x" + std::string(kId), false},
      {std::string(kId).substr(1), false},
      {std::string(kId) + "-20100705-052000", true},
      {std::string(kId) + " copy", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.folder);
    const fs::path folder = Backup(c.folder, "Claims " + c.folder, kNewer);
    const Fingerprint before = FingerprintOf(app.Root());
    log.Clear();
    Load(folder)->AnceStore();
    if (!c.protectedNow) {
      EXPECT_EQ(FingerprintDiff(before, FingerprintOf(app.Root())), std::vector<std::string>{});
      EXPECT_TRUE(Logged("qrvDevice.AnceStore leaves " + c.folder + " alone: not named by its identifier"));
      fs::remove_all(folder);
    } else {
      EXPECT_FALSE(fs::exists(folder));
      EXPECT_EQ(Key(Zero(), "Display Name"), "Claims " + c.folder);
      // The generation protected before it moved on to "+1".
      EXPECT_TRUE(Key(One(), "Display Name").ends_with(std::string(" RB [") + kNewerStamp + "]"));
    }
  }
}

}  // namespace
}  // namespace qrv::test
