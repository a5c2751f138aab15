// The navigation document: its root "Main" and the chain of screens below it.
#include "app/App.h"
#include "common/MyLocalizableStrings.h"
#include "common/StringTools.h"
#include "common/buildSettings.h"
#include "log/Logging.h"
#include "platform/gui/Graphics.h"
#include "platform/gui/HTMLViewer.h"
#include "platform/gui/StaticText.h"
#include "platform/gui/System.h"
#include "platform/runtime/DesktopServices.h"
#include "platform/runtime/Keyboard.h"
#include "platform/text/Strings.h"
#include "platform/xml/XmlDocument.h"
#include "platform/xml/XmlNode.h"
#include "ui/controls/ButtonCanvas.h"
#include "ui/controls/DataList.h"
#include "ui/controls/ImageBorder.h"
#include "ui/controls/NavBarTitle.h"
#include "ui/window/Main.h"
#include "ui/window/MainSupport.h"

namespace qrv {

void Main::init_NavXML() {
  navXML = std::make_shared<XmlDocument>();
  XmlNodePtr root = navXML->CreateElement("Main");
  navXML->AppendChild(root);
  currentNavNode = root;
}

void Main::NAV_PushNode(const std::string& name, const std::string& type, const std::string& param,
                        bool force) {
  if (!navXML || !currentNavNode) init_NavXML();
  if (name == "UI_DisplayContent" && is_Wide()) return;
  const bool same = currentNavNode->Name() == name && currentNavNode->GetAttribute("type") == type &&
                    currentNavNode->GetAttribute("param") == param;
  if (same && !force) return;
  XmlNodePtr node = navXML->CreateElement(name);
  currentNavNode->AppendChild(node);
  currentNavNode = node;
  if (!type.empty()) node->SetAttribute("type", type);
  node->SetAttribute("param", param);
}

void Main::NAV_PopNode() {
  if (!currentNavNode) return;
  XmlNodePtr parent = currentNavNode->Parent();
  if (!parent || parent.get() == navXML.get()) return;
  parent->RemoveChild(currentNavNode);
  currentNavNode = parent;
  NavTitle->SetLabel(parent->GetAttribute("tit"));
}

}  // namespace qrv
