#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "backup/index/QRVmdbackup.h"
#include "platform/db/Database.h"
#include "platform/db/RecordSet.h"
#include "views/calls_notes_calendars/CategoryDatabase.h"

namespace qrv {

class qrvDevice;

// One calendar: its key, title and the number of its events that have a summary.
struct CalendarEntry {
  std::string rowid;
  std::string title;
  std::int64_t count = 0;
};

// One event as the event list shows it.
struct EventEntry {
  std::string rowid;
  std::string summary;     // "" for NULL; its first 4096 bytes at most (cut on a character)
  std::int64_t start = 0;  // seconds since 2001-01-01 UTC (vEvent::PhoneSeconds)
  bool allDay = false;     // the event takes whole days: its start is a date, not a time
};

// The device's calendar database in its backup (Calendar.sqlitedb; never the archive). Every
// failure is logged with its reason and answered with nothing.
namespace CalendarData {

// The calendar database's backup record (nullptr: none) and its database, connected and with
// plain tables `Calendar` and `Event`; nullptr when the backup has none, it does not connect or
// one of the two tables is missing or no plain table (a later schema, a view).
using Opened = CategoryDatabase::Opened;
Opened Open(qrvDevice& device);

// Every calendar in stored order with its count; nullopt when a query fails.
std::optional<std::vector<CalendarEntry>> Calendars(Database& db);

// The events of a calendar (every column, ROWID first), or the one event of a ROWID; the keys are
// bound. nullptr when the query fails.
RecordSetPtr EventsOf(Database& db, const std::string& calendarRowid);
RecordSetPtr Event(Database& db, const std::string& eventRowid);

// The events of a calendar as its list keeps them: ROWID, the first part of the summary (its
// first 4096 bytes and one more), start_date and, where the schema has it, all_day. A calendar of
// long events is never read whole for its list; its file reads them whole (EventsOf). nullptr
// when the query fails.
RecordSetPtr EventList(Database& db, const std::string& calendarRowid);

// The list's values of an event set, read from its first row; NilObjectException when the set
// lacks ROWID, summary or start_date.
std::vector<EventEntry> Entries(RecordSet& events);

}  // namespace CalendarData

}  // namespace qrv
