#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "export/ICalendar.h"
#include "fixtures/CallsNotesCalendarsFixtures.h"
#include "fixtures/Sandbox.h"
#include "fixtures/UnseenBackupFixtures.h"
#include "platform/text/Strings.h"

namespace qrv::test {
namespace {

using ICalendar::Event;

constexpr char kStamp[] = "20261110T120000Z";
constexpr char kFrame[] = "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Halverin//Quorvane//EN\r\n";

Event Lunch() {
  Event e;
  e.uid = "u1";
  e.start = 290340000;
  e.end = 290343600;
  e.summary = "Lunch, team";
  e.location = "Room 4; east";
  return e;
}

// The file as written, byte for byte: frame, UID and DTSTAMP first in each event, the values
// escaped, CR LF after every line including the last.
TEST(ICalendarTest, WritesTheCalendarByteForByte) {
  Event allDay = Lunch();
  allDay.uid = "u2";
  allDay.allDay = true;
  allDay.start = 290304000;
  allDay.end = 290390400;
  allDay.summary = "";
  allDay.description = "two\r\nlines\\ and\ttab";
  allDay.location = "";

  EXPECT_EQ(
      ICalendar::Calendar({Lunch(), allDay}, kStamp),
      std::string(kFrame) +
          "BEGIN:VEVENT\r\nUID:u1\r\nDTSTAMP:20261110T120000Z\r\nDTSTART:20100315T100000Z\r\n"
          "DTEND:20100315T110000Z\r\nSUMMARY:Lunch\\, team\r\nDESCRIPTION:\r\nLOCATION:Room 4\\; east\r\n"
          "END:VEVENT\r\n"
          "BEGIN:VEVENT\r\nUID:u2\r\nDTSTAMP:20261110T120000Z\r\nDTSTART;VALUE=DATE:20100315\r\n"
          "DTEND;VALUE=DATE:20100316\r\nSUMMARY:\r\nDESCRIPTION:two\\nlines\\\\ and tab\r\nLOCATION:\r\n"
          "END:VEVENT\r\nEND:VCALENDAR\r\n");
  EXPECT_EQ(ICalendar::Calendar({}, kStamp), std::string(kFrame) + "\r\nEND:VCALENDAR\r\n");
}

// Dates are the phone's seconds since 2001 in UTC whatever the zone; what is no number or lies
// outside the years 1 to 9999 is refused (the callers read it as 2001-01-01).
TEST(ICalendarTest, DatesAreUtcAndBounded) {
  struct Case {
    std::string stored;
    std::optional<std::int64_t> seconds;
    std::string written;
  };
  const std::vector<Case> cases = {
      {"290340000", 290340000, "20100315T100000Z"},
      {"290340000.75", 290340000, "20100315T100000Z"},
      {"-0.5", -1, "20001231T235959Z"},
      {"0", 0, "20010101T000000Z"},
      {"1200000000", 1200000000, "20390110T212000Z"},  // after 2038
      {std::to_string(ICalendar::kFirstSecond), ICalendar::kFirstSecond, "00010101T000000Z"},
      {std::to_string(ICalendar::kLastSecond), ICalendar::kLastSecond, "99991231T235959Z"},
      {std::to_string(ICalendar::kFirstSecond - 1), std::nullopt, ""},
      {std::to_string(ICalendar::kLastSecond + 1), std::nullopt, ""},
      {"1e300", std::nullopt, ""},
      {"inf", std::nullopt, ""},
      {"nan", std::nullopt, ""},
      {"tomorrow", std::nullopt, ""},
      {"12abc", 12, "20010101T000012Z"},
      {"0x1F", 0, "20010101T000000Z"},
  };
  for (const std::string tz : {"UTC", "America/New_York", "Asia/Kolkata"}) {
    ScopedTimeZone zone(tz);
    for (const Case& c : cases) {
      SCOPED_TRACE(tz + " " + c.stored);
      EXPECT_EQ(ICalendar::PhoneSeconds(c.stored), c.seconds);
      if (c.seconds) {
        EXPECT_EQ(ICalendar::DateTimeText(*c.seconds), c.written);
      }
    }
  }
  EXPECT_EQ(ICalendar::StampText(1794312000.9), "20261110T120000Z");
}

// Lines longer than 75 octets fold with CR LF and a blank, never inside a character; control
// characters in a value become blanks; our check and python3-icalendar both read the result.
TEST(ICalendarTest, LongValuesFoldOnCharacterBoundaries) {
  std::string accents;
  std::string emoji;
  for (int i = 0; i < 150; ++i) accents += "\xC3\xA9";
  for (int i = 0; i < 75; ++i) emoji += "\xF0\x9F\x8E\x89";
  for (const std::string& value : {accents, emoji, std::string(300, 'x')}) {
    const std::string folded = ICalendar::Fold("SUMMARY:" + value);
    std::string unfolded;
    std::size_t start = 0;
    while (true) {
      const std::size_t end = folded.find("\r\n", start);
      const std::string line = folded.substr(start, end - start);
      EXPECT_LE(line.size(), 75U);
      unfolded += start == 0 ? line : line.substr(1);
      if (end == std::string::npos) break;
      EXPECT_EQ(folded[end + 2], ' ');
      start = end + 2;
    }
    EXPECT_EQ(unfolded, "SUMMARY:" + value);
  }
  EXPECT_EQ(ICalendar::Fold(std::string(75, 'a')), std::string(75, 'a'));
  EXPECT_EQ(ICalendar::Fold(std::string(76, 'a')), std::string(75, 'a') + "\r\n a");
  EXPECT_EQ(ICalendar::EscapeText(std::string("a\x01"
                                              "b\x7F"
                                              "c\x1B",
                                              6)),
            "a b c ");

  Event e = Lunch();
  e.summary = accents + "<script>&";
  e.description = emoji;
  Event second = Lunch();
  second.uid = "u2";
  const std::string file = ICalendar::Calendar({e, second}, kStamp);
  EXPECT_EQ(IcsProblems(file), "");
  EXPECT_EQ(ReadIcsWithPython(file), "u1|2010-03-15T10:00:00+00:00|" + accents +
                                         "<script>&\nu2|2010-03-15T10:00:00+00:00|Lunch, team\n");
}

// An all-day event's end is exclusive: it is written as the day after its last day, whether the
// phone ended it on the last second of that day or on the next midnight. python3-icalendar and
// our own check read every event as lasting its days.
TEST(ICalendarTest, AllDayEventsEndOnTheDayAfterTheirLastDay) {
  constexpr std::int64_t kDay = 86400;
  constexpr std::int64_t k0714 = 300758400;  // 2010-07-14 00:00:00 UTC
  struct Case {
    const char* what;
    std::int64_t start;
    std::int64_t end;
    const char* dtend;
  };
  const std::vector<Case> cases = {
      {"ends on its last second", k0714, k0714 + kDay - 1, "20100715"},
      {"ends at the next midnight", k0714, k0714 + kDay, "20100715"},
      {"three days", k0714, k0714 + 3 * kDay - 1, "20100717"},
      {"no length", k0714, k0714, "20100715"},
      {"ends before it starts", k0714, k0714 - 5 * kDay, "20100715"},
      {"before 2001", -kDay, -1, "20010101"},
      {"the last day there is", ICalendar::kLastSecond - kDay + 1, ICalendar::kLastSecond, "99991231"},
  };
  std::vector<Event> events;
  std::string spans;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Event e;
    e.uid = c.what;
    e.allDay = true;
    e.start = c.start;
    e.end = c.end;
    e.summary = c.what;
    const std::string file = ICalendar::Calendar({e}, kStamp);
    EXPECT_NE(file.find(std::string("DTEND;VALUE=DATE:") + c.dtend + "\r\n"), std::string::npos) << file;
    if (c.start != ICalendar::kLastSecond - kDay + 1) {
      events.push_back(e);
      const std::string start = ICalendar::DateText(c.start);
      const std::string end = c.dtend;
      spans += std::string(c.what) + "|" + start.substr(0, 4) + "-" + start.substr(4, 2) + "-" +
               start.substr(6) + "|" + end.substr(0, 4) + "-" + end.substr(4, 2) + "-" + end.substr(6) + "\n";
    }
  }
  // (A year of five digits is beyond what Python's dates hold: the last day stays out of its file.)
  const std::string file = ICalendar::Calendar(events, kStamp);
  EXPECT_EQ(IcsProblems(file), "");
  EXPECT_EQ(ReadIcsSpansWithPython(file), spans);
  // Our check finds the fault it looks for.
  EXPECT_NE(IcsProblems(ReplaceAll(file, "DTEND;VALUE=DATE:20100715", "DTEND;VALUE=DATE:20100714")), "");
}

// The page: a div per line as the reader sees it (unfolded), escaped, with only the name bold.
TEST(ICalendarTest, TheHtmlShowsEachUnfoldedLineEscaped) {
  Event e = Lunch();
  e.summary = "Lunch at 12:30 <b>&amp;</b>" + std::string(80, 'z');
  const std::string html = ICalendar::Html(ICalendar::Calendar({e}, kStamp));
  EXPECT_NE(html.find("<div><b>SUMMARY:</b>Lunch at 12:30 &lt;b&gt;&amp;amp\\;&lt;/b&gt;" +
                      std::string(80, 'z') + "</div>"),
            std::string::npos)
      << html;
  EXPECT_EQ(html.find("<div><b>BEGIN:</b>VCALENDAR</div><div><b>VERSION:</b>2.0</div>"), 0U);
  EXPECT_EQ(html.find("\r"), std::string::npos);
  EXPECT_NE(
      ICalendar::Html(ICalendar::Calendar({}, kStamp)).find("<div></div><div><b>END:</b>VCALENDAR</div>"),
      std::string::npos);
}

// The page of a calendar's first part: a line starts only while the page is shorter than the
// bound, a line that reaches it is cut there (its name too), every div is closed, and the lines
// not shown in full are counted. A folded line is one line wherever the cut falls.
TEST(ICalendarTest, TheHtmlOfALongCalendarIsItsFirstPart) {
  const std::string text = "A:1\r\nB:2\r\n C\r\nD";
  const std::string whole = "<div><b>A:</b>1</div><div><b>B:</b>2C</div><div>D</div>";
  ASSERT_EQ(ICalendar::Html(text), whole);
  struct Case {
    std::size_t limit;
    std::string html;
    std::int64_t leftOut;
  } cases[] = {
      {whole.size(), whole, 0},
      {std::string("<div><b>A:</b>1</div><div><b>B:</b>2C").size(),
       "<div><b>A:</b>1</div><div><b>B:</b>2C</div>", 1},
      {std::string("<div><b>A:</b>1</div><div><b>B:</b>2").size(),
       "<div><b>A:</b>1</div><div><b>B:</b>2</div>", 2},
      {std::string("<div><b>A").size(), "<div><b>A</b></div>", 3},
      {0, "", 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.limit);
    const HtmlPart part = ICalendar::Html(text, c.limit);
    EXPECT_EQ(part.html, c.html);
    EXPECT_EQ(part.leftOut, c.leftOut);
  }
  // A description of two megabytes, folded as the file writes it: its first part, the lines
  // after it counted.
  Event e = Lunch();
  e.description = std::string(2 << 20, '<');
  const HtmlPart part = ICalendar::Html(ICalendar::Calendar({e}, kStamp), 1000);
  EXPECT_LE(part.html.size(), 1000U + std::string("</div>").size());
  EXPECT_TRUE(part.html.ends_with("&lt;&lt;</div>")) << part.html;
  EXPECT_EQ(part.leftOut, 4);
}

}  // namespace
}  // namespace qrv::test
