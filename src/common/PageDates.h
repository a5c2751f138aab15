#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>

#include "platform/time/LocalZone.h"

namespace qrv {

// The phone dates of one page or export (see iPhoneDate for the two forms of a phone date
// string), read as iPhoneDate reads them and written as Date writes them, with the work a page
// repeats for every row done once: the local zone is read when the object is made (a page makes
// one when it starts, so a zone set between pages is seen by the next page), a day's long date is
// written once per day, and the time of day is written from its digits.
//
// A text iPhoneDate would log as out of range is handed to iPhoneDate itself, which logs it, and
// its reading is taken from there: every text reads as iPhoneDate reads it.
class PageDates {
public:
  // A date's reading of the local clock: its day and its second of that day.
  struct Reading {
    std::int64_t day = 0;  // days since 1904-01-01 on the local clock
    int second = 0;        // 0..86399
  };

  PageDates();

  Reading Read(std::string_view phoneDate);

  // Date::LongDate of the reading's day, in the process's LC_TIME locale ("Wednesday, December 31,
  // 2008" in the "C" one). Valid until the next call.
  const std::string& LongDate(const Reading& reading);
  // "HH:MM" and "HH:MM:SS", as Date::ShortTime and Date::LongTime.
  static void AppendShortTime(std::string& out, const Reading& reading);
  static void AppendLongTime(std::string& out, const Reading& reading);
  // "YYYY-MM-DD HH:MM:SS", as Date::SQLDateTime.
  static void AppendSQLDateTime(std::string& out, const Reading& reading);

private:
  static Reading FromTotal(double total);

  LocalZone zone_;
  // A page's rows fall on few days: each day's text is made once.
  std::unordered_map<std::int64_t, std::string> longDates_;
};

}  // namespace qrv
