#pragma once

#include <compare>
#include <memory>
#include <string>
#include <string_view>

#include "platform/runtime/Object.h"

namespace qrv {

// A day of a date's clock, which has no daylight-saving time inside it (see Date).
inline constexpr long long kSecondsPerDay = 86400;

// A moment in time, read on a clock of its own.
//
// A date holds two numbers:
// - TotalSeconds: the reading of its clock, in seconds since 1904-01-01 00:00:00 on that same
//   clock (negative before it). The fields Year ... Second are this reading in the proleptic
//   Gregorian calendar, by plain calendar arithmetic: there is no daylight-saving time inside a
//   date, every day has 86400 seconds.
// - GMTOffset: how far that clock is ahead of UTC, in hours (1 for Central European winter time,
//   -5 for New York in winter, 5.5 for India). The instant is TotalSeconds - GMTOffset * 3600 on
//   the UTC clock; UnixSeconds gives it from 1970-01-01 UTC.
//
// A new date takes the offset of the local time zone (the process's TZ, daylight-saving time
// included) in force at its instant. After that the offset is fixed: setting TotalSeconds or a
// field moves the reading and the instant together and leaves the offset alone, even past a
// daylight-saving change. Setting GMTOffset keeps the instant and moves the reading. The offset
// is kept to the whole second.
//
// Range. A date holds readings within +-1e15 seconds of 1904 (some 31 million years either way);
// years 1 to 9999 read and write as four digits. A value outside that range, NaN or an infinity,
// and an offset beyond +-24 hours, raise OutOfBoundsException and leave the date as it was.
//
// Equality and order are those of the instants: two dates that name the same moment on different
// clocks are equal.
//
// Texts. ShortDate, LongDate, ShortTime, LongTime and AbbreviatedDate are written with strftime
// in the process's LC_TIME locale, from the date's own fields. In the "C" locale:
//   ShortDate        "%x"                       12/31/08
//   LongDate         "%A, %B <day>, %Y"         Wednesday, December 31, 2008
//   AbbreviatedDate  "%a, %b <day>, %Y"         Wed, Dec 31, 2008
//   ShortTime        "%H:%M"                    14:05
//   LongTime         "%H:%M:%S"                 14:05:09
// where <day> is the day of the month without a leading zero. SQLDate and SQLDateTime are fixed,
// locale-free forms: "2008-12-31" and "2008-12-31 14:05:09".
//
// Dates are objects: they are held by std::shared_ptr and copied explicitly (make_shared<Date>
// of another date).
class Date : public Object {
public:
  // Now (Clock::Now), with the offset in force now.
  Date();
  // That reading of the local clock, with the offset in force at that local time. Fields out of
  // range carry over (month 13 is January of the next year, day 0 the last day of the month
  // before). A local time that a daylight-saving change skips, or repeats, takes the offset in
  // force before the change; the fields stay as given.
  Date(int year, int month, int day, int hour = 0, int minute = 0, int second = 0);
  Date(const Date&) = default;
  Date& operator=(const Date&) = default;
  ~Date() override = default;

  double TotalSeconds() const { return total_; }
  void TotalSeconds(double value);

  double GMTOffset() const;
  // Keeps the instant; the reading moves by the change of offset.
  void GMTOffset(double hours);

  // The instant as seconds since 1970-01-01 00:00:00 UTC. Setting it keeps the offset.
  double UnixSeconds() const;
  void UnixSeconds(double value);

  // The offset of the local time zone, in hours, in force at that instant (seconds since
  // 1970-01-01 UTC); daylight-saving time included. Raises OutOfBoundsException for NaN, an
  // infinity or an instant beyond +-1e15 seconds.
  static double GMTOffsetAt(double unixSeconds);

  // The fields of the reading. A fraction of a second is not part of Second. Setting a field
  // rebuilds the reading from the whole fields, so it drops a fraction of a second, and carries
  // an out-of-range value over (Second 75 is one minute and 15 seconds, Hour -1 is 23:00 the day
  // before, Day 31 in a 30-day month is the 1st of the next).
  int Year() const;
  void Year(int value);
  int Month() const;
  void Month(int value);
  int Day() const;
  void Day(int value);
  int Hour() const;
  void Hour(int value);
  int Minute() const;
  void Minute(int value);
  int Second() const;
  void Second(int value);

  // 1 = Sunday ... 7 = Saturday.
  int DayOfWeek() const;
  // 1 = January 1st.
  int DayOfYear() const;

  // "YYYY-MM-DD HH:MM:SS". Setting reads that form, "YYYY-MM-DD HH:MM", or "YYYY-MM-DD" alone
  // (midnight), as a reading of this date's clock; the offset stays. Text that is not such a date
  // raises UnsupportedFormatException and leaves the date as it was.
  std::string SQLDateTime() const;
  void SQLDateTime(std::string_view text);
  // "YYYY-MM-DD". Setting reads that form and keeps the time of day.
  std::string SQLDate() const;
  void SQLDate(std::string_view text);

  std::string ShortDate() const;
  std::string LongDate() const;
  std::string AbbreviatedDate() const;
  std::string ShortTime() const;
  std::string LongTime() const;

  // Reads a date written as
  //   YYYY-MM-DD                      (also "YYYY-MM-DDTHH:MM...")
  //   M/D/YYYY or M/D/YY              (a two-digit year 69-99 is 19xx, 00-68 is 20xx)
  //   [Weekday, ]Month D, YYYY        (LongDate and AbbreviatedDate in the LC_TIME locale)
  // each optionally followed by a time "H:MM" or "H:MM:SS", itself optionally followed by AM or
  // PM. Years 1 to 9999; a day that the month does not have is refused. Spaces at either end are
  // ignored. On success `result` becomes a new date at that reading of the local clock (as the
  // field constructor makes it) and the answer is true; otherwise `result` is left alone.
  static bool ParseDate(std::string_view text, Date& result);

  bool operator==(const Date& other) const { return Instant() == other.Instant(); }
  std::weak_ordering operator<=>(const Date& other) const;

private:
  struct Fields {
    long long year;
    long long month;
    long long day;
    long long hour;
    long long minute;
    long long second;
  };

  double Instant() const { return total_ - offsetSeconds_; }
  Fields GetFields() const;
  // Sets the reading to these fields (carrying over out-of-range values); raises when the result
  // is beyond the range a date holds.
  void SetFields(const Fields& fields);
  // Sets one field and rebuilds the reading from them all.
  void SetField(long long Fields::*field, int value);

  double total_ = 0;          // the reading, seconds since 1904-01-01 on this clock
  double offsetSeconds_ = 0;  // GMTOffset in seconds
};

using DatePtr = std::shared_ptr<Date>;

}  // namespace qrv
