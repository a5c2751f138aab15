#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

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
