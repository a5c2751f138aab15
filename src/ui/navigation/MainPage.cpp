// Showing a page in the HTML view and hiding it again.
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

void Main::UI_HTMLShow(bool show) {
  if (show) {
    MainViewer->SetVisible(true);
    UI_DataboxShow(is_Wide());
    MainViewer->SetLeft(is_Wide() ? Databox->Width() : 0);
    MainViewer->SetFocus();
    return;
  }
  Databox->SetScrollBarVertical(false);
  if (!is_Wide() && is_HTML_visible()) {
    MainViewer->SetLeft(320);
    MainViewer->LoadPage("<html><body></body></html>", std::string());
    if (currentNavNode) {
      if (XmlNodePtr parent = currentNavNode->Parent()) NavTitle->SetLabel(parent->GetAttribute("tit"));
    }
    if (is_databox_visible()) UI_DataboxShow(true);
  }
}

void Main::Display_HTML(bool show, const std::string& title) {
  if (!show) {
    UI_HTMLShow(false);
    return;
  }
  MainViewer->LoadPage("<html><head><title>" + StringTools::HTMLencode(title) + "</title></head><body>" +
                           Content + "</body></html>",
                       std::string());
  UI_HTMLShow(true);
}

}  // namespace qrv
