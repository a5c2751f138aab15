#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/db/Database.h"

// Small SQL helpers of the archive: schema questions answered with bound values, identifiers
// quoted, and savepoints that undo work that failed part way.
namespace qrv::ArchiveSql {

// The name as an SQL identifier: between double quotes, inner double quotes doubled.

bool TableExists(Database& db, const std::string& table);
bool IndexExists(Database& db, const std::string& index);
// The table's column names in their order; empty when the table does not exist.
std::vector<std::string> Columns(Database& db, const std::string& table);
// Column names compare without regard to case, as SQL names do.
bool ColumnExists(Database& db, const std::string& table, const std::string& column);

// A savepoint for the life of the object: Release keeps what was done since it was set; when it
// is not released (an error, an exception), the destructor undoes everything done since it was
// set. A savepoint set while no transaction is open begins one, and releasing it then commits.
class Savepoint {
public:
  Savepoint(Database& db, std::string name);
  ~Savepoint();
  Savepoint(const Savepoint&) = delete;
  Savepoint& operator=(const Savepoint&) = delete;

  // False when the savepoint could not be set (the connection's error state says why).
  bool IsSet() const { return set_; }
  // Keeps the work; false (and the work undone) when the release fails.
  bool Release();
  // Undoes the work now.
  void RollBack();

private:
  Database& db_;
  std::string name_;
  bool set_ = false;
};

}  // namespace qrv::ArchiveSql
