/*
 * Reads phone date strings into a day and a second of that day, and writes such readings as text.
 * Read does the sum itself for ordinary counts and leaves the rest to iPhoneDate; both ways end in
 * FromTotal. The writers need only the reading, so one Read can serve several of them.
 */
#include "common/PageDates.h"

#include <cmath>
#include <cstdio>

#include "common/iPhoneDate.h"
#include "platform/text/Strings.h"
#include "platform/time/CivilDays.h"
#include "platform/time/Date.h"

namespace qrv {

namespace {

// Counts read here without iPhoneDate: far inside the range a date holds, so neither the sum
// below nor an offset's look-up can fail.
constexpr double kPlainRange = 1e14;

// Rounds down where C++ division rounds toward zero: -1 second over 86400 gives day -1, not 0,
// which leaves second 86399 and keeps the second of the day from going negative.
std::int64_t FloorDiv(std::int64_t a, std::int64_t b) {
  const std::int64_t q = a / b;
  return (a % b != 0 && ((a < 0) != (b < 0))) ? q - 1 : q;
}

// Holds for 0 to 99 only, since a larger tens part would run past the character '9'.
void AppendTwoDigits(std::string& out, int value) {
  out += static_cast<char>('0' + value / 10);
  out += static_cast<char>('0' + value % 10);
}

}  // namespace

PageDates::PageDates() = default;

PageDates::Reading PageDates::FromTotal(double total) {
  const auto seconds = static_cast<std::int64_t>(std::floor(total));
  const std::int64_t day = FloorDiv(seconds, kSecondsPerDay);
  return {day, static_cast<int>(seconds - day * kSecondsPerDay)};
}

PageDates::Reading PageDates::Read(std::string_view phoneDate) {
  const double unixEpoch = iPhoneDate::UnixEpochReading();
  const double phoneEpoch = iPhoneDate::PhoneEpochReading();
  const bool cForm = phoneDate.find('C') != std::string_view::npos;
  const double count = cForm ? Val(ReplaceAll(phoneDate, "C", "")) : Val(phoneDate);
  // NaN fails this comparison too, so it goes to iPhoneDate like an oversized count.
  if (std::fabs(count) <= kPlainRange) {
    // The same sums, in the same order, as iPhoneDate's: the same reading to the last bit.
    double total = 0;
    if (cForm) {
      total = phoneEpoch + count;
    } else {
      // The zone offset is looked up for the moment the count names, so dates on either side of a
      // clock change each get their own; the 'C' form adds no offset.
      const double hours =
          static_cast<double>(zone_.OffsetSeconds(static_cast<std::int64_t>(std::floor(count)))) / 3600.0;
      total = unixEpoch + hours * 3600;
      total = total + count;
    }
    if (total > 0) return FromTotal(total);
  }
  return FromTotal(iPhoneDate(phoneDate).TotalSeconds());
}

const std::string& PageDates::LongDate(const Reading& reading) {
  auto known = longDates_.find(reading.day);
  if (known != longDates_.end()) return known->second;
  Date day;
  day.TotalSeconds(static_cast<double>(reading.day * kSecondsPerDay));
  return longDates_.emplace(reading.day, day.LongDate()).first->second;
}

void PageDates::AppendShortTime(std::string& out, const Reading& reading) {
  // Second 45296 gives 12, then 754 % 60 = 34, so "12:34".
  AppendTwoDigits(out, reading.second / 3600);
  out += ':';
  AppendTwoDigits(out, reading.second / 60 % 60);
}

void PageDates::AppendLongTime(std::string& out, const Reading& reading) {
  AppendShortTime(out, reading);
  out += ':';
  AppendTwoDigits(out, reading.second % 60);
}

void PageDates::AppendSQLDateTime(std::string& out, const Reading& reading) {
  static const std::int64_t days1904 = CivilDays::DaysFromCivil(1904, 1, 1);
  // The reading counts days from 1904-01-01, so that date's own day number is added to reach the
  // count CivilFromDays takes.
  const CivilDays::Civil c = CivilDays::CivilFromDays(reading.day + days1904);
  // Two pairs of digits can write only these years: 2008 becomes "20" and "08".
  if (c.year >= 0 && c.year <= 9999) {
    const int year = static_cast<int>(c.year);
    AppendTwoDigits(out, year / 100);
    AppendTwoDigits(out, year % 100);
  } else {
    char buffer[32];
    const int n = std::snprintf(buffer, sizeof buffer, "%04lld", static_cast<long long>(c.year));
    if (n > 0)
      out.append(buffer, static_cast<std::size_t>(n) < sizeof buffer ? static_cast<std::size_t>(n)
                                                                     : sizeof buffer - 1);
  }
  out += '-';
  AppendTwoDigits(out, c.month);
  out += '-';
  AppendTwoDigits(out, c.day);
  out += ' ';
  AppendLongTime(out, reading);
}

}  // namespace qrv
