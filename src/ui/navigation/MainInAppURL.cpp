// The program's own links (qrv://), which name a screen of a device.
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

void Main::NAV_LoadURL(const std::string& url) {
  Logging::WriteLog("Main.NAV_LoadURL " + url, Logging::kLevelDetail);
}

}  // namespace qrv
