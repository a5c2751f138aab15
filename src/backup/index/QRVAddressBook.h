#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/db/Database.h"

namespace qrv {

class DeviceServices;
class QRVAddressBook;

// One person of an address book as a number lookup sees it: the name to show. A contact made
// from a display text alone carries only that text (rowid 0, no address book).
class ABContact {
public:
  // A person's contact: display is "first middle last" with double blanks made single, else the
  // organization, else the "Not Found" text.
  ABContact(QRVAddressBook& book, std::int64_t rowid);
  explicit ABContact(std::string displayText);

  std::string display;
  std::int64_t rowid = 0;
};

using ABContactPtr = std::shared_ptr<ABContact>;

// The connection class of a device's address book ("AddressBook.sqlitedb"), used like a plain
// connection. Made without arguments it has no owning device until the device hands it out.
//
// FindAddress turns a number (as a message, call or export has it: with or without country code,
// blanks, brackets or dashes) into the person whose stored number ends in the same digits, and
// never answers nothing: without a match it gives a contact showing the number formatted by the
// phone-format preference. Nothing is cached between calls.
class QRVAddressBook : public Database {
public:
  QRVAddressBook() = default;

  std::weak_ptr<DeviceServices> Owner;

  // The phone-format preference in force, which the application keeps: the sample the user chose
  // (Phonefmt), its mask ("#" a digit place, a backslash making the next character literal) and
  // the number of trailing digits that decide a match. Until the application sets it, the
  // program's default format "0000000000" holds (mask "##########", 10 digits).
  struct PhoneFormat {
    std::string Phonefmt = "0000000000";
    std::string IntPhoneFmt = "##########";
    int significantdigits = 10;
  };
  static void SetPhoneFormat(PhoneFormat format);
  static const PhoneFormat& CurrentPhoneFormat();

  // The person whose number matches the address on its last significant digits (the first
  // candidate that matches wins), else a contact showing the formatted address.
  // NilObjectException when a candidate's value row cannot be read.
  ABContactPtr FindAddress(const std::string& address);
  // The person of an ABPerson ROWID; no lookup of its own.
  ABContactPtr FindAddress(std::int64_t rowid);

  // The digits of the text in order, or the text unchanged when it has none.
  static std::string unformataddress(const std::string& text);
  // The number formatted by the phone-format preference; unchanged when the preference asks for
  // no formatting ("%n" or blank); a text without digits (or only zeros) gives its digits.
  static std::string Util_FormatPhone(const std::string& number);
};

}  // namespace qrv
