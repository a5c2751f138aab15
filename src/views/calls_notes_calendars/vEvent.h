#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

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
