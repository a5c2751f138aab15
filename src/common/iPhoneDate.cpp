#include "common/iPhoneDate.h"

#include <cmath>
#include <exception>
#include <string>

#include "common/MyLocalizableStrings.h"
#include "log/Logging.h"
#include "platform/runtime/Exceptions.h"
#include "platform/text/Strings.h"

namespace qrv {

namespace {

// 2001-01-01 00:00:00 UTC in Unix seconds, where the phone's own counts begin.
constexpr double kUnixSecondsAt2001 = 978307200;

// The reading of January 1st of `year`, 00:00:00. A reading holds no zone, so it is the same
// for every date; a call page makes a date per call, and working it out each time cost a tenth
// of the page.
double ReadingOf(int year) {
  Date date;
  date.TotalSeconds(0);
  date.Year(year);
  date.Month(1);
  date.Day(1);
  return date.TotalSeconds();
}

}  // namespace

iPhoneDate::iPhoneDate(std::string_view text) {
  try {
    DeltaInits();
    const bool cForm = text.find('C') != std::string_view::npos;
    const double count = Val(ReplaceAll(text, "C", ""));
    if (cForm) {
      TotalSeconds(TotalSeconds() + count);
      AdoptLocalOffset();
    } else {
      ReadUnixSeconds(count);
    }
    if (!(TotalSeconds() > 0)) throw OutOfBoundsException("iPhoneDate: not after 1904-01-01");
  } catch (const std::exception& e) {
    Logging::WriteFailure("! Exception iPhoneDate(" + std::string(text) + ")", e);
  }
}

iPhoneDate iPhoneDate::FromPhoneSeconds(std::string_view text) {
  if (text.find('C') == std::string_view::npos) return iPhoneDate(text);
  iPhoneDate date("0");
  try {
    date.ReadUnixSeconds(Val(ReplaceAll(text, "C", "")) + kUnixSecondsAt2001);
    if (!(date.TotalSeconds() > 0)) throw OutOfBoundsException("iPhoneDate: not after 1904-01-01");
  } catch (const std::exception& e) {
    Logging::WriteFailure("! Exception iPhoneDate(" + std::string(text) + ")", e);
  }
  return date;
}

void iPhoneDate::ReadUnixSeconds(double count) {
  // The offset of the instant itself, not of the moment the date is made: a summer time read in
  // winter would otherwise show an hour off.
  const double offset = GMTOffsetAt(count);
  GMTOffset(offset);
  TotalSeconds(PhoneDelta + offset * 3600);
  TotalSeconds(TotalSeconds() + count);
}

iPhoneDate::iPhoneDate(const Date& date) {
  DeltaInits();
  TotalSeconds(date.TotalSeconds());
  AdoptLocalOffset();
}

void iPhoneDate::DeltaInits() {
  TotalSeconds(0);
  SetIphoneDelta();
  SetVcalDelta();
  AdoptLocalOffset();
}

double iPhoneDate::UnixEpochReading() {
  static const double count = ReadingOf(1970);
  return count;
}

double iPhoneDate::PhoneEpochReading() {
  static const double count = ReadingOf(2001);
  return count;
}

void iPhoneDate::SetIphoneDelta() {
  PhoneDelta = UnixEpochReading();
  TotalSeconds(PhoneDelta);
}

void iPhoneDate::SetVcalDelta() {
  VcalDelta = PhoneEpochReading();
  TotalSeconds(VcalDelta);
}

void iPhoneDate::AdoptLocalOffset() {
  const double reading = TotalSeconds();
  // The reading as if it were UTC; the instant lies one offset away from it. Away from a
  // daylight-saving change the offsets a day either side agree; near one, the offset that
  // reproduces itself wins, the earlier one when both do (a repeated hour) or neither does (a
  // skipped hour).
  const double localAsUnix = std::floor(reading - PhoneDelta);
  const double before = GMTOffsetAt(localAsUnix - kSecondsPerDay);
  const double after = GMTOffsetAt(localAsUnix + kSecondsPerDay);
  const auto holds = [&](double hours) { return GMTOffsetAt(localAsUnix - hours * 3600) == hours; };
  GMTOffset((!holds(before) && holds(after)) ? after : before);
  TotalSeconds(reading);
}

std::string iPhoneDate::vCalSeconds() const { return Format(TotalSeconds() - VcalDelta, "#\\C"); }

std::string iPhoneDate::iPhoneSeconds() const {
  return Format(TotalSeconds() - (PhoneDelta + GMTOffset() * 3600), "#");
}

std::string iPhoneDate::vCalDate() const {
  std::string text = Replace(SQLDateTime(), " ", "T");
  text = ReplaceAll(text, "-", "");
  text = ReplaceAll(text, ":", "");
  return text + "Z";
}

std::string iPhoneDate::RelativeDate() const {
  Date sameTimeToday;
  sameTimeToday.Hour(Hour());
  sameTimeToday.Minute(Minute());
  sameTimeToday.Second(Second());
  // Both readings hold the same time of day, so the quotient is whole but for this date's
  // fraction of a second; the nearest whole number is the count of days.
  const double days = std::round((sameTimeToday.TotalSeconds() - TotalSeconds()) / kSecondsPerDay);
  if (days > 5) return ShortDate();
  if (days == 0) return kToday();
  if (days == 1) return kYesterday();
  return NthField(kDayNames(), ",", DayOfWeek());
}

std::string iPhoneDate::kToday() { return MyLocalizableStrings::Lookup("iPhoneDate.kToday", "Today"); }

std::string iPhoneDate::kYesterday() {
  return MyLocalizableStrings::Lookup("iPhoneDate.kYesterday", "Yesterday");
}

std::string iPhoneDate::kDayNames() {
  return MyLocalizableStrings::Lookup("iPhoneDate.kDayNames",
                                      "Sunday,Monday,Tuesday,Wednesday,Thursday,Friday,Saturday");
}

}  // namespace qrv
