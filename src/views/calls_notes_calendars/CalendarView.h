#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/gui/Picture.h"
#include "ui/controls/ListRow.h"
#include "views/calls_notes_calendars/CalendarData.h"

namespace qrv::CalendarView {

// A calendar's row: its title and "<count> event records". A calendar with counted events offers
// its verbs under its ROWID; one without is greyed and beeps.
ListRow CalendarRow(const CalendarEntry& calendar, const PicturePtr& picture);

// An event's row: its summary (an empty line for none) and its start (StartText); it offers its
// verbs under its ROWID.
ListRow EventRow(const EventEntry& event, const PicturePtr& picture);

// The UTC date and time of a number of Unix seconds given as text (its leading number; none, or
// one outside the years 1 to 9999, reads as 0) plus `offset`: "YYYY-MM-DDTHH:MM:SS", followed by
// "Z" when the offset is 0.
std::string MakeDateWithOffset(std::string_view seconds, std::int64_t offset);

// The start of an event (seconds since 2001-01-01 UTC) as the event list shows it: on the local
// clock of that instant, daylight-saving time included (long date, a blank, short time); an
// all-day event's day alone (long date), the same in every zone.
std::string StartText(std::int64_t secondsSince2001, bool allDay = false);

// The event page's fragment: the event's iCalendar text as ICalendar::Html shows it, cut at
// PageCut::kPageBytes (a description of megabytes shows its first part), and when it was cut, a
// line saying how many of its lines are not shown in full and that Export saves the whole event.
std::string EventPage(std::string_view calendar);

}  // namespace qrv::CalendarView
