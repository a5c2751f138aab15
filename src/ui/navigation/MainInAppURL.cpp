// The program's own links (qrv://), which name a screen of a device.
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "backup/library/QRVData.h"
#include "backup/library/qrvDevice.h"
#include "common/MyLocalizableStrings.h"
#include "log/AppServices.h"
#include "log/Logging.h"
#include "platform/runtime/Exceptions.h"
#include "platform/runtime/ScopeExit.h"
#include "platform/text/Strings.h"
#include "platform/xml/XmlNode.h"
#include "ui/controls/NavBarTitle.h"
#include "ui/navigation/NavLog.h"
#include "ui/navigation/ScreenTable.h"
#include "ui/navigation/Screens.h"
#include "ui/window/Main.h"

namespace qrv {

namespace {

constexpr std::string_view kScheme = "qrv://";

// The link without white space around it and without any line ending.
std::string Cleaned(const std::string& url) {
  std::string link;
  for (const char c : Trim(url)) {
    if (c != '\r' && c != '\n') link += c;
  }
  return link;
}

// Every "/" splits: empty segments stay, so joining them again gives the text back. An empty
// link is one empty segment.
std::vector<std::string> Segments(const std::string& text) {
  std::vector<std::string> segments = Split(text, "/");
  if (segments.empty()) segments.emplace_back();
  return segments;
}

std::string Joined(std::vector<std::string>::const_iterator from,
                   std::vector<std::string>::const_iterator to) {
  return Join(std::vector<std::string>(from, to), "/");
}

bool Is(const std::string& segment, std::string_view word) { return AsciiCIEquals(segment, word); }

// Where the scheme first stands in the link, in any letter case; npos when nowhere.
std::size_t SchemePosition(std::string_view link) {
  for (std::size_t at = 0; at + kScheme.size() <= link.size(); ++at) {
    if (AsciiCIEquals(link.substr(at, kScheme.size()), kScheme)) return at;
  }
  return std::string_view::npos;
}

// Raised where the link cannot be followed; the reason goes to the log.
class NavigationFailure : public RuntimeException {
public:
  using RuntimeException::RuntimeException;
  const char* ClassName() const noexcept override { return "NavigationFailure"; }
};

}  // namespace

void Main::ShowLinkedFile(const std::string& path) {
  // A file's link pushes no element: the screen in view stays the screen in force. A picture is
  // drawn on the cover over it, and that screen's state is kept whole under the picture.
  ScreenState below = Shown();
  std::string title = NavTitle->Label();
  const XmlNodePtr element = currentNavNode;
  const unsigned before = ShownGeneration();
  Display_ShowFile(path);
  const bool picture = ShownGeneration() != before && currentNavNode == element &&
                       screens::IsScreen(UI_DataboxState(), screens::kShowImage) && is_screenshow_visible();
  if (picture) KeepUnderPicture(std::move(below), std::move(title), path);
}

std::string Main::NAV_LinkKey(qrvDevice& device) {
  const std::shared_ptr<QRVData> devices = AppServices::Current().myQrvData();
  const std::optional<std::string> key = devices ? devices->KeyOf(device) : std::nullopt;
  return key ? *key : device.identifier();
}

void Main::NAV_LoadURL(const std::string& url) {
  Logging::WriteLog(std::string(NavLog::kLoadURLPrefix) + url, Logging::kLevelAlways);
  // A screen the link pushes over a page keeps that page's screen below it, for Back to show.
  std::optional<BelowLink> below = PageBelowLink();
  const XmlNodePtr from = currentNavNode;
  const ScopeExit kept([&] { KeepBelowLink(std::move(below), from); });
  try {
    std::string link = Cleaned(url);
    const std::size_t schemeAt = SchemePosition(link);
    if (schemeAt == std::string::npos) throw NavigationFailure("the link has no in-app scheme");
    link.erase(schemeAt, kScheme.size());

    UI_ScreenShow(true);
    std::vector<std::string> segments = Segments(link);
    auto next = segments.cbegin();
    if (!Is(*next, "backups")) {
      Display_ListDevices();
      throw NavigationFailure("the link names no backups");
    }
    if (++next == segments.cend()) {
      Display_ListDevices();
      return;
    }

    std::shared_ptr<QRVData> devices = AppServices::Current().myQrvData();
    std::shared_ptr<qrvDevice> device = devices ? devices->Device(*next) : nullptr;
    if (!device) {
      Display_ListDevices();
      throw NavigationFailure("the link names no known device");
    }
    SetCurrentQRVDevice(device);
    // The first reading prepares the device and waits for it; false means the preparation ended
    // without making it ready, and asking again would only start it once more.
    if (!device->Displayable()) throw NavigationFailure("the device could not be prepared");

    if (++next == segments.cend()) {
      Display_ListCategories();
      return;
    }
    if (Is(*next, "messages")) {
      if (++next == segments.cend()) {
        screens::Find(screens::kListConvos)->open(*this, "");
      } else {
        screens::Find(screens::kShowConvo)->open(*this, *next);
      }
      return;
    }
    if (Is(*next, "files")) {
      if (++next == segments.cend()) {
        Display_ListFiles(std::string(screens::kFilesRoot));
        return;
      }
      if (!segments.back().empty()) {
        ShowLinkedFile(std::string(screens::kFilesRoot) + "/" + Joined(next, segments.cend()));
        return;
      }
      // "files/" alone names the top folder.
      const std::string inside = Joined(next, segments.cend() - 1);
      const std::string folder = std::string(screens::kFilesRoot) + (inside.empty() ? "" : "/" + inside);
      const unsigned before = ShownGeneration();
      Display_ListFiles(folder);
      if (ShownGeneration() != before) {
        NAV_PushNode(std::string(screens::kListFiles), "type", folder, false);
        // Opened from a page, under the folder's own name, as a pick of its row in the file
        // browser shows it: the title in view is the page's, or its list's. A row's link (the
        // camera roll) keeps the row's name, which its pick put up.
        if (below && !inside.empty()) NavTitle->SetLabel(segments[segments.size() - 2]);
        UI_OfferAction();
      }
      return;
    }
    // A kind that opens nothing leaves the window as it was.
    UI_ScreenShow(false);
  } catch (const std::exception& e) {
    Logging::WriteFailure("Main.NAV_LoadURL " + url, e);
    UI_Alert(MyLocalizableStrings::kNavigationReset(), MyLocalizableStrings::kOKButton());
    // Nothing was opened: the window is not left under the cover.
    UI_ScreenShow(false);
  }
}

}  // namespace qrv
