#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/iPhoneDate.h"
#include "export/ICalendar.h"
#include "platform/db/RecordSet.h"

namespace qrv {

class DatabaseField;

// Rows of a device's Event table as one iCalendar text, and that text as a page fragment. Holds
// the caller's record set (shared, not copied) and reads it again from its first row on every
// call, so a set already read to its end, or read twice, gives every event each time.
//
// Columns read by name: ROWID (for the UID), all_day, start_date, end_date, summary,
// description, location. A set without one of them raises NilObjectException; an empty set is
// no failure (the calendar frame without events).
class vEvent {
public:
  // `identifier` is the device's, for the UIDs; `stampUnixSeconds` the DTSTAMP of every event.
  vEvent(RecordSetPtr records, std::string identifier, double stampUnixSeconds);

  // The whole calendar, CR LF line ends, folded lines. Leaves the set past its last row.
  std::string text();
  // text() as a page fragment (ICalendar::Html).
  std::string HTML();
  // The events as they go into the text.
  std::vector<ICalendar::Event> Events();

  // Members a caller may use that no screen does.
  // The body framed as a calendar, as text() frames its events (ICalendar::Frame).
  static std::string calwrapper(std::string_view body);
  // Stored seconds since 2001-01-01 as the phone date of the text followed by "C", the
  // conversion start() and finish() make.
  static iPhoneDate Util_MakeCalDate(const std::string& seconds);
  // An empty text, whatever the date.
  static std::string datestringOLD(const Date& date);
  // The seconds from 1970-01-01 to 2001-01-01: 978307200.
  static std::int32_t offset2k1OLD();
  // 1970-01-01 00:00:00 on the local clock, in whole seconds since 1904-01-01.
  static std::int32_t epochOLD();
  // The current row's start_date and end_date as phone dates (Util_MakeCalDate of the column's
  // text); NilObjectException without a record set or the column.
  iPhoneDate start() const;
  iPhoneDate finish() const;

  // A stored date (seconds since 2001-01-01 UTC) as whole seconds: NULL or empty reads as 0;
  // a value that holds no number, or falls outside the years 1 to 9999, reads as 0 after a log
  // line naming `what`. The event list, the page and the file all read dates through this.
  static std::int64_t PhoneSeconds(const DatabaseField& field, std::string_view what);

private:
  RecordSetPtr myrec;
  std::string identifier_;
  double stamp_;
};

}  // namespace qrv
