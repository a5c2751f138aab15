/*
 * Connects the window with its menus: accessors look items up by name in the window's menu bar,
 * and the action handlers run the commands. A handler holds little logic of its own. It calls
 * another method of the window, the App or a folder tool, and answers with a bool. Handlers that
 * need the backup data fetch it from the App at each call and allow for its absence.
 */
#include "app/App.h"
#include "app/AppMenuBar.h"
#include "backup/library/QRVData.h"
#include "common/Database_Utils.h"
#include "common/FolderItemTools.h"
#include "common/MyLocalizableStrings.h"
#include "common/ProtectedDB.h"
#include "platform/files/SpecialFolder.h"
#include "platform/gui/FileDialog.h"
#include "platform/runtime/Exceptions.h"
#include "ui/window/Main.h"

namespace qrv {

namespace {

// Searches the menu bar again at each call and keeps no item, so the accessors stay right if the
// window is given another bar. A missing bar raises here, while the answer for a name that is not
// found is passed on as FindItem gives it.
MenuItemPtr Item(const Main& window, const char* name) {
  MenuBarPtr bar = window.MenuBar();
  if (!bar) {
    throw NilObjectException("the window has no menu bar");
  }
  return bar->FindItem(name);
}

}  // namespace

// The text in each accessor is the lookup key, so renaming an item in the menu bar means changing
// its text here too.
MenuItemPtr Main::HelpMenu() { return Item(*this, "HelpMenu"); }
MenuItemPtr Main::HelpOpenAH() { return Item(*this, "HelpOpenAH"); }
MenuItemPtr Main::AboutBox() { return Item(*this, "AboutBox"); }
MenuItemPtr Main::EditMenu() { return Item(*this, "EditMenu"); }
MenuItemPtr Main::PrefsMenu() { return Item(*this, "PrefsMenu"); }
MenuItemPtr Main::UntitledMenu0() { return Item(*this, "UntitledMenu0"); }
MenuItemPtr Main::EditPaste() { return Item(*this, "EditPaste"); }
MenuItemPtr Main::EditCopy() { return Item(*this, "EditCopy"); }
MenuItemPtr Main::UntitledMenu1() { return Item(*this, "UntitledMenu1"); }
MenuItemPtr Main::EditUndo() { return Item(*this, "EditUndo"); }
MenuItemPtr Main::FileMenu() { return Item(*this, "FileMenu"); }
MenuItemPtr Main::FileQuit() { return Item(*this, "FileQuit"); }
MenuItemPtr Main::UntitledSeparator2() { return Item(*this, "UntitledSeparator2"); }
MenuItemPtr Main::FileCoreRestore() { return Item(*this, "FileCoreRestore"); }
MenuItemPtr Main::CoreRestoreCreate() { return Item(*this, "CoreRestoreCreate"); }
MenuItemPtr Main::UntitledSeparator() { return Item(*this, "UntitledSeparator"); }
MenuItemPtr Main::CoreRestoreClear() { return Item(*this, "CoreRestoreClear"); }
MenuItemPtr Main::CoreRestoreCore() { return Item(*this, "CoreRestoreCore"); }
MenuItemPtr Main::FileShowBackupFolder() { return Item(*this, "FileShowBackupFolder"); }
MenuItemPtr Main::RevealFolderPreferences() { return Item(*this, "RevealFolderPreferences"); }
MenuItemPtr Main::RevealFolderBackup() { return Item(*this, "RevealFolderBackup"); }
MenuItemPtr Main::UntitledSeparator5() { return Item(*this, "UntitledSeparator5"); }
MenuItemPtr Main::FileSave() { return Item(*this, "FileSave"); }

bool Main::_PrefsMenu_Action() {
  UI_PrefsShow();
  return false;
}

bool Main::_FileSave_Action() {
  UI_BtnAction();
  return false;
}

bool Main::_RevealFolderBackup_Action() {
  FolderItemTools::Reveal(TheApp().mobilesyncfolder());
  return true;
}

bool Main::_RevealFolderPreferences_Action() {
  FolderItemTools::Reveal(TheApp().preffolder);
  return true;
}

bool Main::_FileScanNow_Action() {
  TheApp().ForceScan(0);
  return true;
}

bool Main::_Special_OpenAltFolder_Action() {
  SelectFolderDialog chooser;
  FolderItemPtr folder = chooser.ShowModalWithin(*this);
  // A dialog closed without a choice gives no folder; nothing is processed then, and the answer is
  // false either way.
  if (folder) {
    Util_ProcessTempDeviceFolder(folder->NativePath());
  }
  return false;
}

bool Main::_Special_RenameBackup_Action() { return true; }

bool Main::_ShowTempFolder_Action() {
  FolderItemTools::Reveal(SpecialFolder::Temporary());
  return true;
}

bool Main::_SpecialViewArchive_Action() {
  // The local pointer keeps the data object alive until the query is done. Each later step runs
  // only if the one before gave an object: without data there is no archive, and without an
  // archive no query.
  std::shared_ptr<QRVData> data = TheApp().myQrvData();
  ProtectedDBPtr archive = data ? data->Archive() : nullptr;
  RecordSetPtr rows = archive ? Database_Utils::DoQuery(*archive, "SELECT * FROM devices") : nullptr;
  // Only the presence of a record set counts. The answer is true when the data, the archive or the
  // result is missing, and false when a record set came back.
  return rows == nullptr;
}

bool Main::_AboutBox_Action() {
  UI_Alert("Quorvane\\n" + TheApp().VersionInfo(), MyLocalizableStrings::kOKButton());
  return true;
}

bool Main::_DataToDisk_Action() {
  std::shared_ptr<QRVData> data = TheApp().myQrvData();
  // The order of the test matters: MoveToDisk is called only on existing data. Missing data and a
  // failed move show the same alert, and the answer stays true after both.
  if (!data || !data->MoveToDisk()) {
    UI_Alert("Main.DataToDisk failed", MyLocalizableStrings::kOKButton());
  }
  return true;
}

}  // namespace qrv
