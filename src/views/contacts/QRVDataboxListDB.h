#pragma once

#include <string>
#include <vector>

#include "platform/db/Database.h"

namespace qrv {

// A private database in memory mirroring the rows of the list last built: the table
// "list(title TEXT, chevron TEXT, param TEXT)", made empty by the constructor. It lives until the
// next list build replaces it; nothing reads it back.
class QRVDataboxListDB : public Database {
public:
  struct Row {
    std::string title;
    std::string chevron;
    std::string param;
  };

  // Connects and creates the empty table; a failure is logged and leaves an object without it.
  QRVDataboxListDB();

  // Appends the rows in one transaction, each through the one bound INSERT; on a failure the
  // transaction is rolled back (the table keeps none of them), logged, and false is answered.
  bool Append(const std::vector<Row>& rows);
};

}  // namespace qrv
