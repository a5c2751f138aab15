// Back: the previous screen, shown again by running its display once more; a page is only
// hidden to uncover the list behind it.
#include "backup/library/qrvDevice.h"
#include "common/MyLocalizableStrings.h"
#include "log/Logging.h"
#include "platform/runtime/Exceptions.h"
#include "platform/runtime/Keyboard.h"
#include "platform/text/Strings.h"
#include "platform/xml/XmlNode.h"
#include "ui/controls/DataList.h"
#include "ui/controls/NavBar.h"
#include "ui/controls/NavBarTitle.h"
#include "ui/window/Main.h"

namespace qrv {

void Main::UI_BtnBack() {
  isBackBtn = true;
  try {
    Logging::WriteLog("BackBtn d:" + UI_DataboxState + "v:" + UI_ViewerState, Logging::kLevelAlways);
    exportable = false;
    NavBar::RightButton(false);
    if (!currentNavNode) throw NilObjectException("no navigation document");
    XmlNodePtr parent = currentNavNode->Parent();
    const std::string parentTitle = parent ? parent->GetAttribute("tit") : std::string();
    NavTitle->SetLabel(parentTitle);
    UI_DataboxShow(true);
    const std::string popped = currentNavNode->Name();
    const std::string poppedType = currentNavNode->GetAttribute("type");
    const int index = parent ? static_cast<int>(Val(parent->GetAttribute("idx"))) : 0;
    UI_ScreenShow(false);
    // The key as it is now: Option held while Back runs goes straight to the device list.
    if (Keyboard::AsyncOptionKey()) {
      init_NavXML();
      Display_ListDevices();
      Logging::WriteLog("Main.NAV_Back ListDevices", Logging::kLevelAlways);
      isBackBtn = false;
      return;
    }
    NAV_PopNode();
    const std::string deviceId = CurrentDevice() ? CurrentDevice()->identifier() : std::string();
    if (CIEquals(popped, "UI_DisplayContent")) {
      // The list still holds the parent's rows; nothing is read again.
      Display_HTML(false, "");
      NavBar::RightCaption(MyLocalizableStrings::kExportAll());
      NavBar::Title(parentTitle);
      exportable = CIEquals(poppedType, "ShowEvent");
    } else if (CIEquals(popped, "ListDevices") || !currentNavNode->Parent() ||
               currentNavNode->Parent()->Type() != XmlNodeType::Element) {
      // Back to the root "Main": it is no screen, so nothing is shown again.
      isBackBtn = false;
      return;
    } else if (CIEquals(popped, "ListCategories")) {
      Display_ListDevices();
    } else if (CIEquals(popped, "ListEvents")) {
      Display_ListCalendars(deviceId);
    } else if (CIEquals(popped, "ListFiles")) {
      const std::string folder = currentNavNode->GetAttribute("param");
      if (CIEquals(folder, deviceId)) {
        Display_ListCategories();
      } else {
        Display_ListFiles(folder);
        exportable = true;
      }
    } else {
      Display_ListCategories();
    }
    // A row that the refilled list no longer has selects nothing rather than failing.
    Databox->SetListIndex(index >= 0 && index < Databox->ListCount() ? index : -1);
    NavTitle->SetHelpTag("");
    NavBar::RightButton(exportable);
    UI_DataboxShow(true);
    Logging::WriteLog("Main.NAV_Back " + currentNavNode->Name(), Logging::kLevelAlways);
    isBackBtn = false;
  } catch (const std::exception& e) {
    Logging::WriteFailure("UI_BtnBack encountered an exception", e);
  }
}

}  // namespace qrv
