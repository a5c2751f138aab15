/*
 * Connects named menu items to methods of Main and decides which of a few can be chosen.
 * AddMenuHandlers registers the names; Event_EnableMenuItems sets item states from the export
 * button, the current screen, running background work and the marks in the device's file tree. The
 * Core Restore actions pass straight on to CoreRestoreMethods and return its result.
 */
#include "backup/library/CoreRestoreMethods.h"
#include "backup/library/qrvDevice.h"
#include "common/buildSettings.h"
#include "log/AppServices.h"
#include "log/Logging.h"
#include "platform/xml/XmlNode.h"
#include "platform/xml/XmlNodeList.h"
#include "plist/bplist.h"
#include "ui/controls/ButtonCanvas.h"
#include "ui/navigation/Screens.h"
#include "ui/window/Main.h"
#include "ui/window/MainSupport.h"
#include "ui/window/ShellServices.h"

namespace qrv {

void Main::AddMenuHandlers() {
  const std::pair<const char*, bool (Main::*)()> table[] = {
      {"PrefsMenu", &Main::_PrefsMenu_Action},
      {"FileSave", &Main::_FileSave_Action},
      {"DebugMakeMDB", &Main::_DebugMakeMDB_Action},
      {"AMBRestoreSelection", &Main::_AMBRestoreSelection_Action},
      {"DebugExportSelection", &Main::_DebugExportSelection_Action},
      {"RevealFolderBackup", &Main::_RevealFolderBackup_Action},
      {"RevealFolderPreferences", &Main::_RevealFolderPreferences_Action},
      {"DebugInitLocale", &Main::_DebugInitLocale_Action},
      {"DebugAMBBAckup", &Main::_DebugAMBBAckup_Action},
      {"FileScanNow", &Main::_FileScanNow_Action},
      {"Special_OpenAltFolder", &Main::_Special_OpenAltFolder_Action},
      {"Special_RenameBackup", &Main::_Special_RenameBackup_Action},
      {"ShowTempFolder", &Main::_ShowTempFolder_Action},
      {"SpecialViewArchive", &Main::_SpecialViewArchive_Action},
      {"CoreRestoreClear", &Main::_CoreRestoreClear_Action},
      {"CoreRestoreCore", &Main::_CoreRestoreCore_Action},
      {"CoreRestoreCreate", &Main::_CoreRestoreCreate_Action},
      {"AboutBox", &Main::_AboutBox_Action},
      {"DataToDisk", &Main::_DataToDisk_Action},
      {"RemoveCss", &Main::_RemoveCss_Action},
      {"DebugPrint", &Main::_DebugPrint_Action},
  };
  for (const auto& entry : table) {
    // The member pointer is copied into the lambda because the table is gone once this method
    // returns. The lambda also holds this, so a handler must not be called after the window is
    // destroyed.
    const auto handler = entry.second;
    AddMenuHandler(entry.first, [this, handler] { return (this->*handler)(); });
  }
}

void Main::Event_EnableMenuItems() {
  if (!ExportBtn) return;
  try {
    if (MenuItemPtr copy = mainsupport::FindMenuItem(*this, "EditCopy")) copy->SetAutoEnable(true);
    if (MenuItemPtr save = mainsupport::FindMenuItem(*this, "FileSave")) {
      save->SetEnabled(ExportBtn->Visible());
    }
    MenuItemPtr clear = mainsupport::FindMenuItem(*this, "CoreRestoreClear");
    MenuItemPtr core = mainsupport::FindMenuItem(*this, "CoreRestoreCore");
    MenuItemPtr create = mainsupport::FindMenuItem(*this, "CoreRestoreCreate");
    // With the setting on, the three items start out disabled, so an early return below leaves
    // them that way and the later steps turn on what their conditions allow.
    if (buildSettings::File_enableCoreRestore()) {
      for (const MenuItemPtr& item : {clear, core, create}) {
        if (item) item->SetEnabled(false);
      }
    }
    if (!screens::IsScreen(CurrentNavName(), screens::kListFiles) || ShellServices::Installed() == nullptr ||
        AppServices::Current().backgrounders().Count() != 0)
      return;
    if (core) core->SetEnabled(true);
    if (!m_CurrentQRVDevice) return;
    std::shared_ptr<bplist> tree = m_CurrentQRVDevice->filetree();
    if (!tree || !tree->xmlplist) return;
    // One node marked restore='Y', at any depth, is enough for creating and clearing;
    // CoreRestoreCore needs no mark and has been enabled by now.
    XmlNodeListPtr marked = tree->xmlplist->XQL("//*[@restore='Y']");
    if (marked && marked->Length() > 0) {
      if (create) create->SetEnabled(true);
      if (clear) clear->SetEnabled(true);
    }
  } catch (const std::exception& e) {
    // A failure leaves the items as far as they got: if the query throws, CoreRestoreCore stays
    // enabled and the other two keep the state they had.
    Logging::WriteFailure("Main.Event_EnableMenuItems", e, Logging::kLevelDetail);
  }
}

bool Main::_CoreRestoreClear_Action() { return CoreRestoreMethods::CoreRestoreClear_Action(); }

bool Main::_CoreRestoreCore_Action() { return CoreRestoreMethods::CoreRestoreCore_Action(); }

bool Main::_CoreRestoreCreate_Action() { return CoreRestoreMethods::CoreRestoreCreate_Action(); }

}  // namespace qrv
