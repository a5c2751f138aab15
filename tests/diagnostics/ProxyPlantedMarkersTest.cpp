/*
 * Seeds known markers into two source devices, writes a proxy of both and searches it twice over,
 * through EverythingIn and through the raw bytes and paths of its files. The same search runs on
 * the source first, so that finding nothing in the proxy means something. The copies are then
 * loaded like any device and held against their sources by message, note and tree counts.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#include "backup/library/qrvDevice.h"
#include "common/ProtectedDB.h"
#include "diagnostics/ProxyBackup.h"
#include "fixtures/HostileDataFixtures.h"
#include "fixtures/PlistFixtures.h"
#include "fixtures/ProxyFixtures.h"
#include "fixtures/Sandbox.h"

namespace qrv::test {
namespace {

namespace fs = std::filesystem;

qrvDevicePtr LoadDevice(const fs::path& folder) {
  auto archive = std::make_shared<ProtectedDB>();
  EXPECT_TRUE(archive->Connect());
  return std::make_shared<qrvDevice>(FolderItem::FromPath(folder.string()), archive);
}

// The bytes of every file below a folder, after its path.
std::string AllBytes(const fs::path& folder) {
  std::string all;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    // The path goes in as well, so a marker left in a file or folder name is found like one in the
    // content.
    all += entry.path().string() + "\n";
    if (entry.is_regular_file()) all += ReadFile(entry.path());
  }
  return all;
}

// One marker planted in each place a copy "with nothing of whom it is about" once kept one: none
// is left anywhere in the proxy, however it is read, and each device still opens with its
// source's counts and tree.
TEST(ProxyPlantedMarkersTest, NoPlantedMarkerIsLeftAnywhereAndTheCopyStillOpens) {
  if (!HavePython())
    GTEST_SKIP() << "python3 (sqlite3, plistlib) reads the copy independently; it is missing";
  const fs::path base = Sandbox::NewFolder("planted");
  const PlantedProxyRoot root = WritePlantedProxyRoot(base / "Backups");
  // Compared with the full list: a marker the search misses here would prove nothing by being
  // absent from the proxy.
  ASSERT_EQ(FoundNeedles(EverythingIn(root.root) + AllBytes(root.root), PlantedMarkers()), PlantedMarkers())
      << "every marker is planted where it is sought";

  // The order counts: sources[0] must come back as "Proxy device 1", whose notes are checked last.
  const std::vector<qrvDevicePtr> sources = {LoadDevice(root.hashedDevice), LoadDevice(root.inlineDevice)};
  const ProxyBackup::Outcome outcome = ProxyBackup::Write(FolderItem::FromPath(root.root.string()), sources);
  ASSERT_TRUE(outcome.folder) << outcome.failure;
  const fs::path proxy = base / ProxyBackup::kName;
  EXPECT_EQ(FoundNeedles(EverythingIn(proxy) + AllBytes(proxy), PlantedMarkers()),
            std::vector<std::string>{});

  // Directory order is unspecified, so copies are looked up by name. Two copies with one name
  // would share an entry and fail the size check.
  std::map<std::string, qrvDevicePtr> proxied;
  for (const auto& entry : fs::directory_iterator(proxy)) {
    if (!entry.is_directory()) continue;
    const qrvDevicePtr device = LoadDevice(entry.path());
    proxied[device->name()] = device;
  }
  ASSERT_EQ(proxied.size(), 2u);
  for (std::size_t i = 0; i < sources.size(); ++i) {
    const std::string name = "Proxy device " + std::to_string(i + 1);
    SCOPED_TRACE(name);
    ASSERT_TRUE(proxied.contains(name));
    const qrvDevicePtr& source = sources[i];
    const qrvDevicePtr& copy = proxied[name];
    EXPECT_EQ(source->direct_smsCount(), root.messages);
    EXPECT_EQ(copy->direct_smsCount(), source->direct_smsCount());
    EXPECT_EQ(copy->direct_noteCount(), source->direct_noteCount());
    source->makeFileTree(false);
    copy->makeFileTree(false);
    // Without this, two empty trees would pass as equal.
    EXPECT_GT(source->TreeFileCount, 0);
    EXPECT_EQ(copy->TreeFileCount, source->TreeFileCount);
    EXPECT_EQ(copy->TreeFolderCount, source->TreeFolderCount);
  }
  EXPECT_EQ(proxied["Proxy device 1"]->direct_noteCount(), root.notes);
}

}  // namespace
}  // namespace qrv::test
