/*
 * Keeps a date as two numbers, the local reading in seconds since 1904 (total_) and its offset
 * from UTC (offsetSeconds_), and derives the rest from them. Field getters split the reading with
 * GetFields; field setters change one field and rebuild the reading with SetFields, which carries
 * overflow and ends in the range check of TotalSeconds. Setting fields keeps the offset, while the
 * constructors ask Clock for it. ParseISO, ParseUS and ParseWords read texts through DateScanner;
 * texts are written from the same fields, some by strftime in the current locale.
 */
#include "platform/time/Date.h"

#include <array>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <optional>
#include <vector>

#include "platform/runtime/Exceptions.h"
#include "platform/text/Strings.h"
#include "platform/time/CivilDays.h"
#include "platform/time/Clock.h"

namespace qrv {

namespace {

// Readings and instants a date holds: well inside what a double counts exactly and what the
// calendar arithmetic below can do in 64-bit integers.
constexpr double kLimit = 1e15;
constexpr double kMaxOffsetHours = 24;

// Rounds down where / rounds towards zero, so -1 divided by 86400 gives -1 and a moment before the
// epoch falls in the day before it.
long long FloorDiv(long long a, long long b) {
  const long long q = a / b;
  return (a % b != 0 && ((a < 0) != (b < 0))) ? q - 1 : q;
}

using CivilDays::CivilFromDays;
using CivilDays::DaysFromCivil;

bool IsLeapYear(long long y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

long long DaysInMonth(long long y, long long m) {
  static constexpr std::array<long long, 12> kDays{31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return (m == 2 && IsLeapYear(y)) ? 29 : kDays[static_cast<std::size_t>(m - 1)];
}

// Days from 1904-01-01 back to 1970-01-01 (negative), and the same in seconds.
const long long kDays1904 = DaysFromCivil(1904, 1, 1);
// Positive: 24107 days, or 2082844800 seconds. It is computed from kDays1904 at start-up, so it
// must stay below it.
const double kSeconds1904To1970 = -static_cast<double>(kDays1904 * kSecondsPerDay);

void CheckRange(double seconds, const char* what) {
  // Negated so that NaN, for which <= is false, is refused too. Callers check before casting to
  // long long, where a value out of range would be undefined.
  if (!(std::fabs(seconds) <= kLimit)) throw OutOfBoundsException(std::string(what) + ": date out of range");
}

std::string Strftime(const char* format, const std::tm& tm) {
  char buffer[256];
  const std::size_t n = std::strftime(buffer, sizeof buffer, format, &tm);
  return std::string(buffer, n);
}

// --- Reading dates ------------------------------------------------------------------------------

struct ParsedDate {
  long long year = 0;
  long long month = 0;
  long long day = 0;
  long long hour = 0;
  long long minute = 0;
  long long second = 0;
  bool hasTime = false;
};

// Reads a text from left to right for the parsers. A failed Char or Name leaves the position
// alone, but a failed Digits or Time may have moved it and filled its output, so a parser then
// gives up or rewinds. It only views the text, which must outlive it.
class DateScanner {
public:
  explicit DateScanner(std::string_view text) : text_(text) {}

  bool AtEnd() const { return pos_ >= text_.size(); }
  std::size_t Position() const { return pos_; }
  void Rewind(std::size_t pos) { pos_ = pos; }

  bool Char(char c) {
    if (AtEnd() || text_[pos_] != c) return false;
    ++pos_;
    return true;
  }

  // At least one space.
  bool Spaces() {
    const std::size_t start = pos_;
    while (!AtEnd() && text_[pos_] == ' ') ++pos_;
    return pos_ > start;
  }

  // Between `least` and `most` decimal digits; `count` receives how many there were.
  bool Digits(int least, int most, long long& value, int* count = nullptr) {
    int n = 0;
    value = 0;
    while (n < most && !AtEnd() && text_[pos_] >= '0' && text_[pos_] <= '9') {
      value = value * 10 + (text_[pos_] - '0');
      ++pos_;
      ++n;
    }
    if (count != nullptr) *count = n;
    return n >= least;
  }

  // One of `names` (ignoring case), longest first; gives its index.
  bool Name(const std::vector<std::string>& names, std::size_t& index) {
    std::size_t best = 0;
    bool found = false;
    for (std::size_t i = 0; i < names.size(); ++i) {
      const std::string& name = names[i];
      if (name.empty() || name.size() > text_.size() - pos_) continue;
      if (!CIEquals(text_.substr(pos_, name.size()), name)) continue;
      // The longest match wins: in "June 5, 2024", taking "Jun" would leave an "e" where a space
      // is due.
      if (!found || name.size() > names[best].size()) {
        best = i;
        found = true;
      }
    }
    if (!found) return false;
    pos_ += names[best].size();
    index = best;
    return true;
  }

  // "H:MM" or "H:MM:SS", optionally followed by AM or PM.
  bool Time(ParsedDate& out) {
    if (!Digits(1, 2, out.hour) || !Char(':') || !Digits(2, 2, out.minute)) return false;
    if (Char(':') && !Digits(2, 2, out.second)) return false;
    const std::size_t beforeMeridiem = pos_;
    Spaces();
    static const std::vector<std::string> kMeridiem{"AM", "PM"};
    std::size_t which = 0;
    if (Name(kMeridiem, which)) {
      if (out.hour < 1 || out.hour > 12) return false;
      // 12 counts as 0 before the 12 of PM is added: 12 AM gives 0, 12 PM gives 12, 3 PM gives 15.
      out.hour = out.hour % 12 + (which == 1 ? 12 : 0);
    } else {
      Rewind(beforeMeridiem);
    }
    out.hasTime = true;
    return out.hour <= 23 && out.minute <= 59 && out.second <= 59;
  }

  // Nothing more, or a separator and a time, then the end.
  bool OptionalTime(ParsedDate& out, bool allowT) {
    if (AtEnd()) return true;
    // A T is tried only when the form allows it; otherwise at least one space is needed, which
    // also refuses a fifth digit of a year.
    if (!(allowT && Char('T')) && !Spaces()) return false;
    return Time(out) && AtEnd();
  }

private:
  std::string_view text_;
  std::size_t pos_ = 0;
};

bool ValidDate(const ParsedDate& d) {
  // The month is checked before DaysInMonth uses it as an array index, so the order of these tests
  // matters.
  return d.year >= 1 && d.year <= 9999 && d.month >= 1 && d.month <= 12 && d.day >= 1 &&
         d.day <= DaysInMonth(d.year, d.month);
}

// YYYY-MM-DD, optionally followed by a time.
std::optional<ParsedDate> ParseISO(std::string_view text) {
  DateScanner s(text);
  ParsedDate d;
  if (!s.Digits(4, 4, d.year) || !s.Char('-') || !s.Digits(1, 2, d.month) || !s.Char('-') ||
      !s.Digits(1, 2, d.day) || !s.OptionalTime(d, true) || !ValidDate(d)) {
    return std::nullopt;
  }
  return d;
}

// M/D/YYYY or M/D/YY, optionally followed by a time.
std::optional<ParsedDate> ParseUS(std::string_view text) {
  DateScanner s(text);
  ParsedDate d;
  int yearDigits = 0;
  if (!s.Digits(1, 2, d.month) || !s.Char('/') || !s.Digits(1, 2, d.day) || !s.Char('/') ||
      !s.Digits(1, 4, d.year, &yearDigits) || (yearDigits != 2 && yearDigits != 4)) {
    return std::nullopt;
  }
  // 69 becomes 1969 and 68 becomes 2068. The count of digits decides, so "0069" stays the year 69.
  if (yearDigits == 2) d.year += d.year >= 69 ? 1900 : 2000;
  if (!s.OptionalTime(d, false) || !ValidDate(d)) return std::nullopt;
  return d;
}

// The names strftime writes in the current LC_TIME locale.
std::vector<std::string> LocaleNames(const char* format, int count, int std::tm::*field) {
  std::vector<std::string> names;
  for (int i = 0; i < count; ++i) {
    std::tm tm{};
    tm.*field = i;
    names.push_back(Strftime(format, tm));
  }
  return names;
}

// [Weekday, ]Month D, YYYY, optionally followed by a time: the long and abbreviated date forms.
std::optional<ParsedDate> ParseWords(std::string_view text) {
  // The names are asked for on each call, so they follow a change of locale. Long months take
  // places 0 to 11 and short ones 12 to 23.
  std::vector<std::string> months = LocaleNames("%B", 12, &std::tm::tm_mon);
  const std::vector<std::string> shortMonths = LocaleNames("%b", 12, &std::tm::tm_mon);
  months.insert(months.end(), shortMonths.begin(), shortMonths.end());
  std::vector<std::string> weekdays = LocaleNames("%A", 7, &std::tm::tm_wday);
  const std::vector<std::string> shortWeekdays = LocaleNames("%a", 7, &std::tm::tm_wday);
  weekdays.insert(weekdays.end(), shortWeekdays.begin(), shortWeekdays.end());

  DateScanner s(text);
  ParsedDate d;
  std::size_t index = 0;
  // The weekday is read and dropped, not compared with the date. Name may have matched just the
  // start of a month's name, as "mar" does in "marzo", so without a comma the scan starts over.
  if (s.Name(weekdays, index) && s.Char(',')) {
    s.Spaces();
  } else {
    s.Rewind(0);
  }
  if (!s.Name(months, index)) return std::nullopt;
  // With English names, "Sep" is found at 20, and 20 % 12 + 1 gives 9.
  d.month = static_cast<long long>(index % 12) + 1;
  if (!s.Spaces() || !s.Digits(1, 2, d.day) || !s.Char(',')) return std::nullopt;
  s.Spaces();
  if (!s.Digits(1, 4, d.year) || !s.OptionalTime(d, false) || !ValidDate(d)) return std::nullopt;
  return d;
}

}  // namespace

// --- Construction -------------------------------------------------------------------------------

Date::Date() {
  const double now = Clock::Now();
  CheckRange(now, "Date");
  offsetSeconds_ = static_cast<double>(Clock::LocalOffsetSeconds(static_cast<long long>(std::floor(now))));
  TotalSeconds(now + kSeconds1904To1970 + offsetSeconds_);
}

Date::Date(int year, int month, int day, int hour, int minute, int second) {
  SetFields({year, month, day, hour, minute, second});
  // The instant is the reading minus the offset, and the offset is the one in force at the
  // instant. Away from a daylight-saving change the offsets a day before and a day after agree;
  // near one, the offset that reproduces itself is the answer, the earlier one when both do (a
  // repeated hour) or neither does (a skipped hour).
  const auto localAsUnix = static_cast<long long>(total_ - kSeconds1904To1970);
  const long long before = Clock::LocalOffsetSeconds(localAsUnix - kSecondsPerDay);
  const long long after = Clock::LocalOffsetSeconds(localAsUnix + kSecondsPerDay);
  const auto holds = [&](long long offset) {
    return Clock::LocalOffsetSeconds(localAsUnix - offset) == offset;
  };
  // New York, 10 March 2024, 03:30: before is -18000 and points to 08:30 UTC, where -14400 is in
  // force, so it does not hold; after is -14400 and does. For the skipped 02:30 neither holds, and
  // -18000 is taken with the reading unchanged.
  offsetSeconds_ = static_cast<double>((!holds(before) && holds(after)) ? after : before);
}

// --- Seconds and offset -------------------------------------------------------------------------

void Date::TotalSeconds(double value) {
  // The offset stays, so moving the reading moves the instant by the same amount. Checking first
  // leaves the date as it was when this throws.
  CheckRange(value, "Date.TotalSeconds");
  total_ = value;
}

double Date::GMTOffset() const { return offsetSeconds_ / 3600.0; }

void Date::GMTOffset(double hours) {
  if (!(std::fabs(hours) <= kMaxOffsetHours))
    throw OutOfBoundsException("Date.GMTOffset: offset out of range");
  const double offset = std::round(hours * 3600.0);
  // The instant must not move, so the reading takes up the difference: from offset 0 to 5.5 hours
  // it gains 19800 seconds. Both members are assigned after the check, so a throw changes neither.
  const double total = total_ + (offset - offsetSeconds_);
  CheckRange(total, "Date.GMTOffset");
  total_ = total;
  offsetSeconds_ = offset;
}

double Date::UnixSeconds() const { return total_ - offsetSeconds_ - kSeconds1904To1970; }

void Date::UnixSeconds(double value) {
  CheckRange(value, "Date.UnixSeconds");
  // The offset already held is used, not looked up for the new moment; GMTOffsetAt gives the
  // zone's own.
  TotalSeconds(value + kSeconds1904To1970 + offsetSeconds_);
}

double Date::GMTOffsetAt(double unixSeconds) {
  CheckRange(unixSeconds, "Date.GMTOffsetAt");
  return static_cast<double>(Clock::LocalOffsetSeconds(static_cast<long long>(std::floor(unixSeconds)))) /
         3600.0;
}

// --- Fields -------------------------------------------------------------------------------------

Date::Fields Date::GetFields() const {
  // A reading of -0.5 becomes second -1: day -1, second of day 86399, so 1903-12-31 23:59:59.
  const auto seconds = static_cast<long long>(std::floor(total_));
  const long long days = FloorDiv(seconds, kSecondsPerDay);
  const long long secondOfDay = seconds - days * kSecondsPerDay;
  const CivilDays::Civil c = CivilFromDays(days + kDays1904);
  return {c.year, c.month, c.day, secondOfDay / 3600, secondOfDay / 60 % 60, secondOfDay % 60};
}

void Date::SetFields(const Fields& f) {
  // Every input is an int, so none of this overflows 64 bits before the range check.
  const long long year = f.year + FloorDiv(f.month - 1, 12);
  // Month 14 of 2023 becomes month 2 of 2024, and month 0 becomes December of the year before.
  const long long month = f.month - 1 - FloorDiv(f.month - 1, 12) * 12 + 1;
  const long long days = DaysFromCivil(year, static_cast<int>(month), f.day) - kDays1904;
  // Hours, minutes and seconds beyond their usual range simply add up, so hour 25 is 01:00 the
  // next day. The sum is whole, so a fraction of a second in the old reading is dropped.
  const long long seconds = days * kSecondsPerDay + f.hour * 3600 + f.minute * 60 + f.second;
  TotalSeconds(static_cast<double>(seconds));
}

int Date::Year() const { return static_cast<int>(GetFields().year); }
int Date::Month() const { return static_cast<int>(GetFields().month); }
int Date::Day() const { return static_cast<int>(GetFields().day); }
int Date::Hour() const { return static_cast<int>(GetFields().hour); }
int Date::Minute() const { return static_cast<int>(GetFields().minute); }
int Date::Second() const { return static_cast<int>(GetFields().second); }

// The other fields are kept as they read, then normalised: Month(2) on 2023-01-31 asks for 31
// February and gives 2023-03-03. Setting several fields one by one can therefore depend on their
// order.
void Date::SetField(long long Fields::*field, int value) {
  Fields f = GetFields();
  f.*field = value;
  SetFields(f);
}

void Date::Year(int value) { SetField(&Fields::year, value); }
void Date::Month(int value) { SetField(&Fields::month, value); }
void Date::Day(int value) { SetField(&Fields::day, value); }
void Date::Hour(int value) { SetField(&Fields::hour, value); }
void Date::Minute(int value) { SetField(&Fields::minute, value); }
void Date::Second(int value) { SetField(&Fields::second, value); }

// 1 is Sunday and 7 is Saturday. FloorDiv keeps this true before 1970: for day -5, -1 + 7 is 6,
// which gives 7.
int Date::DayOfWeek() const {
  const long long days = FloorDiv(static_cast<long long>(std::floor(total_)), kSecondsPerDay) + kDays1904;
  // 1970-01-01 was a Thursday (5).
  return static_cast<int>(days + 4 - FloorDiv(days + 4, 7) * 7) + 1;
}

int Date::DayOfYear() const {
  const Fields f = GetFields();
  return static_cast<int>(DaysFromCivil(f.year, static_cast<int>(f.month), f.day) -
                          DaysFromCivil(f.year, 1, 1)) +
         1;
}

// --- Texts --------------------------------------------------------------------------------------

std::string Date::SQLDateTime() const {
  const Fields f = GetFields();
  char buffer[128];
  std::snprintf(buffer, sizeof buffer, "%04lld-%02lld-%02lld %02lld:%02lld:%02lld", f.year, f.month, f.day,
                f.hour, f.minute, f.second);
  return buffer;
}

void Date::SQLDateTime(std::string_view text) {
  const std::optional<ParsedDate> d = ParseISO(Trim(text));
  if (!d) throw UnsupportedFormatException("Date.SQLDateTime: not a date: " + std::string(text));
  // A text without a time sets midnight, since ParsedDate starts its time at zero. The offset is
  // kept.
  SetFields({d->year, d->month, d->day, d->hour, d->minute, d->second});
}

std::string Date::SQLDate() const {
  const Fields f = GetFields();
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%04lld-%02lld-%02lld", f.year, f.month, f.day);
  return buffer;
}

void Date::SQLDate(std::string_view text) {
  const std::optional<ParsedDate> d = ParseISO(Trim(text));
  if (!d || d->hasTime) throw UnsupportedFormatException("Date.SQLDate: not a date: " + std::string(text));
  Fields f = GetFields();
  f.year = d->year;
  f.month = d->month;
  f.day = d->day;
  SetFields(f);
}

namespace {

// In a tm, months, weekdays (from Sunday) and days of the year count from 0, and years from 1900.
std::tm ToTm(const Date& date) {
  std::tm tm{};
  tm.tm_year = date.Year() - 1900;
  tm.tm_mon = date.Month() - 1;
  tm.tm_mday = date.Day();
  tm.tm_hour = date.Hour();
  tm.tm_min = date.Minute();
  tm.tm_sec = date.Second();
  tm.tm_wday = date.DayOfWeek() - 1;
  tm.tm_yday = date.DayOfYear() - 1;
  return tm;
}

}  // namespace

std::string Date::ShortDate() const { return Strftime("%x", ToTm(*this)); }

std::string Date::LongDate() const {
  const std::tm tm = ToTm(*this);
  // The day is added by hand because %d would pad it to "05".
  return Strftime("%A, %B ", tm) + std::to_string(tm.tm_mday) + Strftime(", %Y", tm);
}

std::string Date::AbbreviatedDate() const {
  const std::tm tm = ToTm(*this);
  return Strftime("%a, %b ", tm) + std::to_string(tm.tm_mday) + Strftime(", %Y", tm);
}

std::string Date::ShortTime() const { return Strftime("%H:%M", ToTm(*this)); }

std::string Date::LongTime() const { return Strftime("%H:%M:%S", ToTm(*this)); }

// --- Parsing and comparing ----------------------------------------------------------------------

bool Date::ParseDate(std::string_view text, Date& result) {
  const std::string trimmed = Trim(text);
  std::optional<ParsedDate> d = ParseISO(trimmed);
  if (!d) d = ParseUS(trimmed);
  if (!d) d = ParseWords(trimmed);
  if (!d) return false;
  // A new Date, so its offset is the zone's at that moment and not the one result had. When no
  // form fits, result is left untouched.
  result = Date(static_cast<int>(d->year), static_cast<int>(d->month), static_cast<int>(d->day),
                static_cast<int>(d->hour), static_cast<int>(d->minute), static_cast<int>(d->second));
  return true;
}

// Comparing doubles with <=> gives a partial ordering, which does not convert to this weak one, so
// the cases are spelled out. CheckRange keeps NaN out of the reading.
std::weak_ordering Date::operator<=>(const Date& other) const {
  const double a = Instant();
  const double b = other.Instant();
  if (a < b) return std::weak_ordering::less;
  if (a > b) return std::weak_ordering::greater;
  return std::weak_ordering::equivalent;
}

}  // namespace qrv
