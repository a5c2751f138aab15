#include "app/App.h"
#include "app/Payload.h"
#include "common/MyLocalizableStrings.h"
#include "common/buildSettings.h"
#include "diagnostics/REALunit.h"
#include "log/Logging.h"
#include "platform/files/SpecialFolder.h"
#include "plist/bplist.h"

namespace qrv {

FolderItemPtr App::SupportFolder() { return mSupportFolder; }

void App::Prefs_Initialize() {
  Logging::WriteLog("App.Prefs_Initialize", Logging::kLevelDetail);
  prefs_ = std::make_shared<bplist>();
  prefs_->SetKey("/Options/pFmt", Variant(MyLocalizableStrings::kDefaultPhoneFormat()));
  prefs_->SetKey("/Options/wKit", Variant(true));
  loadedFromDisk_ = false;
  // Off the boot volume the folder would go to the root of the program's volume, which is not
  // ours to write on this system: the user's configuration folder serves in both cases.
  FolderItemPtr preferences = SpecialFolder::Preferences();
  // A folder that cannot be made is caught by the check below.
  if (preferences && !preferences->Exists() && !preferences->CreateAsFolder()) {
    Logging::WriteLog("App.Prefs_Initialize could not make " + preferences->NativePath(),
                      Logging::kLevelAlways);
  }
  preffolder = preferences ? preferences->Child("Quorvane") : nullptr;
  if (preffolder && !preffolder->Exists() && !preffolder->CreateAsFolder()) {
    Logging::WriteLog("App.Prefs_Initialize could not make " + preffolder->NativePath(),
                      Logging::kLevelAlways);
  }
  SupportFolder(preffolder);
  REALunit::AssertTrue(preffolder && preffolder->Directory());
  prefs_->origfile = preffolder->Child(buildSettings::App_Identifier() + ".plist");
  Payload::deploy(SupportFolder()->Parent());
}

}  // namespace qrv
