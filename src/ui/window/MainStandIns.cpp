// What the window binds or offers before the screens that own it are built: opening a folder as
// a device and the developer actions.
// Each does the least its callers rely on; the screens replace them.
#include "app/App.h"
#include "backup/library/MainDeviceActions.h"
#include "log/Logging.h"
#include "platform/files/FolderItem.h"
#include "platform/gui/HTMLViewer.h"
#include "platform/runtime/DesktopServices.h"
#include "platform/xml/XmlNode.h"
#include "ui/window/Main.h"
#include "ui/window/MainSupport.h"

namespace qrv {

void Main::Reveal(const std::string& absolutePath) { DesktopServices::Reveal(absolutePath); }

void Main::Util_ProcessTempDeviceFolder(const std::string& absolutePath) {
  MainDeviceActions::Util_ProcessTempDeviceFolder(GetFolderItem(absolutePath));
}

bool Main::_DebugMakeMDB_Action() { return false; }

bool Main::_AMBRestoreSelection_Action() { return false; }

bool Main::_DebugExportSelection_Action() {
  Logging::WriteLog("Main.Menu_DebugExportSelection", Logging::kLevelAlways);
  return false;
}

bool Main::_DebugInitLocale_Action() {
  Util_InitLocale();
  return false;
}

bool Main::_DebugAMBBAckup_Action() { return false; }

bool Main::_RemoveCss_Action() {
  MainViewer->LoadPage(Content, std::string());
  return true;
}

bool Main::_DebugPrint_Action() {
  MainViewer->Print(true);
  return true;
}

}  // namespace qrv
