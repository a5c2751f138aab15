// The start-up checks the self-test runs on the application object.
#include "app/App.h"
#include "backup/library/QRVData.h"
#include "diagnostics/REALunit.h"
#include "diagnostics/SelfTestTypes.h"
#include "platform/files/SpecialFolder.h"
#include "platform/runtime/Exceptions.h"
#include "ui/controls/DataList.h"
#include "ui/window/Main.h"

namespace qrv {

namespace {

// A check that reads through a folder that is not there cannot be made: it raises, as the run
// expects of a missing object, rather than counting as an ordinary failed assertion.
FolderItem& Present(const FolderItemPtr& folder, const char* what) {
  if (!folder) throw NilObjectException(what);
  return *folder;
}

}  // namespace

void App::test_A_Environment() {
  REALunit::AssertTrue(Present(TempFolder(), "TempFolder").Exists(), "TempFolder.exists");
  REALunit::AssertTrue(Present(SpecialFolder::Preferences(), "Preferences").Exists(), "Preferences.exists");
  REALunit::AssertTrue(Present(preffolder, "preffolder").Exists(), "preffolder.exists");
  REALunit::AssertTrue(Present(SpecialFolder::ApplicationData(), "ApplicationData").Exists(),
                       "SpecialFolder.ApplicationData.Exists");
  FolderItem& root = Present(mobilesyncfolder(), "mobilesyncfolder");
  REALunit::AssertTrue(root.Exists(), "mobilesyncfolder.Exists");
  REALunit::AssertNotZero(root.Exists() ? root.Count() : 0, "mobilesyncfolder.Count");
  REALunit::AssertTrue(onBoot, "onBoot");
}

void App::test_B_Startup() {
  REALunit::AssertNotNil(prefs(), "Prefs=nil");
  REALunit::AssertNotNil(myQrvData_);
  if (!myQrvData_) throw NilObjectException("myQrvData");
  REALunit::AssertNotNil(myQrvData_->Archive());
  Main& main = MainWindow();
  REALunit::AssertTrue(main.Visible(), "Main.visible");
  REALunit::AssertNotZero(main.Databox ? main.Databox->ListCount() : 0);
}

Testable TypeInfo(App& app) {
  return Testable{&app,
                  "App",
                  {TestMethod{"test_A_Environment", 0, [&app] { app.test_A_Environment(); }},
                   TestMethod{"test_B_Startup", 0, [&app] { app.test_B_Startup(); }}}};
}

}  // namespace qrv
