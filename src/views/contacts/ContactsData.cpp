#include "views/contacts/ContactsData.h"

#include <cstdint>
#include <memory>

#include "backup/index/QRVAddressBook.h"
#include "log/Logging.h"

namespace qrv::ContactsData {

namespace {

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
  RecordSetPtr persons =
      book.SQLSelect("SELECT * FROM ABPerson LIMIT ?", {static_cast<std::int64_t>(kMaxPersons + 1)});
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
    rows.push_back({ABContact::DisplayName(Text(persons, "first"), Text(persons, "middle"),
                                           Text(persons, "last"), Text(persons, "organization")),
                    Text(persons, "ROWID")});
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
  if (!count || count->IsEOF()) {
    Logging::WriteLog("ContactsData.ValueCount: " + book.ErrorMessage(), Logging::kLevelAlways);
    return -1;
  }
  return count->Field("n").IntegerValue();
}

}  // namespace qrv::ContactsData
