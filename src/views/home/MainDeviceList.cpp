// The device list: the program's first screen, made afresh from the device collection.
#include "app/App.h"
#include "backup/library/DeviceList.h"
#include "backup/library/QRVData.h"
#include "common/MyLocalizableStrings.h"
#include "common/buildSettings.h"
#include "log/Logging.h"
#include "platform/text/Strings.h"
#include "platform/xml/XmlDocument.h"
#include "platform/xml/XmlNode.h"
#include "ui/controls/DataList.h"
#include "ui/controls/NavBar.h"
#include "ui/controls/NavBarTitle.h"
#include "ui/navigation/Screens.h"
#include "ui/window/Main.h"
#include "ui/window/MainSupport.h"

namespace qrv {

namespace {

// The picture the application keeps under an icon name; none for a name it does not hold.
PicturePtr RowIcon(const std::string& name) {
  App* app = mainsupport::AppOrNull();
  if (name.empty() || !app || !app->icons || !app->icons->HasKey(Variant(name))) return nullptr;
  return app->icons->Value(Variant(name)).As<Picture>();
}

}  // namespace

void Main::Display_ListDevices() {
  Logging::WriteLog("Main.ListDevices", Logging::kLevelAlways);
  buildSettings::File_enableDirectRead(true);
  // No page of a device's file stays named once the devices are listed.
  currentQRVmdBackup.reset();
  UI_DataboxShow(true);
  Databox->DeleteAllRows();
  Databox->SetScrollPosition(0);
  App* app = mainsupport::AppOrNull();
  std::shared_ptr<QRVData> data = app ? app->myQrvData() : nullptr;
  // The rows come in the device list's own order, latest backup first.
  for (const DeviceListRow& row : DeviceList::Util_DataboxList(data ? data->ListDevices() : std::string())) {
    std::vector<std::string> lines;
    if (!row.columns[0].empty()) lines = Split(row.columns[0], "\r");
    Databox->AddListRow(
        {std::move(lines), MarkOf(row.columns[1]), row.columns[2], RowIcon(row.icon), row.columns[3]});
  }
  UI_DataboxState = "devices";
  NavBar::Title(MyLocalizableStrings::kMenuSubBackup());
  NavBar::LeftButton(false);
  if (screens::IsScreen(CurrentNavName(), screens::kMain)) {
    FolderItemPtr root = data ? data->MobileSyncFolder() : nullptr;
    NAV_PushNode(std::string(screens::kListDevices), "", root ? root->NativePath() : std::string(), false);
  }
  if (DebugNavJumps && navXML) NavTitle->SetHelpTag(navXML->DocumentElement()->ToString());
  Databox->AcceptFileDrop(true);
  UI_ScreenShow(Variant(false), false);
  RunTestHook("Xtest_ListDevices");
}

}  // namespace qrv
