// Back: the previous screen, shown again by running its display once more; a page is only
// hidden to uncover the list behind it.
#include <functional>
#include <optional>
#include <string_view>
#include <utility>

#include "backup/library/qrvDevice.h"
#include "log/Logging.h"
#include "platform/gui/GroupBox.h"
#include "platform/runtime/Exceptions.h"
#include "platform/runtime/ScopeExit.h"
#include "platform/text/Strings.h"
#include "platform/xml/XmlNode.h"
#include "ui/controls/DataList.h"
#include "ui/controls/NavBar.h"
#include "ui/controls/NavBarTitle.h"
#include "ui/navigation/NavLog.h"
#include "ui/navigation/ScreenTable.h"
#include "ui/navigation/Screens.h"
#include "ui/window/Main.h"
#include "ui/window/ShellServices.h"

namespace qrv {

void Main::UI_BtnBack() {
  isBackBtn = true;
  // Down again however Back ends, a failure included: the next screen opened is no Back step.
  const ScopeExit backDone([this] { isBackBtn = false; });
  try {
    Logging::WriteLog("BackBtn d:" + UI_DataboxState() + "v:" + UI_ViewerState, Logging::kLevelAlways);
    // On the device list there is no screen to go back to: held with Option, Back reads the
    // backups again, after the question of how.
    if (currentNavNode && screens::IsScreen(currentNavNode->Name(), screens::kListDevices) &&
        OptionForBack()) {
      UI_Rescan();
      return;
    }
    NavBar::RightButton(false);
    if (!currentNavNode) throw NilObjectException("no navigation document");
    XmlNodePtr parent = currentNavNode->Parent();
    const std::string parentTitle = parent ? parent->GetAttribute("tit") : std::string();
    NavTitle->SetLabel(parentTitle);
    UI_DataboxShow(true);
    const std::string popped = currentNavNode->Name();
    int index = parent ? static_cast<int>(Val(parent->GetAttribute("idx"))) : 0;
    UI_ScreenShow(false);
    // The key as it is now (or as held with the Esc whose Back this is): Option held while Back
    // runs goes straight to the device list.
    if (OptionForBack()) {
      init_NavXML();
      Display_ListDevices();
      Logging::WriteLog(NavLog::Back(screens::kListDevices), Logging::kLevelAlways);
      return;
    }
    std::optional<BelowLink> kept = TakeBelowLink();
    NAV_PopNode();
    if (kept) {
      // A link's screen goes back to the screen it was opened over, as it was.
      ShowBelowLink(std::move(*kept));
      Logging::WriteLog(NavLog::Back(currentNavNode->Name()), Logging::kLevelAlways);
      return;
    }
    const Screen* left = screens::Find(popped);
    // The row to select again on the screen shown: none where the display ended on another screen
    // (Esc on the home screen's counts, an archive out of reach, a failure: the device list, whose
    // rows are not the ones the row was noted among).
    std::optional<int> row;
    if (screens::IsScreen(popped, screens::kPage)) {
      // The list still holds the parent's rows; nothing is read again.
      Display_HTML(false, "");
      NavBar::Title(parentTitle);
      UncoverShown();
      row = index;
    } else if (left && left->backHome) {
      row = BackHome();
    } else if (screens::IsScreen(popped, screens::kListDevices)) {
      // Back from the first screen: the root is no screen, so nothing is shown again, and nothing
      // is on show.
      ReplaceShown({});
      return;
    } else {
      const unsigned before = ShownGeneration();
      const XmlNodePtr shownAgain = currentNavNode;
      const bool shown = ShowAgainOrDevices([this] {
        if (const Screen* below = screens::Of(*currentNavNode); below && below->again) {
          below->again(*this, *currentNavNode);
        } else {
          Display_ListCategories();
        }
      });
      // A screen that could not be shown again leaves nothing of the one popped to export.
      if (shown && ShownGeneration() == before) ReplaceShown({});
      if (shown && currentNavNode->SameNode(shownAgain)) row = index;
    }
    // A row that the refilled list no longer has selects nothing rather than failing.
    if (row) Databox->SetListIndex(*row >= 0 && *row < Databox->ListCount() ? *row : -1);
    NavTitle->SetHelpTag("");
    UI_OfferAction();
    // Back is offered where there is a screen to go back to: not on the device list, which a page
    // (a device's Info) may have lain over.
    NavBar::LeftButton(NAV_HasScreenBelow());
    UI_DataboxShow(true);
    Logging::WriteLog(NavLog::Back(currentNavNode->Name()), Logging::kLevelAlways);
  } catch (const std::exception& e) {
    Logging::WriteFailure("UI_BtnBack encountered an exception", e);
  }
}

std::optional<int> Main::BackHome() {
  // The log's page, or the preferences' panel, goes with its screen. The wide form keeps the view
  // beside the list, with the log or the page the preferences were opened over: it is left
  // blank, as the screen shown now has no page.
  Display_HTML(false, "");
  if (is_Wide()) UI_HTMLBlank();
  PrefBox->SetVisible(false);
  const std::shared_ptr<qrvDevice> device = CurrentDevice();
  if (!device) {
    // The device list stands first, as on every other way back to it.
    init_NavXML();
    Display_ListDevices();
    return std::nullopt;
  }
  // Down to the device's home screen where the walk left it, with its title and row; else to the
  // device list, or the root, where the home screen goes on top under the device's name.
  const auto stands = [this](std::string_view screen) {
    return screens::IsScreen(currentNavNode->Name(), screen);
  };
  while (!stands(screens::kListCategories) && !stands(screens::kListDevices) && !NAV_AtRoot()) NAV_PopNode();
  const bool home = stands(screens::kListCategories);
  const int index = home ? static_cast<int>(Val(currentNavNode->GetAttribute("idx"))) : 0;
  const bool shown = ShowAgainOrDevices([this, home, &device] {
    NavTitle->SetLabel(home ? currentNavNode->GetAttribute("tit") : device->name());
    Display_ListCategories();
  });
  if (!shown) return std::nullopt;
  // Stopped by Esc, or with the archive out of reach, the home screen leaves the device list.
  if (!stands(screens::kListCategories)) return std::nullopt;
  return index;
}

bool Main::ShowAgainOrDevices(const std::function<void()>& display) {
  try {
    display();
    return true;
  } catch (const std::exception& e) {
    // A screen that cannot be shown (the error the log reports may be its own) shows none of its
    // rows: the list would keep the rows of the screen before under the title of this one.
    Logging::WriteFailure("UI_BtnBack: the screen below cannot be shown again", e);
  }
  init_NavXML();
  Display_ListDevices();
  return false;
}

void Main::UI_Rescan() {
  Display_HTML(false);
  ShellServices::Current().ForceScan(0);
  Logging::WriteLog(NavLog::kRescan, Logging::kLevelAlways);
}

}  // namespace qrv
