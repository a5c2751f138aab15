#pragma once

#include <string>
#include <vector>

#include "common/ProtectedDB.h"
#include "platform/files/FolderItem.h"

namespace qrv {

// An archive database file read as a device list, checked whole before anything is switched to
// it: a regular file, an SQLite database, a version_info no newer than ours (an archive without
// one is older than the table), a devices table with identifier and device_name, a file that can
// be written, a schema that is current or can be brought up to date, and every row read.
//
// The file is judged on a read-only connection first, so that a file that is refused is never
// opened for writing (no journal of it is replayed, nothing of it changes). An older archive is
// upgraded whole before it is handed back (ArchiveSchema::UpgradeWhole): one that cannot be is
// refused and left as it was. The connection handed back is writable: it becomes the program's
// archive, which the archive thread writes to.
struct ArchiveDeviceList {
  struct Row {
    std::string identifier;  // NULL reads as empty
    std::string name;
  };

  // Empty when the file passed; otherwise why it was refused.
  std::string refusal;
  // The writable connection to the file, when it passed.
  ProtectedDBPtr archive;
  std::vector<Row> rows;

  static ArchiveDeviceList Read(const FolderItemPtr& file);
};

}  // namespace qrv
