// Turning a picked row of the main list into the next screen, chosen by the screen the row
// belongs to (the current navigation element) and the row's key.
#include "app/App.h"
#include "backup/library/QRVData.h"
#include "backup/library/qrvDevice.h"
#include "common/MyLocalizableStrings.h"
#include "common/StringTools.h"
#include "log/Logging.h"
#include "platform/runtime/Exceptions.h"
#include "platform/text/Strings.h"
#include "platform/xml/XmlNode.h"
#include "ui/controls/DataList.h"
#include "ui/controls/NavBar.h"
#include "ui/controls/NavBarTitle.h"
#include "ui/window/Main.h"
#include "ui/window/MainSupport.h"
#include "views/home/CustomCats.h"

namespace qrv {

namespace {

// What a branch leaves to the common end of the pick.
struct PickBranch {
  // The screen opened handles the cover and the buttons itself: the pick ends at once.
  bool ended = false;
  // The element the pick pushes itself (empty: the screen pushed its own, or none).
  std::string push;
  std::string type;
  std::string param;
};

bool Is(const std::string& text, const char* name) { return CIEquals(text, name); }

}  // namespace

void Main::UI_DataboxPick(int row) {
  Logging::WriteLog("Main.DataboxPick", Logging::kLevelAlways);
  const std::string key = Databox->Cell(row, 2);
  if (Is(key, "beep")) {
    Sound_Play("error");
    return;
  }
  // The cover shows only when the next screen takes longer than a second to build.
  UI_ScreenShow(1000);
  if (!currentNavNode) init_NavXML();
  const std::string screen = currentNavNode->Name();
  const std::string deviceId = CurrentDevice() ? CurrentDevice()->identifier() : std::string();
  currentNavNode->SetAttribute("top", std::to_string(Databox->ScrollPosition()));
  currentNavNode->SetAttribute("idx", std::to_string(row));
  // The title as shown (shortened when it had to be), for Back to put up again.
  currentNavNode->SetAttribute("tit", NavTitle->Text());
  NavTitle->SetLabel(StringTools::firstLine(Databox->Cell(row, 0)));

  PickBranch branch;
  if (Is(screen, "ListDevices")) {
    qrvDevicePtr device = Util_GetDevice(key);
    if (!device) throw NilObjectException("Main.DataboxPick: no device '" + key + "'");
    SetCurrentQRVDevice(device);
    Display_ListCategories();
  } else if (Is(screen, "ListCategories")) {
    if (Is(key, "message")) {
      Display_ListConvos();
      exportable = true;
    } else if (Is(key, "call")) {
      Display_ShowCalls();
      exportable = true;
    } else if (Is(key, "note_bodies")) {
      Display_ListNotes();
      exportable = true;
    } else if (Is(key, "contacts")) {
      Display_ListContacts();
    } else if (Is(key, "calendars")) {
      Display_ListCalendars(deviceId);
    } else if (Is(key, "files")) {
      Display_ListFiles("files");
      branch = {false, "ListFiles", "", "/Files"};
      exportable = true;
    } else {
      // The shortcut row's own action deals with the pick: it offers what it opens and takes
      // the cover down; nothing is pushed.
      CustomCats::CustomActions();
      return;
    }
  } else if (Is(screen, "ListConvos")) {
    if (Databox->Cell(row, 1) == "i") {
      UI_DisclosureClicked(row);
      return;
    }
    Display_ShowConvo(key);
    NavBar::RightCaption(MyLocalizableStrings::kExportButton());
    exportable = true;
  } else if (Is(screen, "ListNotes")) {
    Display_ShowNote(key);
    exportable = true;
  } else if (Is(screen, "ListContacts")) {
    if (Display_ShowContact(key)) branch = {false, "UI_DisplayContent", "ShowContact", key};
  } else if (Is(screen, "ListCalendars")) {
    Display_ListEvents(key);
    NavBar::RightCaption(MyLocalizableStrings::kExportAll());
    exportable = true;
  } else if (Is(screen, "ListFiles")) {
    Display_ListFiles(key);
    branch = {false, "ListFiles", "", key};
    exportable = true;
  } else if (Is(screen, "ListEvents")) {
    Display_ShowEvent(key);
    NavBar::RightCaption(MyLocalizableStrings::kExportButton());
    exportable = true;
  } else {
    UI_NavigationReset();
    return;
  }

  if (!branch.push.empty()) NAV_PushNode(branch.push, branch.type, branch.param, false);
  UI_CoverForCurrentPage();
  NavBar::RightButton(exportable);
}

void Main::UI_CoverForCurrentPage() {
  // A previewed picture is drawn on the working cover, so the cover stays up for it.
  const bool picture = currentNavNode && Is(currentNavNode->GetAttribute("type"), "ShowFile") &&
                       CIInStr(currentNavNode->GetAttribute("param"), ".plist") == 0;
  UI_ScreenShow(picture);
}

void Main::UI_NavigationReset() {
  UI_Alert(MyLocalizableStrings::kNavigationReset(), MyLocalizableStrings::kBackButton());
  init_NavXML();
  Display_ListDevices();
}

std::shared_ptr<qrvDevice> Main::Util_GetDevice(const std::string& key) {
  try {
    App* app = mainsupport::AppOrNull();
    std::shared_ptr<QRVData> devices = app != nullptr ? app->myQrvData() : nullptr;
    // The collection keys its devices ignoring case, as identifiers compare everywhere.
    return devices ? devices->Device(key) : nullptr;
  } catch (const std::exception& e) {
    Logging::WriteFailure("Main.Util_GetDevice " + key, e, Logging::kLevelDetail);
    return nullptr;
  }
}

}  // namespace qrv
