#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace qrv::PlistCalendar {

// Property-list dates are counted in seconds from 2001-01-01 00:00:00 with plain calendar
// arithmetic (proleptic Gregorian, no time zone or daylight saving), and written as
// "YYYY-MM-DDTHH:MM:SSZ".

struct Fields {
  std::int64_t year = 2001;
  int month = 1;
  int day = 1;
  int hour = 0;
  int minute = 0;
  int second = 0;
};

// Whole seconds from 2001-01-01 00:00:00 to the fields (which may be out of range: they are
// counted on, so month 13 is January of the next year).
std::int64_t SecondsFrom2001(const Fields& fields);
// The fields of a second count.
Fields FieldsOf(std::int64_t secondsFrom2001);
// "YYYY-MM-DDTHH:MM:SSZ" (the year in at least four digits).
std::string Text(const Fields& fields);
// The same text, written into `text` (whose buffer is reused).
void TextInto(const Fields& fields, std::string& text);
// Reads "YYYY-MM-DDTHH:MM:SSZ" the tolerant way the document's dates are read: split at the
// first "T", the date at "-" and the time at ":", each piece by its leading digits; no "T" gives
// midnight.
Fields ParseLoose(std::string_view text);
// Reads a date text strictly: "YYYY-MM-DD", then "T" or a blank and "HH:MM:SS", then an optional
// fraction and an optional "Z". nullopt for anything else.
std::optional<Fields> ParseStrict(std::string_view text);

}  // namespace qrv::PlistCalendar
