#include "views/calls_notes_calendars/CalendarView.h"

#include <cstdio>
#include <string>

#include "common/MyLocalizableStrings.h"
#include "export/ICalendar.h"
#include "platform/text/HtmlBuilder.h"
#include "platform/text/Strings.h"
#include "platform/time/Date.h"
#include "ui/navigation/PageCut.h"

namespace qrv::CalendarView {

namespace {

// Seconds from 1970-01-01 to 2001-01-01.
constexpr std::int64_t kUnixAt2001 = 978307200;

}  // namespace

ListRow CalendarRow(const CalendarEntry& calendar, const PicturePtr& picture) {
  const bool opens = calendar.count != 0;
  return ListRow{
      .lines = {ReplaceLineEndings(calendar.title, " "),
                std::to_string(calendar.count) + " " + MyLocalizableStrings::kCalendarCategoryItemLabel()},
      .mark = opens ? RowMark::Verbs : RowMark::Inert,
      .key = opens ? calendar.rowid : std::string(kBeepKey),
      .picture = picture};
}

ListRow EventRow(const EventEntry& event, const PicturePtr& picture) {
  return ListRow{.lines = {ReplaceLineEndings(event.summary, " "), StartText(event.start, event.allDay)},
                 .mark = RowMark::Verbs,
                 .key = event.rowid,
                 .picture = picture};
}

std::string MakeDateWithOffset(std::string_view seconds, std::int64_t offset) {
  const std::optional<std::int64_t> unix = ICalendar::PhoneSeconds(seconds);
  std::int64_t since2001 = (unix ? *unix : 0) + offset - kUnixAt2001;
  if (since2001 < ICalendar::kFirstSecond || since2001 > ICalendar::kLastSecond) since2001 = -kUnixAt2001;
  const ICalendar::Fields f = ICalendar::UtcFields(since2001);
  char text[40];
  std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d%s", f.year, f.month, f.day, f.hour,
                f.minute, f.second, offset == 0 ? "Z" : "");
  return text;
}

std::string StartText(std::int64_t secondsSince2001, bool allDay) {
  const double unix = static_cast<double>(secondsSince2001 + kUnixAt2001);
  Date date;
  if (allDay) {
    // The phone keeps an all-day event's day at midnight UTC, the same day in every zone.
    date.GMTOffset(0);
    date.UnixSeconds(unix);
    return date.LongDate();
  }
  // The local clock at that instant, with the daylight-saving time in force then, as messages
  // and calls show their times.
  date.GMTOffset(Date::GMTOffsetAt(unix));
  date.UnixSeconds(unix);
  return date.LongDate() + " " + date.ShortTime();
}

std::string EventPage(std::string_view calendar) {
  return PageCut::Ended(ICalendar::Html(calendar, PageCut::kPageBytes), "line", "lines",
                        "not shown in full; Export saves the whole event");
}

}  // namespace qrv::CalendarView
