#pragma once

#include "platform/files/FolderItem.h"

namespace qrv {

// Which file system a folder item lives on.
class VolumeTools {
public:
  VolumeTools() = delete;

  // The root of the file system that holds the item: its parents are followed up to the mount
  // point (a folder whose parent lies on another device) or the root. For an item that does not
  // exist, its nearest existing parent counts. nullptr for no item; never raises.
  static FolderItemPtr volume(const FolderItemPtr& item);

  // Whether the item (when missing, its nearest existing parent) lies on one of the system's own
  // file systems: the one that holds "/", or the one that holds the user's home folder (a
  // separate home partition is as much the machine's own disk). Anything else (a USB stick, a
  // second disk) is another volume. False for no item; never raises.
  static bool OnSystemVolume(const FolderItemPtr& item);
};

}  // namespace qrv
