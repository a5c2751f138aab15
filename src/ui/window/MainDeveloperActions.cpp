// The developer actions of the window (reached only through the developer menu, which a normal
// run does not install), the operations a caller may invoke that do nothing, and what the window
// offers for opening a folder as a device.
#include "backup/library/MainDeviceActions.h"
#include "diagnostics/AppleMobileBackup.h"
#include "log/Logging.h"
#include "platform/files/FolderItem.h"
#include "platform/gui/HTMLViewer.h"
#include "platform/runtime/DesktopServices.h"
#include "platform/xml/XmlNode.h"
#include "ui/controls/DataList.h"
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
  Export_Item(std::string(), std::string());
  return false;
}

bool Main::_DebugInitLocale_Action() {
  Util_InitLocale();
  return false;
}

bool Main::_DebugAMBBAckup_Action() {
  // Column 2 of a device row is its identifier; without a selected row there is no device.
  const int row = Databox ? Databox->ListIndex() : -1;
  if (row < 0) return false;
  AppleMobileBackup::MDBackup(Databox->Cell(row, 2));
  return true;
}

bool Main::_RemoveCss_Action() {
  MainViewer->LoadPage(Content(), std::string());
  return true;
}

bool Main::_DebugPrint_Action() {
  MainViewer->Print(true);
  return true;
}

void Main::ExportRTF() {}

void Main::updateSignificantDigitsold() {}

void Main::exportDMG() {}

void Main::ZUNUSEDExport_RecordsAsTextFilter(RecordSet&, const std::string&) {}

}  // namespace qrv
