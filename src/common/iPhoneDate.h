#pragma once

#include <string>
#include <string_view>

#include "platform/time/Date.h"

namespace qrv {

// A date read from the phone's databases, which keep times as counts of seconds written as text
// (a "phone date string"):
//   "1234567890"   Unix form: seconds since 1970-01-01 00:00:00 UTC; the date shows that instant
//                  on the local clock.
//   "300000000C"   C form: seconds since 2001-01-01 00:00:00 on the local clock, with no time-zone
//                  shift. A text is in this form when it holds an upper-case "C" anywhere; every
//                  "C" is dropped before the number is read.
// The number is the one at the start of what remains (sign and fraction allowed); a text without
// one reads as 0.
//
// The date's GMT offset is the one the local time zone has in force at the date's own instant
// (not the one in force when the object is made), so a summer date read in winter shows its
// summer clock time, and its Unix form gives back the instant it was read from.
class iPhoneDate : public Date {
public:
  // Reads a phone date string. Never raises: a count that does not come after 1904-01-01
  // 00:00:00, or any other failure, is logged ("! Exception iPhoneDate(<text>)") and the date
  // keeps the value it had reached.
  explicit iPhoneDate(std::string_view text);
  // The same reading of the local clock as the given date (its offset is not copied).
  explicit iPhoneDate(const Date& date);

  // The readings (whole seconds since 1904-01-01 on the local clock) of 1970-01-01 00:00:00 and
  // 2001-01-01 00:00:00, where the Unix and the phone's own counts begin; the same for every date.
  static double UnixEpochReading();
  static double PhoneEpochReading();

  // A time the phone itself counted: a C-form text ("300000000C", as the notes' creation times
  // are read) is the phone's seconds since 2001-01-01 00:00:00 UTC, shown as the local clock
  // read that instant, daylight-saving time included (the constructor reads a C form on the
  // local clock unshifted, which is what the program's own C-form stamps need). A text without
  // "C" is the Unix form, read as the constructor reads it. Never raises, as the constructor.
  static iPhoneDate FromPhoneSeconds(std::string_view text);
  iPhoneDate(const iPhoneDate&) = default;
  iPhoneDate& operator=(const iPhoneDate&) = default;
  ~iPhoneDate() override = default;

  // Sets the two epoch counts and leaves the date at 2001-01-01 00:00:00.
  void DeltaInits();

  // The C form, such as "300000000C": whole seconds (rounded) since 2001-01-01 00:00:00 on the
  // date's own clock. This is the form the archive stores.
  std::string vCalSeconds() const;
  // The Unix form, such as "1234567890": whole seconds (rounded) since 1970-01-01 00:00:00 UTC.
  std::string iPhoneSeconds() const;
  // The iCalendar date-time of the date's own clock fields, YYYYMMDDTHHMMSSZ (the fields are not
  // converted to UTC: the text 0C gives 20010101T000000Z in every zone).
  std::string vCalDate() const;
  // For lists: "Today", "Yesterday", the weekday name (two to five days back, or any day ahead),
  // or the short date (six or more days back).
  std::string RelativeDate() const;

private:
  // Sets the date to an instant in Unix seconds, with the local offset in force at it.
  void ReadUnixSeconds(double count);
  void SetIphoneDelta();
  void SetVcalDelta();
  // Takes the offset the local time zone has in force at the date's reading, keeping the reading.
  void AdoptLocalOffset();

  static std::string kToday();
  static std::string kYesterday();
  static std::string kDayNames();

  double PhoneDelta = 0;  // the count of 1970-01-01 00:00:00 on the date's clock
  double VcalDelta = 0;   // the count of 2001-01-01 00:00:00 on the date's clock
};

}  // namespace qrv
