#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/text/HtmlBuilder.h"

// The iCalendar text of a device's events, and the page form of such a text. Pure functions: no
// database, no window, no clock of their own, and nothing depends on the computer's time zone.
//
// Times are the phone's: seconds since 2001-01-01 00:00:00 UTC. They are written in UTC
// ("...Z"), a fraction of a second dropped (rounded down).
namespace qrv::ICalendar {

// One event as it goes into the file. The texts are the stored values; escaping is done here.
struct Event {
  std::string uid;
  bool allDay = false;
  std::int64_t start = 0;
  std::int64_t end = 0;
  std::string summary;
  std::string description;
  std::string location;
};

// The first and last second, counted from 2001-01-01 UTC, that fall within the years 1 to 9999.
inline constexpr std::int64_t kFirstSecond = -63113904000;
inline constexpr std::int64_t kLastSecond = 252423993599;

// The seconds a stored date column holds: its leading number (sign, digits, fraction, exponent),
// rounded down. nullopt when the text begins with no number, or when the number is not within the
// years 1 to 9999; the callers then read the date as 0 (2001-01-01 00:00:00).
std::optional<std::int64_t> PhoneSeconds(std::string_view text);

// A date's fields in UTC; `seconds` must lie within kFirstSecond..kLastSecond.
struct Fields {
  int year = 2001;
  int month = 1;
  int day = 1;
  int hour = 0;
  int minute = 0;
  int second = 0;
};
Fields UtcFields(std::int64_t seconds);

// "YYYYMMDDTHHMMSSZ", and the date alone "YYYYMMDD".
std::string DateTimeText(std::int64_t seconds);
std::string DateText(std::int64_t seconds);

// The end an all-day event is written with: the midnight after its last day, since the format's
// end is exclusive (a one-day event ends on the next day). The last day is the one holding the
// second before `end`, and never a day before `start`'s. Capped at kLastSecond.
std::int64_t AllDayEnd(std::int64_t start, std::int64_t end);

// A value escaped for a text property: backslash, comma and semicolon behind a backslash, each
// line end (CR LF, CR or LF) as backslash-n, and every other control character a blank, so that
// a value can neither end its line nor hide bytes a reader refuses.
std::string EscapeText(std::string_view text);

// One content line folded as the format asks: no line longer than 75 octets, each continuation
// begun with CR LF and a blank, and never a break inside a UTF-8 character. The result carries no
// final line end.
std::string Fold(std::string_view line);

// The hex SHA-1 of the device's identifier, ":" and the event's ROWID: the same event of the same
// device keeps its UID across exports, and no two events share one.
std::string Uid(std::string_view identifier, std::string_view rowid);

// A UTC moment (seconds since 1970-01-01) as the DTSTAMP value "YYYYMMDDTHHMMSSZ".
std::string StampText(double unixSeconds);

// A body of events framed as a calendar: the BEGIN:VCALENDAR, VERSION and PRODID lines, the body,
// a line end when the body does not end with one (so an empty body leaves an empty line), and
// END:VCALENDAR with its line end.
std::string Frame(std::string_view body);

// The whole calendar: BEGIN:VCALENDAR, VERSION, PRODID, then per event BEGIN:VEVENT, UID,
// DTSTAMP, DTSTART, DTEND (an all-day event's both as VALUE=DATE, its end AllDayEnd), SUMMARY, DESCRIPTION,
// LOCATION, END:VEVENT, then END:VCALENDAR; every line folded and ended by CR LF. Without events an empty
// line stands where they would.
std::string Calendar(const std::vector<Event>& events, std::string_view stamp);

// The text as a page fragment: one div per unfolded line, the line escaped, its name up to and
// including the first colon in bold.
std::string Html(std::string_view calendar);
// The same, of the text's first part: a line starts only while the fragment holds fewer than
// `limitBytes` bytes, and its text is cut on a character where the fragment reaches them (every
// div opened is closed). leftOut counts the lines not shown, and the one cut. A text whose
// fragment is shorter than `limitBytes` gives the fragment above. A line of megabytes costs
// only the part shown: lines are read where they stand, never copied whole.
HtmlPart Html(std::string_view calendar, std::size_t limitBytes);

}  // namespace qrv::ICalendar
