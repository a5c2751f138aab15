#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "backup/index/ABContact.h"
#include "platform/db/Database.h"
#include "platform/text/Dictionary.h"

namespace qrv {

class DeviceServices;
class Picture;

// The connection class of a device's address book ("AddressBook.sqlitedb"), used like a plain
// connection. Made without arguments it has no owning device until the device hands it out.
//
// FindAddress turns a number (as a message, call or export has it: with or without country code,
// blanks, brackets or dashes) into the person who has it, and never answers nothing: without a
// match it gives a contact showing the number formatted by the phone-format preference. An e-mail
// address finds nobody: it is shown as it stands. The answers come from Names, read once from the
// book, so a list of any length costs three queries in all.
//
// Nothing here writes to the book. Every value put into SQL is a bound parameter.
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

  // What FindAddress answers from: every person's display name and every stored phone number (the
  // values the book's ABPhoneLastFour index names) under its NumberKey. Read in three queries; a
  // book that cannot be read (no tables,
  // no database, rows that are not what they should be, or more than kMaxRows rows in a table,
  // as an endless view gives) yields an empty lookup, logged once.
  class NameLookup {
  public:
    static constexpr std::size_t kMaxRows = 1'000'000;

    // One stored number: its person's ROWID and its trailing significant digits (its last
    // `significantdigits` characters of unformataddress).
    struct Candidate {
      std::int64_t person = 0;
      std::string digits;
    };
    // The numbers under one key, in the book's order, with those that have the full count of
    // significant digits hashed by them (earliest first), so that a key shared by many numbers
    // is not walked for an address that has the full count.
    struct Bucket {
      std::vector<Candidate> candidates;
      std::unordered_map<std::string, std::size_t> full;
      std::vector<std::size_t> shorter;
    };

    // Person ROWID to display name (ABContact's rule: the name, else the organization, else the
    // "Not Found" text).
    std::unordered_map<std::int64_t, std::string> displays;
    std::unordered_map<std::string, Bucket> numbers;
    // The digit count the candidates were cut to.
    int significantdigits = 0;

    // The person of the first candidate under `key` whose digits and `wanted` (both cut to the
    // significant digits) agree on the length of the shorter one; nothing when none does.
    std::optional<std::int64_t> Match(const std::string& key, const std::string& wanted) const;
    // The candidate added last in its bucket is kept in the hashes.
    void Add(const std::string& key, Candidate candidate);
  };

  // The lookup, read on first use and kept for the book's life; read again only when the number
  // of significant digits has changed since, or when its read was stopped (by the user's request
  // to stop the work under way, or a quit) before the query time limit: that read answers empty
  // once and is not kept. Runs no query when it is there.
  const NameLookup& Names();

  // The person who has this number, as a contact holding `display` and `rowid` only: the first
  // stored number (in the book's order) of the same NumberKey whose last significant digits agree
  // with the address's. A person without a name (whose display is the "Not Found" text), a miss or
  // an unreadable book gives a contact with rowid 0 showing the number formatted by
  // Util_FormatPhone. An address holding "@" is an e-mail address, which names no number: it gives
  // a contact with rowid 0 showing the address as given, and no lookup. Runs no query once Names
  // is there, and never changes a record set of the caller.
  ABContactPtr FindAddress(const std::string& address);
  // The person of an ABPerson ROWID, read in full; no lookup of its own.
  ABContactPtr FindAddress(std::int64_t rowid);

  // The cleaned, upper-case text of an entry key (kind "key") or a value label (kind "label") of
  // a ROWID given as text (its leading integer: "12abc" is 12): the device's markers "_$!<" and
  // ">!$_" removed once each, "MOBILE" made "CELL". "" for another kind, an unknown ROWID or a
  // table that cannot be read.
  std::string ABGetLabel_AB(const std::string& kind, const std::string& id);

  // Every person as device list text: per person "@contacticon", a tab, the person's name
  // ("first middle last", double blanks made single once, else the "Not Found" text), a NUL, the
  // ROWID and a carriage return; trimmed at the ends. "" for a book that cannot be read.
  std::string ListContacts();

  // The person's photo from the device's contact-photo database ("AddressBookImages.sqlitedb",
  // kept by devices of system 4.0 on): the full-size picture whose record_id is the person's
  // ROWID, else (none, or an empty one) the thumbnail. Never raises: no owner, an older system, no
  // such database, no photo, one larger than kMaxPhotoBytes or bytes that decode to no picture
  // give the placeholder picture (AppServices::badpng, which may be nullptr without an
  // application), after a log line saying why.
  std::shared_ptr<Picture> GetPicture(std::int64_t rowid);

  // Starts `images` afresh (empty) and reads the first picture of the owner's database
  // registered as "ContactImages", keeping nothing of it. No device's database map registers that
  // name, so this ends in NilObjectException, caught here and logged: false. True only for an
  // owner that does register it, whose ABImage table has a row. Nothing calls it.
  bool LoadPictures();
  // Set (empty) by LoadPictures; nothing reads it.
  std::shared_ptr<Dictionary> images;

  // The tables of the contact-photo database, and the largest photo that is read at all.
  static constexpr std::string_view kFullSizeTable = "ABFullSizeImage";
  static constexpr std::string_view kThumbnailTable = "ABThumbnailImage";
  static constexpr std::int64_t kMaxPhotoBytes = 16 * 1024 * 1024;
  // The photo of a person in the first of the tables that has a non-empty one for its record id
  // (the table's first such row), decoded by AppServices::ReadPicture. Its size is asked first,
  // so a photo larger than kMaxPhotoBytes is never read. As GetPicture for what fails; `photos`
  // may be nullptr.
  static std::shared_ptr<Picture> Photo(Database* photos, std::int64_t recordId,
                                        std::initializer_list<std::string_view> tables);

  // The digits of the text in order, or the text unchanged when it has none.
  static std::string unformataddress(const std::string& text);
  // The key a number is looked up under, the same for the stored number and the number asked
  // for: the last four characters of its digits (unformataddress), whatever blanks, dashes,
  // brackets or "+" either side writes ("+33 1 23 45 67 89" and "+33123456789" both "6789").
  static std::string NumberKey(const std::string& number);
  // A text for a vCard value (StringTools::vcf_escape: backslash, line endings, "," and ";").
  static std::string vcf_escape(std::string_view text);
  // The number formatted by the phone-format preference, for the screen; unchanged when the
  // preference asks for no formatting ("%n" or blank); a text without digits (or only zeros)
  // gives its digits. Digits fill the mask's places from the right; leading zeros do not show,
  // however long the number. A number written with a leading "+" keeps it: formatted when its
  // digits fit the preference's places (with the "+" in front unless the preference writes one),
  // else shown as written, trimmed ("+33 1 23 45 67 89" stays itself under "0000000000").
  // Exports write the stored number, not this.
  static std::string Util_FormatPhone(const std::string& number);

private:
  std::unique_ptr<NameLookup> mNames;
  // The lookup in mNames came from a stopped read: the next call reads the book again.
  bool mNamesStopped = false;
};

}  // namespace qrv
