#pragma once

#include <string>

namespace qrv {

// The program's version properties, as the build configured them.
struct AppVersion {
  int major = 0;
  int minor = 0;
  int maintenance = 0;
  int nonRelease = 0;
  int stage = 0;  // 0 development, 1 alpha, 2 beta, 3 final
  std::string longVersion;

  static AppVersion Build();

  // The text the user sees: the long text from its first "©", " v" major "." minor (and
  // "." maintenance when above 0), then the build number, "(PR45)" before a final build and
  // "(45)" in one; " ♦" follows in safe mode.
  std::string Text(bool safeMode) const;
  // major.minor.maintenance, the form the version check compares.
  std::string Short() const;
};

}  // namespace qrv
