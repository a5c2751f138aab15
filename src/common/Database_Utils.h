#pragma once

#include <string>
#include <vector>

#include "common/ProtectedDB.h"
#include "platform/db/Database.h"
#include "platform/db/RecordSet.h"
#include "platform/files/FolderItem.h"

// The program's SQL query routines. A failed query or open is logged and answered with nothing
// (or false) instead of an exception; SQL errors of executed statements are left on the
// connection for the caller; only a connection that cannot be made for a statement is shown to
// the user.
namespace qrv::Database_Utils {

// Connects the connection (if it is not already) and runs a query: its record set, or nullptr
// when the connection cannot be made, the SQL fails, or anything raises; each is logged. The
// Boolean has no effect.
RecordSetPtr DoQuery(Database& db, const std::string& sql, bool unused = false);

// Connects the connection and executes a statement. When it cannot connect, the in-window alert
// says so (without waiting); an SQL error is neither logged nor shown but stays on the
// connection. Exceptions pass to the caller.
void DoSQLCmd(Database& db, const std::string& sql);

// Opens a database file, read-only unless writable; nullptr only when the object cannot be made.
// A file that cannot be opened gives a connection that is not open (the reasons are logged).
[[nodiscard]] ProtectedDBPtr OpenAsDatabase(const FolderItemPtr& file, bool writable);

// Copies every table of the source, with its rows, into the database file. With the flag false
// the file must not exist yet: it is created with the source's tables; with the flag true it must
// exist, and the tables are created in it. True when every table was copied; false when nothing
// could be copied (the file's existence does not match the flag), the file cannot be created or
// attached, a table's rows cannot be copied (that table is rolled back), or anything raises. The
// source never keeps the file attached. SQLite's own tables ("sqlite_...") are neither created
// nor copied.
[[nodiscard]] bool CopyToDisk(Database& source, const FolderItemPtr& file, bool flag);

// Deletes every row of the record set from its table, yielding to other threads after each.
// Exceptions pass to the caller: a set that cannot delete its rows (RecordSet::DeleteRecord)
// raises DatabaseException at its first row, having deleted nothing; a nil set raises
// NilObjectException.
void Purge(const RecordSetPtr& rows);

// False when one of the names is a view rather than a table: a database of a backup may hold a view in place
// of a table it should have, over an endless recursive query. A name that is missing passes (the query that
// reads it fails by itself); a failed look-up is false.
bool OnlyTables(Database& db, const std::vector<std::string>& names);

}  // namespace qrv::Database_Utils
