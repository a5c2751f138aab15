/*
 * Maintenance actions on the application object: rescanning the backups, committing the archive,
 * clearing HTML files from the preferences folder, copying the database out and opening the data
 * behind a backup item. The rescan, the commit and the copy go through myQrvData_, which has to be
 * set before they run.
 */
#include "app/App.h"
#include "backup/library/QRVData.h"
#include "backup/library/qrvDevice.h"
#include "common/MainServices.h"
#include "common/MyLocalizableStrings.h"
#include "common/ProtectedDB.h"
#include "log/Logging.h"
#include "platform/db/CopyTables.h"
#include "platform/db/Database.h"
#include "platform/db/RecordSet.h"
#include "platform/files/SpecialFolder.h"
#include "platform/runtime/Application.h"
#include "platform/runtime/DesktopServices.h"
#include "platform/runtime/Exceptions.h"
#include "platform/text/Strings.h"
#include "plist/bplist.h"
#include "ui/window/Main.h"

namespace qrv {

namespace {

namespace L = MyLocalizableStrings;

// Gives what follows the last dot, or the whole name when there is no dot: "a.b.html" gives
// "html", and so does a file named just "html".
std::string LastField(const std::string& name) {
  auto dot = name.rfind('.');
  return dot == std::string::npos ? name : name.substr(dot + 1);
}

}  // namespace

void App::ForceScan(int mode) {
  Logging::WriteLog("app.forceScan", Logging::kLevelAlways);
  Main& window = MainWindow();
  if (mode == 0) {
    window.UI_Alert(L::kRescanModePrompt(), L::kRescanFast(), L::kRescanFull());
  } else {
    // The mode is stored as if the user had pressed the button, so the test below reads one place
    // for both paths. 2 means a full scan; any other value but 0 means a fast one.
    window.SetUI_AlertResult(mode == 2 ? L::kRescanFull() : L::kRescanFast());
  }
  window.init_NavXML();
  window.Set_is_HTML_visible(false);
  window.Set_is_databox_visible(true);
  if (CIEquals(window.UI_AlertResult(), L::kRescanFull())) {
    // This loop has to run before Clear, because the cache files are found through the devices.
    for (std::int64_t i = 0; i < myQrvData_->Count(); ++i) {
      qrvDevicePtr device = myQrvData_->DeviceAt(i);
      std::shared_ptr<bplist> tree = device ? device->filetree() : nullptr;
      // Only a tree cache of ours goes; the file a tree was read from may be the backup's own.
      if (tree && tree->origfile && AsciiCIEquals(LastField(tree->origfile->Name()), "qrvdata")) {
        Util_ForceDelete(tree->origfile);
      }
      Application::YieldToNextThread();
    }
    myQrvData_->Clear();
    harvest();
    SafeMode(false);
    window.UI_BarStatus(Variant(VersionInfo()));
    myQrvData_->Archive();
  }
  window.Display_ListDevices();
}

void App::commit() {
  Logging::WriteLog("App.Commit", Logging::kLevelAlways);
  if (ProtectedDBPtr archive = myQrvData_->Archive()) {
    archive->Commit();
  }
}

void App::cleartemphtmldocs() {
  Logging::WriteLog("App.ClearTempHTMLDocs", Logging::kLevelAlways);
  if (!preffolder) {
    return;
  }
  // Items count from 1 and are walked from the last to the first, so that a deletion does not
  // shift the ones still to be visited.
  for (int i = preffolder->Count(); i >= 1; --i) {
    FolderItemPtr item = preffolder->Item(i);
    if (item && !item->Directory() && AsciiCIEquals(LastField(item->Name()), "html") && !item->Delete()) {
      Logging::WriteLog("App.ClearTempHTMLDocs could not delete " + item->Name(), Logging::kLevelAlways);
    }
    Application::YieldToNextThread();
  }
}

void App::Util_RevealFolderItemDEp(const FolderItemPtr& item) {
  if (item && !item->NativePath().empty()) {
    DesktopServices::OpenWithDefaultHandler(item->NativePath());
  }
}

void App::Util_MoveMasterToDisk() {
  FolderItemPtr documents = SpecialFolder::Documents();
  FolderItemPtr file = documents ? documents->Child("Quorvane Data") : nullptr;
  // An existing file of that name is left alone, so a second call copies nothing.
  if (!file || file->Exists()) {
    return;
  }
  Database target;
  target.DatabaseFile(file);
  if (ProtectedDBPtr archive = myQrvData_->Archive()) {
    Util_CopyDatabase(*archive, target);
  }
}

bool App::Util_CopyDatabase(Database& source, Database& target) {
  Logging::WriteLog("app.Util_CopyDatabase", Logging::kLevelAlways);
  // Its one caller drops the answer, so a copy that fails says so itself, whichever step failed.
  try {
    const TableCopyResult copy = CopyTables(source, target);
    // Both kinds of failure are raised here only to reach the handler below, which logs, alerts
    // and answers false.
    if (copy.failed == TableCopyResult::Step::ListTables) throw NilObjectException(copy.Describe());
    if (!copy.Copied()) throw IOException(copy.Describe(), copy.code);
    return true;
  } catch (const std::exception& e) {
    Logging::WriteFailure("!EXCEPTION app.Util_CopyDatabase", e);
    MainServices::Current().UI_Alert({"!EXCEPTION app.Util_CopyDatabase", L::kOKButton()});
    return false;
  }
}

BinaryStreamPtr App::Util_GetBackupData(const FolderItemPtr& item) {
  auto list = std::make_shared<bplist>(item, false);
  const std::string name = item->Name();
  const std::string extension = LastField(name);
  if (AsciiCIEquals(extension, "mdbackup")) {
    return list->private_mdbdata();
  }
  std::string dataName = name;
  // The extension is swapped for the data file's: "a.mdinfo" becomes "a.mddata". A name without a
  // dot is its own extension, so ".name" is not found in it and the name stays as it was.
  if (auto at = dataName.find("." + extension); at != std::string::npos) {
    dataName.replace(at, extension.size() + 1, ".mddata");
  }
  FolderItemPtr data = item->Parent() ? item->Parent()->Child(dataName) : nullptr;
  // Null tells the caller that there is no parent folder or no data file beside the item.
  return data && data->Exists() ? data->OpenAsBinaryFile(false) : nullptr;
}

}  // namespace qrv
