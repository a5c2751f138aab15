// The navigation document: its root "Main" and the chain of screens below it, the screen in view
// last. Names, "type" and "param" compare ignoring case, as everywhere in the window.
#include "log/Logging.h"
#include "platform/text/Strings.h"
#include "platform/xml/XmlDocument.h"
#include "platform/xml/XmlNode.h"
#include "ui/controls/NavBarTitle.h"
#include "ui/navigation/NavLog.h"
#include "ui/navigation/Screens.h"
#include "ui/window/Main.h"

namespace qrv {

void Main::init_NavXML() {
  navXML = std::make_shared<XmlDocument>();
  XmlNodePtr root = navXML->CreateElement(std::string(screens::kMain));
  navXML->AppendChild(root);
  currentNavNode = root;
  m_belowLink.reset();
}

void Main::NAV_PushNode(const std::string& name, const std::string& type, const std::string& param,
                        bool force) {
  if (!navXML || !currentNavNode) init_NavXML();
  // In the wide form a page stands beside its list and is no screen of its own.
  if (screens::IsScreen(name, screens::kPage) && is_Wide()) return;
  const bool same = CIEquals(currentNavNode->Name(), name) &&
                    CIEquals(currentNavNode->GetAttribute("type"), type) &&
                    CIEquals(currentNavNode->GetAttribute("param"), param);
  // A redisplay (Back showing a screen again) finds its own element current and adds nothing.
  if (same && !force) return;
  XmlNodePtr node = navXML->CreateElement(name);
  currentNavNode->AppendChild(node);
  currentNavNode = node;
  if (!type.empty()) node->SetAttribute("type", type);
  node->SetAttribute("param", param);
  // Each screen shown, for whoever follows the program from its log.
  Logging::WriteLog(NavLog::Push(name, type), Logging::kLevelAlways);
}

bool Main::NAV_AtRoot() const {
  if (!currentNavNode) return true;
  XmlNodePtr parent = currentNavNode->Parent();
  return !parent || parent->Type() != XmlNodeType::Element;
}

bool Main::NAV_HasScreenBelow() const {
  if (!currentNavNode || screens::IsScreen(currentNavNode->Name(), screens::kListDevices)) return false;
  return !NAV_AtRoot();
}

void Main::NAV_PopNode() {
  // The root stays: nothing pops it, and the document would have no screen left.
  if (NAV_AtRoot()) return;
  // The screen a link pushed goes, and what was kept below it with it.
  if (m_belowLink && m_belowLink->link->SameNode(currentNavNode)) m_belowLink.reset();
  XmlNodePtr parent = currentNavNode->Parent();
  parent->RemoveChild(currentNavNode);
  currentNavNode = parent;
  NavTitle->SetLabel(parent->GetAttribute("tit"));
}

}  // namespace qrv
