#include "app/App.h"

#include "app/AppMenuBar.h"
#include "app/HelpBook.h"
#include "backup/library/QRVData.h"
#include "log/Logging.h"
#include "platform/gui/HTMLViewer.h"
#include "platform/runtime/Exceptions.h"
#include "plist/bplist.h"

namespace qrv {

namespace {

App*& Instance() {
  static App* instance = nullptr;
  return instance;
}

}  // namespace

App::App() {
  Instance() = this;
  AppServices::Install(this);
  ShellServices::Install(this);
  // What a shown page does of itself (a script's console, a navigation it starts) is logged: a
  // page made of a backup's text should do nothing, and the log is where that shows.
  HTMLViewer::SetPageReportSink(
      [](const std::string& line) { Logging::WriteLog(line, Logging::kLevelAlways); });
}

App::~App() {
  _ApplicationRemoveMenuHandlers();
  HTMLViewer::SetPageReportSink(nullptr);
  if (&AppServices::Current() == this) {
    AppServices::Install(nullptr);
  }
  if (ShellServices::Installed() == this) ShellServices::Install(nullptr);
  Instance() = nullptr;
}

App& TheApp() {
  App* app = Instance();
  if (app == nullptr) {
    throw UnsupportedOperationException("there is no application object");
  }
  return *app;
}

int App::StageCode() const { return BuildStageCode(); }

FolderItemPtr App::mobilesyncfolder() {
  return mobilesyncfolder_ ? mobilesyncfolder_ : AppServices::mobilesyncfolder();
}

// Pictures inside a backup come from anywhere: read through the bounded decoder, at their own size.
std::shared_ptr<Picture> App::ReadPicture(const std::string& bytes) {
  std::string reason;
  PicturePtr picture = Picture::FromUntrustedData(bytes, 0, 0, &reason);
  if (!picture)
    Logging::WriteLog(
        "App.ReadPicture refused a picture of " + std::to_string(bytes.size()) + " bytes: " + reason,
        Logging::kLevelAlways);
  return picture;
}

void App::Util_ForceDelete(const FolderItemPtr& item) { AppServices::Util_ForceDelete(item); }

PicturePtr App::RowIcon(const std::string& name) {
  const Variant key(name);
  if (!icons || !icons->HasKey(key)) return nullptr;
  return icons->Value(key).As<Picture>();
}

std::string App::InfoKey(const std::string& key) { return HelpBook::InfoKey(key); }

MenuBarPtr App::Menubar1() { return qrv::Menubar1(); }

}  // namespace qrv
