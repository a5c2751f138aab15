#include "app/App.h"
#include "app/HelpBook.h"
#include "backup/library/QRVData.h"
#include "common/ProtectedDB.h"
#include "log/Logging.h"
#include "platform/gui/MenuHandlerRegistry.h"
#include "ui/window/Main.h"

namespace qrv {

namespace {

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
  if (myQrvData_ && myQrvData_->datafile && myQrvData_->datafile->Parent()) {
    Util_RevealFolderItemDEp(myQrvData_->datafile->Parent());
  }
  return false;
}

bool App::_DebugTrashPrefs_Action() {
  Util_ForceDelete(preffolder);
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

// The developer's archive and tree loaders need the developer menu, which a normal run does
// not install; they answer unhandled.
bool App::_DebugOpenArchive_Action() { return false; }
bool App::_DebugLoadTree_Action() { return false; }

bool App::_HelpOpenOnlineManual_Action() {
  HelpBook::OpenSitePage("QRVHomePageURL", "/manual");
  return false;
}

bool App::_HelpOpenAH_Action() {
  Help_Show("access");
  return true;
}

void App::Help_Show(const std::string&) {
  if (HelpBook::AHLookupAnchor("Quorvane Help", "ax-access") != 0) {
    HelpBook::OpenSitePage("QRVHomePageURL", "/manual/");
  }
}

}  // namespace qrv
