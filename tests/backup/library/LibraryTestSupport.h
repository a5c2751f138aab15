#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "backup/library/QRVData.h"
#include "backup/library/qrvDevice.h"
#include "common/AppServices.h"
#include "common/Logging.h"
#include "common/MainServices.h"
#include "common/buildSettings.h"
#include "fixtures/BackupFixtures.h"
#include "fixtures/BackupRootFixtures.h"
#include "fixtures/Sandbox.h"
#include "platform/db/RecordSet.h"
#include "platform/runtime/Exceptions.h"
#include "plist/bplist.h"

namespace qrv::test {

// The application as the library sees it: a backup root, a temporary folder and preferences of
// the test's own, and the device collection the test made.
class LibraryApp : public AppServices {
public:
  LibraryApp()
      : root_(Sandbox::NewFolder("root")),
        temp_(FolderItem::FromPath(Sandbox::NewFolder("apptemp").string())),
        prefs_(std::make_shared<bplist>()) {}
  int StageCode() const override { return 3; }
  bplist* prefs() override { return prefs_.get(); }
  bool SafeMode() const override { return safeMode; }
  FolderItemPtr TempFolder() override { return temp_; }
  FolderItemPtr mobilesyncfolder() override { return FolderItem::FromPath(root_.string()); }
  std::shared_ptr<QRVData> myQrvData() override { return data; }

  const std::filesystem::path& Root() const { return root_; }
  std::filesystem::path Temp() const { return temp_->AbsolutePath(); }
  void Protect(bool on) { prefs_->SetKey("/Options/AnCS", Variant(on)); }

  bool safeMode = false;
  std::shared_ptr<QRVData> data;

private:
  std::filesystem::path root_;
  FolderItemPtr temp_;
  std::shared_ptr<bplist> prefs_;
};

// The window as the library sees it: alerts are recorded and answered from a script (no answer
// left: the first button), status values, cover moves and screens are recorded.
class LibraryMain : public MainServices {
public:
  void UI_Alert(const std::vector<std::string>& texts) override {
    alerts.push_back(texts);
    if (!answers.empty()) {
      result_ = answers.front();
      answers.pop_front();
    } else {
      result_ = texts.size() > 1 ? texts[1] : std::string();
    }
  }
  std::string UI_AlertResult() const override { return result_; }
  void MsgBox(const std::string& text) override { msgBoxes.push_back(text); }
  std::shared_ptr<DeviceServices> CurrentQRVDevice() const override { return current; }
  void UI_BarStatus(const Variant& value) override { statuses.push_back(value); }
  void UI_ScreenShow(bool show) override { covers.push_back(show); }
  void Display_ListDevices() override { ++listShown; }
  void Display_ListFiles(const std::string& param) override { filesShown.push_back(param); }
  std::string CurrentNavName() const override { return navName; }
  std::string CurrentNavParam() const override { return navParam; }
  void Reveal(const std::string& path) override { revealed.push_back(path); }

  std::vector<std::vector<std::string>> alerts;
  std::deque<std::string> answers;
  std::vector<std::string> msgBoxes;
  std::vector<Variant> statuses;
  std::vector<bool> covers;
  int listShown = 0;
  std::vector<std::string> filesShown;
  std::vector<std::string> revealed;
  std::string navName = "ListFiles";
  std::string navParam = "/Files";
  std::shared_ptr<DeviceServices> current;

private:
  std::string result_;
};

// Installs both fakes, direct reading on, and a fresh log history for every test.
class LibraryTest : public ::testing::Test {
protected:
  LibraryTest() : appScope_(app), mainScope_(main) {
    Logging::ClearHistoryForTesting();
    Logging::SetConsoleSink([this](const std::string& line) { logLines.push_back(line); });
    buildSettings::File_enableDirectRead(true);
  }
  ~LibraryTest() override { Logging::SetConsoleSink(nullptr); }

  FolderItemPtr Item(const std::filesystem::path& path) const { return FolderItem::FromPath(path.string()); }

  // A device loaded from a folder with a fresh archive of its own.
  qrvDevicePtr Load(const std::filesystem::path& folder) {
    if (!app.data) {
      app.data = std::make_shared<QRVData>(false);
    }
    return std::make_shared<qrvDevice>(Item(folder), app.data->Archive());
  }

  bool Logged(const std::string& line) const {
    return std::any_of(logLines.begin(), logLines.end(),
                       [&line](const std::string& entry) { return entry.find(line) != std::string::npos; });
  }

  std::vector<std::string> logLines;

  LibraryApp app;
  LibraryMain main;

private:
  ScopedAppServices appScope_;
  ScopedMainServices mainScope_;
};

}  // namespace qrv::test
