#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "backup/library/qrvDevice.h"
#include "common/ProtectedDB.h"
#include "platform/files/FolderItem.h"
#include "platform/runtime/Thread.h"
#include "platform/text/Dictionary.h"

namespace qrv {

// The program's one collection of devices: device identifier (or a re-filing key, the identifier,
// "-" and the stamp of the device's last backup) to qrvDevice, in the order they were filed. It
// owns the archive connection.
class QRVData : public Dictionary {
public:
  // An empty collection with its archive opened (InitializeArchive). The flag is not consulted.
  explicit QRVData(bool flag = false);
  ~QRVData() override = default;

  // The backup root, read afresh from the application each time.
  FolderItemPtr MobileSyncFolder() const;

  // The archive connection; opened when none is.
  ProtectedDBPtr Archive();
  void Archive(ProtectedDBPtr value) { mArchive = std::move(value); }

  // Files one device per backup folder of the backup root, in the folder's (sorted) order. A
  // folder that fails to load is logged and skipped.
  void Harvest();
  // The device list text: one row per device, CR between rows, NUL between the two cells.
  std::string ListDevices();
  // Prepares a device for display on a cooperative thread (file tree, database map, readiness);
  // with `wait` it pumps events until that run has ended. Returns the run's thread.
  std::shared_ptr<Thread> MakeArchive(const qrvDevicePtr& device, bool wait);
  // Protects every device's backup (the preference decides); one device's failure is logged and
  // the others go on.
  void AnceStore();
  // Stops the archive thread when it runs and every device's file-tree thread.
  void Finish();
  // Starts one tree-cache writer per device.
  void CacheTrees();

  // Opens the archive connection. Until the archive issue fills it in, this is an archive in
  // memory holding the table the device loader keeps its rows in.
  virtual void InitializeArchive();

  // The device filed under a key, or at an index; nullptr when there is none.
  qrvDevicePtr Device(const std::string& key) const;
  qrvDevicePtr DeviceAt(std::int64_t index) const;

  // The name of the device the archive thread works on.
  std::string CurrentDeviceName() const;

  bool IsArchiving = false;
  bool FinishSignal = false;
  FolderItemPtr datafile;
  bool archiveToDisk = false;

protected:
  ProtectedDBPtr mArchive;
  std::shared_ptr<Thread> archiver;
  std::weak_ptr<qrvDevice> archiverDevice_;
};

}  // namespace qrv
