#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <ctime>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/App.h"
#include "backup/library/QRVData.h"
#include "backup/library/qrvDevice.h"
#include "fixtures/BackupFixtures.h"
#include "fixtures/PageFixtures.h"
#include "fixtures/PixelRgb.h"
#include "fixtures/Sandbox.h"
#include "fixtures/WindowFixture.h"
#include "log/Logging.h"
#include "platform/files/FolderItem.h"
#include "platform/gui/DialogHooks.h"
#include "platform/gui/HTMLViewer.h"
#include "platform/gui/Picture.h"
#include "platform/runtime/DesktopServices.h"
#include "ui/controls/ButtonCanvas.h"
#include "ui/controls/DataList.h"
#include "ui/controls/NavBarTitle.h"
#include "ui/window/Main.h"

namespace qrv::test {

// A window test of the page view, run once with each engine of the HTML view: the program's page
// template, the test's support folder, the web browser replaced by a recorder, and a count of the
// pages the view has finished loading.
class PageViewTest : public WindowFixture, public ::testing::WithParamInterface<HTMLViewer::Engine> {
public:
  // How long a wait for the page view may take. The web engine works in processes of its own,
  // slow to start on a loaded machine; a wait ends as soon as what it waits for has happened.
  static constexpr int kPageWaitMs = 60000;

protected:
  void SetUp() override {
    WindowFixture::SetUp();
    HTMLViewer::SetDefaultEngine(GetParam());
    resources_.emplace();
    TheTestApp().SupportFolder(FolderItem::FromPath(resources_->SupportFolder().string()));
    TheTestApp().preffolder = FolderItem::FromPath(resources_->SupportFolder().string());
    DesktopServices::SetOpenerForTesting(
        [this](const DesktopServices::Call& call) { opened_.push_back(call); });
    Logging::ClearHistoryForTesting();
  }
  void TearDown() override {
    WindowFixture::TearDown();
    DesktopServices::SetOpenerForTesting(nullptr);
    resources_.reset();
  }

  // The started window, its view counting the pages it has loaded.
  Main& PageWindow() {
    Main& w = Ready();
    auto logged = w.MainViewer->onDocumentComplete;
    w.MainViewer->onDocumentComplete = [this, logged](const std::string& url) {
      ++loads_;
      logged(url);
    };
    return w;
  }

  // Shows the fragment as a screen does and waits until the view has loaded it (for the web
  // engine: until its load handler has run).
  void ShowPage(Main& w, const std::string& fragment, const std::string& title = "") {
    const int before = loads_;
    w.ShowPage(fragment, title);
    ASSERT_TRUE(PumpUntil([&] { return loads_ > before; }, kPageWaitMs)) << "the page did not load";
    if (GetParam() == HTMLViewer::Engine::Web) {
      ASSERT_TRUE(PumpUntil(
          [&] { return w.MainViewer->EvaluateJavaScript("typeof BrowserDetect.browser") == "string"; },
          kPageWaitMs));
    }
    Settle();
  }

  static bool Logged(const std::string& start) {
    for (const std::string& line : Logging::LogHistory()) {
      if (line.find(start) != std::string::npos) return true;
    }
    return false;
  }

  std::optional<PageResources> resources_;
  std::vector<DesktopServices::Call> opened_;
  int loads_ = 0;
};

inline std::string EngineName(const ::testing::TestParamInfo<HTMLViewer::Engine>& info) {
  return info.param == HTMLViewer::Engine::Web ? "Web" : "Plain";
}

// A backup root of real backup folders (inline records), harvested into the application's
// device collection.
class PageDeviceRoot {
public:
  explicit PageDeviceRoot(App& app) : app_(app), root_(Sandbox::NewFolder("root")) {
    app_.mobilesyncfolder(FolderItem::FromPath(root_.string()));
  }
  ~PageDeviceRoot() { app_.myQrvData(nullptr); }
  PageDeviceRoot(const PageDeviceRoot&) = delete;
  PageDeviceRoot& operator=(const PageDeviceRoot&) = delete;

  // A backup holding a messages database file; its folder.
  std::filesystem::path AddBackup(const std::string& name, const std::string& id) {
    BackupBuilder backup(root_ / id, BackupForm::InlineRecord);
    // Synced just now, so that its home screen raises no stale-backup warning.
    const std::int64_t now2001 = static_cast<std::int64_t>(std::time(nullptr)) - 978307200;
    backup.Info(name, id, "3.1.3", now2001).Add("HomeDomain", "Library/SMS/sms.db", "not a real database");
    backup.Write();
    return root_ / id;
  }

  // A backup as AddBackup makes it whose information list gives its backup date as a dictionary
  // of `entries` entries: a source information block far longer than a page shows.
  std::filesystem::path AddBackupOfLongDate(const std::string& name, const std::string& id, int entries) {
    const std::filesystem::path backup = AddBackup(name, id);
    std::vector<std::pair<std::string, PlistValue>> date;
    for (int i = 0; i < entries; ++i)
      date.emplace_back("k" + std::to_string(i), PlistValue::String("a value"));
    WriteFile(backup / "Info.plist", XmlPlistText(PlistValue::Dict({
                                         {"Device Name", PlistValue::String(name)},
                                         {"Display Name", PlistValue::String(name)},
                                         {"Product Version", PlistValue::String("3.1.3")},
                                         {"Target Identifier", PlistValue::String(id)},
                                         {"Last Backup Date", PlistValue::Dict(std::move(date))},
                                     })));
    return backup;
  }

  // The record of a backup's messages database file.
  static std::string RecordPath(const std::filesystem::path& backup) {
    BackupBuilder names(backup, BackupForm::InlineRecord);
    return (backup / names.ItemName("HomeDomain", "Library/SMS/sms.db")).string();
  }

  void Harvest() {
    auto data = std::make_shared<QRVData>(false);
    app_.myQrvData(data);
    data->Harvest();
  }

  std::shared_ptr<qrvDevice> Device(const std::string& id) const { return app_.myQrvData()->Device(id); }

private:
  App& app_;
  std::filesystem::path root_;
};

// Answers every alert Yes ("Include Source Info?" among them) until the scope ends.
class AlertsAnsweredYes {
public:
  AlertsAnsweredYes() {
    DialogHooks::SetHookForTesting([](const DialogRequest& r) -> std::optional<DialogAnswer> {
      if (r.kind != DialogRequest::Kind::Alert) return std::nullopt;
      return DialogAnswer::Choose("Yes");
    });
  }
  ~AlertsAnsweredYes() { DialogHooks::SetHookForTesting(nullptr); }
  AlertsAnsweredYes(const AlertsAnsweredYes&) = delete;
  AlertsAnsweredYes& operator=(const AlertsAnsweredYes&) = delete;
};

}  // namespace qrv::test
