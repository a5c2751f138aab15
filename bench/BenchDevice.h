// A device of a Manifest.mbdb/.mbdx backup folder, with no window to report to: what the file-tree
// builder needs to run outside the program.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>

#include "backup/index/DeviceServices.h"
#include "backup/index/ListFileTree.h"
#include "plist/bplist.h"

namespace qrv::bench {

class BenchDevice : public DeviceServices {
public:
  explicit BenchDevice(std::string folder) : folder_(std::move(folder)) {}
  FolderItemPtr BackupFolder() const override { return FolderItem::FromPath(folder_); }
  std::string backup_format() const override { return "mbdb"; }
  std::string identifier() override { return "bench"; }
  std::string name() override { return "Bench Phone"; }
  DatePtr LastBackupDate() override { return nullptr; }
  std::int32_t versionInt() override { return 50000; }
  void status(std::int32_t) override {}
  std::shared_ptr<bplist> filetree() override { return nullptr; }
  std::shared_ptr<QRVmdbackup> mdbackup(const std::string&) override { return nullptr; }

private:
  std::string folder_;
};

// The full scan of the backup in `folder` into a new tree; the counts land in `device`.
inline std::shared_ptr<bplist> BuildTree(const std::shared_ptr<BenchDevice>& device) {
  auto builder = std::make_shared<ListFileTree>();
  builder->Caller = device;
  builder->filetree = std::make_shared<bplist>();
  builder->ScanMBDB();
  return builder->filetree;
}

}  // namespace qrv::bench
