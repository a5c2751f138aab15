#include "app/App.h"
#include "app/Payload.h"
#include "common/MyLocalizableStrings.h"
#include "common/buildSettings.h"
#include "diagnostics/REALunit.h"
#include "log/Logging.h"
#include "platform/files/SpecialFolder.h"
#include "plist/bplist.h"

namespace qrv {

namespace {

constexpr const char* kFolderName = "Quorvane";

// "Quorvane" at the root of the program's own volume, made when missing; nullptr, after a log
// line, when the volume cannot hold it. A link there is refused: the folder's temporary files are
// deleted at every start, and a link would lead that deletion anywhere. Where other users may write
// at the volume's root (a shared /tmp, a mount open to everyone), one of them may have made the
// folder first, to read the pages and the copies of databases put in it or to plant style sheets
// and templates: there only a folder of the user's own that nobody else may write in is taken, and
// it is made the user's alone, as is one made there.
FolderItemPtr OwnVolumeFolder(const FolderItemPtr& volume) {
  FolderItemPtr folder = volume->Child(kFolderName);
  const bool shared = volume->OthersMayWriteIn();
  std::string why;
  if (folder->Alias()) {
    why = "a link stands in its place";
  } else if (shared && folder->Exists() && folder->Directory() && !folder->TakeAsPrivateFolder()) {
    why = "other users may write at its root, and the folder there is not yours alone";
  } else if (!folder->Exists() && !(shared ? folder->CreateAsPrivateFolder() : folder->CreateAsFolder())) {
    why = "it cannot be made (" + std::to_string(folder->LastErrorCode()) + ")";
  } else if (!folder->Directory()) {
    why = "something else stands in its place";
  } else if (!folder->IsWriteable()) {
    why = "it cannot be written";
  }
  if (!why.empty()) {
    Logging::WriteLog("App.Prefs_Initialize keeps no folder on " + volume->NativePath() + ": " + why +
                          "; the user's preferences folder serves",
                      Logging::kLevelAlways);
    return nullptr;
  }
  return folder;
}

}  // namespace

FolderItemPtr App::SupportFolder() { return mSupportFolder; }

FolderItemPtr App::TempFolder() { return runTemp_ ? runTemp_->Folder() : AppServices::TempFolder(); }

bool App::KeepsFoldersOnOwnVolume() const {
  FolderItemPtr parent = preffolder ? preffolder->Parent() : nullptr;
  return ownVolume_ && parent && parent->NativePath() == ownVolume_->NativePath();
}

void App::Prefs_Initialize() {
  Logging::WriteLog("App.Prefs_Initialize", Logging::kLevelAlways);
  prefs_ = std::make_shared<bplist>();
  prefs_->SetKey("/Options/pFmt", Variant(MyLocalizableStrings::kDefaultPhoneFormat()));
  prefs_->SetKey("/Options/wKit", Variant(true));
  loadedFromDisk_ = false;
  preffolder = !onBoot && ownVolume_ ? OwnVolumeFolder(ownVolume_) : nullptr;
  if (!preffolder) {
    FolderItemPtr preferences = SpecialFolder::Preferences();
    // A folder that cannot be made is caught by the check below.
    if (preferences && !preferences->Exists() && !preferences->CreateAsFolder()) {
      Logging::WriteLog("App.Prefs_Initialize could not make " + preferences->NativePath(),
                        Logging::kLevelAlways);
    }
    preffolder = preferences ? preferences->Child(kFolderName) : nullptr;
    if (preffolder && !preffolder->Exists() && !preffolder->CreateAsFolder()) {
      Logging::WriteLog("App.Prefs_Initialize could not make " + preffolder->NativePath(),
                        Logging::kLevelAlways);
    }
  }
  SupportFolder(preffolder);
  REALunit::AssertTrue(preffolder && preffolder->Directory());
  prefs_->origfile = preffolder->Child(buildSettings::App_Identifier() + ".plist");
  Payload::deploy(SupportFolder()->Parent());
}

}  // namespace qrv
