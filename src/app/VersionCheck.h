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

  std::string myVersion;

protected:
  void Event_Run() override;

private:
  void checkForUpdate();

  std::string url_;
  double timeout_;
};

}  // namespace qrv
