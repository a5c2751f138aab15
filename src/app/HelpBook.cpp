/*
 * Opens local help pages and web pages in the desktop's handlers. Site addresses come through
 * InfoKey, which reads the property list held by the application object and turns every absence
 * into an empty string, so callers have one case to test.
 */
#include "app/HelpBook.h"

#include "app/App.h"
#include "common/MyLocalizableStrings.h"
#include "log/Logging.h"
#include "platform/files/SpecialFolder.h"
#include "platform/runtime/DesktopServices.h"
#include "plist/bplist.h"

namespace qrv {

std::string HelpBook::kAHMenuText() {
  return MyLocalizableStrings::Lookup("vAppleHelp.kAHMenuText", "QRV Help");
}

int HelpBook::AHLookupAnchor(const std::string&, const std::string& anchor, const FolderItemPtr& resources,
                             const DesktopServices::Failed& failed) {
  FolderItemPtr folder = resources ? resources : SpecialFolder::Resources();
  FolderItemPtr help = folder ? folder->Child("Help") : nullptr;
  // An anchor is a page name of our own; anything that could leave the folder is refused.
  if (!help || anchor.empty() || anchor.find('/') != std::string::npos || anchor[0] == '.') {
    return -1;
  }
  FolderItemPtr page = help->Child(anchor + ".html");
  if (!page || !page->Exists()) {
    Logging::WriteLog("vAppleHelp.AHLookupAnchor no page " + anchor, Logging::kLevelAlways);
    return -1;
  }
  return DesktopServices::OpenWithDefaultHandler(page->NativePath(), failed) ? 0 : -1;
}

std::string HelpBook::InfoKey(const std::string& key) {
  // A standard exception raised while reading is logged and answered as an absent key, so callers
  // need no handler of their own.
  try {
    std::shared_ptr<bplist> info = TheApp().info;
    if (!info) {
      return "";
    }
    Variant value = info->KeyValue("/" + key);
    std::string text = value.StringValue();
    // "Not Found" counts as absent, even if it were a key's real value.
    return text == "Not Found" ? "" : text;
  } catch (const std::exception& e) {
    Logging::WriteFailure("HelpBook.InfoKey " + key, e);
    return "";
  }
}

bool HelpBook::OpenSitePage(const std::string& key, const std::string& path) {
  std::string site = InfoKey(key);
  if (site.empty()) {
    Logging::WriteLog("App.OpenSitePage no address in " + key, Logging::kLevelAlways);
    return false;
  }
  // Trailing slashes go so that the path supplies the only one: an address ending in "//" with the
  // path "/" ends in a single slash.
  while (!site.empty() && site.back() == '/') {
    site.pop_back();
  }
  return DesktopServices::ShowURL(site + path);
}

}  // namespace qrv
