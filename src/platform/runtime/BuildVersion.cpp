/*
 * Answers each version question with a macro from the header the build generates, compiled in here
 * so that callers get plain functions and need not include that header themselves.
 */
#include "platform/runtime/BuildVersion.h"

// Written by the build from its version settings.
#include "platform/runtime/BuildVersionConfig.h"

namespace qrv {

int BuildVersion::MajorVersion() { return QRV_BUILD_VERSION_MAJOR; }
int BuildVersion::MinorVersion() { return QRV_BUILD_VERSION_MINOR; }
int BuildVersion::MaintenanceVersion() { return QRV_BUILD_VERSION_MAINTENANCE; }
int BuildVersion::NonReleaseVersion() { return QRV_BUILD_VERSION_NONRELEASE; }
int BuildVersion::StageCode() { return QRV_BUILD_STAGE_CODE; }
std::string BuildVersion::LongVersion() { return QRV_BUILD_VERSION_LONG; }

}  // namespace qrv
