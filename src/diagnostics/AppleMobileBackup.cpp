/*
 * Checks a device identifier, runs the system's backup tool with it and shows the outcome in a
 * message box; a refused identifier or a failed start is also logged and gives false.
 */
#include "diagnostics/AppleMobileBackup.h"

#include <algorithm>
#include <cctype>

#include "log/Logging.h"
#include "platform/gui/MessageDialog.h"
#include "platform/runtime/ProcessRunner.h"

namespace qrv::AppleMobileBackup {

bool IsDeviceIdentifier(const std::string& identifier) {
  return identifier.size() == 40 && std::all_of(identifier.begin(), identifier.end(), [](char c) {
           // The cast matters where char is signed: a byte above 0x7F would be negative, and
           // isxdigit is undefined for negative values other than EOF.
           return std::isxdigit(static_cast<unsigned char>(c)) != 0;
         });
}

bool MDBackup(const std::string& identifier) {
  Logging::WriteLog("AppleMobileBackup.MDBackup", Logging::kLevelAlways);
  if (!IsDeviceIdentifier(identifier)) {
    const std::string why =
        "No backup made: \"" + identifier + "\" is no device identifier (40 hexadecimal digits)";
    Logging::WriteLog(why, Logging::kLevelAlways);
    MessageDialog::MsgBox(why);
    return false;
  }
  const ProcessRunner::Result result = ProcessRunner::Run(kToolPath, {"--backup", identifier});
  if (!result.started) {
    const std::string why =
        "No backup made: the device backup tool is not on this system (" + result.output + ")";
    Logging::WriteLog(why, Logging::kLevelAlways);
    MessageDialog::MsgBox(why);
    return false;
  }
  // True means only that the tool started, whatever its output says.
  MessageDialog::MsgBox(result.output);
  return true;
}

}  // namespace qrv::AppleMobileBackup
