// Backup protection: the "+0"/"+1" generations, and that no backup is ever lost on the way.
#include "LibraryTestSupport.h"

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

  fs::path Backup(const std::string& folder, const std::string& name, std::int64_t date, const std::string& id = kId) {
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
  EXPECT_EQ(FingerprintDiff(oneBefore, FingerprintOf(One())), std::vector<std::string>{}) << "+1 is not deleted";
  EXPECT_TRUE(fs::exists(folder)) << "the name +0 is taken: the backup keeps its own";
}

TEST_F(ProtectionTest, ZeroThatCannotBeMovedKeepsEveryGeneration) {
  const fs::path folder = Backup(kId, "Phone", kNewer);
  Protected(" QRV +0", "Older", kOlder);
  Protected(" QRV +1", "Oldest", 280000000);
  const Fingerprint before = FingerprintOf(app.Root());
  {
    ScopedImmutable stuck(Zero());
    if (!stuck.Active()) GTEST_SKIP() << "the file system cannot pin a folder";
    Load(folder)->AnceStore();
  }
  EXPECT_TRUE(Logged("qrvDevice.AnceStore could not move +0 to +1"));
  const Fingerprint after = FingerprintOf(app.Root());
  // Every file of every generation is where it was; only the device's own copy of its
  // information list may have been added.
  for (const std::string& line : FingerprintDiff(before, after)) {
    EXPECT_EQ(line, "+ " + std::string(kId) + "/Info.plist.backup");
  }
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
    ScopedImmutable stuck(first);
    if (!stuck.Active()) GTEST_SKIP() << "the file system cannot pin a folder";
    data->AnceStore();
  }
  EXPECT_TRUE(Logged("! EXCEPTION QRVData.AnceStore broken"));
  EXPECT_TRUE(fs::exists(first)) << "the pinned backup keeps its name";
  EXPECT_TRUE(fs::exists(app.Root() / (other + " QRV +0")));
}

}  // namespace
}  // namespace qrv::test
