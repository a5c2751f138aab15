#include "app/VersionCheck.h"

#include "app/App.h"
#include "common/StringTools.h"
#include "log/Logging.h"
#include "platform/runtime/HTTPSocket.h"
#include "platform/text/RegEx.h"
#include "plist/bplist.h"

namespace qrv {

VersionCheck::VersionCheck(std::string url, std::string version, double timeoutSeconds)
    : myVersion(std::move(version)), url_(std::move(url)), timeout_(timeoutSeconds) {}

std::string VersionCheck::ServedVersion(const std::string& body, int status) {
  if (status != 200) {
    return "";
  }
  const auto first = body.find_first_not_of(" \t\r\n");
  if (first == std::string::npos) {
    return "";
  }
  const auto last = body.find_last_not_of(" \t\r\n");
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
  Logging::WriteLog("VersionCheck.Run @" + url_, Logging::kLevelAlways);
  HTTPSocket socket;
  std::string body = socket.Get(url_, timeout_);
  std::string served = ServedVersion(body, socket.HTTPStatusCode());
  if (served.empty()) {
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
  TheApp().versionWarning(StringTools::versionIsLowerThan(myVersion, served, 3));
}

}  // namespace qrv
