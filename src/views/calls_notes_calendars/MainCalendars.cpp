// The calendar list, a calendar's events, one event's page, and their iCalendar files.
#include <exception>
#include <optional>
#include <string>

#include "backup/library/qrvDevice.h"
#include "common/MyLocalizableStrings.h"
#include "common/StringTools.h"
#include "export/AppFileTypes.h"
#include "export/ICalendar.h"
#include "log/Logging.h"
#include "platform/gui/StaticText.h"
#include "platform/runtime/Exceptions.h"
#include "platform/text/HtmlBuilder.h"
#include "platform/time/Clock.h"
#include "platform/xml/XmlNode.h"
#include "ui/controls/DataList.h"
#include "ui/controls/NavBar.h"
#include "ui/controls/NavBarTitle.h"
#include "ui/navigation/ScreenTable.h"
#include "ui/navigation/Screens.h"
#include "ui/window/DevicePolicy.h"
#include "ui/window/Main.h"
#include "ui/window/MainSupport.h"
#include "ui/window/WorkCover.h"
#include "views/ViewsLog.h"
#include "views/calls_notes_calendars/CalendarData.h"
#include "views/calls_notes_calendars/CalendarView.h"
#include "views/calls_notes_calendars/vEvent.h"

namespace qrv {

namespace {

namespace L = MyLocalizableStrings;

// The calendar database of the window's device; a null db (logged by CalendarData) when there is
// none that reads.
CalendarData::Opened OpenCalendars(Main& window) {
  const qrvDevicePtr device = CheckedDevice(window.CurrentDevice(), DevicePolicy::Log, "Main.Calendars");
  if (!device) return {};
  return CalendarData::Open(*device);
}

std::shared_ptr<vEvent> EventsOver(Main& window, RecordSetPtr rows) {
  return std::make_shared<vEvent>(std::move(rows), window.CurrentDevice()->identifier(), Clock::Now());
}

// A pick that cannot be shown beeps and leaves the window where it stood. The pick already put
// up the row's title, so the screen that stays takes its own back.
void BeepInPlace(Main& window) {
  window.Sound_Play("error");
  window.NavTitle->SetLabel(window.currentNavNode ? window.currentNavNode->GetAttribute("tit")
                                                  : std::string());
}

// The text of the events, or nullopt (logged) when their rows lack a column the file needs.
std::optional<std::string> TextOf(vEvent& events) {
  try {
    return events.text();
  } catch (const NilObjectException& e) {
    Logging::WriteFailure("Main.Calendars: the events cannot be written", e);
    return std::nullopt;
  }
}

// An iCalendar file is written byte for byte as made: its CR LF line ends are the format's own,
// whatever the platform's are, and it has no byte-order mark.
void SaveCalendar(Main& window, const std::string& text, const std::string& name) {
  window.Export_FormatText(text, name, AppFileTypes::Ics());
}

// The title a calendar row of the list shows (its first line), "" when the list has no row of
// that key.
std::string CalendarTitle(Main& window, const std::string& rowid) {
  for (int i = 0; i < window.Databox->ListCount(); ++i) {
    const ListRow row = window.Databox->Row(i);
    if (row.key == rowid && !row.lines.empty()) return row.lines.front();
  }
  return {};
}

// The calendar whose events the list in view shows (its element's param); "" on any other screen.
std::string ListedCalendar(const Main& window) {
  const bool onEvents =
      window.currentNavNode && screens::IsScreen(window.currentNavNode->Name(), screens::kListEvents);
  return onEvents ? window.currentNavNode->GetAttribute("param") : std::string();
}

}  // namespace

void Main::Display_ListCalendars(const std::string& deviceKey) {
  Logging::WriteLog("Main.Display_ListCalendars", Logging::kLevelAlways);
  UI_BarStatus(Variant(L::kLoading() + " " + L::kCalendarCategory()));
  const CalendarData::Opened opened = OpenCalendars(*this);
  if (!opened.db) {
    BeepInPlace(*this);
    return;
  }
  std::optional<std::vector<CalendarEntry>> calendars;
  {
    WorkCover cover(*this);
    calendars = CalendarData::Calendars(*opened.db);
  }
  if (!calendars) {
    BeepInPlace(*this);
    return;
  }
  std::vector<ListRow> rows;
  const PicturePtr picture = mainsupport::AppPicture("calcat");
  for (const CalendarEntry& calendar : *calendars)
    rows.push_back(CalendarView::CalendarRow(calendar, picture));
  ShowList(*screens::Find(screens::kListCalendars), std::move(rows), {.backup = opened.backup}, deviceKey);
}

void Main::Display_ListEvents(const std::string& calendarKey) {
  Logging::WriteLog(std::string(ViewsLog::kListEventsPrefix) + calendarKey, Logging::kLevelAlways);
  const CalendarData::Opened opened = OpenCalendars(*this);
  RecordSetPtr events = opened.db ? CalendarData::EventList(*opened.db, calendarKey) : nullptr;
  if (!events || events->RecordCount() == 0) {
    if (events)
      Logging::WriteLog("Main.Display_ListEvents: the calendar has no events", Logging::kLevelAlways);
    BeepInPlace(*this);
    return;
  }
  std::vector<EventEntry> entries;
  try {
    entries = CalendarData::Entries(*events);
  } catch (const NilObjectException& e) {
    Logging::WriteFailure("Main.Display_ListEvents: the events cannot be listed", e);
    BeepInPlace(*this);
    return;
  }
  std::vector<ListRow> rows;
  const PicturePtr picture = mainsupport::AppPicture("eventicon");
  for (const EventEntry& entry : entries) rows.push_back(CalendarView::EventRow(entry, picture));
  if (StatusText2) StatusText2->SetHelpTag(calendarKey);
  ShowList(*screens::Find(screens::kListEvents), std::move(rows),
           {.records = events, .backup = opened.backup}, calendarKey);
}

void Main::Display_ShowEvent(const std::string& eventKey) {
  const std::shared_ptr<vEvent> event = Data_FetchEvent(eventKey);
  std::optional<std::string> text = event ? TextOf(*event) : std::nullopt;
  if (!text) {
    BeepInPlace(*this);
    return;
  }
  // The export's page holds the whole event, its text made again from the rows it keeps.
  ShowPage(*screens::Find(screens::kShowEvent), CalendarView::EventPage(*text),
           {.wholeFragment = [event] { return ICalendar::Html(event->text()); }}, eventKey);
  UI_ScreenShow(Variant(false), false);
}

std::shared_ptr<vEvent> Main::Data_FetchEvent(const std::string& rowid) {
  Logging::WriteLog("Main.Display_showEvent", Logging::kLevelAlways);
  const CalendarData::Opened opened = OpenCalendars(*this);
  RecordSetPtr rows = opened.db ? CalendarData::Event(*opened.db, rowid) : nullptr;
  if (!rows) return nullptr;
  if (rows->RecordCount() == 0) {
    Logging::WriteLog("Main.Display_showEvent: no event " + rowid, Logging::kLevelAlways);
    return nullptr;
  }
  return EventsOver(*this, std::move(rows));
}

std::shared_ptr<vEvent> Main::Data_FetchCalendar(const std::string& rowid) {
  const CalendarData::Opened opened = OpenCalendars(*this);
  RecordSetPtr rows = opened.db ? CalendarData::EventsOf(*opened.db, rowid) : nullptr;
  if (!rows || rows->RecordCount() == 0) {
    Logging::WriteLog("Main.Data_FetchCalendar: no events in calendar " + rowid, Logging::kLevelAlways);
    Sound_Play("error");
    return nullptr;
  }
  return EventsOver(*this, std::move(rows));
}

std::string Main::Util_MakeDateWithOffset(const std::string& seconds, std::int64_t offset) {
  Logging::WriteLog("Main.makeDateWithOffset " + std::to_string(offset), Logging::kLevelDetail);
  return CalendarView::MakeDateWithOffset(seconds, offset);
}

void Main::Export_Calendar(const std::string& rowid) {
  Logging::WriteLog(std::string(ViewsLog::kExportCalendarPrefix) + rowid, Logging::kLevelAlways);
  std::shared_ptr<vEvent> events;
  std::string name;
  if (!rowid.empty()) {
    events = Data_FetchCalendar(rowid);
    name = CalendarTitle(*this, rowid);
  } else if (const std::string listed = ListedCalendar(*this); !listed.empty()) {
    // The event list keeps only what its rows show: its calendar is read again, whole.
    events = Data_FetchCalendar(listed);
    name = NavTitle ? NavTitle->Label() : std::string();
  }
  if (!events) return;
  if (const std::optional<std::string> text = TextOf(*events)) SaveCalendar(*this, *text, name);
}

void Main::Export_CalendarEvent(const std::string& rowid) {
  Logging::WriteLog(ViewsLog::kExportEvent, Logging::kLevelAlways);
  std::string key = rowid;
  if (key.empty() && currentNavNode &&
      screens::IsScreen(currentNavNode->GetAttribute("type"), screens::kShowEvent)) {
    key = currentNavNode->GetAttribute("param");
  }
  const std::shared_ptr<vEvent> event = key.empty() ? nullptr : Data_FetchEvent(key);
  std::optional<std::string> text = event ? TextOf(*event) : std::nullopt;
  if (!text) {
    Sound_Play("error");
    return;
  }
  // The page and the row's verb both name the file after the event's summary, its first line.
  const std::vector<ICalendar::Event> parsed = event->Events();
  SaveCalendar(*this, *text, parsed.empty() ? std::string() : StringTools::firstLine(parsed.front().summary));
}

}  // namespace qrv
