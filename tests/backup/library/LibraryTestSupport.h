#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "backup/library/FolderRenamer.h"
#include "backup/library/QRVData.h"
#include "backup/library/qrvDevice.h"
#include "common/buildSettings.h"
#include "fixtures/BackupFixtures.h"
#include "fixtures/BackupRootFixtures.h"
#include "fixtures/Sandbox.h"
#include "fixtures/ServiceFakes.h"
#include "platform/db/RecordSet.h"
#include "platform/runtime/Exceptions.h"
#include "plist/bplist.h"

namespace qrv::test {

// The application as the library sees it: a backup root of the test's own besides the shared
// fake's temporary folder, preferences and device collection.
class LibraryApp : public RecordingApp {
public:
  LibraryApp() : root_(Sandbox::NewFolder("root")) { root = FolderItem::FromPath(root_.string()); }

  const std::filesystem::path& Root() const { return root_; }
  std::filesystem::path Temp() { return TempFolder()->AbsolutePath(); }
  void Protect(bool on) { preferences->SetKey("/Options/AnCS", Variant(on)); }

private:
  std::filesystem::path root_;
};

// Refuses renames of backup folders for as long as it lives, as a file system refuses a folder
// that cannot be moved: a rename of a folder named `from` to `to` (to any name when `to` is empty)
// fails with "access denied", for every pair given.
class RefusedRename {
public:
  using Rule = std::pair<std::string, std::string>;
  explicit RefusedRename(std::vector<Rule> rules) : rules_(std::move(rules)) {
    FolderRenamer::Refuse([this](const FolderItem& folder, const std::string& newName) {
      for (const auto& [from, to] : rules_) {
        if (folder.Name() == from && (to.empty() || newName == to)) {
          ++refused;
          return static_cast<int>(FolderItem::kAccessDenied);
        }
      }
      return 0;
    });
  }
  explicit RefusedRename(std::string from, std::string to = "")
      : RefusedRename(std::vector<Rule>{{std::move(from), std::move(to)}}) {}
  ~RefusedRename() { FolderRenamer::Refuse(nullptr); }
  RefusedRename(const RefusedRename&) = delete;
  RefusedRename& operator=(const RefusedRename&) = delete;

  int refused = 0;

private:
  std::vector<Rule> rules_;
};

// Installs both fakes, direct reading on, and a fresh log history for every test.
class LibraryTest : public ::testing::Test {
protected:
  // Alerts nobody scripted an answer for are answered with their first button.
  LibraryTest() : appScope_(app), mainScope_(main) {
    main.pressFirstButton = true;
    buildSettings::File_enableDirectRead(true);
  }

  FolderItemPtr Item(const std::filesystem::path& path) const { return FolderItem::FromPath(path.string()); }

  // A device loaded from a folder with a fresh archive of its own.
  qrvDevicePtr Load(const std::filesystem::path& folder) {
    if (!app.data) {
      app.data = std::make_shared<QRVData>(false);
    }
    return std::make_shared<qrvDevice>(Item(folder), app.data->Archive());
  }

  bool Logged(const std::string& line) const { return log.ConsoleHas(line); }

  LogCapture log;
  LibraryApp app;
  RecordingMain main;

private:
  ScopedAppServices appScope_;
  ScopedMainServices mainScope_;
};

}  // namespace qrv::test
