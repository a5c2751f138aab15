/*
 * Performs one version check on its own thread. The constructor turns the host into a request
 * address once, and an empty address later means that nothing is asked. Event_Run makes the
 * request, compares the served version with the running one, and then notes the running version in
 * the preferences. A failed request or an unusable answer ends in a log line and leaves the App's
 * warning as it was.
 */
#include "app/VersionCheck.h"

#include <algorithm>

#include "app/App.h"
#include "common/StringTools.h"
#include "log/Logging.h"
#include "platform/runtime/HTTPSocket.h"
#include "platform/text/RegEx.h"
#include "plist/bplist.h"

namespace qrv {

namespace {

// The test for empty text is needed because all_of is true for an empty range; it makes a host
// ending in ":" fail for want of a port.
bool Digits(const std::string& text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Letters, digits, "." and "-": a host name or an IPv4 address.
bool HostName(const std::string& text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '-';
  });
}

// Hexadecimal digits, ":" and ".", between brackets: an IPv6 address.
bool BracketedAddress(const std::string& text) {
  // The size is tested first, which keeps front and back off an empty string and also refuses
  // "[]".
  return text.size() > 2 && text.front() == '[' && text.back() == ']' &&
         std::all_of(text.begin() + 1, text.end() - 1, [](char c) {
           return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F') || c == ':' ||
                  c == '.';
         });
}

}  // namespace

VersionCheck::VersionCheck(const std::string& host, std::string version, double timeoutSeconds)
    : myVersion(std::move(version)), host_(host), url_(RequestURL(host)), timeout_(timeoutSeconds) {}

std::string VersionCheck::RequestURL(const std::string& host) {
  // The port, when one is given, follows the last ":" after the name or the bracketed address.
  const std::size_t bracket = host.rfind(']');
  const std::size_t colon = host.rfind(':');
  const bool port = colon != std::string::npos && (bracket == std::string::npos || colon > bracket);
  const std::string name = port ? host.substr(0, colon) : host;
  if (port && !(Digits(host.substr(colon + 1)) && host.size() - colon - 1 <= 5)) return "";
  if (!HostName(name) && !BracketedAddress(name)) return "";
  return "http://" + host + "//version.txt";
}

std::string VersionCheck::ServedVersion(const std::string& body, int status) {
  // The body of an error page is never read as a version.
  if (status != 200) {
    return "";
  }
  const auto first = body.find_first_not_of(" \t\r\n");
  if (first == std::string::npos) {
    return "";
  }
  const auto last = body.find_last_not_of(" \t\r\n");
  // For " 2.1.3\r\n" first is 1 and last is 5, so five characters are kept: "2.1.3".
  std::string trimmed = body.substr(first, last - first + 1);
  RegEx version;
  version.SearchPattern = "^\\d+(\\.\\d+){0,2}$";
  version.Options.Greedy = true;
  auto match = version.Search(trimmed);
  return match ? trimmed : "";
}

std::string VersionCheck::standardize(const std::string& version) {
  return StringTools::parseVersion(version);
}

void VersionCheck::Event_Run() {
  checkForUpdate();
  if (bplist* prefs = TheApp().prefs()) {
    prefs->SetKey("/VersionCheck", Variant(myVersion));
  }
}

void VersionCheck::checkForUpdate() {
  if (url_.empty()) {
    Logging::WriteLog(host_.empty() ? std::string("VersionCheck.Run no host configured: nothing asked")
                                    : "VersionCheck.Run no host configured: \"" + host_ +
                                          "\" is no host name; nothing asked",
                      Logging::kLevelAlways);
    return;
  }
  Logging::WriteLog("VersionCheck.Run @" + url_, Logging::kLevelAlways);
  HTTPSocket socket;
  std::string body = socket.Get(url_, timeout_);
  // The status belongs to the request just made, so it must be read after Get.
  std::string served = ServedVersion(body, socket.HTTPStatusCode());
  if (served.empty()) {
    // Status 0 is taken as no answer at all; any other status is put in the log line.
    if (socket.HTTPStatusCode() == 0) {
      Logging::WriteLog(
          "VersionCheck.Run >timed out after " + std::to_string(static_cast<int>(timeout_)) + " seconds.",
          Logging::kLevelAlways);
    } else {
      Logging::WriteLog(
          "VersionCheck.Run >no version in the answer (" + std::to_string(socket.HTTPStatusCode()) + ")",
          Logging::kLevelAlways);
    }
    return;
  }
  // The result is passed on whether true or false, from this thread.
  TheApp().versionWarning(StringTools::versionIsLowerThan(myVersion, served, 3));
}

}  // namespace qrv
