#pragma once

#include <string>
#include <vector>

#include "common/ProtectedDB.h"
#include "platform/files/FolderItem.h"

namespace qrv {

// An archive database file read as a device list, checked whole before anything is switched to
// it: a regular file, an SQLite database, a version_info no newer than ours (an archive without
// one is older than the table), a devices table with identifier and device_name, and every row
// read. The connection is read-only, so nothing the program does with it afterwards can change
// the file.
struct ArchiveDeviceList {
  struct Row {
    std::string identifier;  // NULL reads as empty
    std::string name;
  };

  // Empty when the file passed; otherwise why it was refused.
  std::string refusal;
  ProtectedDBPtr archive;
  std::vector<Row> rows;

  static ArchiveDeviceList Read(const FolderItemPtr& file);
};

}  // namespace qrv
