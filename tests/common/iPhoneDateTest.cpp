/*
 * Checks a date type that reads and writes two textual counts of seconds. A plain number counts
 * from 1970 in UTC; a number with a C counts from 2001-01-01 00:00:00 on the date's own clock, so
 * the same text means different instants in different zones. The tests pin the time zone, and
 * where it matters the current time, before they build a date. They then cover both forms, round
 * trips, counts out of range, conversion from an ordinary date and the wording relative to today.
 * Failures are expected in the log, not as exceptions.
 */
#include "common/iPhoneDate.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "common/MyLocalizableStrings.h"
#include "fixtures/Sandbox.h"
#include "fixtures/ServiceFakes.h"
#include "log/Logging.h"
#include "platform/time/Date.h"

namespace qrv {
namespace {

using test::ScopedPinnedNow;
using test::ScopedTimeZone;

// In Berlin the first falls under an offset of one hour and the second under two, so an offset
// taken from "now" and not from the date itself would show as a difference of 3600 seconds.
constexpr double kWinterNow = 1232020800;  // 2009-01-15 12:00:00 UTC
constexpr double kSummerNow = 1247659200;  // 2009-07-15 12:00:00 UTC

class iPhoneDateTest : public ::testing::Test {
protected:
  // The translation is shared by the whole process; resetting it here also covers a test that
  // stops early.
  void TearDown() override { MyLocalizableStrings::SetTranslation(nullptr); }

  // As a member it exists before the test body starts and until after TearDown, so dates built
  // anywhere in a test are covered.
  test::LogCapture log;
};

// --- Reading and writing the two forms ----------------------------------------------------------

struct FormCase {
  const char* zone;
  const char* text;
  const char* clock;     // the date's own fields
  const char* unixForm;  // iPhoneSeconds
  const char* cForm;     // vCalSeconds
};

void PrintTo(const FormCase& c, std::ostream* os) { *os << c.zone << " \"" << c.text << "\""; }

// The base fixture already derives from ::testing::Test, so only the parameter interface is added;
// TestWithParam would bring in a second Test base.
class iPhoneDateFormTest : public iPhoneDateTest, public ::testing::WithParamInterface<FormCase> {};

// Each case is read once with "now" in winter and once in summer: what a date shows must not
// depend on the season in which it is read.
TEST_P(iPhoneDateFormTest, ReadsTheTextOnTheLocalClockInEverySeason) {
  const FormCase& c = GetParam();
  ScopedTimeZone zone(c.zone);
  for (const double now : {kWinterNow, kSummerNow}) {
    SCOPED_TRACE(now);
    ScopedPinnedNow pinned(now);
    const iPhoneDate date(c.text);
    EXPECT_EQ(date.SQLDateTime(), c.clock);
    EXPECT_EQ(date.iPhoneSeconds(), c.unixForm);
    EXPECT_EQ(date.vCalSeconds(), c.cForm);
  }
  // Empty and unreadable texts count as 0 without an entry in the log.
  EXPECT_TRUE(log.History().empty());
}

// The two starting points lie 978307200 seconds apart. In Berlin "0C" is midnight local time, one
// hour before midnight UTC, hence 978307200 - 3600 = 978303600. In summer the offset is 7200:
// 1215000000 + 7200 - 978307200 = 236700000. The C may stand anywhere and is taken out before the
// number is read, so "12C34" is 1234 seconds, or 20 minutes and 34 seconds.
INSTANTIATE_TEST_SUITE_P(
    Texts, iPhoneDateFormTest,
    ::testing::Values(
        FormCase{"UTC", "0", "1970-01-01 00:00:00", "0", "-978307200C"},
        FormCase{"Europe/Berlin", "0", "1970-01-01 01:00:00", "0", "-978303600C"},
        FormCase{"UTC", "", "1970-01-01 00:00:00", "0", "-978307200C"},
        FormCase{"Europe/Berlin", "", "1970-01-01 01:00:00", "0", "-978303600C"},
        FormCase{"UTC", "0C", "2001-01-01 00:00:00", "978307200", "0C"},
        FormCase{"Europe/Berlin", "0C", "2001-01-01 00:00:00", "978303600", "0C"},
        FormCase{"UTC", "12C34", "2001-01-01 00:20:34", "978308434", "1234C"},
        FormCase{"Europe/Berlin", "978307200", "2001-01-01 01:00:00", "978307200", "3600C"},
        FormCase{"Europe/Berlin", "3600C", "2001-01-01 01:00:00", "978307200", "3600C"},
        FormCase{"UTC", "-5", "1969-12-31 23:59:55", "-5", "-978307205C"},
        FormCase{"UTC", "-100C", "2000-12-31 23:58:20", "978307100", "-100C"},
        FormCase{"UTC", "abc", "1970-01-01 00:00:00", "0", "-978307200C"},
        // Summer dates in a zone with daylight-saving time: the offset of the summer instant.
        FormCase{"Europe/Berlin", "1215000000", "2008-07-02 14:00:00", "1215000000", "236700000C"},
        FormCase{"Europe/Berlin", "237000000C", "2008-07-06 01:20:00", "1215300000", "237000000C"},
        FormCase{"UTC", "237000000C", "2008-07-06 01:20:00", "1215307200", "237000000C"},
        // 02:30 happens twice when the clocks go back; each instant keeps its own offset.
        FormCase{"Europe/Berlin", "1224981000", "2008-10-26 02:30:00", "1224981000", "246681000C"},
        FormCase{"Europe/Berlin", "1224984600", "2008-10-26 02:30:00", "1224984600", "246681000C"}));

// A C count gives the same text in all three zones because it already counts on the date's own
// clock. A Unix count is first placed on the local clock: 1215000000 is 12:00 UTC and is written
// with 14:00 in Berlin.
TEST_F(iPhoneDateTest, VCalDateWritesTheOwnClockFieldsInEveryZone) {
  for (const char* tz : {"UTC", "Europe/Berlin", "America/New_York"}) {
    SCOPED_TRACE(tz);
    ScopedTimeZone zone(tz);
    EXPECT_EQ(iPhoneDate("0C").vCalDate(), "20010101T000000Z");
    EXPECT_EQ(iPhoneDate("237000000C").vCalDate(), "20080706T012000Z");
  }
  ScopedTimeZone zone("Europe/Berlin");
  EXPECT_EQ(iPhoneDate("1215000000").vCalDate(), "20080702T140000Z");
}

TEST_F(iPhoneDateTest, FormsWrittenReadBackAsTheSameDate) {
  // Includes the start of both counts, a negative one, the two 02:30 instants of autumn 2008, the
  // instant at which Berlin went over to summer time that year (1206838800), and one with a
  // fraction.
  const double counts[] = {0,          1,          -1,         978307200,    1215000000,
                           1224981000, 1224984600, 1206838800, 1700000000.25};
  for (const char* tz : {"UTC", "Europe/Berlin"}) {
    ScopedTimeZone zone(tz);
    ScopedPinnedNow pinned(kWinterNow);
    for (const double count : counts) {
      SCOPED_TRACE(std::string(tz) + " " + std::to_string(count));
      const iPhoneDate original(std::to_string(count));
      const iPhoneDate viaUnix(original.iPhoneSeconds());
      const iPhoneDate viaC(original.vCalSeconds());
      // The written forms are whole seconds.
      const double whole = static_cast<double>(static_cast<long long>(original.TotalSeconds()));
      EXPECT_DOUBLE_EQ(viaUnix.TotalSeconds(), whole);
      EXPECT_EQ(viaUnix.GMTOffset(), original.GMTOffset());
      EXPECT_EQ(viaUnix.iPhoneSeconds(), original.iPhoneSeconds());
      // Only the clock reading is compared on this path. The C form does not tell the two 02:30
      // instants apart, so the offset and the Unix count need not come back the same.
      EXPECT_DOUBLE_EQ(viaC.TotalSeconds(), whole);
      EXPECT_EQ(viaC.vCalSeconds(), original.vCalSeconds());
    }
  }
  EXPECT_TRUE(log.History().empty());
}

// --- Failures -----------------------------------------------------------------------------------

TEST_F(iPhoneDateTest, ACountNotAfter1904IsLoggedAndKeptAsReached) {
  for (const char* tz : {"UTC", "Europe/Berlin"}) {
    SCOPED_TRACE(tz);
    ScopedTimeZone zone(tz);
    // The history is compared as a whole list, so entries from the previous zone have to go first.
    Logging::ClearHistoryForTesting();
    // The year 1904 starts at -2082844800 on the Unix count, so this value falls in 1903. From
    // 2001 back to 1904 is 3061152000 seconds, so -3100000000C on the next line is also too early.
    // TotalSeconds is below zero for both.
    const iPhoneDate unix("-2100000000");
    const iPhoneDate cForm("-3100000000C");
    EXPECT_LT(unix.TotalSeconds(), 0);
    EXPECT_EQ(unix.Year(), 1903);
    EXPECT_LT(cForm.TotalSeconds(), 0);
    EXPECT_EQ(log.History(),
              (std::vector<std::string>{
                  "! Exception iPhoneDate(-2100000000)", "  reason: iPhoneDate: not after 1904-01-01",
                  "! Exception iPhoneDate(-3100000000C)", "  reason: iPhoneDate: not after 1904-01-01"}));
  }
}

TEST_F(iPhoneDateTest, ACountBeyondTheRangeOfDatesIsLoggedNotRaised) {
  // The optional keeps the date beyond the statement that builds it, so its value can be checked
  // after the failure.
  std::optional<iPhoneDate> huge;
  EXPECT_NO_THROW(huge.emplace("1e300"));
  EXPECT_NO_THROW(iPhoneDate("-1e300C"));
  // The two forms fail at different steps, the plain one while looking up the offset and the C
  // form while setting the seconds, hence the different reasons.
  EXPECT_EQ(log.History(),
            (std::vector<std::string>{
                "! Exception iPhoneDate(1e300)", "  reason: Date.GMTOffsetAt: date out of range",
                "! Exception iPhoneDate(-1e300C)", "  reason: Date.TotalSeconds: date out of range"}));
  // The date holds the value it had reached: the start of the count.
  EXPECT_EQ(huge->SQLDateTime(), "2001-01-01 00:00:00");
}

// --- The other constructor and DeltaInits ------------------------------------------------------

TEST_F(iPhoneDateTest, FromADateKeepsTheReadingAndTakesTheLocalOffsetOfThatTime) {
  ScopedTimeZone zone("Europe/Berlin");
  ScopedPinnedNow pinned(kWinterNow);
  Date summer(2008, 7, 2, 14, 0, 0);
  // The reading becomes 12:00 with offset 0. The new date keeps 12:00 but takes Berlin's summer
  // offset of two hours, so the instant moves back by 7200 seconds, from 1215000000 to 1214992800.
  summer.GMTOffset(0);  // the same instant read on a UTC clock: 12:00
  const iPhoneDate date(summer);
  EXPECT_EQ(date.SQLDateTime(), "2008-07-02 12:00:00");
  EXPECT_EQ(date.GMTOffset(), 2);
  EXPECT_EQ(date.iPhoneSeconds(), "1214992800");
  EXPECT_EQ(date.vCalSeconds(), "236692800C");
}

TEST_F(iPhoneDateTest, DeltaInitsResetsTheDateTo2001) {
  ScopedTimeZone zone("Europe/Berlin");
  iPhoneDate date("1215000000");
  // The offset is reset with the reading: the summer date had two hours, and 978303600 is
  // 978307200 less one hour, the winter offset.
  date.DeltaInits();
  EXPECT_EQ(date.SQLDateTime(), "2001-01-01 00:00:00");
  EXPECT_EQ(date.vCalSeconds(), "0C");
  EXPECT_EQ(date.iPhoneSeconds(), "978303600");
}

// --- RelativeDate -------------------------------------------------------------------------------

struct RelativeCase {
  const char* clock;  // the date, on the local clock
  const char* expected;
};

// "Now" is Saturday 2026-12-12 10:00:00 on the local clock.
TEST_F(iPhoneDateTest, RelativeDateCountsCalendarDaysFromToday) {
  // Days are counted by the calendar, not by 24 hours: 23:59:59 of the day before is only about
  // ten hours back and still "Yesterday". Two to five days back give the weekday, and six days
  // back already give the short date. Later dates give the weekday too, even "Saturday" for the
  // same day a week ahead.
  const RelativeCase cases[] = {
      {"2026-12-12 00:00:00", "Today"},     {"2026-12-12 23:59:59", "Today"},
      {"2026-12-12 10:00:00", "Today"},     {"2026-12-11 23:59:59", "Yesterday"},
      {"2026-12-11 00:00:00", "Yesterday"}, {"2026-12-10 12:00:00", "Thursday"},
      {"2026-12-07 08:00:00", "Monday"},    {"2026-12-06 20:00:00", "12/06/26"},
      {"2025-01-01 00:00:00", "01/01/25"},  {"2026-12-13 09:00:00", "Sunday"},
      {"2026-12-14 09:00:00", "Monday"},    {"2026-12-19 09:00:00", "Saturday"},
  };
  for (const char* tz : {"UTC", "Europe/Berlin"}) {
    ScopedTimeZone zone(tz);
    // The zone must be set first, because the Date built here reads its fields on the local clock.
    ScopedPinnedNow pinned(Date(2026, 12, 12, 10, 0, 0).UnixSeconds());
    for (const RelativeCase& c : cases) {
      SCOPED_TRACE(std::string(tz) + " " + c.clock);
      Date local(2001, 1, 1);
      local.SQLDateTime(c.clock);
      EXPECT_EQ(iPhoneDate(local).RelativeDate(), c.expected);
      // The same date read from its Unix form, with a fraction of a second.
      EXPECT_EQ(iPhoneDate(std::to_string(local.UnixSeconds() + 0.75)).RelativeDate(), c.expected);
    }
  }
}

TEST_F(iPhoneDateTest, RelativeDateAcrossTheChangeToSummerTime) {
  ScopedTimeZone zone("Europe/Berlin");
  // Sunday the 29th has only 23 hours. From Saturday 01:00 to this moment 46.5 hours pass, less
  // than two full days, yet Saturday is two calendar days back and gets its weekday name.
  ScopedPinnedNow pinned(Date(2026, 3, 30, 0, 30, 0).UnixSeconds());  // Monday, after the change
  EXPECT_EQ(iPhoneDate(Date(2026, 3, 29, 23, 0, 0)).RelativeDate(), "Yesterday");
  EXPECT_EQ(iPhoneDate(Date(2026, 3, 28, 1, 0, 0)).RelativeDate(), "Saturday");
  EXPECT_EQ(iPhoneDate(Date(2026, 3, 30, 0, 10, 0)).RelativeDate(), "Today");
}

TEST_F(iPhoneDateTest, RelativeDateWordsComeFromTheTranslation) {
  MyLocalizableStrings::SetTranslation([](std::string_view key) -> std::optional<std::string> {
    if (key == "iPhoneDate.kToday") return "Aujourd'hui";
    if (key == "iPhoneDate.kYesterday") return "Hier";
    // The names are one comma-separated list that starts with Sunday. The 13th is a Sunday and
    // takes the first entry; the 10th is a Thursday, whose fifth entry is absent, and gives empty
    // text without an error.
    if (key == "iPhoneDate.kDayNames") return "dimanche,lundi";  // the rest is missing
    return std::nullopt;
  });
  ScopedPinnedNow pinned(Date(2026, 12, 12, 10, 0, 0).UnixSeconds());
  EXPECT_EQ(iPhoneDate(Date(2026, 12, 12, 8, 0, 0)).RelativeDate(), "Aujourd'hui");
  EXPECT_EQ(iPhoneDate(Date(2026, 12, 11, 8, 0, 0)).RelativeDate(), "Hier");
  EXPECT_EQ(iPhoneDate(Date(2026, 12, 13, 8, 0, 0)).RelativeDate(), "dimanche");
  EXPECT_EQ(iPhoneDate(Date(2026, 12, 10, 8, 0, 0)).RelativeDate(), "");
}

}  // namespace
}  // namespace qrv
