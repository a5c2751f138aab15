#include "backup/index/QRVAddressBook.h"

#include <algorithm>
#include <chrono>
#include <exception>
#include <unordered_set>

#include "backup/index/DeviceServices.h"
#include "backup/index/QRVmdbackup.h"
#include "common/Database_Utils.h"
#include "common/MyLocalizableStrings.h"
#include "common/StringTools.h"
#include "log/AppServices.h"
#include "log/Logging.h"
#include "platform/db/RecordSet.h"
#include "platform/runtime/Application.h"
#include "platform/runtime/Exceptions.h"
#include "platform/text/Strings.h"

namespace qrv {

namespace {

// Where a backup keeps the contacts' photos (from system 4.0 on).
constexpr char kContactPhotosPath[] = "/Files/HomeDomain/Library/AddressBook/AddressBookImages.sqlitedb";

QRVAddressBook::PhoneFormat& PhoneFormatInForce() {
  static QRVAddressBook::PhoneFormat format;
  return format;
}

// The text of a column of the current row; "" for a column the set does not have.
std::string Text(const RecordSet& rows, std::string_view column) {
  const DatabaseField field = rows.Field(column);
  return field ? field.StringValue() : std::string();
}

// True when the two texts agree on the length (in characters) of the shorter one, read from
// their ends: a stored number shorter than the significant digits is compared on its own length.
bool TrailingAgree(const std::string& stored, const std::string& wanted) {
  const std::int64_t m = std::min(Len(stored), Len(wanted));
  return Right(stored, m) == Right(wanted, m);
}

// The rows of one query of the lookup, or nullptr (logged) when the query fails or gives more
// rows than a book can hold.
RecordSetPtr ReadAll(Database& book, const std::string& sql) {
  RecordSetPtr rows =
      book.SQLSelect(sql + " LIMIT ?", {static_cast<std::int64_t>(QRVAddressBook::NameLookup::kMaxRows + 1)});
  if (!rows) {
    Logging::WriteLog("QRVAddressBook.Names: no names from the address book: " + book.ErrorMessage(),
                      Logging::kLevelAlways);
    return nullptr;
  }
  if (static_cast<std::size_t>(rows->RecordCount()) > QRVAddressBook::NameLookup::kMaxRows) {
    Logging::WriteLog("QRVAddressBook.Names: no names from the address book: a table holds more than " +
                          std::to_string(QRVAddressBook::NameLookup::kMaxRows) + " rows",
                      Logging::kLevelAlways);
    return nullptr;
  }
  return rows;
}

// The digit places of a phone-format mask: its "#" not made literal by a backslash.
std::size_t MaskPlaces(std::string_view mask) {
  std::size_t places = 0;
  for (std::size_t i = 0; i < mask.size(); ++i) {
    if (mask[i] == '\\') {
      ++i;
    } else if (mask[i] == '#') {
      ++places;
    }
  }
  return places;
}

// Reads the three tables into `names`; false (logged) when one cannot be read.
bool ReadNames(QRVAddressBook& book, QRVAddressBook::NameLookup& names) {
  if (!book.Connect()) {
    Logging::WriteLog("QRVAddressBook.Names: the address book cannot be opened: " + book.ErrorMessage(),
                      Logging::kLevelAlways);
    return false;
  }
  RecordSetPtr persons = ReadAll(book, "SELECT ROWID, first, middle, last, organization FROM ABPerson");
  if (!persons) return false;
  RecordSetPtr lastFour = ReadAll(book, "SELECT multivalue_id, value FROM ABPhoneLastFour");
  if (!lastFour) return false;
  RecordSetPtr values = ReadAll(book, "SELECT UID, record_id, value FROM ABMultiValue");
  if (!values) return false;

  for (; !persons->IsEOF(); persons->MoveNext()) {
    names.displays.emplace(persons->Field("ROWID").Int64Value(),
                           ABContact::DisplayName(Text(*persons, "first"), Text(*persons, "middle"),
                                                  Text(*persons, "last"), Text(*persons, "organization")));
  }

  // The value rows the phone index names (the first row of a UID, as a query by UID would give).
  std::unordered_set<std::string> wantedUids;
  for (; !lastFour->IsEOF(); lastFour->MoveNext()) wantedUids.insert(Text(*lastFour, "multivalue_id"));
  struct Value {
    std::int64_t person;
    std::string text;
  };
  std::unordered_map<std::string, Value> byUid;
  for (; !values->IsEOF(); values->MoveNext()) {
    const std::int64_t person = values->Field("record_id").Int64Value();
    const std::string uid = Text(*values, "UID");
    if (wantedUids.count(uid) != 0) byUid.emplace(uid, Value{person, Text(*values, "value")});
  }

  const int n = names.significantdigits;
  for (lastFour->MoveFirst(); !lastFour->IsEOF(); lastFour->MoveNext()) {
    const auto value = byUid.find(Text(*lastFour, "multivalue_id"));
    // An index row without its value row names no number.
    if (value == byUid.end()) continue;
    // Keyed by the number's own digits, not by the index's text: the index keeps the last four
    // characters as written, so "+33 1 23 45 67 89" sits under "7 89" where "+33123456789" looks.
    const std::string digits = QRVAddressBook::unformataddress(value->second.text);
    names.Add(QRVAddressBook::NumberKey(value->second.text), {value->second.person, Right(digits, n)});
  }
  return true;
}

}  // namespace

void QRVAddressBook::SetPhoneFormat(PhoneFormat format) { PhoneFormatInForce() = std::move(format); }

const QRVAddressBook::PhoneFormat& QRVAddressBook::CurrentPhoneFormat() { return PhoneFormatInForce(); }

void QRVAddressBook::NameLookup::Add(const std::string& key, Candidate candidate) {
  Bucket& bucket = numbers[key];
  const std::size_t index = bucket.candidates.size();
  if (Len(candidate.digits) == significantdigits) {
    bucket.full.emplace(candidate.digits, index);
  } else {
    bucket.shorter.push_back(index);
  }
  bucket.candidates.push_back(std::move(candidate));
}

std::optional<std::int64_t> QRVAddressBook::NameLookup::Match(const std::string& key,
                                                              const std::string& wanted) const {
  const auto found = numbers.find(key);
  if (found == numbers.end()) return std::nullopt;
  const Bucket& bucket = found->second;
  if (Len(wanted) == significantdigits) {
    // A full-length candidate matches only when equal; a shorter one when it ends the address.
    std::size_t best = bucket.candidates.size();
    if (const auto full = bucket.full.find(wanted); full != bucket.full.end()) best = full->second;
    for (std::size_t index : bucket.shorter) {
      if (index >= best) break;
      if (TrailingAgree(bucket.candidates[index].digits, wanted)) {
        best = index;
        break;
      }
    }
    if (best < bucket.candidates.size()) return bucket.candidates[best].person;
    return std::nullopt;
  }
  for (const Candidate& candidate : bucket.candidates) {
    if (TrailingAgree(candidate.digits, wanted)) return candidate.person;
  }
  return std::nullopt;
}

const QRVAddressBook::NameLookup& QRVAddressBook::Names() {
  const int n = CurrentPhoneFormat().significantdigits;
  if (mNames && mNames->significantdigits == n && !mNamesStopped) return *mNames;
  // Built apart and kept whole, so that a failure part-way leaves no half-read lookup.
  auto names = std::make_unique<NameLookup>();
  names->significantdigits = n;
  const auto began = std::chrono::steady_clock::now();
  bool stopped = false;
  try {
    if (!ReadNames(*this, *names)) {
      // A read the user stopped (or a quit ended) says nothing of the book: kept, it would show
      // every number bare for as long as the device stays open. A read that ran into the query
      // time limit is kept empty, or every row painted would wait for the limit again.
      stopped = Database_Utils::WasStoppedSooner(*this, began);
      if (stopped) {
        Logging::WriteLog("QRVAddressBook.Names: the read was stopped; it is read again when next asked",
                          Logging::kLevelAlways);
      }
      names = std::make_unique<NameLookup>();
      names->significantdigits = n;
    }
  } catch (const std::exception& e) {
    Logging::WriteFailure("QRVAddressBook.Names: no names from the address book", e);
    names = std::make_unique<NameLookup>();
    names->significantdigits = n;
  }
  mNames = std::move(names);
  mNamesStopped = stopped;
  return *mNames;
}

ABContactPtr QRVAddressBook::FindAddress(const std::string& address) {
  Logging::WriteLog("QRVAddressBook.FindAddress+Number Ending in " + Right(address, 4),
                    Logging::kLevelDetail);
  // Only numbers are looked up: an e-mail address is shown as it stands, never as a person's name
  // and never through the phone format (whose digits would make "ann2@example.com" read "2").
  if (InStr(address, "@") > 0) return std::make_shared<ABContact>(address);
  const NameLookup& names = Names();
  const std::string& notFound = MyLocalizableStrings::kNotFound();

  std::string key = NumberKey(address);
  if (Trim(address).empty()) {
    Logging::WriteLog("QRVAddressBook.ABGetPerson+Number Error: Empty Address, exiting.",
                      Logging::kLevelDetail);
    key = "????";
  }
  const std::optional<std::int64_t> person =
      names.Match(key, Right(unformataddress(address), names.significantdigits));
  if (person) {
    const auto display = names.displays.find(*person);
    // Letter case is ignored, as the platform's text comparison does.
    if (display != names.displays.end() && !CIEquals(display->second, notFound)) {
      auto contact = std::make_shared<ABContact>(display->second);
      contact->rowid = *person;
      return contact;
    }
  }
  return std::make_shared<ABContact>(Util_FormatPhone(address));
}

ABContactPtr QRVAddressBook::FindAddress(std::int64_t rowid) {
  Logging::WriteLog("QRVAddressBook.FindAddress+UID " + std::to_string(rowid), Logging::kLevelDetail);
  return std::make_shared<ABContact>(*this, rowid);
}

std::string QRVAddressBook::ABGetLabel_AB(const std::string& kind, const std::string& id) {
  Logging::WriteLog("QRVAddressBook.ABGetLabel", Logging::kLevelDetail);
  std::string sql;
  if (kind == "key") {
    sql = "SELECT value FROM ABMultiValueEntryKey WHERE ROWID=?";
  } else if (kind == "label") {
    sql = "SELECT value FROM ABMultiValueLabel WHERE ROWID=?";
  } else {
    return "";
  }
  std::string text;
  if (Connect()) {
    RecordSetPtr rows = SQLSelect(sql, {ABLeadingInteger(id)});
    if (rows && !rows->IsEOF()) text = Text(*rows, "value");
  }
  text = Uppercase(Replace(Replace(text, "_$!<", ""), ">!$_", ""));
  return text == "MOBILE" ? "CELL" : text;
}

std::string QRVAddressBook::ListContacts() {
  Logging::WriteLog("QRVAddressBook.ListContacts", Logging::kLevelAlways);
  RecordSetPtr persons;
  if (Connect()) persons = SQLSelect("SELECT ROWID, first, middle, last FROM ABPerson");
  if (!persons) {
    Logging::WriteLog("QRVAddressBook.ListContacts: no persons: " + ErrorMessage(), Logging::kLevelAlways);
    return "";
  }
  std::string text;
  for (; !persons->IsEOF(); persons->MoveNext()) {
    std::string name = ReplaceAll(
        Text(*persons, "first") + " " + Text(*persons, "middle") + " " + Text(*persons, "last"), "  ", " ");
    if (Trim(name).empty()) name = MyLocalizableStrings::kNotFound();
    text += "@contacticon\t" + name + std::string(1, '\0') + Text(*persons, "ROWID") + "\r";
  }
  return Trim(text);
}

std::shared_ptr<Picture> QRVAddressBook::GetPicture(std::int64_t rowid) {
  Logging::WriteLog("QRVAddressBook.GetPicture " + std::to_string(rowid), Logging::kLevelDetail);
  DatabasePtr photos;
  try {
    const std::shared_ptr<DeviceServices> owner = Owner.lock();
    // Older systems keep no photos of their own database; the photo tables are read only there.
    if (owner && owner->versionInt() >= 40000) {
      const std::shared_ptr<QRVmdbackup> record = owner->mdbackup(kContactPhotosPath);
      photos = record ? record->Database() : nullptr;
    }
  } catch (const std::exception& e) {
    Logging::WriteFailure("QRVAddressBook.GetPicture: no contact-photo database", e);
  }
  return Photo(photos.get(), rowid, {kFullSizeTable, kThumbnailTable});
}

bool QRVAddressBook::LoadPictures() {
  images = std::make_shared<Dictionary>();
  try {
    const std::shared_ptr<DeviceServices> owner = Owner.lock();
    const DatabasePtr pictures = owner ? owner->Database("ContactImages") : nullptr;
    if (!pictures) throw NilObjectException("no database is registered as ContactImages");
    if (!pictures->Connect()) throw NilObjectException("the ContactImages database does not connect");
    // The first picture only, and its size bounded: it is read and not kept.
    RecordSetPtr rows = pictures->SQLSelect("SELECT length(CAST(data AS BLOB)) AS size FROM ABImage LIMIT 1");
    if (!rows) throw NilObjectException("ABImage cannot be read: " + pictures->ErrorMessage());
    if (rows->IsEOF()) throw NilObjectException("ABImage holds no picture");
    return true;
  } catch (const std::exception& e) {
    Logging::WriteFailure("QRVAddressBook.LoadPictures", e);
    return false;
  }
}

std::shared_ptr<Picture> QRVAddressBook::Photo(Database* photos, std::int64_t recordId,
                                               std::initializer_list<std::string_view> tables) {
  AppServices& app = AppServices::Current();
  const auto placeholder = [&](const std::string& why) {
    Logging::WriteLog(
        "QRVAddressBook.GetPicture " + std::to_string(recordId) + ": " + why + "; the placeholder stands in",
        Logging::kLevelAlways);
    return app.badpng();
  };
  try {
    if (!photos || !photos->Connect()) return placeholder("no contact-photo database");
    std::string missing = "no photo";
    for (std::string_view table : tables) {
      // The size comes from the row's header; the bytes only when they are within the bound.
      RecordSetPtr rows = photos->SQLSelect(
          "SELECT length(CAST(data AS BLOB)) AS size, "
          "CASE WHEN length(CAST(data AS BLOB)) <= ? THEN data END AS data FROM " +
              std::string(table) + " WHERE record_id=? ORDER BY ROWID LIMIT 1",
          {kMaxPhotoBytes, recordId});
      if (!rows) {
        missing = std::string(table) + ": " + photos->ErrorMessage();
        continue;
      }
      if (rows->IsEOF()) continue;
      const std::int64_t size = rows->Field("size").Int64Value();
      if (size <= 0) continue;
      if (size > kMaxPhotoBytes) {
        return placeholder("the photo is " + std::to_string(size) + " bytes, more than " +
                           std::to_string(kMaxPhotoBytes));
      }
      std::shared_ptr<Picture> picture = app.ReadPicture(rows->Field("data").NativeValue());
      if (!picture) return placeholder("the photo's bytes are no picture");
      return picture;
    }
    return placeholder(missing);
  } catch (const std::exception& e) {
    Logging::WriteFailure(
        "QRVAddressBook.GetPicture " + std::to_string(recordId) + ": the photo cannot be read", e);
    return app.badpng();
  }
}

std::string QRVAddressBook::unformataddress(const std::string& text) {
  Logging::WriteLog("Main.unformatAddress", Logging::kLevelTrace);
  std::string digits;
  for (char c : text) {
    if (c >= '0' && c <= '9') digits += c;
  }
  return digits.empty() ? text : digits;
}

std::string QRVAddressBook::NumberKey(const std::string& number) { return Right(unformataddress(number), 4); }

std::string QRVAddressBook::vcf_escape(std::string_view text) {
  Logging::WriteLog("Main.vcfEscape", Logging::kLevelTrace);
  return StringTools::vcf_escape(text);
}

std::string QRVAddressBook::Util_FormatPhone(const std::string& number) {
  Logging::WriteLog("QRVAddressBook.Util_FormatPhone", Logging::kLevelTrace);
  const PhoneFormat& format = CurrentPhoneFormat();
  if (format.Phonefmt == "%n" || Trim(format.Phonefmt).empty()) return number;
  const std::string digits = unformataddress(number);
  const std::size_t first = digits.find_first_not_of('0');
  // No digits (the text itself came back) or only zeros.
  if (digits.find_first_not_of("0123456789") != std::string::npos || first == std::string::npos)
    return digits;
  const std::string_view value = std::string_view(digits).substr(first);

  // A number written with "+" is an international one, and its "+" is part of it. Its digits
  // fill the preference's places when they fit; beyond them the places cannot tell where its
  // country code ends ("+33 1 23 45 67 89" in ten places would read "3 3123456789"), so it shows
  // as written.
  const bool international = Trim(number).starts_with('+');
  if (international && value.size() > MaskPlaces(format.IntPhoneFmt)) return Trim(number);

  // The mask: the preference's own places, and ahead of them, after an escaped blank, a run of
  // places for the digits beyond them (always as many places as the number has digits).
  const std::string mask = std::string(value.size(), '#') + "\\ " + format.IntPhoneFmt;
  // The mask's pieces in order: a digit place (empty) or a character that stands as it is (an
  // escaped one, or any other), kept whole as its UTF-8 sequence.
  std::vector<std::string_view> pieces;
  const std::string_view whole(mask);
  for (std::size_t i = 0; i < whole.size();) {
    const bool escaped = whole[i] == '\\' && i + 1 < whole.size();
    if (escaped) ++i;
    std::size_t length = 1;
    const auto lead = static_cast<unsigned char>(whole[i]);
    if (lead >= 0xF0) {
      length = 4;
    } else if (lead >= 0xE0) {
      length = 3;
    } else if (lead >= 0xC0) {
      length = 2;
    }
    length = std::min(length, whole.size() - i);
    pieces.push_back((!escaped && whole[i] == '#') ? std::string_view() : whole.substr(i, length));
    i += length;
  }
  // The digits fill the places from the right; places left of the first digit stay empty.
  std::size_t remaining = value.size();
  for (auto piece = pieces.rbegin(); piece != pieces.rend(); ++piece) {
    if (piece->empty()) *piece = remaining > 0 ? value.substr(--remaining, 1) : std::string_view();
  }
  std::string result;
  result.reserve(mask.size());
  for (std::string_view piece : pieces) result += piece;
  result = Trim(result);
  // A preference written with its own "+" ("+1 (555) 123-4567") already puts one in.
  return international && result.find('+') == std::string::npos ? "+" + result : result;
}

}  // namespace qrv
