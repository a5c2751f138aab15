#pragma once

#include <chrono>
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

// Copies every table of the source, with its rows, into the database file (CopyTables: each
// table made only by its own CREATE TABLE statement, then filled in one statement). With the flag
// false the file must not exist yet: it is created with the source's tables; with the flag true it
// must exist, and the tables are created in it (a table it has already is not copied). A
// transaction open on the source is committed first. True when every table was copied; false when
// nothing could be copied (the source is read-only, or the file's existence does not match the
// flag), the file cannot be created or attached, a table cannot be made or its rows cannot be
// copied (that table stays empty; the others are copied), or anything raises. The source never
// keeps the file attached. SQLite's own tables ("sqlite_...") are neither created nor copied.
[[nodiscard]] bool CopyToDisk(Database& source, const FolderItemPtr& file, bool flag);

// Deletes every row of the record set from its table, yielding to other threads after each.
// Exceptions pass to the caller: a set that cannot delete its rows (RecordSet::DeleteRecord)
// raises DatabaseException at its first row, having deleted nothing; a nil set raises
// NilObjectException.
void Purge(const RecordSetPtr& rows);

// False when one of the names is anything but an ordinary table of the main database: a database
// of a backup may hold, in place of a table it should have, a view over an endless recursive
// query, or a virtual table (full-text search, say) over such a view, which is a "table" to
// sqlite_master all the same. Asked of SQLite's own list of tables (PRAGMA table_list), which
// tells tables, views, virtual and shadow tables apart as the schema is actually read. A name that
// is missing passes (the query that reads it fails by itself); a failed look-up is false.
bool OnlyTables(Database& db, const std::vector<std::string>& names);

// True when the connection's last query was ended by the query time limit (or by a quit) rather
// than by an error of its own: it ended with SQLITE_INTERRUPT. Such a query's outcome is the
// outcome of an unreadable database, never a number.
bool WasCutShort(const Database& db);

// True when the connection's last query, or the reading begun at `began` that it ended, was cut
// short sooner than the query time limit: the user's request to stop, or a quit, ended it. That
// says nothing of the database, which may be sound and only slow, so what the reading found is not
// kept and the next look reads again; a reading the limit ended is as unreadable as a database
// that does not connect.
bool WasStoppedSooner(const Database& db, std::chrono::steady_clock::time_point began);

// One time budget that the queries of one piece of work share (the archive run of one device):
// the time they spend together, not each on its own, is bound by it. A query run through Select
// ends once the budget is spent (SQLITE_INTERRUPT, as at the query time limit, on a read-only
// connection: the databases of a backup); once it is spent, no further query is run at all.
//
// While a query of a budget runs, the platform's query time limit is lowered to what is left of
// the budget (and given back afterwards), so that other queries running meanwhile (other threads
// get turns inside a long query) may end earlier than their own limit, never later. Budgets of
// several threads may run queries at once; the lowest of their limits is in force.
class QueryBudget {
public:
  // A clock in seconds, for tests; the default is the steady clock.
  using Clock = double (*)();
  // `seconds` defaults to the platform's query time limit as it is when the budget is made.
  explicit QueryBudget(double seconds = Database::QueryTimeLimit(), Clock clock = nullptr);
  ~QueryBudget() = default;
  QueryBudget(const QueryBudget&) = delete;
  QueryBudget& operator=(const QueryBudget&) = delete;

  // The seconds its queries may still spend.
  double Remaining() const;
  // True once nothing is left, or once a query of the budget was cut short.
  bool Spent() const;

  // Runs the query as db.SQLSelect does, within what is left. With nothing left it is not run:
  // nullptr, the connection's error state as it was, and a log line naming `what`.
  RecordSetPtr Select(Database& db, const std::string& sql, const std::vector<Database::Value>& params = {},
                      const std::string& what = std::string());

private:
  double Now() const;

  double seconds_;
  Clock clock_;
  double spent_ = 0;
  bool cut_ = false;
};

}  // namespace qrv::Database_Utils
