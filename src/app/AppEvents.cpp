#include "app/App.h"
#include "app/HelpBook.h"
#include "backup/library/QRVData.h"
#include "common/MyLocalizableStrings.h"
#include "common/ProtectedDB.h"
#include "log/Logging.h"
#include "platform/files/SpecialFolder.h"
#include "platform/runtime/Exceptions.h"
#include "platform/runtime/Keyboard.h"
#include "plist/bplist.h"
#include "ui/window/Main.h"

namespace qrv {

void App::Event_Open() {
  Logging::WriteLog("App.Open", Logging::kLevelAlways);
  if (isQuitting) {
    Quit();
    return;
  }
  // The bundle's Info.plist sits in the folder above the executable's (Contents/).
  FolderItemPtr exe = SpecialFolder::Executable();
  FolderItemPtr contents = exe && exe->Parent() ? exe->Parent()->Parent() : nullptr;
  FolderItemPtr plist = contents ? contents->Child("Info.plist") : nullptr;
  if (plist && plist->Exists()) {
    info = std::make_shared<bplist>(plist, false);
  }
  SafeMode(Keyboard::ShiftKey());
  HelpBook::AddHelpMenu();
  Open_Startup();
}

void App::Event_Close() {
  Logging::WriteLog("App.Close", Logging::kLevelAlways);
  // After a start-up that failed early there may be no preference folder or no device set yet:
  // whatever is missing is skipped, and only an archive that is actually open is closed (asking
  // for it would create one).
  if (!preffolder || !preffolder->IsWriteable()) {
    return;
  }
  if (myQrvData_) {
    try {
      // Closing again does nothing, so a connection that never opened is closed as it is.
      if (ProtectedDBPtr archive = myQrvData_->OpenArchive()) {
        archive->Close();
      }
    } catch (const std::exception& e) {
      Logging::WriteFailure("App.Close archive", e);
    }
  }
  // Only this run's own folder goes: other running copies keep theirs in the shared folder, which
  // goes with the last of them (a plain delete takes only an empty folder).
  if (runTemp_) {
    FolderItemPtr shared = runTemp_->Folder()->Parent();
    static_cast<void>(runTemp_->Remove([this](const FolderItemPtr& item) { Util_ForceDelete(item); }));
    runTemp_.reset();
    if (shared && shared->Directory() && !shared->Alias()) {
      static_cast<void>(shared->Delete());
    }
  }
}

bool App::Event_UnhandledException(const std::exception& failure) {
  static int depth = 0;
  if (depth > 0) {
    // A failure while recovering from one: nothing is left to recover with.
    Logging::WriteFailure("!APP.UNHANDLEDEXCEPTION during recovery", failure);
    Quit(1);
    return true;
  }
  ++depth;
  struct Leave {
    int& d;
    ~Leave() { --d; }
  } leave{depth};
  try {
    if (!myQrvData_) {
      throw NilObjectException("no device set to return to");
    }
    Main& window = MainWindow();
    window.init_NavXML();
    window.Display_ListDevices();
    Logging::WriteLog("!APP.UNHANDLEDEXCEPTIONApp.UnhandledException", Logging::kLevelAlways);
    window.UI_Alert(MyLocalizableStrings::kErrorShowingLog(), MyLocalizableStrings::kOKButton());
    window.ShowLog();
  } catch (const std::exception& e) {
    // No device set or window to return to (a failure early in the start-up): log and end.
    Logging::WriteLog("!APP.UNHANDLEDEXCEPTIONApp.UnhandledException", Logging::kLevelAlways);
    Logging::WriteFailure("App.UnhandledException recovery failed", e);
    Quit(1);
  }
  return true;
}

}  // namespace qrv
