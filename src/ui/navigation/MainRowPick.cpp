// Turning a picked row of the main list into the next screen, chosen by the screen the row
// belongs to (the current navigation element) and the row's key.
#include "backup/library/QRVData.h"
#include "backup/library/qrvDevice.h"
#include "common/MyLocalizableStrings.h"
#include "common/StringTools.h"
#include "log/AppServices.h"
#include "log/Logging.h"
#include "platform/runtime/Exceptions.h"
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
#include "views/home/CustomCats.h"

namespace qrv {

namespace {

// Whether a row of the device list is an encrypted backup's: the list gives such a row the lock
// and no key, as nothing of the backup can be shown.
bool IsEncryptedDeviceRow(Main& w, int row) {
  if (!screens::IsScreen(w.CurrentNavName(), screens::kListDevices)) return false;
  ShellServices* shell = ShellServices::Installed();
  const PicturePtr lock = shell != nullptr ? shell->RowIcon("@devicelock") : nullptr;
  if (!lock) return false;
  const PicturePtr picture = w.Databox->RowPicture(row);
  return picture && picture == lock;
}

}  // namespace

void Main::UI_DataboxPick(int row) { PickRow(row, false); }

void Main::UI_DataboxPick1(int row) { PickRow(row, true); }

void Main::PickRow(int row, bool variant) {
  Logging::WriteLog(NavLog::kPick, Logging::kLevelAlways);
  const std::string key = Databox->Cell(row, 2);
  if (screens::IsScreen(key, kBeepKey)) {
    // An encrypted backup says why it does not open; any other such row only beeps.
    if (IsEncryptedDeviceRow(*this, row)) {
      UI_Alert(MyLocalizableStrings::kBackupEncryted(), MyLocalizableStrings::kOKButton());
    } else {
      Sound_Play("error");
    }
    return;
  }
  // The cover shows only when the next screen takes longer than a second to build.
  UI_ScreenShow(1000);
  if (!currentNavNode) init_NavXML();
  currentNavNode->SetAttribute("top", std::to_string(Databox->ScrollPosition()));
  currentNavNode->SetAttribute("idx", std::to_string(row));
  // The title as shown (shortened when it had to be), for Back to put up again.
  currentNavNode->SetAttribute("tit", NavTitle->Label());
  NavTitle->SetLabel(StringTools::firstLine(Databox->CellText(row, 0)));

  const Screen* screen = screens::Of(*currentNavNode);
  const Screen* opened = nullptr;
  const unsigned before = ShownGeneration();
  if (variant && screen && screens::IsScreen(screen->name, screens::kListCategories) &&
      !screens::OfCategory(key)) {
    // The variant's own home-screen keys: the camera folder, or the shortcut rows' action, which
    // (unlike the pick's) ends the pick only when it reports false. Neither names an element to
    // push, so nothing is pushed for them here.
    if (screens::IsScreen(key, screens::kCameraKey)) {
      const std::shared_ptr<qrvDevice> device = CurrentDevice();
      const std::string folder = device && device->versionInt() > 30000 ? "/Files/MediaDomain/Media/DCIM"
                                                                        : "/Files/HomeDomain/Media/DCIM";
      Display_ListFiles(folder);
      if (ShownGeneration() != before) NAV_PushNode(std::string(screens::kListFiles), "", folder, false);
    } else if (!CustomCats::CustomActions()) {
      return;
    }
    if (ShownGeneration() == before) NavTitle->SetLabel(currentNavNode->GetAttribute("tit"));
    UI_CoverForCurrentPage();
    UI_OfferAction();
    return;
  }
  if (screen && screen->pick) {
    const std::string_view name = screen->pick(*this, row, key);
    // The pick ended there: the screen opened handles the cover and the buttons itself.
    if (name.empty()) return;
    opened = screens::Find(name);
  } else if (screen && !screen->opens.empty()) {
    opened = screens::Find(screen->opens);
    if (opened) opened->open(*this, key);
  }
  if (!opened) {
    UI_NavigationReset();
    return;
  }
  if (ShownGeneration() == before) {
    // Nothing was shown (nothing to show, or Esc): the screen stays as it was, its title too.
    NavTitle->SetLabel(currentNavNode ? currentNavNode->GetAttribute("tit") : std::string());
  }
  UI_CoverForCurrentPage();
}

void Main::UI_CoverForCurrentPage() {
  // A previewed picture is drawn on the working cover, so the cover stays up for it.
  const bool picture = currentNavNode &&
                       screens::IsScreen(currentNavNode->GetAttribute("type"), screens::kShowFile) &&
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
    std::shared_ptr<QRVData> devices = AppServices::Current().myQrvData();
    // The collection keys its devices ignoring case, as identifiers compare everywhere.
    return devices ? devices->Device(key) : nullptr;
  } catch (const std::exception& e) {
    Logging::WriteFailure("Main.Util_GetDevice " + key, e, Logging::kLevelDetail);
    return nullptr;
  }
}

}  // namespace qrv
