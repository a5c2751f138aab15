#include "common/PageDates.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/iPhoneDate.h"
#include "fixtures/Sandbox.h"
#include "fixtures/ServiceFakes.h"

namespace qrv {
namespace {

using test::ScopedTimeZone;

struct Written {
  std::string longDate;
  std::string shortTime;
  std::string longTime;
  std::string sqlDateTime;
};

Written FromPage(PageDates& dates, const std::string& text) {
  const PageDates::Reading reading = dates.Read(text);
  Written w{dates.LongDate(reading), {}, {}, {}};
  PageDates::AppendShortTime(w.shortTime, reading);
  PageDates::AppendLongTime(w.longTime, reading);
  PageDates::AppendSQLDateTime(w.sqlDateTime, reading);
  return w;
}

Written FromDate(const std::string& text) {
  const iPhoneDate date(text);
  return {date.LongDate(), date.ShortTime(), date.LongTime(), date.SQLDateTime()};
}

// Every text reads and writes as a date of its own does, in zones east and west with and without
// daylight-saving time, on both sides of each change, in both forms, with fractions, signs, text
// around the number, and counts out of range (which iPhoneDate logs and reads its own way).
TEST(PageDates, WritesWhatADateOfItsOwnWrites) {
  const std::vector<std::string> texts{"1238288340",   "1238288399",
                                       "1238288400",   "1256428799",
                                       "1256428800",   "1256432399",
                                       "1256432400",   "1231000000",
                                       "1247000000",   "1234567890.5",
                                       "-1.5",         "0",
                                       "00",           "",
                                       "abc",          "  42 seconds",
                                       "300000000C",   "300000000.75C",
                                       "12C34",        "-978307200C",
                                       "99999999999",  "253402300799",
                                       "1e20",         "-3000000000",
                                       "-2082844800",  "-2082844799.5",
                                       "-3061152000C", "1e15C",
                                       "nanC",         "86399",
                                       "1300000000",   "1320000000",
                                       "1204000000",   "1e14",
                                       "-1e14",        "1e-3"};
  test::LogCapture log;
  for (const char* zone :
       {"UTC", "Europe/Berlin", "America/New_York", "Asia/Kolkata", "Australia/Lord_Howe"}) {
    ScopedTimeZone tz(zone);
    PageDates dates;
    for (const std::string& text : texts) {
      SCOPED_TRACE(std::string(zone) + " " + text);
      const Written page = FromPage(dates, text);
      const Written own = FromDate(text);
      EXPECT_EQ(page.longDate, own.longDate);
      EXPECT_EQ(page.shortTime, own.shortTime);
      EXPECT_EQ(page.longTime, own.longTime);
      EXPECT_EQ(page.sqlDateTime, own.sqlDateTime);
    }
  }
}

// One page across Berlin's two changes of 2009, its rows in order: the day's text is shared, the
// hour is each instant's own.
TEST(PageDates, OnePageAcrossDaylightSavingChanges) {
  ScopedTimeZone tz("Europe/Berlin");
  PageDates dates;
  struct Row {
    const char* text;
    const char* sql;
    const char* day;
  };
  const std::vector<Row> rows{
      {"1238281200", "2009-03-29 00:00:00", "Sunday, March 29, 2009"},
      {"1238288340", "2009-03-29 01:59:00", "Sunday, March 29, 2009"},
      {"1238288400", "2009-03-29 03:00:00", "Sunday, March 29, 2009"},  // 02:00 is skipped
      {"1238363999", "2009-03-29 23:59:59", "Sunday, March 29, 2009"},
      {"1238364000", "2009-03-30 00:00:00", "Monday, March 30, 2009"},
      {"1256425200", "2009-10-25 01:00:00", "Sunday, October 25, 2009"},
      {"1256428800", "2009-10-25 02:00:00", "Sunday, October 25, 2009"},  // summer time
      {"1256432340", "2009-10-25 02:59:00", "Sunday, October 25, 2009"},
      {"1256432400", "2009-10-25 02:00:00", "Sunday, October 25, 2009"},  // the same hour again
      {"1256436000", "2009-10-25 03:00:00", "Sunday, October 25, 2009"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.text);
    const Written page = FromPage(dates, row.text);
    EXPECT_EQ(page.sqlDateTime, row.sql);
    EXPECT_EQ(page.longDate, row.day);
  }
}

// The zone is read when a page starts: the next page, made after TZ changed, writes the new
// zone's clock; the day's text of the last page is not reused for it.
TEST(PageDates, EachPageReadsTheZoneAfresh) {
  const std::string text = "1230768000";  // 2009-01-01 00:00:00 UTC
  std::string first;
  std::string second;
  {
    ScopedTimeZone tz("Europe/Berlin");
    PageDates dates;
    const PageDates::Reading reading = dates.Read(text);
    PageDates::AppendSQLDateTime(first, reading);
    EXPECT_EQ(dates.LongDate(reading), "Thursday, January 1, 2009");
  }
  {
    ScopedTimeZone tz("America/New_York");
    PageDates dates;
    const PageDates::Reading reading = dates.Read(text);
    PageDates::AppendSQLDateTime(second, reading);
    EXPECT_EQ(dates.LongDate(reading), "Wednesday, December 31, 2008");
  }
  EXPECT_EQ(first, "2009-01-01 01:00:00");
  EXPECT_EQ(second, "2008-12-31 19:00:00");
}

}  // namespace
}  // namespace qrv
