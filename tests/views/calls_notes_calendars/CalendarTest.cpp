#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "CncDataSupport.h"
#include "common/StringTools.h"
#include "fixtures/SampleContent.h"
#include "fixtures/Sandbox.h"
#include "fixtures/ScopedQueryLimit.h"
#include "fixtures/SqliteFixture.h"
#include "platform/db/RecordSet.h"
#include "platform/runtime/Exceptions.h"
#include "views/calls_notes_calendars/CalendarData.h"
#include "views/calls_notes_calendars/CalendarView.h"
#include "views/calls_notes_calendars/vEvent.h"
#include "views/home/HomeData.h"

namespace qrv::test {
namespace {

constexpr double kStamp = 1794312000;  // 2026-11-10 12:00:00 UTC

class CalendarDataTest : public CncDataTest {
protected:
  CalendarData::Opened Open(const CncDevice& d) {
    device_ = Write(d);
    return CalendarData::Open(*device_);
  }
  qrvDevicePtr device_;
};

// Calendars with their counts of events (one without a summary is listed and counted, on the home
// screen too: a calendar whose one event has none opens), the event rows with their local starts,
// the one event of a key.
TEST_F(CalendarDataTest, ListsCalendarsAndEvents) {
  CncDevice d;
  d.calendars = CncCalendars();
  const CalendarData::Opened opened = Open(d);
  ASSERT_TRUE(opened.db);
  ASSERT_TRUE(opened.backup);
  const auto calendars = CalendarData::Calendars(*opened.db);
  ASSERT_TRUE(calendars);
  ASSERT_EQ(calendars->size(), 2U);
  EXPECT_EQ(CalendarView::CalendarRow((*calendars)[0], nullptr),
            (ListRow{{"Work", "3 event records"}, RowMark::Verbs, (*calendars)[0].rowid}));
  EXPECT_EQ(CalendarView::CalendarRow((*calendars)[1], nullptr),
            (ListRow{{"Empty", "1 event records"}, RowMark::Verbs, (*calendars)[1].rowid}));

  RecordSetPtr events = CalendarData::EventsOf(*opened.db, (*calendars)[0].rowid);
  ASSERT_TRUE(events);
  const std::vector<EventEntry> entries = CalendarData::Entries(*events);
  ASSERT_EQ(entries.size(), 3U);
  EXPECT_EQ(HomeData::Read(*device_, Source::Backup, true, false).events, 4);
  // The start on the local clock of its instant (10:00 UTC; New York is on summer time from
  // March 14th).
  const std::pair<const char*, const char*> zones[] = {{"UTC", "Monday, March 15, 2010 10:00"},
                                                       {"America/New_York", "Monday, March 15, 2010 06:00"},
                                                       {"Asia/Kolkata", "Monday, March 15, 2010 15:30"}};
  for (const auto& [tz, start] : zones) {
    ScopedTimeZone zone(tz);
    EXPECT_EQ(CalendarView::EventRow(entries[0], nullptr),
              (ListRow{{"Lunch, team", start}, RowMark::Verbs, entries[0].rowid}))
        << tz;
    // No summary: the row begins with an empty line; a fraction of a second changes nothing.
    EXPECT_EQ(CalendarView::EventRow(entries[1], nullptr).lines, (std::vector<std::string>{"", start}));
  }
  RecordSetPtr one = CalendarData::Event(*opened.db, entries[2].rowid);
  ASSERT_TRUE(one);
  ASSERT_EQ(one->RecordCount(), 1);
  EXPECT_EQ(one->Field("summary").StringValue(), "Holiday");
  EXPECT_EQ(CalendarData::Event(*opened.db, "999")->RecordCount(), 0);
  EXPECT_EQ(CalendarData::Event(*opened.db, "1 OR 1=1")->RecordCount(), 0);
}

// The events of a calendar as one file: each event's UID from the device and its key, the same
// text on every call and from a set already read to its end, read back by python3-icalendar.
TEST_F(CalendarDataTest, WritesTheEventsOfTheDatabase) {
  CncDevice d;
  d.calendars = CncCalendars();
  const CalendarData::Opened opened = Open(d);
  ASSERT_TRUE(opened.db);
  RecordSetPtr events = CalendarData::EventsOf(*opened.db, "1");
  ASSERT_TRUE(events);
  while (!events->IsEOF()) events->MoveNext();
  vEvent calendar(events, d.identifier, kStamp);
  const std::string text = calendar.text();
  EXPECT_EQ(calendar.text(), text);
  const std::string uid1 = StringTools::asHash(d.identifier + ":1");
  const std::string head =
      "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Halverin//Quorvane//EN\r\nBEGIN:VEVENT\r\nUID:" + uid1 +
      "\r\nDTSTAMP:20261110T120000Z\r\nDTSTART:20100315T100000Z\r\n";
  EXPECT_EQ(text.substr(0, head.size()), head);
  EXPECT_NE(text.find("DTSTART;VALUE=DATE:20100315\r\nDTEND;VALUE=DATE:20100316\r\nSUMMARY:Holiday\r\n"
                      "DESCRIPTION:two\\nlines\r\n"),
            std::string::npos);
  EXPECT_EQ(IcsProblems(text), "");
  EXPECT_EQ(ReadIcsWithPython(text), uid1 + "|2010-03-15T10:00:00+00:00|Lunch, team\n" +
                                         StringTools::asHash(d.identifier + ":2") +
                                         "|2010-03-15T10:00:00+00:00|\n" +
                                         StringTools::asHash(d.identifier + ":3") + "|2010-03-15|Holiday\n");
  EXPECT_NE(calendar.HTML().find("<div><b>SUMMARY:</b>Lunch\\, team</div>"), std::string::npos);
}

// Dates that are no dates read as 2001-01-01 in the list and the file alike, which still parse;
// long texts in two- and four-byte characters and markup fold and stay text.
TEST_F(CalendarDataTest, HostileEventsListAndParse) {
  std::string accents;
  std::string emoji;
  for (int i = 0; i < 150; ++i) accents += "\xC3\xA9";
  for (int i = 0; i < 75; ++i) emoji += "\xF0\x9F\x8E\x89";
  CncDevice d;
  d.calendarScript =
      "CREATE TABLE Calendar(ROWID INTEGER PRIMARY KEY, title TEXT);"
      "CREATE TABLE Event(ROWID INTEGER PRIMARY KEY, calendar_id INTEGER, summary TEXT, location TEXT,"
      " description TEXT, start_date, end_date, all_day INTEGER);"
      "INSERT INTO Calendar VALUES(1, '<b>Work</b>');"
      "INSERT INTO Event VALUES(1, 1, NULL, NULL, NULL, NULL, NULL, NULL);"
      "INSERT INTO Event VALUES(2, 1, 'neg', '', '', -86400, -1, 0);"
      "INSERT INTO Event VALUES(3, 1, 'year 1', '', '', -63113904000, -63113904000, 1);"
      "INSERT INTO Event VALUES(4, 1, 'year 9999', '', '', 252423993599, 252423993599, 0);"
      "INSERT INTO Event VALUES(5, 1, 'huge', '', '', 1e300, 'tomorrow " +
      emoji.substr(0, 40) +
      "', 0);"
      "INSERT INTO Event VALUES(6, 1, 'after 2038', '', '', 1200000000, 1200003600, 0);"
      "INSERT INTO Event VALUES(7, 1, '" +
      accents + "', '<script>x</script>', '" + emoji + "', 290340000, 290343600, 0);";
  const CalendarData::Opened opened = Open(d);
  ASSERT_TRUE(opened.db);
  RecordSetPtr events = CalendarData::EventsOf(*opened.db, "1");
  ASSERT_TRUE(events);
  log.Clear();
  const std::vector<EventEntry> entries = CalendarData::Entries(*events);
  ASSERT_EQ(entries.size(), 7U);
  EXPECT_TRUE(log.ConsoleHas("vEvent: the date start_date of event 5 "));
  // Event 3 takes the whole day: its row shows the day alone.
  const std::vector<std::string> lines = {"Monday, January 1, 2001 00:00", "Sunday, December 31, 2000 00:00",
                                          "Monday, January 1, 1",          "Friday, December 31, 9999 23:59",
                                          "Monday, January 1, 2001 00:00", "Monday, January 10, 2039 21:20",
                                          "Monday, March 15, 2010 10:00"};
  for (std::size_t i = 0; i < entries.size(); ++i) {
    EXPECT_EQ(CalendarView::EventRow(entries[i], nullptr).lines[1], lines[i]) << i;
  }
  const std::string text = vEvent(events, d.identifier, kStamp).text();
  // The date's text is quoted in part: the part ends between characters.
  ASSERT_TRUE(log.ConsoleHas("vEvent: the date end_date of event 5 'tomorrow "));
  for (const std::string& line : log.Console()) EXPECT_TRUE(IsValidUTF8(line)) << line;
  EXPECT_EQ(IcsProblems(text), "");
  const std::string python = ReadIcsWithPython(text);
  for (const std::string& start : std::vector<std::string>{
           "|2001-01-01T00:00:00+00:00|\n", "|2000-12-31T00:00:00+00:00|neg", "|0001-01-01|year 1",
           "|9999-12-31T23:59:59+00:00|year 9999", "|2001-01-01T00:00:00+00:00|huge",
           "|2039-01-10T21:20:00+00:00|after 2038", "|2010-03-15T10:00:00+00:00|" + accents}) {
    EXPECT_NE(python.find(start), std::string::npos) << start << "\n" << python;
  }
  const std::string html = vEvent(events, d.identifier, kStamp).HTML();
  EXPECT_EQ(html.find("<script"), std::string::npos);
  EXPECT_NE(html.find("&lt;script&gt;x&lt;/script&gt;"), std::string::npos);
}

// Every calendar of the sample devices as a file that both readers take, and a list of its
// events whose dates are the file's.
TEST_F(CalendarDataTest, TheSampleCalendarsParse) {
  for (int device = 0; device < 5; ++device) {
    SCOPED_TRACE(device);
    CncDevice d;
    d.folder = "sample-" + std::to_string(device);
    d.calendars = SampleCalendars(device);
    const CalendarData::Opened opened = Open(d);
    ASSERT_TRUE(opened.db);
    const auto calendars = CalendarData::Calendars(*opened.db);
    ASSERT_TRUE(calendars);
    ASSERT_EQ(calendars->size(), d.calendars.size());
    for (const CalendarEntry& calendar : *calendars) {
      RecordSetPtr events = CalendarData::EventsOf(*opened.db, calendar.rowid);
      ASSERT_TRUE(events);
      const std::string text = vEvent(events, d.identifier, kStamp).text();
      EXPECT_EQ(IcsProblems(text), "");
      const std::string python = ReadIcsWithPython(text);
      EXPECT_EQ(static_cast<int>(std::count(python.begin(), python.end(), '\n')), events->RecordCount());
    }
  }
}

// A later schema (events in CalendarItem), an endless view as Event, or no database: nothing to
// open, said in the log.
TEST_F(CalendarDataTest, UnreadableCalendarsOpenNothing) {
  ScopedQueryLimit limit(5);
  for (const auto& [what, script] : std::vector<std::pair<std::string, std::optional<std::string>>>{
           {"later schema", std::string("CREATE TABLE Calendar(ROWID INTEGER PRIMARY KEY, title);"
                                        "CREATE TABLE CalendarItem(ROWID INTEGER PRIMARY KEY, summary);")},
           {"endless", "CREATE TABLE Calendar(ROWID INTEGER PRIMARY KEY, title);" +
                           EndlessViewSql("Event", {"calendar_id", "summary", "start_date"})},
           {"none", std::nullopt}}) {
    SCOPED_TRACE(what);
    CncDevice d;
    d.folder = what;
    d.calendarScript = script;
    d.noCalendar = !script;
    log.Clear();
    EXPECT_FALSE(Open(d).db);
    EXPECT_TRUE(log.ConsoleHas("Main.Calendars: "));
  }
}

// The members a caller may use that no screen does: the calendar frame, the phone dates of the
// current row, and the two constants; the same in every time zone.
TEST(vEventMembersTest, TheFrameTheRowsDatesAndTheConstants) {
  const std::string head = "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Halverin//Quorvane//EN\r\n";
  const std::pair<std::string, std::string> frames[] = {
      {"", head + "\r\nEND:VCALENDAR\r\n"},
      {"BEGIN:VEVENT\r\nEND:VEVENT", head + "BEGIN:VEVENT\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n"},
      {"X:1\r\n", head + "X:1\r\nEND:VCALENDAR\r\n"},
  };
  for (const auto& [body, framed] : frames) EXPECT_EQ(vEvent::calwrapper(body), framed) << body;

  for (const char* tz : {"UTC", "America/New_York", "Asia/Kolkata"}) {
    SCOPED_TRACE(tz);
    ScopedTimeZone zone(tz);
    Database db;
    ASSERT_TRUE(db.Connect());
    RecordSetPtr rows = db.SQLSelect(
        "SELECT 290340000 AS start_date, 290343600.5 AS end_date UNION ALL SELECT '', 'no number'");
    ASSERT_NE(rows, nullptr);
    vEvent event(rows, "id", kStamp);
    struct Case {
      std::string start;
      std::string finish;
    };
    const Case dates[] = {{"20100315T100000Z", "20100315T110000Z"}, {"20010101T000000Z", "20010101T000000Z"}};
    for (const Case& c : dates) {
      EXPECT_EQ(event.start().vCalDate(), c.start);
      EXPECT_EQ(event.finish().vCalDate(), c.finish);
      rows->MoveNext();
    }
    EXPECT_EQ(vEvent::Util_MakeCalDate("290340000").vCalDate(), "20100315T100000Z");
    EXPECT_EQ(vEvent::datestringOLD(Date(2010, 3, 15)), "");
    EXPECT_EQ(vEvent::offset2k1OLD(), 978307200);
    EXPECT_EQ(vEvent::epochOLD(), 2082844800);
  }
  // Without a record set there is no row to read.
  EXPECT_THROW(vEvent(nullptr, "id", kStamp).start(), NilObjectException);
}

TEST(CalendarViewTest, DateWithOffset) {
  for (const char* tz : {"UTC", "Asia/Kolkata"}) {
    ScopedTimeZone zone(tz);
    EXPECT_EQ(CalendarView::MakeDateWithOffset("1268647200", 0), "2010-03-15T10:00:00Z");
    EXPECT_EQ(CalendarView::MakeDateWithOffset("1268647200", 3600), "2010-03-15T11:00:00");
    EXPECT_EQ(CalendarView::MakeDateWithOffset("no number", 0), "1970-01-01T00:00:00Z");
    EXPECT_EQ(CalendarView::MakeDateWithOffset("3000000000", 0), "2065-01-24T05:20:00Z");
  }
}

}  // namespace
}  // namespace qrv::test
