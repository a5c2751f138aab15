#pragma once

#include <cstdint>

namespace qrv::CivilDays {

// Days of the proleptic Gregorian calendar, counted from 1970-01-01, for every year a 64-bit day
// count reaches. The standard library's calendar types stop at the year 32767, while dates read
// from outside (a property list's seconds, a date's fields) may lie far beyond; the calendar
// repeats every 400 years, so such a year is taken into the library's range and carried back.
struct Civil {
  std::int64_t year;
  int month;  // 1..12
  int day;    // 1..31
};

// Days from 1970-01-01 to `day` of `month` (1..12) of `year`. The day may lie outside the
// month: it counts on from the first (day 0 is the last day of the month before).
std::int64_t DaysFromCivil(std::int64_t year, int month, std::int64_t day);

// The date `days` days after 1970-01-01 (before it when negative).
Civil CivilFromDays(std::int64_t days);

}  // namespace qrv::CivilDays
