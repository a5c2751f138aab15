/*
 * Converts between dates and day counts by moving the year into the 400-year cycle from 1970,
 * letting the standard library convert it there, and carrying the whole cycles back.
 */
#include "platform/time/CivilDays.h"

#include <chrono>

namespace qrv::CivilDays {

namespace {

// 400 times 365 days plus 97 leap days.
constexpr std::int64_t kDaysPer400Years = 146097;

std::int64_t FloorDiv(std::int64_t a, std::int64_t b) {
  const std::int64_t q = a / b;
  return (a % b != 0 && ((a < 0) != (b < 0))) ? q - 1 : q;
}

}  // namespace

std::int64_t DaysFromCivil(std::int64_t year, int month, std::int64_t day) {
  using namespace std::chrono;
  // The year's place in a 400-year cycle from 1970, which the library's year holds.
  const std::int64_t cycles = FloorDiv(year - 1970, 400);
  const year_month_day first{std::chrono::year{static_cast<int>(year - cycles * 400)},
                             std::chrono::month{static_cast<unsigned>(month)}, std::chrono::day{1}};
  // Year 1904 is in cycle -1 and is converted as 2304, then 146097 days come off. The day is added
  // last so that it may lie outside the month.
  return sys_days{first}.time_since_epoch().count() + cycles * kDaysPer400Years + (day - 1);
}

Civil CivilFromDays(std::int64_t days) {
  using namespace std::chrono;
  const std::int64_t cycles = FloorDiv(days, kDaysPer400Years);
  const year_month_day date{sys_days{std::chrono::days{days - cycles * kDaysPer400Years}}};
  return {static_cast<int>(date.year()) + cycles * 400, static_cast<int>(static_cast<unsigned>(date.month())),
          static_cast<int>(static_cast<unsigned>(date.day()))};
}

}  // namespace qrv::CivilDays
