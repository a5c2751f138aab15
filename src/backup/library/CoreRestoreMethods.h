#pragma once

#include <cstdint>
#include <memory>

#include "backup/library/qrvDevice.h"
#include "platform/xml/XmlNode.h"

namespace qrv {

// The restore marks on a device's file tree (the attribute restore="Y" on a file's string element
// or a folder's dict element), the core items, and the core-restore menu actions. They work on
// the window's current device.
namespace CoreRestoreMethods {

// Replaces the current device's marks by the core items (message, note, call, contact and
// calendar databases and the message folders).
void Restore_SetCoreItems();
// Removes every mark of the current device.
void Restore_ClearAllItems();
// Toggles a file (its key element) or a folder (its dict element, with its files and direct
// sub-folders); the new state.
bool Restore_ToggleFileNode(const XmlNodePtr& node);
// Marks or unmarks a file or a folder with its contents.
void Restore_SetFileNode(const XmlNodePtr& node, bool state);
// True for a dict element every file below which is marked.
bool AreAllChildrenFlagged(const XmlNodePtr& node);
// The number of marked elements of the device's tree.
std::int32_t CoreRestoreItemCount(const qrvDevicePtr& device);
// Clones the current device's marked files, or tells the user that nothing is marked.
void Restore_CreateBackup();

// The menu actions; each answers true.
bool CoreRestoreCore_Action();
bool CoreRestoreClear_Action();
bool CoreRestoreCreate_Action();

// The window's current device as a device of this library; nullptr when there is none.
qrvDevicePtr CurrentDevice();

}  // namespace CoreRestoreMethods

}  // namespace qrv
