#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "backup/index/DeviceServices.h"
#include "backup/index/ListFileTree.h"
#include "backup/index/QRVmdbackup.h"
#include "fixtures/BackupFixtures.h"
#include "fixtures/Sandbox.h"
#include "fixtures/ServiceFakes.h"
#include "platform/runtime/Application.h"
#include "plist/bplist.h"

namespace qrv::test {

// The messages database, the file most record tests back up, and the name its backup gives it.
inline const std::string kDomain = "HomeDomain";
inline const std::string kPath = "Library/SMS/sms.db";
inline const std::string kSmsHash = "3d0d7e5fb2ce288813306e4d4636395e047a3d28";

// A device over a real backup folder. mdbackup opens records from the folder: a key path is
// looked up in the device's tree (or in `keys`, when the test set it).
class FakeDevice : public DeviceServices {
public:
  explicit FakeDevice(std::filesystem::path folder, std::string format = "mbdb")
      : folder_(std::move(folder)), format_(std::move(format)) {}

  FolderItemPtr BackupFolder() const override { return FolderItem::FromPath(folder_.string()); }
  std::string backup_format() const override { return format_; }
  std::string identifier() override { return id; }
  std::string name() override { return displayName; }
  DatePtr LastBackupDate() override { return date; }
  std::int32_t versionInt() override { return version; }
  void status(std::int32_t percent) override { statuses.push_back(percent); }
  std::shared_ptr<bplist> filetree() override;
  std::shared_ptr<QRVmdbackup> mdbackup(const std::string& nameOrKeyPath) override {
    requested.push_back(nameOrKeyPath);
    std::string name;
    if (auto found = keys.find(nameOrKeyPath); found != keys.end()) {
      name = found->second;
    } else if (tree) {
      name = tree->KeyValue(nameOrKeyPath).StringValue();
    }
    FolderItemPtr file = BackupFolder()->Child(name);
    return file ? std::make_shared<QRVmdbackup>(file, nameOrKeyPath) : nullptr;
  }

  std::string id = "0123456789abcdef0123456789abcdef01234567";
  std::string displayName = "Test Phone";
  DatePtr date;
  std::int32_t version = 50000;
  std::vector<std::int32_t> statuses;
  std::shared_ptr<bplist> tree;
  std::map<std::string, std::string> keys;
  std::vector<std::string> requested;

private:
  std::filesystem::path folder_;
  std::string format_;
};

// Starts a builder for the device as the device's starter does and pumps events until it has
// finished (bounded, so a builder that never finishes fails the test instead of hanging it).
inline std::shared_ptr<ListFileTree> BuildTree(const std::shared_ptr<DeviceServices>& device, bool quick) {
  auto builder = std::make_shared<ListFileTree>();
  builder->Caller = device;
  builder->inSafemode = quick;
  builder->Run();
  for (int i = 0; i < 1000000 && builder->status != 100; ++i) {
    Application::DoEvents(0);
  }
  return builder;
}

inline std::shared_ptr<bplist> FakeDevice::filetree() {
  if (!tree) {
    // A quick tree, as the device builds one when it has none.
    tree =
        BuildTree(std::shared_ptr<DeviceServices>(std::shared_ptr<DeviceServices>{}, this), true)->filetree;
  }
  return tree;
}

// Installs the fake application and window for one test.
class IndexTest : public ::testing::Test {
protected:
  RecordingApp app;
  RecordingMain window;
  ScopedAppServices appScope{app};
  ScopedMainServices mainScope{window};

  std::vector<std::string> TempFiles() {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(app.TempFolder()->NativePath())) {
      names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
  }
};

inline FolderItemPtr Item(const std::filesystem::path& path) { return FolderItem::FromPath(path.string()); }

// A new folder where the UFED import keeps its alias records ("ufed_N" in the application's
// temporary folder): the only place where alias records are honoured.
inline std::filesystem::path NewUfedFolder() {
  static int next = 100;
  const std::filesystem::path folder =
      std::filesystem::path(AppServices::Current().TempFolder()->NativePath()) /
      ("ufed_" + std::to_string(next++));
  std::filesystem::create_directories(folder);
  return folder;
}

}  // namespace qrv::test
