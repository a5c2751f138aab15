#include "log/AppServices.h"

#include <unistd.h>

#include "log/Logging.h"
#include "platform/files/SpecialFolder.h"

#ifndef QRV_STAGE_CODE
#define QRV_STAGE_CODE 3
#endif

namespace qrv {

namespace {

class BuildDefaults final : public AppServices {
public:
  int StageCode() const override { return BuildStageCode(); }
};

BuildDefaults& Defaults() {
  static BuildDefaults defaults;
  return defaults;
}

AppServices*& Installed() {
  static AppServices* installed = nullptr;
  return installed;
}

}  // namespace

AppServices& AppServices::Current() {
  AppServices* installed = Installed();
  return installed != nullptr ? *installed : Defaults();
}

void AppServices::Install(AppServices* services) { Installed() = services; }

int AppServices::BuildStageCode() { return QRV_STAGE_CODE; }

FolderItemPtr AppServices::TempFolder() {
  FolderItemPtr system = SpecialFolder::Temporary();
  if (!system) {
    return nullptr;
  }
  // The folder chosen earlier serves again while it is still private and still in the system's
  // temporary folder, so that a run keeps one temporary folder.
  if (tempFolder_ && tempFolder_->IsPrivateFolder()) {
    FolderItemPtr parent = tempFolder_->Parent();
    if (parent && parent->NativePath() == system->NativePath()) {
      return tempFolder_;
    }
  }
  // The system's temporary folder is shared with every other user: anything found under our
  // name may have been put there by someone else, and is used only when it is our own private
  // folder.
  const std::string name = "Quorvane-temp-" + std::to_string(::geteuid());
  FolderItemPtr folder = system->Child(name);
  if (!folder || !folder->CreateAsPrivateFolder()) {
    Logging::WriteLog("App.TempFolder cannot use " + name + " (" +
                          std::to_string(folder ? folder->LastErrorCode() : 0) + ")",
                      Logging::kLevelAlways);
    folder = system->CreateUniquePrivateFolder(name + "-");
  }
  tempFolder_ = folder;
  return folder;
}

FolderItemPtr AppServices::mobilesyncfolder() {
  FolderItemPtr support = SpecialFolder::ApplicationData();
  FolderItemPtr sync = support ? support->Child("MobileSync") : nullptr;
  return sync ? sync->Child("Backup") : nullptr;
}

void AppServices::Util_ForceDelete(const FolderItemPtr& item) {
  if (!item) {
    return;
  }
  // In-process and depth first: a folder is emptied before it is deleted. A link is deleted as
  // the link, never followed.
  if (item->Directory() && !item->Alias()) {
    for (int i = item->Count(); i >= 1; --i) {
      Util_ForceDelete(item->Item(i));
    }
  }
  item->Locked(false);
  if (!item->Delete()) {
    Logging::WriteLog(
        "App.Util_ForceDelete delete (" + item->Name() + ">" + std::to_string(item->LastErrorCode()) + ")",
        Logging::kLevelAlways);
  }
}

std::shared_ptr<Picture> AppServices::ReadPicture(const std::string&) { return nullptr; }

ScopedAppServices::ScopedAppServices(AppServices& services) : previous_(Installed()) {
  Installed() = &services;
}

ScopedAppServices::~ScopedAppServices() { Installed() = previous_; }

}  // namespace qrv
