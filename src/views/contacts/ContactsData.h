#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "backup/index/ABContact.h"
#include "platform/db/RecordSet.h"

namespace qrv {

class QRVAddressBook;

// One person of the contact list: the name the row shows and the row's key (the person's ROWID
// as decimal text, "" when the record has none).
struct ContactRow {
  std::string name;
  std::string key;
  bool operator==(const ContactRow& other) const = default;
};

namespace ContactsData {

// More persons than a device's book can hold: a table (or a view of that name) that gives more
// is taken to be unreadable rather than read into memory without end.
inline constexpr std::size_t kMaxPersons = 1'000'000;

// The column Persons adds: a nameless person's first e-mail address or number
// (ABContact::FirstAddressQuery), NULL for everyone else.
inline constexpr std::string_view kFirstAddressColumn = "qrv_first_address";

// Every person record of the book, all columns and kFirstAddressColumn, in the book's order: one
// query (without the added column when the book has no values table). nullptr, logged, when the
// book cannot be opened, the query fails (no table, a damaged file, the query time limit
// reached) or it gives more than kMaxPersons rows.
RecordSetPtr Persons(QRVAddressBook& book);

// The list's rows of the records, from the first record to the end (the set is left past its
// last record): the name by ABContact's display rule (first, middle and last joined by blanks,
// double blanks made single once and not trimmed; else the organization; else the address of
// kFirstAddressColumn; else "Not Found"), the key the "ROWID" column's text. `progress`, when given, is told
// the records done and their total before each record.
std::vector<ContactRow> Rows(RecordSet& persons,
                             const std::function<void(int done, int total)>& progress = {});

// The person a key names, read afresh from the book (the key's leading integer: "12abc" is 12;
// an unknown ROWID gives the empty "Not Found" contact of ABContact).
ABContactPtr Contact(QRVAddressBook& book, const std::string& key);

// How many values (numbers, e-mail and web addresses, postal addresses) the person has; -1 when
// the book cannot tell (no book, no value table).
int ValueCount(QRVAddressBook& book, std::int64_t rowid);

}  // namespace ContactsData

}  // namespace qrv
