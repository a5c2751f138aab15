// A device's home screen: its categories with their item counts, and the warnings about the
// whole device (not displayable, encrypted, archive unreachable, not synced for 15 days).
#include <string>

#include "backup/library/QRVData.h"
#include "backup/library/Source.h"
#include "backup/library/qrvDevice.h"
#include "common/Database_Utils.h"
#include "common/MyLocalizableStrings.h"
#include "log/AppServices.h"
#include "log/Logging.h"
#include "platform/db/RecordSet.h"
#include "platform/gui/Canvas.h"
#include "platform/gui/Color.h"
#include "platform/gui/Graphics.h"
#include "platform/gui/TextField.h"
#include "platform/runtime/Application.h"
#include "platform/text/QuotedText.h"
#include "platform/text/Strings.h"
#include "platform/time/Date.h"
#include "ui/controls/DataList.h"
#include "ui/controls/NavBar.h"
#include "ui/navigation/ScreenTable.h"
#include "ui/navigation/Screens.h"
#include "ui/window/DevicePolicy.h"
#include "ui/window/Main.h"
#include "ui/window/MainSupport.h"
#include "ui/window/WorkCover.h"
#include "views/ViewsLog.h"
#include "views/home/CustomCats.h"
#include "views/home/HomeData.h"
#include "views/home/HomeView.h"

namespace qrv {

namespace {

namespace L = MyLocalizableStrings;

constexpr int kStaleDays = 15;

// How the two forms of the screen differ.
struct HomeForm {
  // Archive-mode rows carry a third line "Archive".
  bool archiveLine = true;
  // Archive mode shows only messages, calls and notes.
  bool archiveShowsOnlyCounts = true;
};

PicturePtr Icon(std::string_view name) { return mainsupport::AppPicture(name); }

std::string CountText(std::int64_t count) { return Format(static_cast<double>(count), "0"); }

// Warns once per device, while the program keeps it, about a backup 15 days old or more. The
// age is elapsed time, so a change of daylight saving time cannot move the edge.
void StaleBackupWarning(Main& window, qrvDevice& device) {
  const DatePtr last = device.LastBackupDate();
  const double elapsed = last ? Date().UnixSeconds() - last->UnixSeconds() : 0;
  const auto days = static_cast<std::int64_t>(elapsed / kSecondsPerDay);
  if (days < kStaleDays) return;
  if (device.info && device.info->KeyValue("OldWarning").StringValue() == bplist::kNotFound) {
    std::string message = Replace(L::kRequestNewSync(), "^1", QuotedText::Mark(device.name()));
    message = Replace(message, "^2", CountText(days));
    window.UI_BarStatus(Variant(0));
    if (PicturePtr backdrop = window.WorkingCanvas->Backdrop()) {
      const int width = window.WorkingCanvas->Width();
      const int height = window.WorkingCanvas->Height();
      if (PicturePtr sign = Icon("ConnectToiTunes")) {
        // Centred on whole points.
        const int left = (width - sign->Width()) / 2;
        const int top = (height - sign->Height()) / 2;
        backdrop->Graphics().DrawPicture(*sign, left, top);
      }
      Graphics& mask = backdrop->Mask()->Graphics();
      mask.SetForeColor(Color::RGB(64, 64, 64));
      mask.FillRect(0, 0, width, height);
    }
    window.UI_Alert(message, L::kOKButton());
    device.info->SetKey("OldWarning", Variant(std::string("Done")));
  }
  window.UI_DataboxShow(true);
}

void ListCategories(Main& window, const HomeForm& form) {
  Logging::WriteLog("Main.ListCategories", Logging::kLevelAlways);
  const qrvDevicePtr device =
      CheckedDevice(window.CurrentDevice(), DevicePolicy::Require, "Main.ListCategories");
  WorkCover cover(window);
  NavBar::RightCaption(L::kExportButton());
  if (!device->Displayable()) window.UI_Alert(L::kListCategoriesCantDisplay(), L::kOKButton());
  if (device->IsEncrypted) {
    window.UI_Alert(device->versionInt() <= 32000 ? L::kBackupEncryted() : L::kListCategoriesCantDisplay(),
                    L::kOKButton());
  }
  NavBar::RightButton(false);
  NavBar::LeftCaption(L::kBackButton());
  if (window.PhoneFmtField->Text().empty()) {
    Logging::WriteLog("Main.ListDatabases Setting Default Phone Format", Logging::kLevelAlways);
    const std::string format = L::kDefaultPhoneFormat();
    window.PhoneFmtField->SetText(format == bplist::kNotFound ? std::string("000000000000") : format);
  }
  AppServices& app = AppServices::Current();
  std::shared_ptr<QRVData> data = app.myQrvData();
  ProtectedDBPtr archive = data ? data->Archive() : nullptr;
  if (!archive || !archive->Connect()) {
    window.UI_Alert(L::kBadArchive(), L::kOKButton());
    // Nothing of the device can be shown: back to a fresh start at the device list.
    cover.Lower();
    window.init_NavXML();
    window.Display_ListDevices();
    return;
  }

  const Source source = CurrentSource();
  const bool others = source == Source::Backup || !form.archiveShowsOnlyCounts;
  const HomeCounts counts = HomeData::Read(*device, source, others, app.SafeMode());
  if (window.isEscPressed()) {
    // Counts cut short are no counts: the device list comes back with the cover down, standing
    // first in a document of its own, as on the way back from an archive that cannot be reached
    // (a home screen built again by Back or a link has its element current already).
    Logging::WriteLog(ViewsLog::kCategoriesStopped, Logging::kLevelAlways);
    cover.Lower();
    window.init_NavXML();
    window.Display_ListDevices();
    return;
  }
  cover.Lower();
  // The archive's form keeps the word of the screen it came from.
  ScreenState state;
  if (!others) state.state = window.UI_DataboxState();
  window.ShowList(*screens::Find(screens::kListCategories),
                  HomeView::Rows(counts, source == Source::Archive && form.archiveLine, &Icon),
                  std::move(state), device->identifier());
  if (others) CustomCats::AppendCustomCats();
  NavBar::LeftButton(true);
  StaleBackupWarning(window, *device);
}

}  // namespace

void Main::Display_ListCategories() { ListCategories(*this, HomeForm{}); }

void Main::Display_ListCategories1() { ListCategories(*this, HomeForm{false, false}); }

}  // namespace qrv
