#pragma once

#include <string>

namespace qrv::AppleMobileBackup {

// Where the operating system's device backup tool lives; absent on systems without it.
inline constexpr const char* kToolPath =
    "/System/Library/PrivateFrameworks/MobileDevice.framework/Resources/"
    "AppleMobileDeviceHelper.app/Contents/Resources/AppleMobileBackup";

// Runs the backup tool for one device, waiting for it, and shows what it printed in a message
// box. The tool gets the arguments "--backup" and the identifier as an argument vector, never a
// command line, and runs only for an identifier of exactly 40 hexadecimal digits: anything else
// would reach the tool as an option or as text of the user's choosing. When it does not run (a
// bad identifier, the tool missing) the box and the log say why. Answers whether the tool ran.
bool MDBackup(const std::string& identifier);

// True for exactly 40 characters 0-9, a-f, A-F.
bool IsDeviceIdentifier(const std::string& identifier);

}  // namespace qrv::AppleMobileBackup
