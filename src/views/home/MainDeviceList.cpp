// The device list: the program's first screen, made afresh from the device collection.
#include <optional>
#include <string>
#include <vector>

#include "backup/library/DeviceList.h"
#include "backup/library/QRVData.h"
#include "common/MyLocalizableStrings.h"
#include "common/buildSettings.h"
#include "log/AppServices.h"
#include "log/Logging.h"
#include "platform/text/Strings.h"
#include "platform/xml/XmlDocument.h"
#include "platform/xml/XmlNode.h"
#include "ui/controls/DataList.h"
#include "ui/controls/NavBar.h"
#include "ui/controls/NavBarTitle.h"
#include "ui/navigation/ScreenTable.h"
#include "ui/navigation/Screens.h"
#include "ui/window/Main.h"
#include "ui/window/ShellServices.h"

namespace qrv {

namespace {

// The picture the application keeps under an icon name; none for a name it does not hold.
PicturePtr RowIcon(const std::string& name) {
  ShellServices* shell = ShellServices::Installed();
  return name.empty() || shell == nullptr ? nullptr : shell->RowIcon(name);
}

}  // namespace

void Main::Display_ListDevices() {
  Logging::WriteLog("Main.ListDevices", Logging::kLevelAlways);
  buildSettings::File_enableDirectRead(true);
  std::shared_ptr<QRVData> data = AppServices::Current().myQrvData();
  // The rows come in the device list's own order, latest backup first.
  std::vector<ListRow> rows;
  for (const DeviceListRow& row : DeviceList::Util_DataboxList(data ? data->ListDevices() : std::string())) {
    std::vector<std::string> lines;
    if (!row.columns[0].empty()) lines = Split(row.columns[0], "\r");
    rows.push_back(
        {std::move(lines), MarkOf(row.columns[1]), row.columns[2], RowIcon(row.icon), row.columns[3]});
  }
  // The first screen has no page, however it is reached (Back with Option from a page, a screen
  // that could not be shown, the Debug menu's archive): a page over the list goes, and in the wide
  // form the view beside it is blank. Then its own title: taking a page away gives back the title
  // of the list the page lay over, which the device list is not.
  if (is_Wide()) {
    UI_HTMLBlank();
  } else if (is_HTML_visible()) {
    Display_HTML(false, "");
  }
  NavBar::Title(MyLocalizableStrings::kMenuSubBackup());
  NavBar::LeftButton(false);
  // The list is the first screen: its element goes on the root only, never on a screen it
  // replaces (a device that could not be shown).
  std::optional<std::string> element;
  if (screens::IsScreen(CurrentNavName(), screens::kMain)) {
    FolderItemPtr root = data ? data->MobileSyncFolder() : nullptr;
    element = root ? root->NativePath() : std::string();
  }
  // No page of a device's file stays named once the devices are listed: the state is new.
  ShowList(*screens::Find(screens::kListDevices), std::move(rows), {}, element);
  Databox->SetScrollPosition(0);
  if (DebugNavJumps && navXML) NavTitle->SetHelpTag(navXML->DocumentElement()->ToString());
  Databox->AcceptFileDrop(true);
  UI_ScreenShow(Variant(false), false);
}

}  // namespace qrv
