/*
 * Passes a present device straight through whatever the policy, and turns a missing one into the
 * outcome the caller chose.
 */
#include "ui/window/DevicePolicy.h"

#include <string>

#include "log/Logging.h"
#include "platform/gui/System.h"
#include "platform/runtime/Exceptions.h"

namespace qrv {

qrvDevicePtr CheckedDevice(const qrvDevicePtr& device, DevicePolicy policy, std::string_view where) {
  if (device) return device;
  const std::string line =
      where.empty() ? std::string("no current device") : std::string(where) + ": no current device";
  switch (policy) {
    // Needs no break, since the throw leaves the function.
    case DevicePolicy::Require:
      throw NilObjectException(line);
    case DevicePolicy::Beep:
      Logging::WriteLog(line, Logging::kLevelAlways);
      System::Beep();
      break;
    case DevicePolicy::Log:
      Logging::WriteLog(line, Logging::kLevelAlways);
      break;
    case DevicePolicy::None:
      break;
  }
  // Beep, Log and None all end here, so their callers must check the result for null.
  return nullptr;
}

}  // namespace qrv
