#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/files/FolderItem.h"
#include "platform/time/Date.h"

namespace qrv {

class bplist;
class Database;
class QRVmdbackup;

// What the backup file index needs of one device backup. The device class of the backup library
// implements it; the index reads and changes only these.
class DeviceServices {
public:
  virtual ~DeviceServices() = default;

  // The backup folder (it may not exist).
  virtual FolderItemPtr BackupFolder() const = 0;
  // "MobileSync" (one record file per backed-up file), "mbdb" (Manifest.mbdb with hashed data
  // files) or "UFED" (an imported forensic extraction).
  virtual std::string backup_format() const = 0;
  // The device's identifier text, its display name and its last backup date.
  virtual std::string identifier() = 0;
  virtual std::string name() = 0;
  virtual DatePtr LastBackupDate() = 0;
  // The product version as two decimal digits per field (3.1.2 gives 30102); 0 when unknown.
  virtual std::int32_t versionInt() = 0;
  // Shows a percentage in the window's status line.
  virtual void status(std::int32_t percent) = 0;
  // The device's file tree, built (quick) first when there is none; nullptr only when the
  // backup folder is missing.
  virtual std::shared_ptr<bplist> filetree() = 0;
  // The record of one backed-up file: by a hashed file name (no "/") or a file-tree key path.
  // nullptr when it cannot be opened.
  virtual std::shared_ptr<QRVmdbackup> mdbackup(const std::string& nameOrKeyPath) = 0;
  // The open database the device's database map registers under a category name; nullptr for
  // a name it does not register (the default: a device without a map).
  virtual std::shared_ptr<qrv::Database> Database(const std::string& category) {
    (void)category;
    return nullptr;
  }

  // Counts kept by the file-tree builder: files and folders of the tree, and records that
  // failed.
  std::int32_t TreeFileCount = 0;
  std::int32_t TreeFolderCount = 0;
  std::int32_t TreeBadCount = 0;
  // Set when the builder met an encrypted record.
  bool IsEncrypted = false;
};

using DeviceServicesPtr = std::shared_ptr<DeviceServices>;

}  // namespace qrv
