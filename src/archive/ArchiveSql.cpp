/*
 * Answers schema questions from SQLite's catalogue and guards a stretch of work with a named
 * savepoint. The lookups bind names as values; the savepoint statements splice theirs in as a
 * quoted identifier. Release, RollBack and the destructor all test set_, so a savepoint that was
 * never set or has already ended is left alone.
 */
#include "archive/ArchiveSql.h"

#include <algorithm>
#include <utility>

#include "platform/db/RecordSet.h"
#include "platform/text/Strings.h"

namespace qrv::ArchiveSql {

namespace {

// A select that gives no record set counts as no row, so false can also mean that the query
// failed.
bool HasRow(Database& db, const std::string& sql, const std::vector<Database::Value>& params) {
  RecordSetPtr rows = db.SQLSelect(sql, params);
  return rows && rows->RecordCount() > 0;
}

}  // namespace

bool TableExists(Database& db, const std::string& table) {
  return HasRow(db, "SELECT 1 FROM sqlite_master WHERE type='table' AND name=? COLLATE NOCASE", {table});
}

bool IndexExists(Database& db, const std::string& index) {
  return HasRow(db, "SELECT 1 FROM sqlite_master WHERE type='index' AND name=? COLLATE NOCASE", {index});
}

std::vector<std::string> Columns(Database& db, const std::string& table) {
  std::vector<std::string> names;
  RecordSetPtr rows = db.SQLSelect("SELECT name FROM pragma_table_info(?)", {table});
  if (!rows) return names;
  for (; !rows->IsEOF(); rows->MoveNext()) names.push_back(rows->IdxField(1).StringValue());
  return names;
}

bool ColumnExists(Database& db, const std::string& table, const std::string& column) {
  const std::vector<std::string> names = Columns(db, table);
  return std::any_of(names.begin(), names.end(),
                     [&](const std::string& n) { return AsciiCIEquals(n, column); });
}

Savepoint::Savepoint(Database& db, std::string name) : db_(db), name_(std::move(name)) {
  db_.SQLExecute("SAVEPOINT " + QuoteIdentifier(name_));
  set_ = !db_.Error();
}

Savepoint::~Savepoint() {
  if (set_) RollBack();
}

bool Savepoint::Release() {
  if (!set_) return false;
  db_.SQLExecute("RELEASE " + QuoteIdentifier(name_));
  if (db_.Error()) {
    // set_ must still be true here, or RollBack would return without undoing anything.
    RollBack();
    return false;
  }
  set_ = false;
  return true;
}

void Savepoint::RollBack() {
  if (!set_) return;
  set_ = false;
  // ROLLBACK TO undoes the work but leaves the savepoint standing; without the RELEASE, a
  // transaction it began would stay open.
  const std::string sql = "ROLLBACK TO " + QuoteIdentifier(name_) + "; RELEASE " + QuoteIdentifier(name_);
  db_.SQLExecute(sql);
}

}  // namespace qrv::ArchiveSql
