/*
 * Copies a built list's rows into a scratch table, where the constructor has to succeed before
 * Append can, and each statement's failure is read from Error() right after it runs.
 */
#include "views/contacts/QRVDataboxListDB.h"

#include "log/Logging.h"

namespace qrv {

QRVDataboxListDB::QRVDataboxListDB() {
  if (!Connect()) {
    Logging::WriteLog("QRVDataboxListDB: no list database: " + ErrorMessage(), Logging::kLevelAlways);
    return;
  }
  SQLExecute("CREATE TABLE list(title TEXT, chevron TEXT, param TEXT)");
  if (Error()) Logging::WriteLog("QRVDataboxListDB: no list table: " + ErrorMessage(), Logging::kLevelAlways);
  Commit();
}

bool QRVDataboxListDB::Append(const std::vector<Row>& rows) {
  SQLExecute("BEGIN");
  if (Error()) {
    Logging::WriteLog("QRVDataboxListDB.Append: " + ErrorMessage(), Logging::kLevelAlways);
    return false;
  }
  for (const Row& row : rows) {
    SQLExecute("INSERT INTO list(title, chevron, param) VALUES (?, ?, ?)",
               {row.title, row.chevron, row.param});
    if (Error()) {
      Logging::WriteLog("QRVDataboxListDB.Append: " + ErrorMessage(), Logging::kLevelAlways);
      // Leaving at the first bad row matters: further inserts would run outside the transaction
      // just undone.
      Rollback();
      return false;
    }
  }
  Commit();
  return true;
}

}  // namespace qrv
