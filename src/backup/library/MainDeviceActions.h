#pragma once

#include <string>

#include "backup/library/qrvDevice.h"
#include "platform/files/FolderItem.h"

namespace qrv {

// What the main window does to the devices from the device list: renaming the current device and
// making a temporary device from a dropped folder. Both end on the device list.
namespace MainDeviceActions {

// Gives the window's current device the new display name (saved in its Info.plist) when it
// differs other than in letter case, then shows the device list. The key is not consulted.
void Util_RenameBackup(const std::string& key, const std::string& newName);

// Makes a temporary device from a backup folder or UFED extraction, files it in the device
// collection under its identifier, waits until it is prepared and shows the device list. A
// folder that is no backup gets an alert and files nothing (nullptr).
qrvDevicePtr Util_ProcessTempDeviceFolder(const FolderItemPtr& folder);

}  // namespace MainDeviceActions

}  // namespace qrv
