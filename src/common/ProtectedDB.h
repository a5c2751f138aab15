#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/db/Database.h"
#include "platform/files/FolderItem.h"

namespace qrv {

// The SQLite connection through which the program opens database files by name: a backup's
// databases, always read-only, and the archive, writable.
//
// Read-only. Statement execution and commits do nothing (and leave the error state as it was),
// and the file itself is opened read-only at the SQLite level as well, so neither the file nor
// its "-journal" sibling is ever written, nor a leftover journal replayed into it. Queries,
// attachments and rollbacks work as on any connection.
//
// Opening. The constructor with a file never raises; it reports why a file cannot be opened in
// the log, tries to connect up to three times, and leaves a connection that may or may not be
// open: callers connect (or query) to find out. A "-journal" beside the file is reported and left
// alone: beside a writable file it may be a hot journal that SQLite needs to roll an interrupted
// transaction back, so moving it away could leave the database corrupt.
//
// Transactions. A writable connection commits each statement by itself until "BEGIN" (or a
// savepoint) opens a transaction; Commit and Rollback end it. The archive's own policy (one
// transaction per archive run) is kept by the archive code above this class.
class ProtectedDB : public Database {
public:
  // A writable connection without a file: connecting it opens an empty database in memory unless
  // a file is assigned first.
  ProtectedDB();
  // Opens the file, read-only unless writable (see above).
  ProtectedDB(const FolderItemPtr& file, bool writable);
  ~ProtectedDB() override = default;

  void SQLExecute(const std::string& sql, const std::vector<Value>& params = {}) override;
  void Commit() override;

  // Also decides how the file is opened at the next connection.
  bool readonly() const { return mreadonly; }
  void readonly(bool value);

private:
  void GuardedOpen(const FolderItemPtr& file, bool writable);
  // Logs why the file cannot be read; false when it cannot.
  static bool ProbeFile(const FolderItemPtr& file);
  // Up to three connections; the file's "-journal" is never moved or deleted.
  void ConnectWithRetries(const FolderItemPtr& file);
  // What a fresh writable connection runs once it is open.
  void CheckWritableFile(const std::string& name);

  bool mreadonly = true;
};

using ProtectedDBPtr = std::shared_ptr<ProtectedDB>;

}  // namespace qrv
