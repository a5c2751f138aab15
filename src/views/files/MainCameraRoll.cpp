// Two further ways into the file browser: the device's camera folder through its in-app link, and
// the listing done on the caller's own thread.
#include <exception>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "backup/index/ListFileTree.h"
#include "backup/index/QRVmdbackup.h"
#include "backup/library/qrvDevice.h"
#include "common/MyLocalizableStrings.h"
#include "log/Logging.h"
#include "platform/gui/StaticText.h"
#include "platform/runtime/Exceptions.h"
#include "platform/runtime/Keyboard.h"
#include "platform/text/Strings.h"
#include "platform/xml/XmlNode.h"
#include "ui/controls/DataList.h"
#include "ui/controls/NavBar.h"
#include "ui/navigation/ScreenTable.h"
#include "ui/navigation/Screens.h"
#include "ui/window/DevicePolicy.h"
#include "ui/window/Main.h"
#include "ui/window/MainSupport.h"
#include "views/files/FileTreeFolder.h"
#include "views/files/FileViewerData.h"

namespace qrv {

// Builds a link from the device's key and the camera folder for its version, then lets the link
// navigation do the listing. True means that the link was handed over without a runtime error, not
// that the folder was found.
bool Main::Display_ListCameraRoll() {
  Logging::WriteLog("Main.Display_ListCameraRoll", Logging::kLevelAlways);
  try {
    const qrvDevicePtr device = CheckedDevice(CurrentDevice(), DevicePolicy::Require);
    NAV_LoadURL("qrv://backups/" + NAV_LinkKey(*device) + fileviewer::CameraRollFolder(device->versionInt()));
    return true;
  } catch (const std::runtime_error& e) {
    Logging::WriteFailure("! Exception Main.Display_ListCameraRoll", e);
    return false;
  }
}

// Does the work of ListFilesThread::Display_ListFiles within the call, so it has no progress
// reports and no Esc check. It returns true only once a list is shown; errors outside the record
// lookup go on to the caller.
bool Main::Display_ListFilesNoThread(const std::string& requested) {
  Logging::WriteLog("Main.listFiles", Logging::kLevelAlways);
  BlueHelpText =
      "+" + MyLocalizableStrings::kAltKeyName() + ":" + std::string(mainsupport::kEndOfLine) + "Preview";
  const qrvDevicePtr device =
      CheckedDevice(CurrentDevice(), DevicePolicy::Require, "Main.Display_ListFilesNoThread");
  // Has to come before the first KeyValue, so that the path is looked up after the quick tree has
  // been dealt with.
  if (IsQuickTree(device->filetree())) device->makeFileTree(false);

  std::string path = requested;
  if (screens::IsScreen(path, screens::kFilesKey)) {
    path = Keyboard::OptionKey() && Keyboard::ShiftKey() ? "/BadFiles" : std::string(screens::kFilesRoot);
    // Checked here so that a root that is no folder ends with a beep; otherwise it would reach the
    // export below.
    if (!device->filetree()->KeyValue(path).As<XmlNode>()) {
      Sound_Play("error");
      return false;
    }
  }
  const Variant value = device->filetree()->KeyValue(path);
  StatusText2->SetHelpTag(requested);
  const XmlNodePtr folder = value.As<XmlNode>();
  if (!folder) {
    Export_File(Variant(path), "", false);
    return false;
  }
  const FileTreeFolder entries(folder);
  const std::size_t count = entries.ChildCount();
  std::vector<ListRow> rows;
  // Steps by two because children alternate key and value; entry 3 has its key at index 4.
  for (std::size_t i = 0; i < count; i += 2) {
    ListRow row = entries.EntryRow(*this, path, i);
    // The record's name and size; a record that cannot be read leaves the lines as far as they
    // were built.
    if (!entries.IsFolderEntry(i)) {
      // The try covers one record, so a bad one costs only its own lines and the listing goes on.
      // If Filesize raises after the name was added, the row keeps the name; a null record adds
      // nothing.
      try {
        if (const std::shared_ptr<QRVmdbackup> record = device->mdbackup(row.key)) {
          row.lines.push_back(record->name());
          row.lines.push_back(record->Filesize());
        }
      } catch (const std::runtime_error& e) {
        Logging::WriteFailure("! Exception Main.Display_ListFilesNoThread " + row.key, e);
      }
    }
    rows.push_back(std::move(row));
  }
  // Listed in place: the caller keeps its own element.
  ShowList(*screens::Find(screens::kListFiles), std::move(rows), {}, std::nullopt);
  Databox->SetSortedColumn(0);
  Databox->Sort();
  // Selecting after the sort picks the row that ends up on top; before it, the choice would follow
  // tree order. An empty folder has no row 0 to select.
  if (Databox->ListCount() > 0) Databox->SetListIndex(0);
  return true;
}

}  // namespace qrv
