/*
 * Turns the rows of an event record set into iCalendar text. text() has Events() walk the set and
 * build one event per row, then passes the list and the stamp to ICalendar; HTML() starts from
 * text(). The walk moves the cursor of the shared set, and start() and finish() read whatever row
 * that cursor is on, so they must be called while the set stands on the wanted row and not after a
 * walk.
 */
#include "views/calls_notes_calendars/vEvent.h"

#include <utility>

#include "log/Logging.h"
#include "platform/db/DatabaseField.h"
#include "platform/runtime/Application.h"
#include "platform/runtime/Exceptions.h"
#include "platform/text/Strings.h"

namespace qrv {

namespace {

// Raises on a column the set lacks, so that a wrong query stops the read instead of passing for
// events with empty fields.
DatabaseField Column(const RecordSet& rows, std::string_view name) {
  DatabaseField field = rows.Field(name);
  if (field.IsNil()) throw NilObjectException("vEvent: the events have no column " + std::string(name));
  return field;
}

}  // namespace

vEvent::vEvent(RecordSetPtr records, std::string identifier, double stampUnixSeconds)
    : myrec(std::move(records)), identifier_(std::move(identifier)), stamp_(stampUnixSeconds) {}

std::int64_t vEvent::PhoneSeconds(const DatabaseField& field, std::string_view what) {
  // The 0 given for a missing date is itself a valid moment, 2001-01-01 00:00:00 UTC, so a caller
  // cannot tell the two apart from the result.
  if (field.IsNil() || field.IsNull()) return 0;
  const std::string text = field.StringValue();
  if (text.empty()) return 0;
  if (const std::optional<std::int64_t> seconds = ICalendar::PhoneSeconds(text)) return *seconds;
  // Only the text's start is quoted, ended where a character ends: the log is read as UTF-8.
  Logging::WriteLog("vEvent: the date " + std::string(what) + " '" + std::string(CutOnCharacter(text, 40)) +
                        "' is no date of the years 1 to 9999; read as 2001-01-01",
                    Logging::kLevelAlways);
  return 0;
}

std::vector<ICalendar::Event> vEvent::Events() {
  if (!myrec) throw NilObjectException("vEvent: no record set");
  std::vector<ICalendar::Event> events;
  events.reserve(static_cast<std::size_t>(myrec->RecordCount()));
  for (myrec->MoveFirst(); !myrec->IsEOF(); myrec->MoveNext()) {
    ICalendar::Event e;
    // The ROWID is read first because it goes into the UID and into the names of both dates, which
    // lets a log line about a bad date point to its event.
    const std::string rowid = Column(*myrec, "ROWID").StringValue();
    e.uid = ICalendar::Uid(identifier_, rowid);
    e.allDay = Column(*myrec, "all_day").BooleanValue();
    e.start = PhoneSeconds(Column(*myrec, "start_date"), "start_date of event " + rowid);
    e.end = PhoneSeconds(Column(*myrec, "end_date"), "end_date of event " + rowid);
    e.summary = Column(*myrec, "summary").StringValue();
    e.description = Column(*myrec, "description").StringValue();
    e.location = Column(*myrec, "location").StringValue();
    events.push_back(std::move(e));
    Application::YieldToNextThread();
  }
  return events;
}

std::string vEvent::calwrapper(std::string_view body) { return ICalendar::Frame(body); }

iPhoneDate vEvent::Util_MakeCalDate(const std::string& seconds) { return iPhoneDate(seconds + "C"); }

std::string vEvent::datestringOLD(const Date&) { return {}; }

// 31 years of 365 days and 8 leap days (1972 to 2000) make 11323 days, times 86400 seconds.
std::int32_t vEvent::offset2k1OLD() { return 978307200; }

// The 66 years from 1904 are 24107 days, about 2082844800 seconds, which still fits a signed
// 32-bit number (at most 2147483647).
std::int32_t vEvent::epochOLD() { return static_cast<std::int32_t>(Date(1970, 1, 1).TotalSeconds()); }

iPhoneDate vEvent::start() const {
  if (!myrec) throw NilObjectException("vEvent: no record set");
  return Util_MakeCalDate(Column(*myrec, "start_date").StringValue());
}

iPhoneDate vEvent::finish() const {
  if (!myrec) throw NilObjectException("vEvent: no record set");
  return Util_MakeCalDate(Column(*myrec, "end_date").StringValue());
}

std::string vEvent::text() { return ICalendar::Calendar(Events(), ICalendar::StampText(stamp_)); }

std::string vEvent::HTML() { return ICalendar::Html(text()); }

}  // namespace qrv
