/*
 * Ties menu item names to the application's actions and carries out several of them. One method
 * registers a handler for each name in the application's shared registry, another takes them out
 * again, and a chosen item reaches its action through the registered lambda. The actions work on
 * state held by the application object, such as the device collection and the preference folder,
 * or on the main window.
 */
#include "app/App.h"
#include "app/HelpBook.h"
#include "backup/library/QRVData.h"
#include "backup/library/qrvDevice.h"
#include "common/ProtectedDB.h"
#include "log/Logging.h"
#include "platform/gui/FileDialog.h"
#include "platform/gui/MenuHandlerRegistry.h"
#include "platform/runtime/DesktopServices.h"
#include "platform/runtime/Exceptions.h"
#include "platform/xml/XmlDocument.h"
#include "plist/bplist.h"
#include "ui/window/DevicePolicy.h"
#include "ui/window/Main.h"
#include "ui/window/PageNotShown.h"

namespace qrv {

namespace {

// These must be the same names that _ApplicationAddMenuHandlers registers: removal walks this
// list, so a name added only there would stay in the registry.
constexpr const char* kHandlerNames[] = {"DebugScanNow",         "DebugViewData",      "DebugTrashPrefs",
                                         "DebugTrashData",       "HelpContactSupport", "DebugShowLog",
                                         "MoveMasterDBtoDisk",   "DebugOpenArchive",   "DebugLoadTree",
                                         "HelpOpenOnlineManual", "HelpOpenAH"};

}  // namespace

void App::_ApplicationRemoveMenuHandlers() {
  for (const char* name : kHandlerNames) {
    MenuHandlerRegistry::App().Remove(name);
  }
}

// The lambdas hold a bare pointer to this object, so they must be removed before it is destroyed.
void App::_ApplicationAddMenuHandlers() {
  MenuHandlerRegistry& registry = MenuHandlerRegistry::App();
  registry.Add("DebugScanNow", [this] { return _DebugScanNow_Action(); });
  registry.Add("DebugViewData", [this] { return _DebugViewData_Action(); });
  registry.Add("DebugTrashPrefs", [this] { return _DebugTrashPrefs_Action(); });
  registry.Add("DebugTrashData", [this] { return _DebugTrashData_Action(); });
  registry.Add("HelpContactSupport", [this] { return _HelpContactSupport_Action(); });
  registry.Add("DebugShowLog", [this] { return _DebugShowLog_Action(); });
  registry.Add("MoveMasterDBtoDisk", [this] { return _MoveMasterDBtoDisk_Action(); });
  registry.Add("DebugOpenArchive", [this] { return _DebugOpenArchive_Action(); });
  registry.Add("DebugLoadTree", [this] { return _DebugLoadTree_Action(); });
  registry.Add("HelpOpenOnlineManual", [this] { return _HelpOpenOnlineManual_Action(); });
  registry.Add("HelpOpenAH", [this] { return _HelpOpenAH_Action(); });
}

bool App::_DebugScanNow_Action() {
  ForceScan(0);
  return false;
}

bool App::_DebugViewData_Action() {
  if (!myQrvData_) throw NilObjectException("App.DebugViewData: no device collection");
  const ProtectedDBPtr archive = myQrvData_->Archive();
  // An archive held in memory has no file to show.
  if (!archive || archive->DatabaseFile().empty()) {
    throw NilObjectException("App.DebugViewData: the archive has no file");
  }
  const FolderItemPtr file = GetFolderItem(archive->DatabaseFile());
  // The folder is opened first and the archive itself after it; without a parent folder only the
  // first step is skipped.
  if (const FolderItemPtr folder = file ? file->Parent() : nullptr) {
    DesktopServices::OpenWithDefaultHandler(folder->NativePath());
  }
  DesktopServices::OpenWithDefaultHandler(archive->DatabaseFile());
  return false;
}

bool App::_DebugTrashPrefs_Action() {
  // The single-item delete: a folder that still holds anything stays, and that is accepted.
  if (preffolder) (void)preffolder->Delete();
  return false;
}

bool App::_HelpContactSupport_Action() {
  HelpBook::OpenSitePage("QRVSupportURL", "/support.html");
  return false;
}

bool App::_DebugShowLog_Action() {
  Logging::WriteLog("App.debugShowLog invoked from menu", Logging::kLevelAlways);
  MainWindow().ShowLog();
  return false;
}

bool App::_MoveMasterDBtoDisk_Action() {
  Util_MoveMasterToDisk();
  return true;
}

bool App::_DebugOpenArchive_Action() {
  // With no file given, LoadArchive asks for one in a dialog. It shows a refusal itself, so its
  // result is not needed here.
  LoadArchive(nullptr);
  return true;
}

bool App::_DebugLoadTree_Action() {
  OpenDialog dialog;
  const FolderItemPtr file = dialog.ShowModalWithin(MainWindow());
  if (!file) return false;
  Main& main = MainWindow();
  // The device is checked only after a file is chosen, so cancelling the dialog needs no current
  // device.
  const qrvDevicePtr device = CheckedDevice(main.CurrentDevice(), DevicePolicy::Require, "App.DebugLoadTree");
  // Parsed on its own first: a file that is not XML raises and the device keeps its tree.
  auto document = std::make_shared<XmlDocument>();
  document->LoadXmlFile(file->NativePath());
  // The new tree goes in before the count and the category list are refreshed, so that both follow
  // the replacement.
  device->SetFileTree(std::make_shared<bplist>(document));
  device->countItemsInFileTree();
  main.Display_ListCategories();
  return true;
}

bool App::_HelpOpenOnlineManual_Action() {
  HelpBook::OpenSitePage("QRVHomePageURL", "/manual");
  return false;
}

bool App::_HelpOpenAH_Action() {
  Help_Show("access");
  return true;
}

void App::Help_Show(const std::string&) {
  // A page that nothing can show (no browser) is named in an alert, to be opened by hand.
  if (HelpBook::AHLookupAnchor("Quorvane Help", "ax-access", nullptr, PageNotShownAlert()) != 0) {
    HelpBook::OpenSitePage("QRVHomePageURL", "/manual/");
  }
}

}  // namespace qrv
