/*
 * Compares device numbers from stat to tell which file system an item lies on. Both public methods
 * first replace a missing item by its nearest existing parent.
 */
#include "app/VolumeTools.h"

#include <sys/stat.h>

#include <optional>

#include "log/Logging.h"
#include "platform/files/SpecialFolder.h"
#include "platform/runtime/Application.h"

namespace qrv {

namespace {

std::optional<dev_t> DeviceOf(const FolderItemPtr& item) {
  struct stat info {};
  if (!item || ::stat(item->NativePath().c_str(), &info) != 0) {
    return std::nullopt;
  }
  return info.st_dev;
}

// The item itself when it exists, else its nearest existing parent.
FolderItemPtr Existing(FolderItemPtr item) {
  // With only "/media/usb" present, "/media/usb/new/file" climbs two steps to it. Running out of
  // parents gives nullptr.
  while (item && !DeviceOf(item)) {
    item = item->Parent();
  }
  return item;
}

}  // namespace

FolderItemPtr VolumeTools::volume(const FolderItemPtr& item) {
  try {
    FolderItemPtr current = Existing(item);
    if (!current) {
      return nullptr;
    }
    const dev_t device = *DeviceOf(current);
    for (FolderItemPtr parent = current->Parent(); parent; parent = current->Parent()) {
      // A parent that cannot be examined has no device, which is unequal to any number, so the
      // climb stops there too.
      if (DeviceOf(parent) != device) {
        break;
      }
      current = parent;
      Application::YieldToNextThread();
    }
    return current;
  } catch (const std::exception& e) {
    Logging::WriteFailure("VolumeTools.volume failed", e);
    return nullptr;
  }
}

bool VolumeTools::OnSystemVolume(const FolderItemPtr& item) {
  const std::optional<dev_t> device = DeviceOf(Existing(item));
  // Without this test, an item with no device would equal a home folder with none and count as the
  // system's.
  if (!device) {
    return false;
  }
  return device == DeviceOf(FolderItem::FromPath("/")) || device == DeviceOf(Existing(SpecialFolder::Home()));
}

}  // namespace qrv
