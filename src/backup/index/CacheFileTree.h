#pragma once

#include <memory>

#include "backup/index/DeviceServices.h"
#include "platform/runtime/Thread.h"

namespace qrv {

// Saves a device's file tree, with the device's three counts set in it, as the XML property list
// "<identifier>.qrvdata" in the device's backup folder, on a cooperative thread of priority 20.
// In safe mode the counts are set but nothing is written. Nobody waits for it; it is registered
// in the application's backgrounders while it runs.
class CacheFileTree : public Thread {
public:
  // Makes the writer for `device` and starts it at once; a failure is logged and gives nullptr.
  static std::shared_ptr<CacheFileTree> Start(const DeviceServicesPtr& device);

  explicit CacheFileTree(DeviceServicesPtr device) : mdevice(std::move(device)) {}

  DeviceServicesPtr mdevice;

protected:
  void Event_Run() override;
};

}  // namespace qrv
