#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#include "backup/index/MbdbRecord.h"
#include "backup/index/MbdbWriter.h"
#include "backup/library/qrvDevice.h"
#include "common/ProtectedDB.h"
#include "diagnostics/ProxyBackup.h"
#include "fixtures/ProxyFixtures.h"
#include "fixtures/Sandbox.h"
#include "platform/files/BinaryStream.h"
#include "plist/bplist.h"

namespace qrv::test {
namespace {

namespace fs = std::filesystem;

// Every file below a folder (links as themselves), by path, with its bytes.
std::map<std::string, std::string> Files(const fs::path& folder) {
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    if (entry.is_symlink()) {
      files[entry.path().string()] = "-> " + fs::read_symlink(entry.path()).string();
    } else if (entry.is_regular_file()) {
      files[entry.path().string()] = ReadFile(entry.path());
    }
  }
  return files;
}

// A device as the collection loads it, with an archive in memory.
qrvDevicePtr Load(const fs::path& folder) {
  auto archive = std::make_shared<ProtectedDB>();
  EXPECT_TRUE(archive->Connect());
  return std::make_shared<qrvDevice>(FolderItem::FromPath(folder.string()), archive);
}

std::vector<qrvDevicePtr> Devices(const ProxyRoot& root) {
  return {Load(root.inlineDevice), Load(root.encryptedDevice), Load(root.infoDevice), Load(root.mbdbDevice)};
}

class ProxyBackupTest : public ::testing::Test {
protected:
  void SetUp() override {
    base_ = Sandbox::NewFolder("proxy-base");
    root_ = WriteProxyRoot(base_ / "Backups");
  }
  fs::path Proxy() const { return base_ / ProxyBackup::kName; }
  std::vector<std::string> BaseEntries() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(base_)) names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
  }

  fs::path base_;
  ProxyRoot root_;
};

TEST_F(ProxyBackupTest, NoByteOfTheProxyCarriesWhatTheBackupsHold) {
  const auto before = Files(root_.root);
  std::string all;
  for (const auto& [path, bytes] : before) all += path + bytes;
  ASSERT_GE(FoundNeedles(all).size(), 8u) << "the fixture holds what is sought";
  const std::vector<qrvDevicePtr> devices = Devices(root_);
  ASSERT_TRUE(devices[1]->IsEncrypted);
  const ProxyBackup::Outcome outcome = ProxyBackup::Write(FolderItem::FromPath(root_.root.string()), devices);
  ASSERT_TRUE(outcome.folder) << outcome.failure;
  EXPECT_EQ(outcome.folder->NativePath(), Proxy().string());
  for (const auto& [path, bytes] : Files(Proxy())) {
    EXPECT_EQ(FoundNeedles(bytes + path), std::vector<std::string>{}) << path;
  }
  EXPECT_EQ(Files(root_.root), before) << "the backups are only read";
  EXPECT_EQ(BaseEntries(), (std::vector<std::string>{"Backup Debug Proxy", "Backups"}))
      << "no working folder is left";

  // One folder per device under a made-up identifier; the encrypted one holds only its listing.
  std::map<std::string, fs::path> byName;
  fs::path lockedFolder;
  for (const auto& entry : fs::directory_iterator(Proxy())) {
    if (!entry.is_directory()) continue;
    EXPECT_EQ(entry.path().filename().string().size(), 40u);
    std::vector<std::string> names;
    for (const auto& inner : fs::directory_iterator(entry.path())) {
      names.push_back(inner.path().filename());
    }
    if (names == std::vector<std::string>{"files.txt"}) {
      lockedFolder = entry.path();
    } else {
      byName[Load(entry.path())->name()] = entry.path();
    }
  }
  ASSERT_FALSE(lockedFolder.empty());
  EXPECT_NE(ReadFile(lockedFolder / "files.txt").find("Encrypted backup: nothing copied"), std::string::npos);
  ASSERT_EQ(byName.size(), 3u);
  // Each rebuilt device opens as its source does: the same counts on its home screen, and the
  // same files and folders in its file tree.
  const std::vector<std::pair<std::string, qrvDevicePtr>> rebuilt = {
      {"Proxy device 1", devices[0]}, {"Proxy device 3", devices[2]}, {"Proxy device 4", devices[3]}};
  for (const auto& [name, source] : rebuilt) {
    SCOPED_TRACE(name);
    ASSERT_TRUE(byName.contains(name));
    const qrvDevicePtr proxied = Load(byName[name]);
    EXPECT_NE(proxied->identifier(), source->identifier());
    ASSERT_EQ(source->direct_smsCount(), root_.messages);
    ASSERT_EQ(source->direct_noteCount(), root_.notes);
    EXPECT_EQ(proxied->direct_smsCount(), root_.messages);
    EXPECT_EQ(proxied->direct_noteCount(), root_.notes);
    source->makeFileTree(false);
    proxied->makeFileTree(false);
    EXPECT_GT(source->TreeFileCount, 0);
    EXPECT_EQ(proxied->TreeFileCount, source->TreeFileCount);
    EXPECT_EQ(proxied->TreeFolderCount, source->TreeFolderCount);
    EXPECT_EQ(proxied->TreeBadCount, source->TreeBadCount);
    EXPECT_NE(ReadFile(byName[name] / "files.txt").find(" Info.plist\n"), std::string::npos);
  }
  // The hashed-name device: its settings list is scrubbed in its own form, its link points
  // nowhere real, and its manifest says what the program reads and nothing of whose it was.
  const fs::path hashed = byName["Proxy device 4"];
  int lists = 0;
  for (const auto& entry : fs::directory_iterator(hashed)) {
    const std::string bytes = ReadFile(entry.path());
    if (!bytes.starts_with("bplist00") || entry.path().filename().string().size() != 40) continue;
    bplist list(std::make_shared<BinaryStream>(bytes));
    if (list.KeyValue("/Owner").StringValue() == bplist::kNotFound) continue;
    ++lists;
    EXPECT_EQ(list.KeyValue("/Owner").StringValue(), "Owner 1");
    EXPECT_EQ(list.KeyValue("/Phone").StringValue(), "+9990000001");
  }
  EXPECT_EQ(lists, 1);
  // Its index lists every source record once, the domain's own record still without a path.
  BinaryStream records(ReadFile(hashed / "Manifest.mbdb"));
  records.Position(MbdbWriter::kHeaderSize);
  std::vector<std::string> paths;
  while (!records.IsEOF()) paths.push_back(MbdbRecord::Read(records).path);
  EXPECT_EQ(paths.size(), 6u);
  EXPECT_EQ(std::count(paths.begin(), paths.end(), ""), 1);
  bplist manifest(FolderItem::FromPath((hashed / "Manifest.plist").string()), false);
  EXPECT_EQ(manifest.KeyValue("/IsEncrypted").BooleanValue(), false);
  EXPECT_EQ(manifest.KeyValue("/Version").StringValue(), "9.0");
  EXPECT_EQ(manifest.KeyValue("/Lockdown").StringValue(), bplist::kNotFound);
  bplist status(FolderItem::FromPath((hashed / "Status.plist").string()), false);
  EXPECT_EQ(status.KeyValue("/BackupState").StringValue(), "BackupState 1");
  EXPECT_EQ(status.KeyValue("/Date").Type(), Variant::TypeDate);
  // The document and the junk database could not be rebuilt: placeholders, and the listing says
  // so; so it does of the record whose data file is gone.
  EXPECT_NE(ReadFile(byName["Proxy device 1"] / "files.txt").find(": Placeholder"), std::string::npos);
  EXPECT_NE(ReadFile(byName["Proxy device 3"] / "files.txt").find(".mdinfo MDDATA file not found"),
            std::string::npos);
}

TEST_F(ProxyBackupTest, ARerunReplacesTheProxyWhole) {
  ASSERT_TRUE(ProxyBackup::Write(FolderItem::FromPath(root_.root.string()), Devices(root_)).folder);
  WriteFile(Proxy() / "left over", "old");
  ASSERT_TRUE(ProxyBackup::Write(FolderItem::FromPath(root_.root.string()), Devices(root_)).folder);
  EXPECT_FALSE(fs::exists(Proxy() / "left over"));
  EXPECT_EQ(BaseEntries(), (std::vector<std::string>{"Backup Debug Proxy", "Backups"}));
}

// A disk that fills up at any step, from the first byte to the last file: no partial proxy is
// left, the older proxy stays whole and the backups are as they were.
TEST_F(ProxyBackupTest, AFullDiskAtAnyStepLeavesTheOlderProxyAndTheBackupsAsTheyWere) {
  const auto source = Files(root_.root);
  // Every device, and the hashed-name device alone, whose databases are scrubbed from the
  // backup's own files and whose index is written last.
  const std::vector<std::vector<qrvDevicePtr>> sets = {Devices(root_), {Load(root_.mbdbDevice)}};
  for (const std::vector<qrvDevicePtr>& devices : sets) {
    ASSERT_TRUE(ProxyBackup::Write(FolderItem::FromPath(root_.root.string()), devices).folder);
    WriteFile(Proxy() / "older.txt", "the older proxy");
    const auto older = Files(Proxy());
    std::uintmax_t largest = 0;
    for (const auto& entry : fs::recursive_directory_iterator(Proxy())) {
      if (entry.is_regular_file()) largest = std::max(largest, entry.file_size());
    }
    ASSERT_GT(largest, 4096u);
    for (const std::uintmax_t limit : {std::uintmax_t{0}, std::uintmax_t{11}, std::uintmax_t{300},
                                       std::uintmax_t{4096}, largest / 2, largest - 1}) {
      SCOPED_TRACE(std::to_string(devices.size()) + " devices, limit " + std::to_string(limit));
      ProxyBackup::Outcome outcome;
      {
        ScopedFileSizeLimit full(limit);
        outcome = ProxyBackup::Write(FolderItem::FromPath(root_.root.string()), devices);
      }
      EXPECT_FALSE(outcome.folder);
      EXPECT_FALSE(outcome.failure.empty());
      EXPECT_EQ(Files(Proxy()), older);
      EXPECT_EQ(Files(root_.root), source);
      EXPECT_EQ(BaseEntries(), (std::vector<std::string>{"Backup Debug Proxy", "Backups"}));
    }
  }
}

TEST_F(ProxyBackupTest, TheBackupRootIsNeverTheTarget) {
  const fs::path named = base_ / "inner" / ProxyBackup::kName;
  fs::create_directories(named);
  WriteFile(named / "keep.txt", "kept");
  const ProxyBackup::Outcome outcome = ProxyBackup::Write(FolderItem::FromPath(named.string()), {});
  EXPECT_FALSE(outcome.folder);
  EXPECT_FALSE(outcome.failure.empty());
  EXPECT_EQ(ReadFile(named / "keep.txt"), "kept");
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(base_ / "inner")) names.push_back(entry.path().filename());
  EXPECT_EQ(names, std::vector<std::string>{ProxyBackup::kName});
}

}  // namespace
}  // namespace qrv::test

namespace qrv::test {
namespace {

// Pictures are bytes the proxy never keeps: any distinct bytes will do.
std::string FakePicture(int width, int height, int seed) {
  return "\xFF\xD8\xFF picture " + std::to_string(width) + "x" + std::to_string(height) + " " +
         std::to_string(seed);
}

// The sample root of every form, as a new user tries the proxy: nothing of its people is left,
// and every device that is not encrypted opens with its source's counts and tree.
TEST(ProxySampleRootTest, TheSampleRootsProxyKeepsTheShapeAndNoneOfTheContent) {
  const fs::path base = Sandbox::NewFolder("proxy-sample");
  const std::vector<SampleDevice> samples = WriteSampleRoot(base / "Backup", FakePicture);
  const std::vector<std::string> needles = SampleNeedles(samples, FakePicture);
  std::string all;
  for (const auto& [path, bytes] : Files(base / "Backup")) all += bytes;
  ASSERT_EQ(FoundNeedles(all, needles), needles) << "every needle is something the root holds";

  std::vector<qrvDevicePtr> devices;
  for (const SampleDevice& sample : samples) devices.push_back(Load(base / "Backup" / sample.folder));
  const ProxyBackup::Outcome outcome =
      ProxyBackup::Write(FolderItem::FromPath((base / "Backup").string()), devices);
  ASSERT_TRUE(outcome.folder) << outcome.failure;
  for (const auto& [path, bytes] : Files(base / ProxyBackup::kName)) {
    EXPECT_EQ(FoundNeedles(bytes + path, needles), std::vector<std::string>{}) << path;
  }
  // Left in the folder the tests run in (the build folder), for a person to open in the window.
  const fs::path kept = fs::current_path() / "sample-proxy";
  fs::remove_all(kept);
  fs::copy(base / ProxyBackup::kName, kept, fs::copy_options::recursive | fs::copy_options::copy_symlinks);

  std::map<std::string, qrvDevicePtr> proxied;
  for (const auto& entry : fs::directory_iterator(base / ProxyBackup::kName)) {
    if (entry.is_directory() && fs::exists(entry.path() / "Info.plist")) {
      const qrvDevicePtr device = Load(entry.path());
      proxied[device->name()] = device;
    }
  }
  for (std::size_t i = 0; i < samples.size(); ++i) {
    SCOPED_TRACE(samples[i].folder);
    const std::string name = "Proxy device " + std::to_string(i + 1);
    if (samples[i].encrypted) {
      EXPECT_FALSE(proxied.contains(name));
      continue;
    }
    ASSERT_TRUE(proxied.contains(name));
    const qrvDevicePtr& source = devices[i];
    const qrvDevicePtr& proxy = proxied[name];
    EXPECT_EQ(proxy->direct_smsCount(), source->direct_smsCount());
    EXPECT_EQ(proxy->direct_callCount(), source->direct_callCount());
    EXPECT_EQ(proxy->direct_noteCount(), source->direct_noteCount());
    EXPECT_EQ(source->direct_smsCount(), samples[i].messages);
    source->makeFileTree(false);
    proxy->makeFileTree(false);
    EXPECT_EQ(proxy->TreeFileCount, source->TreeFileCount);
    EXPECT_EQ(proxy->TreeFolderCount, source->TreeFolderCount);
    EXPECT_EQ(source->TreeFileCount, samples[i].files);
  }
}

}  // namespace
}  // namespace qrv::test
