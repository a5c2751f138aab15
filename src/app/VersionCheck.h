#pragma once

#include <string>

#include "platform/runtime/Thread.h"

namespace qrv {

// Asks the product web site, in the background, for the current version and raises the App's
// version warning when the running one is older. The address is the bundle's
// "QRVVersionCheckURL" (http or https); without one nothing is asked.
class VersionCheck : public Thread {
public:
  VersionCheck(std::string url, std::string myVersion, double timeoutSeconds = 60);

  // Whether a served body counts as a version: digits with up to two more "."-separated digit
  // fields, blanks and line ends around it ignored. Answers the trimmed version, "" when not.
  static std::string ServedVersion(const std::string& body, int status);
  // The six-character key the comparison reads a version by: each of the first three
  // "."-separated fields as two digits ("2.1.3" gives "020103", a missing field "00", a longer
  // one its last two digits).
  static std::string standardize(const std::string& version);

  std::string myVersion;

protected:
  void Event_Run() override;

private:
  void checkForUpdate();

  std::string url_;
  double timeout_;
};

}  // namespace qrv
