#pragma once

#include <string>

#include "platform/runtime/Thread.h"

namespace qrv {

// Asks the product web site, in the background, for the current version and raises the App's
// version warning when the running one is older. The site's host is the bundle's
// "QRVVersionCheckHost" (a host name or address, with a port when it is not 80); the request is
// one GET of "//version.txt" there. Without a host nothing is asked: one log line says so. Either
// way the version that ran the check is noted in the preferences ("/VersionCheck").
class VersionCheck : public Thread {
public:
  VersionCheck(const std::string& host, std::string myVersion, double timeoutSeconds = 60);

  // The address asked on the host: "http://" + host + "//version.txt". "" when the text is no
  // host ("www.example.org", "192.0.2.7:8080", "[2001:db8::1]" are; anything with a scheme, a
  // path, a user, blanks or other signs is not), so that no other address can be made of it.
  static std::string RequestURL(const std::string& host);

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

  std::string host_;
  std::string url_;  // "" when the host is none
  double timeout_;
};

}  // namespace qrv
