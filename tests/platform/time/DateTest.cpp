/*
 * Pins down Date as a clock reading with a GMT offset: the reading counts seconds from 1904 on the
 * local clock, and the instant is that reading less the offset. Constructors take the offset from
 * the process time zone, field and SQL setters keep it, and setting the offset moves the reading
 * so that the instant stays. A test that needs a zone therefore sets it before building its dates,
 * and the others count on UTC. Comparisons go by instant. On bad input setters raise and ParseDate
 * returns false, and both leave the date as it was.
 */
#include "platform/time/Date.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <ctime>
#include <functional>
#include <limits>
#include <string>

#include "fixtures/Sandbox.h"
#include "platform/runtime/Exceptions.h"

namespace qrv {
namespace {

using test::ScopedPinnedNow;
using test::ScopedTimeZone;

// Added to a reading taken at offset 0, this gives Unix seconds: 3061152000 - 2082844800 =
// 978307200 for the start of 2001. It is 24107 days of 86400 seconds, counted backwards from 1970.
constexpr double kUnix1904 = -2082844800;  // 1904-01-01 00:00:00 UTC in Unix seconds

// --- Epochs and offsets -------------------------------------------------------------------------

TEST(DateEpochs, TotalSecondsCountFrom1904OnTheLocalClock) {
  struct Case {
    const char* tz;
    int year, month, day, hour;
    double totalSeconds;
    double offset;
    double unixSeconds;
  };
  // Each row obeys unixSeconds = totalSeconds + kUnix1904 - offset * 3600. A zone changes the last
  // two columns but not totalSeconds, which depends on the fields alone.
  const Case cases[] = {
      {"UTC", 1904, 1, 1, 0, 0, 0, kUnix1904},
      {"UTC", 1970, 1, 1, 0, 2082844800, 0, 0},
      {"UTC", 2001, 1, 1, 0, 3061152000, 0, 978307200},
      // Berlin is one hour ahead in winter: the same readings, one hour earlier as instants.
      {"Europe/Berlin", 1904, 1, 1, 0, 0, 1, kUnix1904 - 3600},
      {"Europe/Berlin", 1970, 1, 1, 0, 2082844800, 1, -3600},
      {"Europe/Berlin", 2001, 1, 1, 0, 3061152000, 1, 978307200 - 3600},
      {"Europe/Berlin", 2008, 7, 1, 12, 3297758400, 2, 3297758400 + kUnix1904 - 7200},
      {"America/New_York", 2008, 7, 1, 12, 3297758400, -4, 3297758400 + kUnix1904 + 4 * 3600},
      {"America/New_York", 2008, 12, 1, 12, 3310977600, -5, 3310977600 + kUnix1904 + 5 * 3600},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.tz) + " " + std::to_string(c.year) + "-" + std::to_string(c.month));
    // Has to come before the date, which reads the zone once, while it is being built.
    ScopedTimeZone zone(c.tz);
    const Date d(c.year, c.month, c.day, c.hour);
    EXPECT_DOUBLE_EQ(d.TotalSeconds(), c.totalSeconds);
    EXPECT_DOUBLE_EQ(d.GMTOffset(), c.offset);
    EXPECT_DOUBLE_EQ(d.UnixSeconds(), c.unixSeconds);
    EXPECT_EQ(d.Year(), c.year);
    EXPECT_EQ(d.Month(), c.month);
    EXPECT_EQ(d.Day(), c.day);
    EXPECT_EQ(d.Hour(), c.hour);
    // The constructor finds the offset from a local reading, this function from an instant. Both
    // directions must agree.
    EXPECT_DOUBLE_EQ(Date::GMTOffsetAt(c.unixSeconds), c.offset);
  }
}

TEST(DateEpochs, FarDatesTakeTheOffsetOfTheirOwnTime) {
  ScopedTimeZone zone("Europe/Berlin");
  // Before 1893 Berlin kept its local mean time, 0:53:28 ahead of Greenwich.
  const Date first(1, 1, 1);
  // 53 minutes and 28 seconds are 3208 seconds, about 0.891 hours. An offset rounded to whole
  // hours or minutes would shift the instant checked below.
  EXPECT_DOUBLE_EQ(first.GMTOffset(), 3208.0 / 3600.0);
  EXPECT_EQ(first.SQLDateTime(), "0001-01-01 00:00:00");
  EXPECT_DOUBLE_EQ(first.UnixSeconds(), -62135596800.0 - 3208);
  // Far in the future the zone's summer rule still applies.
  EXPECT_DOUBLE_EQ(Date(9999, 7, 1).GMTOffset(), 2);
}

// --- Daylight-saving time -----------------------------------------------------------------------

TEST(DateDaylightSaving, OffsetIsTakenAtCreationAndThenFixed) {
  ScopedTimeZone zone("Europe/Berlin");
  // Clocks went from 02:00 CET to 03:00 CEST on 2021-03-28.
  const Date winter(2021, 3, 28, 1, 30);
  const Date summer(2021, 3, 28, 3, 30);
  EXPECT_DOUBLE_EQ(winter.GMTOffset(), 1);
  EXPECT_DOUBLE_EQ(summer.GMTOffset(), 2);
  // Two hours apart on the clocks, one hour apart in time.
  EXPECT_DOUBLE_EQ(summer.TotalSeconds() - winter.TotalSeconds(), 7200);
  // 01:30 at offset 1 is 00:30 UTC, and 03:30 at offset 2 is 01:30 UTC.
  EXPECT_DOUBLE_EQ(summer.UnixSeconds() - winter.UnixSeconds(), 3600);

  // Moving a date past the change moves its reading and instant together; the offset stays.
  Date moved(winter);
  moved.TotalSeconds(winter.TotalSeconds() + 7200);
  EXPECT_DOUBLE_EQ(moved.GMTOffset(), 1);
  EXPECT_EQ(moved.SQLDateTime(), "2021-03-28 03:30:00");
  // The moved date shows the same 03:30 as summer but still at offset 1, which makes it 02:30 UTC
  // against 01:30. Equal readings are therefore not equal dates.
  EXPECT_DOUBLE_EQ(moved.UnixSeconds() - summer.UnixSeconds(), 3600);
  EXPECT_TRUE(moved > summer);
  moved.Hour(12);  // a field change keeps it too
  EXPECT_DOUBLE_EQ(moved.GMTOffset(), 1);
}

TEST(DateDaylightSaving, SkippedAndRepeatedHoursKeepTheirFields) {
  ScopedTimeZone zone("Europe/Berlin");
  struct Case {
    int month, day, hour;
    double offset;
  };
  // A local time in the skipped hour has no true offset and one in the repeated hour has two, so a
  // rule must choose. In both cases the offset in force before the change wins. The rows for 03:30
  // and 01:30 in October show the plain times on either side.
  const Case cases[] = {
      {3, 28, 2, 1},   // 02:30 never happened: the offset before the change
      {10, 31, 2, 2},  // 02:30 happened twice (CEST, then CET): the first one
      {10, 31, 3, 1},
      {10, 31, 1, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.month) + "-" + std::to_string(c.day) + " " + std::to_string(c.hour));
    const Date d(2021, c.month, c.day, c.hour, 30);
    // The hour must read back as it was given, even the skipped one, rather than be moved to a
    // time that existed.
    EXPECT_EQ(d.Hour(), c.hour);
    EXPECT_EQ(d.Minute(), 30);
    EXPECT_DOUBLE_EQ(d.GMTOffset(), c.offset);
  }
  // The change itself, seen from UTC.
  const double change = 1616893200;  // 2021-03-28 01:00:00 UTC
  // Instants have no gap and no repeat, so the offset switches exactly at the second of the
  // change.
  EXPECT_DOUBLE_EQ(Date::GMTOffsetAt(change - 1), 1);
  EXPECT_DOUBLE_EQ(Date::GMTOffsetAt(change), 2);
}

TEST(DateOffset, SettingTheOffsetKeepsTheInstant) {
  const Date original(2008, 12, 31, 12, 0, 0);  // UTC
  Date d(original);
  // The reading moves by the difference between the offsets: 12:00 at offset 0 becomes 17:30 at
  // offset 5.5.
  d.GMTOffset(5.5);
  EXPECT_EQ(d.SQLDateTime(), "2008-12-31 17:30:00");
  EXPECT_DOUBLE_EQ(d.GMTOffset(), 5.5);
  EXPECT_DOUBLE_EQ(d.TotalSeconds() - original.TotalSeconds(), 5.5 * 3600);
  EXPECT_DOUBLE_EQ(d.UnixSeconds(), original.UnixSeconds());
  EXPECT_TRUE(d == original);

  // Counts from the instant, not on top of the last reading: 12:00 UTC less 13 hours is 23:00 on
  // the day before.
  d.GMTOffset(-13);
  EXPECT_EQ(d.SQLDateTime(), "2008-12-30 23:00:00");
  EXPECT_TRUE(d == original);

  // Offset 0 plus fields is UTC.
  Date utc(original);
  utc.GMTOffset(0);
  // Parsed fields are read on the date's own clock, so with the offset at 0 they are UTC whatever
  // the process zone is.
  utc.SQLDateTime("2010-05-03 12:34:56");
  EXPECT_DOUBLE_EQ(utc.UnixSeconds(), 1272890096);
}

TEST(DateOffset, EqualityAndOrderFollowTheInstant) {
  ScopedTimeZone zone("Europe/Berlin");
  const Date berlin(2008, 12, 31, 13, 0, 0);
  Date london(berlin);
  // 13:00 in Berlin's winter is 12:00 UTC. The hour on show changes, yet neither date is before
  // the other.
  london.GMTOffset(0);
  EXPECT_EQ(london.Hour(), 12);
  EXPECT_TRUE(london == berlin);
  EXPECT_FALSE(london < berlin);
  Date later(london);
  later.TotalSeconds(london.TotalSeconds() + 1);
  EXPECT_TRUE(later > berlin);
  EXPECT_TRUE(berlin < later);
  EXPECT_TRUE(later != berlin);
}

// --- Fields -------------------------------------------------------------------------------------

TEST(DateFields, OutOfRangeValuesCarryOver) {
  struct Case {
    const char* what;
    // A function per row lets one loop drive different setters, each on a fresh date, so no carry
    // leaks into the next row.
    std::function<void(Date&)> set;
    const char* want;
  };
  // The month is carried into the year first, then the day is counted on from the start of that
  // month. Month 2 with day 31 runs past the 29 days of February 2008 by two and lands on March 2.
  // Month -1 is November 2007, whose 31st is December 1.
  const Case cases[] = {
      {"Month 13", [](Date& d) { d.Month(13); }, "2009-01-31 10:20:30"},
      {"Month 0", [](Date& d) { d.Month(0); }, "2007-12-31 10:20:30"},
      {"Month -1", [](Date& d) { d.Month(-1); }, "2007-12-01 10:20:30"},  // November 31st
      {"Month 2", [](Date& d) { d.Month(2); }, "2008-03-02 10:20:30"},    // February 31st, leap year
      {"Day 0", [](Date& d) { d.Day(0); }, "2008-11-30 10:20:30"},
      {"Day 32", [](Date& d) { d.Day(32); }, "2009-01-01 10:20:30"},
      {"Hour 24", [](Date& d) { d.Hour(24); }, "2009-01-01 00:20:30"},
      {"Hour -1", [](Date& d) { d.Hour(-1); }, "2008-12-30 23:20:30"},
      {"Minute 60", [](Date& d) { d.Minute(60); }, "2008-12-31 11:00:30"},
      {"Second 75", [](Date& d) { d.Second(75); }, "2008-12-31 10:21:15"},
      {"Second -1", [](Date& d) { d.Second(-1); }, "2008-12-31 10:19:59"},
      {"Year 1900", [](Date& d) { d.Year(1900); }, "1900-12-31 10:20:30"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Date d(2008, 12, 31, 10, 20, 30);
    c.set(d);
    EXPECT_EQ(d.SQLDateTime(), c.want);
  }

  // February 29th in a year without one.
  Date leap(2008, 2, 29);
  // Month and day are kept as they are, so the 29th of a 28-day February counts on to March 1.
  leap.Year(2009);
  EXPECT_EQ(leap.SQLDate(), "2009-03-01");
  EXPECT_EQ(Date(1900, 2, 29).SQLDate(), "1900-03-01");  // 1900 was not a leap year
  EXPECT_EQ(Date(2000, 2, 29).SQLDate(), "2000-02-29");  // 2000 was

  // Setting a field rebuilds the reading from whole fields: truncating to midnight is exact.
  Date d(2008, 12, 31, 10, 20, 30);
  // The added fraction does not show in Second, which rounds down. If the field setters carried it
  // along, the last check would be off by 0.75.
  d.TotalSeconds(d.TotalSeconds() + 0.75);
  EXPECT_EQ(d.Second(), 30);
  d.Hour(0);
  d.Minute(0);
  d.Second(0);
  EXPECT_DOUBLE_EQ(d.TotalSeconds(), Date(2008, 12, 31).TotalSeconds());
}

TEST(DateFields, DayOfWeekAndDayOfYear) {
  struct Case {
    int year, month, day;
    int dayOfWeek;
    int dayOfYear;
  };
  // Days of the week count from 1 for Sunday, so Monday is 2 and Friday 6. Days of the year start
  // at 1: March 28, 2021 is 31 + 28 + 28 = 87.
  const Case cases[] = {
      {1904, 1, 1, 6, 1},      // Friday
      {1970, 1, 1, 5, 1},      // Thursday
      {2001, 1, 1, 2, 1},      // Monday
      {2008, 12, 31, 4, 366},  // Wednesday, leap year
      {2000, 2, 29, 3, 60},    // Tuesday
      {2021, 3, 28, 1, 87},    // Sunday
      {1900, 3, 1, 5, 60},     // Thursday, no leap day in 1900
      {1, 1, 1, 2, 1},         // Monday
      {9999, 12, 31, 6, 365},  // Friday
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.year) + "-" + std::to_string(c.month) + "-" + std::to_string(c.day));
    // Taken in the last second of the day, so a calculation that rounds instead of cutting off the
    // time would give the next day.
    const Date d(c.year, c.month, c.day, 23, 59, 59);
    EXPECT_EQ(d.DayOfWeek(), c.dayOfWeek);
    EXPECT_EQ(d.DayOfYear(), c.dayOfYear);
  }
}

TEST(DateFields, BeforeTheEpochsAndAtTheEndOfTheCalendar) {
  Date d;
  // Negative readings must be split by rounding down. Cutting towards zero would put -1 on day 0,
  // which is January 1, 1904, instead of the day before.
  d.TotalSeconds(-1);
  EXPECT_EQ(d.SQLDateTime(), "1903-12-31 23:59:59");
  d.TotalSeconds(-0.5);  // a fraction counts towards the earlier second
  EXPECT_EQ(d.SQLDateTime(), "1903-12-31 23:59:59");
  d.UnixSeconds(-1);
  EXPECT_EQ(d.SQLDateTime(), "1969-12-31 23:59:59");
  // From March 1, 1900 to the start of 1904 is 306 + 3 * 365 = 1401 days, times 86400 seconds.
  EXPECT_DOUBLE_EQ(Date(1900, 3, 1).TotalSeconds(), -121046400);
  EXPECT_DOUBLE_EQ(Date(1, 1, 1).TotalSeconds(), -60052752000);
  const Date last(9999, 12, 31, 23, 59, 59);
  EXPECT_DOUBLE_EQ(last.TotalSeconds(), 255485145599);
  EXPECT_EQ(last.SQLDateTime(), "9999-12-31 23:59:59");
  d.SQLDateTime("0001-01-01 00:00:00");
  EXPECT_EQ(d.SQLDateTime(), "0001-01-01 00:00:00");
  EXPECT_EQ(d.DayOfWeek(), 2);
}

TEST(DateFields, ValuesBeyondTheRangeRaiseAndChangeNothing) {
  Date d(2008, 12, 31, 10, 20, 30);
  const double before = d.TotalSeconds();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  // NaN fails every ordered comparison, so a check written as "too small or too large" would
  // accept it.
  EXPECT_THROW(d.TotalSeconds(nan), OutOfBoundsException);
  EXPECT_THROW(d.TotalSeconds(inf), OutOfBoundsException);
  EXPECT_THROW(d.TotalSeconds(1e16), OutOfBoundsException);
  EXPECT_THROW(d.UnixSeconds(nan), OutOfBoundsException);
  EXPECT_THROW(d.GMTOffset(nan), OutOfBoundsException);
  EXPECT_THROW(d.GMTOffset(25), OutOfBoundsException);
  EXPECT_THROW(d.Year(INT_MAX), OutOfBoundsException);
  // Out-of-range months normally carry over, but this one lies about 179 million years back. The
  // arithmetic must not overflow an int before the range check sees the result.
  EXPECT_THROW(d.Month(INT_MIN), OutOfBoundsException);
  // After all these refusals both the reading and the offset must be untouched, so a setter has to
  // check its result before storing it.
  EXPECT_DOUBLE_EQ(d.TotalSeconds(), before);
  EXPECT_DOUBLE_EQ(d.GMTOffset(), 0);
  EXPECT_THROW((void)Date(INT_MAX, 1, 1), OutOfBoundsException);
  EXPECT_THROW(Date::GMTOffsetAt(nan), OutOfBoundsException);
}

// --- SQL forms ----------------------------------------------------------------------------------

TEST(DateSQL, SQLDateTimeRoundTrips) {
  ScopedTimeZone zone("Europe/Berlin");
  Date d(2008, 12, 31, 10, 20, 30);
  d.SQLDateTime("2010-05-03 12:34:56");
  EXPECT_EQ(d.Year(), 2010);
  EXPECT_EQ(d.Month(), 5);
  EXPECT_EQ(d.Day(), 3);
  EXPECT_EQ(d.Hour(), 12);
  EXPECT_EQ(d.Minute(), 34);
  EXPECT_EQ(d.Second(), 56);
  EXPECT_EQ(d.SQLDateTime(), "2010-05-03 12:34:56");
  // Berlin is at offset 2 in May, but the date was created in December and keeps its 1.
  EXPECT_DOUBLE_EQ(d.GMTOffset(), 1);  // a reading of this date's clock: the offset stays

  // A text without a time sets midnight and does not keep the 12:34:56 from before. A time without
  // seconds gets 00.
  d.SQLDateTime("2010-05-03");
  EXPECT_EQ(d.SQLDateTime(), "2010-05-03 00:00:00");
  d.SQLDateTime(" 2010-05-03 07:08 ");
  EXPECT_EQ(d.SQLDateTime(), "2010-05-03 07:08:00");

  EXPECT_EQ(d.SQLDate(), "2010-05-03");
  d.SQLDate("1999-01-02");
  EXPECT_EQ(d.SQLDateTime(), "1999-01-02 07:08:00");  // SQLDate keeps the time of day
}

TEST(DateSQL, BadTextRaisesAndChangesNothing) {
  // Unlike the field setters, text does not carry over: February 29, 2010 is refused instead of
  // turning into March 1. Month, day and year need their full width, and nothing but spaces may
  // follow.
  const char* bad[] = {"",
                       "abc",
                       "2010-05",
                       "10-05-03",
                       "2010/05/03",
                       "2010-13-01",
                       "2010-00-10",
                       "2010-02-29",
                       "2010-04-31",
                       "2010-05-03 24:00:00",
                       "2010-05-03 12:60",
                       "2010-05-03 12:34:60",
                       "2010-05-03 12",
                       "2010-05-03x",
                       "2010-05-03 12:34:56 x",
                       "0000-01-01"};
  Date d(2008, 12, 31, 10, 20, 30);
  const double before = d.TotalSeconds();
  for (const char* text : bad) {
    SCOPED_TRACE(text);
    EXPECT_THROW(d.SQLDateTime(text), UnsupportedFormatException);
    EXPECT_THROW(d.SQLDate(text), UnsupportedFormatException);
    EXPECT_DOUBLE_EQ(d.TotalSeconds(), before);
  }
  // Valid for SQLDateTime but refused here, because SQLDate takes a date alone and must not
  // silently drop the time.
  EXPECT_THROW(d.SQLDate("2010-05-03 12:34:56"), UnsupportedFormatException);
  EXPECT_DOUBLE_EQ(d.TotalSeconds(), before);
}

// --- Texts --------------------------------------------------------------------------------------

TEST(DateTexts, CLocaleForms) {
  const Date d(2008, 12, 31, 14, 5, 9);
  // The year is cut to two digits, so reading this form back depends on how ParseDate chooses the
  // century.
  EXPECT_EQ(d.ShortDate(), "12/31/08");
  EXPECT_EQ(d.LongDate(), "Wednesday, December 31, 2008");
  EXPECT_EQ(d.AbbreviatedDate(), "Wed, Dec 31, 2008");
  EXPECT_EQ(d.ShortTime(), "14:05");
  EXPECT_EQ(d.LongTime(), "14:05:09");
  const Date early(2009, 3, 1, 7, 0, 0);
  EXPECT_EQ(early.LongDate(), "Sunday, March 1, 2009");  // no leading zero on the day
  EXPECT_EQ(early.ShortTime(), "07:00");
}

// --- Parsing ------------------------------------------------------------------------------------

TEST(DateParse, ReadsTheCommonForms) {
  struct Case {
    const char* text;
    const char* want;  // SQLDateTime of the result
  };
  // Slashed dates put the month first. Two-digit years from 69 on belong to the 1900s and those up
  // to 68 to the 2000s. On the 12-hour clock 12 AM is hour 0 and 12 PM stays 12, while 2:05 PM
  // becomes 14:05.
  const Case cases[] = {
      {"2008-12-31", "2008-12-31 00:00:00"},
      {"2008-12-31 14:05", "2008-12-31 14:05:00"},
      {"2008-12-31 14:05:09", "2008-12-31 14:05:09"},
      {"2008-12-31T14:05:09", "2008-12-31 14:05:09"},
      {"  2008-12-31  ", "2008-12-31 00:00:00"},
      {"12/31/2008", "2008-12-31 00:00:00"},
      {"1/2/2008 9:07:03", "2008-01-02 09:07:03"},
      {"12/31/08 2:05 PM", "2008-12-31 14:05:00"},
      {"12/31/2008 12:00 AM", "2008-12-31 00:00:00"},
      {"12/31/2008 12:30pm", "2008-12-31 12:30:00"},
      {"1/2/69", "1969-01-02 00:00:00"},
      {"1/2/68", "2068-01-02 00:00:00"},
      {"Wednesday, December 31, 2008 14:05", "2008-12-31 14:05:00"},
      {"Wed, Dec 31, 2008", "2008-12-31 00:00:00"},
      {"december 31,2008", "2008-12-31 00:00:00"},
      {"May 5, 2010 07:08:09", "2010-05-05 07:08:09"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // Starts as the current moment, so the rows without a time also show that midnight is set and
    // not left over from the old value.
    Date d;
    ASSERT_TRUE(Date::ParseDate(c.text, d));
    EXPECT_EQ(d.SQLDateTime(), c.want);
  }
}

TEST(DateParse, RefusesWhatIsNoDateAndLeavesTheResultAlone) {
  // Close misses next to plain nonsense: with AM or PM the hour must be 1 to 12, so both 13:00 PM
  // and 0:30 AM fail, a year of three digits is neither short nor full, and a weekday needs its
  // comma.
  const char* bad[] = {"",
                       "Not Found",
                       "2008-02-30",
                       "13/1/2008",
                       "12/31/208",
                       "12/31/2008 25:00",
                       "12/31/2008 13:00 PM",
                       "12/31/2008 0:30 AM",
                       "December 32, 2008",
                       "Smarch 3, 2008",
                       "Wednesday December 31, 2008",
                       "2008-12-31 14:05 extra",
                       "0000-01-01",
                       "iPhone 3G"};
  // Each of the six fields is set to its own value, so a partly stored result would show up in the
  // text compared below.
  Date d(2001, 2, 3, 4, 5, 6);
  for (const char* text : bad) {
    SCOPED_TRACE(text);
    EXPECT_FALSE(Date::ParseDate(text, d));
    EXPECT_EQ(d.SQLDateTime(), "2001-02-03 04:05:06");
  }
}

TEST(DateParse, ReadsBackItsOwnTexts) {
  ScopedTimeZone zone("Europe/Berlin");
  const Date d(2010, 7, 4, 18, 30, 15);
  // Created in January at offset 1. ParseDate must replace that with the 2 of July, where
  // SQLDateTime would have kept it.
  Date parsed(1999, 1, 1);
  ASSERT_TRUE(Date::ParseDate(d.SQLDateTime(), parsed));
  EXPECT_TRUE(parsed == d);
  EXPECT_DOUBLE_EQ(parsed.GMTOffset(), 2);  // the offset in force at that local time
  // ShortTime has no seconds, so 18:30:15 comes back as 18:30:00. With LongTime, below, the whole
  // instant survives.
  ASSERT_TRUE(Date::ParseDate(d.LongDate() + " " + d.ShortTime(), parsed));
  EXPECT_EQ(parsed.SQLDateTime(), "2010-07-04 18:30:00");
  ASSERT_TRUE(Date::ParseDate(d.AbbreviatedDate() + " " + d.LongTime(), parsed));
  EXPECT_TRUE(parsed == d);
  // The two-digit year 10 is read as 2010, and the time of day is lost.
  ASSERT_TRUE(Date::ParseDate(d.ShortDate(), parsed));
  EXPECT_EQ(parsed.SQLDateTime(), "2010-07-04 00:00:00");
}

// --- Now ----------------------------------------------------------------------------------------

TEST(DateNow, ANewDateIsThePinnedMomentOnTheLocalClock) {
  const double newYear2001 = 978307200;    // 2001-01-01 00:00:00 UTC
  const double midsummer2001 = 993945600;  // 2001-07-01 00:00:00 UTC
  struct Case {
    const char* tz;
    double now;
    const char* want;
    double offset;
  };
  const Case cases[] = {
      {"UTC", newYear2001 + 0.25, "2001-01-01 00:00:00", 0},
      {"Europe/Berlin", newYear2001, "2001-01-01 01:00:00", 1},
      {"Europe/Berlin", midsummer2001, "2001-07-01 02:00:00", 2},
      {"America/New_York", newYear2001, "2000-12-31 19:00:00", -5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tz);
    ScopedTimeZone zone(c.tz);
    // Both guards end with the loop body, so each row starts from the real clock and zone, and the
    // check after the loop sees the real time.
    ScopedPinnedNow pin(c.now);
    const Date d;
    EXPECT_EQ(d.SQLDateTime(), c.want);
    EXPECT_DOUBLE_EQ(d.GMTOffset(), c.offset);
    // The quarter second in the first row is missing from the text but must still be part of the
    // instant.
    EXPECT_DOUBLE_EQ(d.UnixSeconds(), c.now);
  }
  // Unpinned, a new date is the real time again.
  EXPECT_NEAR(Date().UnixSeconds(), static_cast<double>(std::time(nullptr)), 5);
}

TEST(DateNow, CopiesAreIndependent) {
  Date original(2008, 12, 31);
  Date copy(original);
  // Changes the copy and then looks at both, which would reveal state shared between them.
  copy.Day(1);
  EXPECT_EQ(original.Day(), 31);
  EXPECT_EQ(copy.Day(), 1);
}

}  // namespace
}  // namespace qrv
