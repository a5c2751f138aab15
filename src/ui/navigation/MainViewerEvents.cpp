// The HTML view's events: loads, the link under the pointer, links that ask for a new window, Esc.
#include <memory>
#include <string>

#include "log/Logging.h"
#include "platform/gui/HTMLViewer.h"
#include "platform/gui/System.h"
#include "platform/runtime/DesktopServices.h"
#include "platform/runtime/Timer.h"
#include "platform/text/Strings.h"
#include "ui/navigation/NavLog.h"
#include "ui/window/Main.h"
#include "ui/window/MainSupport.h"

namespace qrv {

namespace {

std::string MemoryInUse() { return std::to_string(System::MemoryUsedKB()) + "KB"; }

// The scheme of a link, without its colon; "" for a relative link.
std::string SchemeOf(const std::string& link) {
  const std::size_t colon = link.find(':');
  if (colon == std::string::npos || colon == 0) return "";
  for (std::size_t at = 0; at < colon; ++at) {
    const char c = link[at];
    const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    const bool other = at > 0 && ((c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.');
    if (!letter && !other) return "";
  }
  return link.substr(0, colon);
}

bool IsInAppLink(const std::string& link) {
  return AsciiCIEquals(std::string_view(link).substr(0, 6), "qrv://");
}

// Only the web and mail leave the program: a page shows backup content, and any other scheme
// would hand that content's choice of program to the desktop.
bool MayLeaveTheProgram(const std::string& link) {
  const std::string scheme = SchemeOf(link);
  return AsciiCIEquals(scheme, "http") || AsciiCIEquals(scheme, "https") || AsciiCIEquals(scheme, "mailto");
}

}  // namespace

void Main::MainViewer_DocumentBegin(const std::string& url) {
  (void)url;
  Logging::WriteLog("Main.MainViewer.DocumentBegin " + MemoryInUse(), Logging::kLevelAlways);
}

// An exported page stays where the user may still open it: a load only logs. Each page's end is
// logged whatever the level, as what the user saw happen.
void Main::MainViewer_DocumentComplete(const std::string& url) {
  (void)url;
  Logging::WriteLog(std::string(NavLog::kPageCompletePrefix) + MemoryInUse(), Logging::kLevelAlways);
}

void Main::MainViewer_StatusChanged(const std::string& status) {
  CurrentURL = status;
  if (!status.empty()) Logging::WriteLog("Main.MainViewer.StatusChanged " + status, Logging::kLevelAlways);
}

HTMLViewer* Main::MainViewer_NewWindow() {
  const std::size_t first = CurrentURL.find('"');
  if (first == std::string::npos) {
    // No link can be read from the status: nothing opens.
    Logging::WriteLog("Main.MainViewer.NewWindow no link in '" + CurrentURL + "'", Logging::kLevelAlways);
    return nullptr;
  }
  const std::size_t second = CurrentURL.find('"', first + 1);
  const std::size_t length = second == std::string::npos ? std::string::npos : second - first - 1;
  MainViewer_FollowLink(CurrentURL.substr(first + 1, length));
  return nullptr;
}

void Main::MainViewer_FollowLink(const std::string& link) {
  if (IsInAppLink(link)) {
    NAV_LoadURL(link);
  } else if (MayLeaveTheProgram(link)) {
    DesktopServices::ShowURL(link);
  } else {
    Logging::WriteLog("Main.MainViewer.NewWindow refused '" + link + "'", Logging::kLevelAlways);
  }
}

void Main::MainViewer_FollowLinkLater(const std::string& link) {
  // The screen a link opens pumps events; it runs on the next turn of the loop, never inside
  // the page engine's own callback.
  pageLinkTimer = std::make_shared<Timer>([this, link] {
    // A link followed meanwhile replaces the timer; this one lives until its link is done.
    const std::shared_ptr<Timer> running = pageLinkTimer;
    const std::string followed = link;
    MainViewer_FollowLink(followed);
  });
  pageLinkTimer->SetPeriod(0);
  pageLinkTimer->SetMode(TimerMode::Single);
}

// The view follows no link of a page itself: every click comes here, and only an in-app link or
// one to the web or mail goes anywhere.
bool Main::MainViewer_LinkClicked(const std::string& url) {
  MainViewer_FollowLinkLater(url);
  return true;
}

void Main::MainViewer_Error(int errorNumber, const std::string& message) {
  (void)errorNumber;
  (void)message;
  Logging::WriteLog("Main.MainViewer.Error " + MemoryInUse(), Logging::kLevelAlways);
}

bool Main::MainViewer_KeyDown(const std::string& key) {
  // Esc in the page goes Back at once, so that Back reads Option while a quick Option-Esc still
  // holds it; otherwise it is the window's Esc (nothing on the preferences or under the cover).
  // Taken when it went Back, so that the window does not go Back a second time.
  return key == mainsupport::kKeyEsc && EscAsBack(EscRelease::Now);
}

}  // namespace qrv
