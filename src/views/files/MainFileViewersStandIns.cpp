// The file viewers as the navigation sees them, until they are built: a property list is shown
// as its page, every other file only logged. None of them pushes an element.
#include "plist/bplist.h"
#include "ui/navigation/Screens.h"
#include "ui/window/Main.h"
#include "views/StandInScreen.h"

namespace qrv {

void Main::Display_ShowFile(const std::string& path) { standin::NotBuilt("Display_ShowFile", path); }

void Main::Pro_ShowPlist(const std::shared_ptr<bplist>& plist) {
  if (!plist) return;
  ShowPage(plist->private_AsHTMLNoBody());
}

void Main::Pro_ShowHash(const std::shared_ptr<XmlNode>& node) {
  (void)node;
  standin::NotBuilt("Pro_ShowHash");
}

}  // namespace qrv
