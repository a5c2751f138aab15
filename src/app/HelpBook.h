#pragma once

#include <string>

#include "platform/files/FolderItem.h"
#include "platform/runtime/DesktopServices.h"

namespace qrv {

// The program's help: our own pages in the bundle's Resources/Help folder, opened in the desktop's
// browser, and the web pages whose addresses the bundle's Info.plist names.
class HelpBook {
public:
  HelpBook() = delete;

  // The Help menu's text for the help item, also the button of the start's "no backups" alert:
  // a localizable text of its own key, "vAppleHelp.kAHMenuText", looked up on every call.
  static std::string kAHMenuText();

  // There is no system help registry to register with, so registration fails and the Help
  // menu keeps its help item.
  static void AddHelpMenu() {}

  // Opens the page of an anchor ("ax-access", "FirstTimeUsers") of our help pages. Answers 0 when
  // the page exists and the browser could be started, -1 otherwise. The book name is not used:
  // the program has one book.
  // The pages are looked for in the Help folder of `resources` (nullptr: the bundle's). `failed`
  // is told when the desktop could not show the page (DesktopServices).
  static int AHLookupAnchor(const std::string& book, const std::string& anchor,
                            const FolderItemPtr& resources = nullptr,
                            const DesktopServices::Failed& failed = {});

  // Opens a page of a web site named by an Info.plist key ("QRVHomePageURL", "QRVSupportURL"),
  // the path appended; answers false (with one log line) when the key is absent or empty.
  static bool OpenSitePage(const std::string& key, const std::string& path);

  // The text of an Info.plist key of the running program's bundle; "" when absent.
  static std::string InfoKey(const std::string& key);
};

}  // namespace qrv
