// The call history page and its text export.
#include <map>
#include <optional>
#include <string>

#include "backup/index/QRVAddressBook.h"
#include "backup/library/qrvDevice.h"
#include "common/MyLocalizableStrings.h"
#include "common/buildSettings.h"
#include "log/Logging.h"
#include "platform/db/RecordSet.h"
#include "platform/text/Variant.h"
#include "ui/controls/NavBar.h"
#include "ui/navigation/Screens.h"
#include "ui/window/Main.h"
#include "views/calls_notes_calendars/CallsData.h"
#include "views/calls_notes_calendars/CallsView.h"
#include "views/calls_notes_calendars/CategoryDatabase.h"
#include "views/calls_notes_calendars/ScreenWork.h"

namespace qrv {

namespace L = MyLocalizableStrings;

void Main::Display_ShowCalls() {
  Logging::WriteLog("Main.Display_showCalls", Logging::kLevelAlways);
  const std::shared_ptr<qrvDevice> device = CurrentDevice();
  if (!device) {
    Logging::WriteLog("Main.Display_showCalls: no current device", Logging::kLevelAlways);
    Sound_Play("error");
    return;
  }
  const bool direct = buildSettings::File_enableDirectRead();
  UI_BarStatus(Variant(L::kLoading() + " " + L::kCallCategory()));
  // Nothing of the screen before may be exported as these calls.
  currentrecords.reset();
  Content.clear();
  std::string page;
  {
    ScreenWork::Cover cover(*this);
    std::optional<CallsRead> read = CallsData::Read(*device, direct ? Source::Backup : Source::Archive);
    if (direct)
      currentQRVmdBackup = read ? read->backup : CategoryDatabase::Record(*device, L::kCallCategory());
    if (read) {
      currentrecords = read->records;
      // One answer per distinct number: the book answers from memory, the page asks once.
      const std::shared_ptr<QRVAddressBook> book = device->lab();
      std::map<std::string, std::string> names;
      const auto nameFor = [&](const std::string& address) -> const std::string& {
        auto known = names.find(address);
        if (known != names.end()) return known->second;
        const ABContactPtr contact = book ? book->FindAddress(address) : nullptr;
        return names.emplace(address, contact ? contact->display : address).first->second;
      };
      page = CallsView::Page(read->entries, nameFor, ScreenWork::Pump(*this));
    }
  }
  ShowPage(page);
  NAV_PushNode(std::string(screens::kPage), std::string(screens::kShowCalls), "", false);
  NavBar::RightCaption(L::kExportAll());
  NavBar::RightButton(true);
}

std::string Main::Util_SecondsToMinutes(std::int64_t seconds) { return CallsView::SecondsToMinutes(seconds); }

void Main::Export_CallHistoryText() {
  if (!currentrecords) {
    Logging::WriteLog("Main.Export_CallHistoryText: no calls were read; nothing to save",
                      Logging::kLevelAlways);
    Sound_Play("error");
    return;
  }
  Export_RecordsAsText(*currentrecords, "calls");
}

}  // namespace qrv
