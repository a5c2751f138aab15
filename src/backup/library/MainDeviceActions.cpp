// Renaming the current device and temporary devices from dropped folders.
#include "backup/library/MainDeviceActions.h"

#include "backup/library/CoreRestoreMethods.h"
#include "backup/library/QRVData.h"
#include "common/MainServices.h"
#include "common/MyLocalizableStrings.h"
#include "log/AppServices.h"
#include "log/Logging.h"
#include "platform/runtime/Exceptions.h"
#include "platform/text/QuotedText.h"
#include "platform/text/Strings.h"

namespace qrv::MainDeviceActions {

void Util_RenameBackup(const std::string& /*key*/, const std::string& newName) {
  qrvDevicePtr device = CoreRestoreMethods::CurrentDevice();
  if (!device) {
    throw NilObjectException("no current device to rename");
  }
  if (!CIEquals(newName, device->name())) {
    device->name(newName);
  }
  MainServices::Current().Display_ListDevices();
}

qrvDevicePtr Util_ProcessTempDeviceFolder(const FolderItemPtr& folder) {
  if (!folder) {
    throw NilObjectException("no folder dropped");
  }
  Logging::WriteLog("Util_ProcessTempDeviceFolder " + folder->Name(), Logging::kLevelAlways);
  std::shared_ptr<QRVData> data = AppServices::Current().myQrvData();
  if (!data) {
    throw NilObjectException("no device collection");
  }
  qrvDevicePtr device;
  try {
    device = std::make_shared<qrvDevice>(folder, data->Archive());
  } catch (const UnsupportedFormatException& e) {
    // An Info.plist that does not read makes the folder no backup, like a missing one.
    Logging::WriteFailure("Util_ProcessTempDeviceFolder " + folder->Name(), e);
  }
  MainServices& main = MainServices::Current();
  if (!device || !device->info) {
    main.UI_Alert(
        {"'" + QuotedText::Mark(folder->Name()) + "'\\nholds no backup", MyLocalizableStrings::kOKButton()});
    return nullptr;
  }
  device->isDragitem = true;
  device->info->SetKey("Unique Identifier", Variant("TEMP" + device->identifier()));
  data->Value(Variant(device->identifier()), Variant(device));
  main.UI_ScreenShow(true);
  // Displayable waits for the preparing run and ends with it, ready or not.
  if (!device->Displayable()) {
    Logging::WriteLog("Util_ProcessTempDeviceFolder could not prepare " + folder->Name(),
                      Logging::kLevelAlways);
  }
  main.Display_ListDevices();
  return device;
}

}  // namespace qrv::MainDeviceActions
