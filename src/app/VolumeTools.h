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

  // Whether two items (each, when missing, by its nearest existing parent) lie on one file system.
  static bool SameVolume(const FolderItemPtr& a, const FolderItemPtr& b);
};

}  // namespace qrv
