/*
 * Gathers the build's version numbers into one value and formats them, as a plain dotted form or
 * as the longer display text.
 */
#include "app/AppVersion.h"

#include "platform/runtime/BuildVersion.h"

namespace qrv {

AppVersion AppVersion::Build() {
  AppVersion v;
  v.major = BuildVersion::MajorVersion();
  v.minor = BuildVersion::MinorVersion();
  v.maintenance = BuildVersion::MaintenanceVersion();
  v.nonRelease = BuildVersion::NonReleaseVersion();
  v.stage = BuildVersion::StageCode();
  v.longVersion = BuildVersion::LongVersion();
  return v;
}

std::string AppVersion::Short() const {
  return std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string(maintenance);
}

std::string AppVersion::Text(bool safeMode) const {
  std::string text;
  // The two bytes are "©" in UTF-8; without them the text starts at " v".
  if (auto at = longVersion.find("\xC2\xA9"); at != std::string::npos) {
    text = longVersion.substr(at);
  }
  text += " v" + std::to_string(major) + "." + std::to_string(minor);
  if (maintenance > 0) {
    text += "." + std::to_string(maintenance);
  }
  // Version 3.2.0 with build 45 gives " v3.2 (45)" at stage 3 and " v3.2 (PR45)" at stage 2.
  text += std::string(" ") + (stage > 2 ? "(" : "(PR") + std::to_string(nonRelease) + ")";
  if (safeMode) {
    text += " \xE2\x99\xA6";
  }
  return text;
}

}  // namespace qrv
