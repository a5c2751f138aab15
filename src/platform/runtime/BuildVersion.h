#pragma once

#include <string>

namespace qrv {

// The running program's version, as the build supplied it (the project's version and the build's
// settings), for the version text, the version check and the bundle's property list.
class BuildVersion {
public:
  // The release stages, in the order a version goes through them.
  static constexpr int kDevelopment = 0;
  static constexpr int kAlpha = 1;
  static constexpr int kBeta = 2;
  static constexpr int kFinal = 3;

  static int MajorVersion();
  static int MinorVersion();
  static int MaintenanceVersion();
  // The build number, counted up by every build that is handed out, release or not.
  static int NonReleaseVersion();
  // One of the stages above.
  static int StageCode();
  // The free version text (name, version, copyright line).
  static std::string LongVersion();
};

}  // namespace qrv
