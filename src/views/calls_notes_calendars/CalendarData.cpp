#include "views/calls_notes_calendars/CalendarData.h"

#include "backup/library/qrvDevice.h"
#include "common/Database_Utils.h"
#include "common/MyLocalizableStrings.h"
#include "export/SafeNames.h"
#include "log/Logging.h"
#include "platform/db/DatabaseField.h"
#include "platform/runtime/Application.h"
#include "platform/runtime/Exceptions.h"
#include "views/calls_notes_calendars/CategoryDatabase.h"
#include "views/calls_notes_calendars/vEvent.h"

namespace qrv::CalendarData {

namespace {

void Fail(const std::string& why) { Logging::WriteLog("Main.Calendars: " + why, Logging::kLevelAlways); }

DatabaseField Column(const RecordSet& rows, std::string_view name) {
  DatabaseField field = rows.Field(name);
  if (field.IsNil()) throw NilObjectException("the events have no column " + std::string(name));
  return field;
}

// The most of an event's summary a row of the event list shows, in bytes: a summary of megabytes
// is not read into the list whole (the export reads the calendar's events whole).
constexpr std::size_t kSummaryBytes = 4096;

std::string Preview(std::string_view text) {
  return std::string(SafeNames::CutOnCharacter(text, kSummaryBytes));
}

}  // namespace

Opened Open(qrvDevice& device) {
  Opened opened;
  opened.backup = CategoryDatabase::Record(device, MyLocalizableStrings::kCalendarCategory());
  DatabasePtr db = opened.backup ? opened.backup->Database() : nullptr;
  if (!db) {
    Fail("the backup holds no calendar database that opens");
  } else if (!db->Connect()) {
    Fail("the calendar database does not connect: " + db->ErrorMessage());
  } else if (!Database_Utils::OnlyTables(*db, {"Calendar", "Event"})) {
    Fail("the calendars are no plain tables");
  } else {
    // OnlyTables lets a missing table pass; a later schema keeps its events elsewhere.
    RecordSetPtr tables = db->SQLSelect(
        "SELECT count(*) FROM sqlite_master WHERE type='table' AND name COLLATE NOCASE IN "
        "('Calendar','Event')");
    if (tables && !tables->IsEOF() && tables->IdxField(1).Int64Value() == 2) {
      opened.db = db;
    } else {
      Fail("the calendar database has no tables Calendar and Event");
    }
  }
  return opened;
}

std::optional<std::vector<CalendarEntry>> Calendars(Database& db) {
  RecordSetPtr calendars = db.SQLSelect("SELECT title, ROWID AS ROWID FROM Calendar");
  if (!calendars) {
    Fail("the calendar query failed: " + db.ErrorMessage());
    return std::nullopt;
  }
  std::vector<CalendarEntry> entries;
  for (; !calendars->IsEOF(); calendars->MoveNext()) {
    CalendarEntry entry{calendars->IdxField(2).StringValue(), calendars->IdxField(1).StringValue(), 0};
    // Every event the calendar's list shows, those without a summary too.
    RecordSetPtr count =
        db.SQLSelect("SELECT count(*) FROM Event WHERE calendar_id=?", {CategoryDatabase::Key(entry.rowid)});
    if (!count || count->IsEOF()) {
      Fail("the event count failed: " + db.ErrorMessage());
      return std::nullopt;
    }
    entry.count = count->IdxField(1).Int64Value();
    entries.push_back(std::move(entry));
    Application::YieldToNextThread();
  }
  return entries;
}

RecordSetPtr EventsOf(Database& db, const std::string& calendarRowid) {
  RecordSetPtr events = db.SQLSelect("SELECT ROWID AS ROWID, * FROM Event WHERE calendar_id=?",
                                     {CategoryDatabase::Key(calendarRowid)});
  if (!events) Fail("the event query failed: " + db.ErrorMessage());
  return events;
}

RecordSetPtr EventList(Database& db, const std::string& calendarRowid) {
  const std::string select = "SELECT ROWID AS ROWID, CAST(substr(CAST(summary AS BLOB), 1, " +
                             std::to_string(kSummaryBytes + 1) + ") AS TEXT) AS summary, start_date";
  const std::string from = " FROM Event WHERE calendar_id=?";
  const Database::Value key = CategoryDatabase::Key(calendarRowid);
  RecordSetPtr events = db.SQLSelect(select + ", all_day" + from, {key});
  // A schema without the column has no all-day events.
  if (!events) events = db.SQLSelect(select + from, {key});
  if (!events) Fail("the event query failed: " + db.ErrorMessage());
  return events;
}

RecordSetPtr Event(Database& db, const std::string& eventRowid) {
  RecordSetPtr events =
      db.SQLSelect("SELECT ROWID AS ROWID, * FROM Event WHERE ROWID=?", {CategoryDatabase::Key(eventRowid)});
  if (!events) Fail("the event query failed: " + db.ErrorMessage());
  return events;
}

std::vector<EventEntry> Entries(RecordSet& events) {
  std::vector<EventEntry> entries;
  entries.reserve(static_cast<std::size_t>(events.RecordCount()));
  for (events.MoveFirst(); !events.IsEOF(); events.MoveNext()) {
    EventEntry entry;
    entry.rowid = Column(events, "ROWID").StringValue();
    entry.summary = Preview(Column(events, "summary").StringValue());
    entry.start = vEvent::PhoneSeconds(Column(events, "start_date"), "start_date of event " + entry.rowid);
    // A schema without the column has no all-day events.
    const DatabaseField allDay = events.Field("all_day");
    entry.allDay = !allDay.IsNil() && allDay.Int64Value() != 0;
    entries.push_back(std::move(entry));
    Application::YieldToNextThread();
  }
  return entries;
}

}  // namespace qrv::CalendarData
