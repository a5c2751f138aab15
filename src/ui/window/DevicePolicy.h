#pragma once

#include <string_view>

#include "backup/library/qrvDevice.h"

namespace qrv {

// What a caller does when the window shows no device. Each call names its own, so that a reader
// sees whether a missing device is a fault, a refused pick, a note in the log or nothing at all.
enum class DevicePolicy {
  Require,  // a fault: NilObjectException "<where>: no current device", which the caller's catch logs
  Beep,     // a refused pick: the log line "<where>: no current device", then the beep
  Log,      // nothing to do, said in the log line alone
  None,     // nothing to do, and nothing said
};

// `device` (the window's current device) when there is one. Otherwise acts as `policy` says and
// answers nullptr; Require raises instead. `where` names the caller in the message and the log
// line (at kLevelAlways); a Require without it says only "no current device".
qrvDevicePtr CheckedDevice(const qrvDevicePtr& device, DevicePolicy policy, std::string_view where = {});

}  // namespace qrv
