/*
 * Turns date text into calendar fields, fields into seconds counted from 2001, and both back
 * again. Reading runs from ParseLoose or ParseStrict to Fields and on to SecondsFrom2001; writing
 * runs from FieldsOf to Text or TextInto. Day counting is left to CivilDays, whose days start at
 * 1970, so one constant shifts between the two epochs. The functions share no state and can be
 * called in any order.
 */
#include "plist/PlistCalendar.h"

#include <cstdio>

#include "platform/time/CivilDays.h"

namespace qrv::PlistCalendar {

namespace {

// 31 years of 365 days plus 8 leap days (1972 to 2000): 11315 + 8 = 11323.
constexpr std::int64_t kDays1970To2001 = 11323;

// Rounds down where C++ division rounds toward zero, which moments before 2001 rely on: -1 / 86400
// is 0, but the floor is -1.
std::int64_t FloorDiv(std::int64_t a, std::int64_t b) {
  std::int64_t q = a / b;
  if ((a % b != 0) && ((a < 0) != (b < 0))) {
    --q;
  }
  return q;
}

// The leading decimal number of a piece ("56Z" is 56); 0 when there is none.
std::int64_t LeadingNumber(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) {
    ++i;
  }
  bool negative = false;
  if (i < s.size() && (s[i] == '-' || s[i] == '+')) {
    negative = s[i] == '-';
    ++i;
  }
  std::int64_t value = 0;
  // The bound on value stops the loop long before 64 bits could overflow; digits after that are
  // ignored.
  for (; i < s.size() && s[i] >= '0' && s[i] <= '9' && value < 100000000000LL; ++i) {
    value = value * 10 + (s[i] - '0');
  }
  return negative ? -value : value;
}

// The piece at a zero-based index. Too few separators give an empty view, which LeadingNumber then
// reads as 0.
std::string_view Piece(std::string_view s, char separator, int index) {
  for (int i = 0; i < index; ++i) {
    std::size_t at = s.find(separator);
    if (at == std::string_view::npos) {
      return {};
    }
    s.remove_prefix(at + 1);
  }
  return s.substr(0, s.find(separator));
}

}  // namespace

std::int64_t SecondsFrom2001(const Fields& f) {
  // Count months on from January so that out-of-range months carry into the year.
  std::int64_t monthIndex = f.year * 12 + (f.month - 1);
  // Month 0 of 2001 gives index 24011, so year 2000 and month 12; truncating division would go
  // wrong for negative indexes.
  std::int64_t year = FloorDiv(monthIndex, 12);
  std::int64_t month = monthIndex - year * 12 + 1;
  std::int64_t days = CivilDays::DaysFromCivil(year, static_cast<int>(month), f.day) - kDays1970To2001;
  return days * 86400 + static_cast<std::int64_t>(f.hour) * 3600 + static_cast<std::int64_t>(f.minute) * 60 +
         f.second;
}

Fields FieldsOf(std::int64_t seconds) {
  // With the floor, rest stays within 0 to 86399 even before 2001: -1 second is day -1 with rest
  // 86399, so 2000-12-31 23:59:59.
  std::int64_t days = FloorDiv(seconds, 86400);
  std::int64_t rest = seconds - days * 86400;
  Fields f;
  const CivilDays::Civil date = CivilDays::CivilFromDays(days + kDays1970To2001);
  f.year = date.year;
  f.month = date.month;
  f.day = date.day;
  f.hour = static_cast<int>(rest / 3600);
  f.minute = static_cast<int>(rest / 60 % 60);
  f.second = static_cast<int>(rest % 60);
  return f;
}

void TextInto(const Fields& f, std::string& text) {
  const auto inRange = [](std::int64_t v, std::int64_t high) { return v >= 0 && v <= high; };
  // The fast path below writes exactly two digits per number, so a negative or wider value has to
  // go through snprintf.
  if (!inRange(f.year, 9999) || !inRange(f.month, 99) || !inRange(f.day, 99) || !inRange(f.hour, 99) ||
      !inRange(f.minute, 99) || !inRange(f.second, 99)) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%04lld-%02d-%02dT%02d:%02d:%02dZ", static_cast<long long>(f.year),
                  f.month, f.day, f.hour, f.minute, f.second);
    text = buffer;
    return;
  }
  // The common case, without the cost of a formatted print: a reader writes one per date.
  char out[20];
  const auto two = [](char* at, int v) {
    at[0] = static_cast<char>('0' + v / 10);
    at[1] = static_cast<char>('0' + v % 10);
  };
  const int year = static_cast<int>(f.year);
  two(out, year / 100);
  two(out + 2, year % 100);
  out[4] = '-';
  two(out + 5, f.month);
  out[7] = '-';
  two(out + 8, f.day);
  out[10] = 'T';
  two(out + 11, f.hour);
  out[13] = ':';
  two(out + 14, f.minute);
  out[16] = ':';
  two(out + 17, f.second);
  out[19] = 'Z';
  // The length is passed because out holds exactly 20 characters and no terminating NUL.
  text.assign(out, sizeof out);
}

std::string Text(const Fields& f) {
  std::string text;
  TextInto(f, text);
  return text;
}

Fields ParseLoose(std::string_view text) {
  Fields f;
  std::size_t t = text.find('T');
  // Without a "T", t is npos and substr takes the whole text as the date.
  std::string_view date = text.substr(0, t);
  f.year = LeadingNumber(Piece(date, '-', 0));
  f.month = static_cast<int>(LeadingNumber(Piece(date, '-', 1)));
  f.day = static_cast<int>(LeadingNumber(Piece(date, '-', 2)));
  f.hour = f.minute = f.second = 0;
  if (t != std::string_view::npos) {
    std::string_view time = text.substr(t + 1);
    f.hour = static_cast<int>(LeadingNumber(Piece(time, ':', 0)));
    f.minute = static_cast<int>(LeadingNumber(Piece(time, ':', 1)));
    f.second = static_cast<int>(LeadingNumber(Piece(time, ':', 2)));
  }
  return f;
}

// Walks the text once with the cursor i, which digits and expect move forward. A failed digits
// call may leave i partway, so each such failure ends the parse.
std::optional<Fields> ParseStrict(std::string_view text) {
  std::size_t i = 0;
  auto digits = [&](std::size_t count, std::int64_t& out) {
    if (i + count > text.size()) {
      return false;
    }
    out = 0;
    for (std::size_t k = 0; k < count; ++k, ++i) {
      if (text[i] < '0' || text[i] > '9') {
        return false;
      }
      out = out * 10 + (text[i] - '0');
    }
    return true;
  };
  // Consumes the character only on a match, so it serves for optional characters as well as
  // required ones.
  auto expect = [&](char c) {
    if (i < text.size() && text[i] == c) {
      ++i;
      return true;
    }
    return false;
  };
  std::int64_t y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0;
  bool negative = expect('-');
  if (!digits(4, y)) {
    return std::nullopt;
  }
  while (i < text.size() && text[i] >= '0' && text[i] <= '9') {  // years past 9999
    y = y * 10 + (text[i++] - '0');
    // Checked after each added digit, so a long run of digits is refused before y can overflow.
    if (y > 100000000) {
      return std::nullopt;
    }
  }
  if (!expect('-') || !digits(2, mo) || !expect('-') || !digits(2, d)) {
    return std::nullopt;
  }
  // A text that ends after the day is accepted and keeps the zeros set above, which means
  // midnight.
  if (i < text.size()) {
    if (!(expect('T') || expect(' ')) || !digits(2, h) || !expect(':') || !digits(2, mi) || !expect(':') ||
        !digits(2, s)) {
      return std::nullopt;
    }
    // Fraction digits are skipped, not rounded: "12:00:00.9" keeps second 0.
    if (expect('.')) {
      while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
        ++i;
      }
    }
    // The result is ignored because the "Z" is optional.
    expect('Z');
  }
  // Comparing i with the size refuses trailing characters, and second 60 is let through, as in a
  // leap second.
  if (i != text.size() || mo < 1 || mo > 12 || d < 1 || d > 31 || h > 23 || mi > 59 || s > 60) {
    return std::nullopt;
  }
  Fields f;
  f.year = negative ? -y : y;
  f.month = static_cast<int>(mo);
  f.day = static_cast<int>(d);
  f.hour = static_cast<int>(h);
  f.minute = static_cast<int>(mi);
  f.second = static_cast<int>(s);
  return f;
}

}  // namespace qrv::PlistCalendar
