// The call history page and its text export.
#include <cstddef>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "backup/index/QRVAddressBook.h"
#include "backup/library/Source.h"
#include "backup/library/qrvDevice.h"
#include "common/MyLocalizableStrings.h"
#include "log/Logging.h"
#include "platform/db/RecordSet.h"
#include "platform/runtime/Exceptions.h"
#include "platform/text/HtmlBuilder.h"
#include "platform/text/Variant.h"
#include "ui/controls/NavBar.h"
#include "ui/navigation/PageCut.h"
#include "ui/navigation/ScreenTable.h"
#include "ui/navigation/Screens.h"
#include "ui/window/DevicePolicy.h"
#include "ui/window/Main.h"
#include "ui/window/WorkCover.h"
#include "ui/window/WorkPump.h"
#include "views/calls_notes_calendars/CallsData.h"
#include "views/calls_notes_calendars/CallsView.h"
#include "views/calls_notes_calendars/CategoryDatabase.h"

namespace qrv {

namespace {

namespace L = MyLocalizableStrings;

// How a call page is built: where it reads, which columns it keeps for the export, what its
// minutes say, and whether it names the call database for the page's source question.
struct CallsPage {
  Source source = Source::Backup;
  CallsData::Columns columns = CallsData::Columns::Shown;
  CallsView::Minutes minutes = CallsView::Minutes::Labelled;
  bool namesDatabase = true;
};

// The page fragment of the calls within `limitBytes`, each address named once from the device's
// address book (the book answers from memory, the page asks once per distinct number).
std::string CallsFragment(qrvDevice& device, const std::vector<CallEntry>& entries,
                          const CallsView::Progress& progress, CallsView::Minutes minutes,
                          std::size_t limitBytes) {
  const std::shared_ptr<QRVAddressBook> book = device.lab();
  std::map<std::string, std::string> names;
  const auto nameFor = [&](const std::string& address) -> const std::string& {
    auto known = names.find(address);
    if (known != names.end()) return known->second;
    const ABContactPtr contact = book ? book->FindAddress(address) : nullptr;
    return names.emplace(address, contact ? contact->display : address).first->second;
  };
  return CallsView::Page(entries, nameFor, progress, minutes, limitBytes);
}

void ShowCalls(Main& window, const CallsPage& how) {
  Logging::WriteLog("Main.Display_showCalls", Logging::kLevelAlways);
  const qrvDevicePtr device =
      CheckedDevice(window.CurrentDevice(), DevicePolicy::Beep, "Main.Display_showCalls");
  if (!device) return;
  ScreenState state;
  std::string page;
  {
    WorkCover cover(window);
    WorkPump pump(window);
    window.UI_BarStatus(Variant(L::kLoading() + " " + L::kCallCategory()));
    std::optional<CallsRead> read = CallsData::Read(*device, how.source, how.columns);
    if (how.namesDatabase && how.source == Source::Backup) {
      state.backup = read ? read->backup : CategoryDatabase::Record(*device, L::kCallCategory());
    }
    // A database that cannot be read shows an empty page and exports nothing.
    if (read) {
      state.records = read->records;
      page = CallsFragment(
          *device, read->entries,
          [&pump](std::size_t done, std::size_t total) {
            return pump.Tick(static_cast<long long>(done), static_cast<long long>(total));
          },
          how.minutes, PageCut::kPageBytes);
      // The export's page holds every call the page was read from, from the records it keeps.
      state.wholeFragment = [device, records = read->records, minutes = how.minutes] {
        const std::optional<std::vector<CallEntry>> entries = CallsData::Entries(*records);
        if (!entries) throw NilObjectException("the calls cannot be read again");
        return CallsFragment(*device, *entries, nullptr, minutes, kNoLimit);
      };
    }
    if (pump.Stopped()) {
      Logging::WriteLog("Main.Display_showCalls stopped by Esc", Logging::kLevelAlways);
      return;
    }
  }
  window.ShowPage(*screens::Find(screens::kShowCalls), page, std::move(state));
}

}  // namespace

void Main::Display_ShowCalls() { ShowCalls(*this, {.source = CurrentSource()}); }

void Main::Display_ShowCallsArchive() {
  ShowCalls(*this, {.source = Source::Archive,
                    .columns = CallsData::Columns::All,
                    .minutes = CallsView::Minutes::Bare,
                    .namesDatabase = false});
}

void Main::Display_ShowCallsDirect() {
  ShowCalls(*this, {.source = Source::Backup, .minutes = CallsView::Minutes::Bare, .namesDatabase = false});
}

std::string Main::Util_SecondsToMinutes(std::int64_t seconds) { return CallsView::SecondsToMinutes(seconds); }

void Main::Export_CallHistoryText() {
  if (!currentrecords()) {
    Logging::WriteLog("Main.Export_CallHistoryText: no calls were read; nothing to save",
                      Logging::kLevelAlways);
    Sound_Play("error");
    return;
  }
  Export_RecordsAsText(*currentrecords(), "calls");
}

void Main::Export_CallHistoryText1() {
  const std::shared_ptr<qrvDevice> device = CurrentDevice();
  // The device's archived calls whatever the page shows; the page's own records stay as they are.
  const std::optional<CallsRead> read = device ? CallsData::Read(*device, Source::Archive) : std::nullopt;
  if (!read) {
    Logging::WriteLog("Main.Export_CallHistoryText1: no archived calls were read; nothing to save",
                      Logging::kLevelAlways);
    Sound_Play("error");
    return;
  }
  Export_RecordsAsText(*read->records, "calls");
}

}  // namespace qrv
