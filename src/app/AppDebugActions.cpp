// The application's developer actions that need the developer menu: installing it, and opening
// an archive as the device list.
#include "app/App.h"
#include "archive/ArchiveTransaction.h"
#include "backup/library/QRVData.h"
#include "backup/library/qrvDevice.h"
#include "common/MyLocalizableStrings.h"
#include "diagnostics/ArchiveDeviceList.h"
#include "diagnostics/DebugMenubar.h"
#include "diagnostics/ProxyBackup.h"
#include "log/Logging.h"
#include "platform/gui/FileDialog.h"
#include "platform/gui/MessageDialog.h"
#include "platform/runtime/DesktopServices.h"
#include "platform/runtime/Exceptions.h"
#include "platform/runtime/Scheduler.h"
#include "plist/bplist.h"
#include "ui/controls/iProgress.h"
#include "ui/window/Main.h"

namespace qrv {

void App::Debug_AddMenu() {
  Logging::WriteLog("App.Debug_AddMenu", Logging::kLevelAlways);
  const MenuItemPtr file = MainWindow().FileMenu();
  // Once per window: a second call would add a second Debug menu.
  if (!file || file->Child("DebugMenuItem")) return;
  const MenuItemPtr debug = DebugMenubar::MakeDebugMenu();
  file->Append(debug);
  for (int i = 1; i < debug->Count(); ++i) debug->Item(i)->SetEnabled(true);
}

bool App::LoadArchive(const FolderItemPtr& given) {
  Logging::WriteLog("App.LoadArchive", Logging::kLevelAlways);
  FolderItemPtr file = given;
  if (!file) {
    OpenDialog dialog;
    file = dialog.ShowModalWithin(MainWindow());
    if (!file) return false;
  }
  const ArchiveDeviceList list = ArchiveDeviceList::Read(file);
  if (!list.refusal.empty()) {
    Logging::WriteLog("App.LoadArchive refused " + file->NativePath() + ": " + list.refusal,
                      Logging::kLevelAlways);
    MessageDialog::MsgBox("The archive cannot be opened: " + list.refusal);
    return false;
  }
  if (!myQrvData_) throw NilObjectException("App.LoadArchive: no device collection");
  // The archive in force is settled before it is let go: a dropped device's rows waiting there
  // are taken out, and the device counts as not archived, so that its archive screens copy it
  // again into the file opened now; the rest is committed. (A run under way on another thread
  // commits at its own end.)
  if (const ProtectedDBPtr previous = myQrvData_->OpenArchive(); previous && previous != list.archive) {
    static_cast<void>(ArchiveTransaction::CommitArchive(*previous));
  }
  myQrvData_->Archive(list.archive);
  // An archive without devices changes only the connection; the devices on view stay.
  if (list.rows.empty()) return false;
  myQrvData_->Clear();
  for (const ArchiveDeviceList::Row& row : list.rows) {
    auto device = std::make_shared<qrvDevice>();
    device->BackupFolder(file->Parent());
    device->Archive = list.archive;
    device->IsEncrypted = false;
    device->info->SetKey("/Display Name", Variant(row.name));
    device->info->SetKey("/Target Identifier", Variant(row.identifier));
    device->info->SetKey("/Product Type", Variant(std::string("iPhone")));
    auto tree = std::make_shared<bplist>();
    tree->SetKey("/Files", Variant(std::string("None")));
    device->SetFileTree(std::move(tree));
    // A later row of the same identifier replaces the earlier device.
    myQrvData_->Value(Variant(row.identifier), Variant(device));
    Scheduler::YieldToNextThread();
  }
  Main& main = MainWindow();
  main.init_NavXML();
  main.Display_ListDevices();
  return true;
}

void App::Debug_makeproxybackup() {
  Logging::WriteLog("Debug_makeproxybackup invoked", Logging::kLevelAlways);
  Main& main = MainWindow();
  main.ProgressBar1->SetVisible(false);
  main.UI_BarStatus(Variant(0));
  main.UI_ScreenShow(true);
  main.UI_Alert({"Debug Backups\\nMake a backup proxy for debugging?", MyLocalizableStrings::kCancelButton(),
                 MyLocalizableStrings::kOKButton()});
  if (main.UI_AlertResult() != MyLocalizableStrings::kOKButton()) {
    main.UI_ScreenShow(false);
    return;
  }
  main.ProgressBar1->SetVisible(true);
  std::vector<qrvDevicePtr> devices;
  if (myQrvData_) {
    for (std::int64_t i = 0; i < myQrvData_->Count(); ++i) {
      if (qrvDevicePtr device = myQrvData_->DeviceAt(i)) devices.push_back(std::move(device));
    }
  }
  const FolderItemPtr root = mobilesyncfolder();
  const ProxyBackup::Outcome outcome = ProxyBackup::Write(root, devices);
  if (!outcome.folder) {
    main.UI_Alert(
        {"! EXCEPTION Debug_makeProxyBackup\\n" + outcome.failure, MyLocalizableStrings::kOKButton()});
    main.UI_ScreenShow(false);
    return;
  }
  main.UI_ScreenShow(false);
  // The folder that holds the proxy, where it lies beside the backup root.
  const FolderItemPtr holder = outcome.folder->Parent();
  DesktopServices::Reveal((holder ? holder : outcome.folder)->NativePath());
}

}  // namespace qrv
