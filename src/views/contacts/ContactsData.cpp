/*
 * Reads persons from an address book for the contact list and the card. Persons() runs the query,
 * Rows() turns its records into names and keys, and Contact() takes such a key back to make the
 * person's ABContact. Rows() looks first at the address column Persons() adds and manages without
 * it when the set came from the plainer second query.
 */
#include "views/contacts/ContactsData.h"

#include <cstdint>
#include <memory>

#include "backup/index/QRVAddressBook.h"
#include "log/Logging.h"

namespace qrv::ContactsData {

namespace {

// A column the set lacks reads as empty text, which is what lets Rows() work on a set without the
// address column.
std::string Text(const RecordSet& rows, std::string_view column) {
  const DatabaseField field = rows.Field(column);
  return field ? field.StringValue() : std::string();
}

}  // namespace

RecordSetPtr Persons(QRVAddressBook& book) {
  if (!book.Connect()) {
    Logging::WriteLog("ContactsData.Persons: the address book cannot be opened: " + book.ErrorMessage(),
                      Logging::kLevelAlways);
    return nullptr;
  }
  // Asks for one row more than is allowed: 1,000,001 rows coming back prove the table too large,
  // while exactly 1,000,000 still pass the check below.
  const std::int64_t limit = static_cast<std::int64_t>(kMaxPersons + 1);
  // In SQL, joining a NULL with || gives NULL, so each name part goes through ifnull; otherwise
  // one missing part would spoil the test. The trim removes blanks, tabs and line ends, so a name
  // made only of these counts as none. The organization is not trimmed: a single blank there
  // counts as present.
  RecordSetPtr persons = book.SQLSelect(
      "SELECT *, CASE WHEN trim(ifnull(first, '') || ifnull(middle, '') || ifnull(last, ''), ' ' || char(9, "
      "10, 13)) "
      "= '' AND ifnull(organization, '') = '' THEN (" +
          ABContact::FirstAddressQuery("ABPerson.ROWID") + ") END AS " + std::string(kFirstAddressColumn) +
          " FROM ABPerson LIMIT ?",
      {limit});
  if (!persons) {
    // A book without the values table still lists its persons, by their names.
    Logging::WriteLog("ContactsData.Persons: no addresses for the nameless: " + book.ErrorMessage(),
                      Logging::kLevelAlways);
    persons = book.SQLSelect("SELECT * FROM ABPerson LIMIT ?", {limit});
  }
  if (!persons) {
    Logging::WriteLog("ContactsData.Persons: no persons: " + book.ErrorMessage(), Logging::kLevelAlways);
    return nullptr;
  }
  if (static_cast<std::size_t>(persons->RecordCount()) > kMaxPersons) {
    Logging::WriteLog(
        "ContactsData.Persons: no persons: ABPerson gives more than " + std::to_string(kMaxPersons) + " rows",
        Logging::kLevelAlways);
    return nullptr;
  }
  return persons;
}

std::vector<ContactRow> Rows(RecordSet& persons, const std::function<void(int done, int total)>& progress) {
  std::vector<ContactRow> rows;
  const int total = persons.RecordCount();
  rows.reserve(static_cast<std::size_t>(total));
  int done = 0;
  for (persons.MoveFirst(); !persons.IsEOF(); persons.MoveNext(), ++done) {
    if (progress) progress(done, total);
    // The query gives the address only to a person of neither name nor organization.
    std::string name = Text(persons, kFirstAddressColumn);
    // Empty for a person with a name or organization, for a nameless one without an address, and
    // for a set without the column; DisplayName settles all of these.
    if (name.empty()) {
      name = ABContact::DisplayName(Text(persons, "first"), Text(persons, "middle"), Text(persons, "last"),
                                    Text(persons, "organization"));
    }
    rows.push_back({std::move(name), Text(persons, "ROWID")});
  }
  return rows;
}

ABContactPtr Contact(QRVAddressBook& book, const std::string& key) {
  return std::make_shared<ABContact>(book, ABLeadingInteger(key));
}

int ValueCount(QRVAddressBook& book, std::int64_t rowid) {
  RecordSetPtr count;
  if (book.Connect())
    count = book.SQLSelect("SELECT count(*) AS n FROM ABMultiValue WHERE record_id=?", {rowid});
  // count(*) gives a row even when nothing matches, so a person without values yields 0, and a
  // result with no row means failure. A book that does not connect leaves the pointer null and
  // ends here too.
  if (!count || count->IsEOF()) {
    Logging::WriteLog("ContactsData.ValueCount: " + book.ErrorMessage(), Logging::kLevelAlways);
    return -1;
  }
  return count->Field("n").IntegerValue();
}

}  // namespace qrv::ContactsData
