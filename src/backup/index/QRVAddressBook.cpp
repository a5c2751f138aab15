#include "backup/index/QRVAddressBook.h"

#include <algorithm>
#include <cstdlib>

#include "common/Database_Utils.h"
#include "common/MyLocalizableStrings.h"
#include "log/Logging.h"
#include "platform/db/RecordSet.h"
#include "platform/runtime/Application.h"
#include "platform/runtime/Exceptions.h"
#include "platform/text/Strings.h"

namespace qrv {

namespace {

QRVAddressBook::PhoneFormat& PhoneFormatInForce() {
  static QRVAddressBook::PhoneFormat format;
  return format;
}

// A text for an SQL string literal: quotes doubled, so that an address holding a quote stays one
// literal instead of ending the statement.
std::string Quoted(const std::string& text) { return ReplaceAll(text, "'", "''"); }

// The person-name rule: "first middle last" with each double blank made single in one pass.
std::string PersonName(const RecordSet& person) {
  const std::string name = person.Field("first").StringValue() + " " + person.Field("middle").StringValue() +
                           " " + person.Field("last").StringValue();
  return ReplaceAll(name, "  ", " ");
}

}  // namespace

ABContact::ABContact(std::string displayText) : display(std::move(displayText)) {}

ABContact::ABContact(QRVAddressBook& book, std::int64_t id) : rowid(id) {
  RecordSetPtr person =
      Database_Utils::DoQuery(book, "SELECT * FROM ABPerson WHERE ROWID=" + std::to_string(id));
  std::string organization;
  if (person && !person->IsEOF()) {
    display = PersonName(*person);
    organization = person->Field("organization").StringValue();
  }
  if (Trim(display).empty())
    display = organization.empty() ? MyLocalizableStrings::kNotFound() : organization;
}

void QRVAddressBook::SetPhoneFormat(PhoneFormat format) { PhoneFormatInForce() = std::move(format); }

const QRVAddressBook::PhoneFormat& QRVAddressBook::CurrentPhoneFormat() { return PhoneFormatInForce(); }

ABContactPtr QRVAddressBook::FindAddress(const std::string& address) {
  Logging::WriteLog("QRVAddressBook.FindAddress+Number Ending in " + Right(address, 4),
                    Logging::kLevelAlways);
  std::string key = Right(address, 4);
  if (Trim(address).empty()) {
    Logging::WriteLog("QRVAddressBook.ABGetPerson+Number Error: Empty Address, exiting.",
                      Logging::kLevelAlways);
    key = "????";
  }
  RecordSetPtr candidates = Database_Utils::DoQuery(
      *this, "SELECT multivalue_id FROM ABPhoneLastFour WHERE value='" + Quoted(key) + "'");
  if (candidates) {
    const int n = CurrentPhoneFormat().significantdigits;
    const std::string wanted = Right(unformataddress(address), n);
    for (; !candidates->IsEOF(); candidates->MoveNext()) {
      const std::string uid = candidates->Field("multivalue_id").StringValue();
      RecordSetPtr value = Database_Utils::DoQuery(
          *this, "SELECT record_id,value FROM ABMultiValue WHERE UID='" + Quoted(uid) + "'");
      if (!value) throw NilObjectException("QRVAddressBook.FindAddress: no value row for " + uid);
      const std::string stored = Right(unformataddress(value->Field("value").StringValue()), n);
      const std::int64_t m = std::min(Len(stored), Len(wanted));
      if (Right(stored, m) == Right(wanted, m)) {
        ABContactPtr contact = FindAddress(value->Field("record_id").Int64Value());
        // Letter case is ignored, as the platform's text comparison does.
        if (CIEquals(contact->display, MyLocalizableStrings::kNotFound()))
          contact->display = Util_FormatPhone(address);
        return contact;
      }
      Application::YieldToNextThread();
    }
  }
  return std::make_shared<ABContact>(Util_FormatPhone(address));
}

ABContactPtr QRVAddressBook::FindAddress(std::int64_t rowid) {
  Logging::WriteLog("QRVAddressBook.FindAddress+UID " + std::to_string(rowid), Logging::kLevelAlways);
  return std::make_shared<ABContact>(*this, rowid);
}

std::string QRVAddressBook::unformataddress(const std::string& text) {
  Logging::WriteLog("Main.unformatAddress", Logging::kLevelAlways);
  std::string digits;
  for (char c : text) {
    if (c >= '0' && c <= '9') digits += c;
  }
  return digits.empty() ? text : digits;
}

std::string QRVAddressBook::Util_FormatPhone(const std::string& number) {
  Logging::WriteLog("QRVAddressBook.Util_FormatPhone", Logging::kLevelAlways);
  const PhoneFormat& format = CurrentPhoneFormat();
  // Digits beyond the preference's own places fall into a run of places ahead of it, always
  // longer than the number, kept apart by an escaped blank.
  std::string run = "##########";
  do {
    run += run;
  } while (Len(run) <= Len(number));
  const std::string mask = run + "\\ " + format.IntPhoneFmt;
  if (format.Phonefmt == "%n" || Trim(format.Phonefmt).empty()) return number;
  const std::string digits = unformataddress(number);
  const double value = std::strtod(digits.c_str(), nullptr);
  if (value != 0) return Trim(Format(value, mask));
  return digits;
}

}  // namespace qrv
