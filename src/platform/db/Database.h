#pragma once

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "platform/db/DatabaseRecord.h"
#include "platform/db/RecordSet.h"
#include "platform/files/FolderItem.h"
#include "platform/runtime/Object.h"

// The SQLite connection handle; only Database.cpp sees the library's header.
struct sqlite3;
struct sqlite3_stmt;

namespace qrv {

// A connection to one SQLite database: a file, or a private database in memory when no file is
// set.
//
// Connecting. Connect opens an existing file and never creates one (a missing file fails);
// CreateDatabaseFile creates the file when it is missing and connects. Both return true at once,
// keeping the connection as it is, when already connected, so they are cheap to call before every
// query; TEMP tables and attached databases last as long as the connection. Connecting reads the
// file's schema, so a file that is not a database (or is damaged there), or one that another
// connection holds locked past the busy timeout, fails at Connect. A file that is there but is no
// regular file (a named pipe, a device) is refused at once, by Connect and AttachDatabase alike,
// and never opened: opening a pipe would wait forever. Setting DatabaseFile or
// ReadOnly takes effect at the next connection, not on one that is open. Several objects may be
// connected to one file.
//
// Read-only. A connection made with ReadOnly set opens the file as immutable: SQLite takes no lock
// and never writes it, nor its "-journal", "-wal" or "-shm" siblings, nor replays a leftover
// journal or write-ahead log into it, so a database in someone's backup stays byte for byte as
// it was. The price: changes still waiting in a leftover "-wal" are not seen, and the file must
// not change while it is read (true of a backup). Every write fails with SQLITE_READONLY. Files
// attached to a read-only connection are opened the same way.
//
// Statements. Values are bound to "?" parameters, never put into the SQL text; their number must
// match the statement's. SQLSelect runs exactly one statement (only blanks, semicolons and comments
// may follow it) and reads every row into its record set, which then owes nothing to the
// statement or the connection; a statement without result columns is run all the same and gives
// an empty set. SQLExecute runs one or more statements in order and stops at the first failure
// (the ones before it stay done); with parameters it takes exactly one statement. SQL text holding
// a NUL byte is refused.
//
// Transactions. Each statement commits by itself unless a transaction was begun with SQLExecute
// ("BEGIN ..."). Commit and Rollback end an open transaction and do nothing when none is open;
// closing the connection rolls an open one back.
//
// Errors. Nothing here raises. A failure sets Error, ErrorCode (SQLite's extended result code) and
// ErrorMessage, which stay until the next statement, attach, detach or connection is made. Work on
// a connection that is not open fails with SQLITE_MISUSE (21). A statement waiting on another
// connection's lock gives up after kBusyTimeoutMs with SQLITE_BUSY (5).
//
// Record sets. SQLSelect notes in its set where the rows came from, so that the set can delete
// and update them in their table (RecordSet); the set holds the connection weakly and never
// keeps it alive. The database object stays where it was made (it cannot be copied or moved).
class Database : public Object {
public:
  // One value bound to a statement parameter: null, a 64-bit integer, a double, text or a blob.
  // Integers of every width convert implicitly (bool as 0 or 1); an unsigned value beyond the
  // 64-bit signed range binds as a double, as SQLite itself reads such a literal. A null
  // `const char*` binds NULL.
  class Value {
  public:
    enum class Kind { Null, Integer, Real, Text, Blob };

    Value() = default;
    Value(std::nullptr_t) {}
    template <std::integral T>
    Value(T v) {
      if constexpr (std::is_unsigned_v<T> && sizeof(T) >= sizeof(std::int64_t)) {
        if (v > static_cast<T>(std::numeric_limits<std::int64_t>::max())) {
          kind_ = Kind::Real;
          real_ = static_cast<double>(v);
          return;
        }
      }
      kind_ = Kind::Integer;
      integer_ = static_cast<std::int64_t>(v);
    }
    Value(double v) : kind_(Kind::Real), real_(v) {}
    Value(std::string text) : kind_(Kind::Text), bytes_(std::move(text)) {}
    Value(std::string_view text) : kind_(Kind::Text), bytes_(text) {}
    Value(const char* text) : kind_(text ? Kind::Text : Kind::Null), bytes_(text ? text : "") {}
    // Bytes bound as a blob (NUL bytes included).
    static Value Blob(std::string bytes);

    Kind Type() const { return kind_; }
    std::int64_t Integer() const { return integer_; }
    double Real() const { return real_; }
    // The text or blob bytes.
    const std::string& Bytes() const { return bytes_; }

  private:
    Kind kind_ = Kind::Null;
    std::int64_t integer_ = 0;
    double real_ = 0.0;
    std::string bytes_;
  };

  // How long a statement waits for another connection's lock before failing.
  static constexpr int kBusyTimeoutMs = 3000;
  // The error code of a statement refused by an authorizer (SQLite's SQLITE_AUTH).
  static constexpr int kNotAuthorized = 23;

  // Queries on a read-only connection give the other threads turns while they run, and end with
  // SQLITE_INTERRUPT once a quit is asked for or once they have run longer than this many seconds
  // (120 unless set). Meanwhile another thread's query on the same connection fails at once with
  // SQLITE_BUSY, and closing the connection ends the query at its next turn.
  //
  // A query on the event thread (the main context, not a Thread) also lets the pending window
  // events, due timers and quit requests be handled, about every 50 ms of its run (a short query
  // never does): so a quit, or the user's request to stop (SetStopCheck), is seen while it runs.
  // A query started by a handler run there hands out no such turn of its own, only the threads'.
  // Those handlers run in the middle of the query's caller: whatever they may do (drop the last
  // reference to this object, close it, start other work) must be safe or refused there
  // (HandlingEventsInQuery tells them). A query holds the object it runs on alive when the object
  // is owned by a shared pointer, so dropping the last reference during it releases the object
  // only once the query has returned.
  static void QueryTimeLimit(double seconds);
  static double QueryTimeLimit();

  // Answers whether the user asked to stop the work under way; while it answers true, queries on
  // read-only connections run by the event thread end as for a quit. It runs at each of their
  // turns, so it must be cheap; it should not raise (an exception counts as false and is
  // reported as unhandled). An empty function removes it.
  using StopCheck = std::function<bool()>;
  static void SetStopCheck(StopCheck check);
  // True while a query's turn handles the window's events (see QueryTimeLimit).
  static bool HandlingEventsInQuery() noexcept;
  // How many times queries on read-only connections have come to their turn check (once every
  // fixed number of SQLite's steps) in this process. A measure of the work they did that does
  // not depend on the machine's speed: tests bound by it what a query does after it was told to end.
  static std::uint64_t ProgressStepsForTesting() noexcept;

  Database();
  // A connection to this file (not yet connected).
  explicit Database(std::string file);
  // Destroying the object while one of its queries waits for its turn (another thread's, see
  // QueryTimeLimit) ends that query at its next turn and waits for it to return, giving the
  // other threads turns meanwhile: the query never outlives the object it runs on. (An object
  // owned by a shared pointer is never destroyed during its own query, which holds it. One that
  // is not must not be destroyed by a handler run in its own query's turn on the event thread:
  // that query is further up the same stack, and the wait would never end.)
  ~Database() override;

  Database(const Database&) = delete;
  Database& operator=(const Database&) = delete;

  // The file's path; empty for a database in memory.
  const std::string& DatabaseFile() const { return file_; }
  void DatabaseFile(std::string path) { file_ = std::move(path); }
  // A nil item means a database in memory.
  void DatabaseFile(const FolderItemPtr& item);

  // A free label; nothing here reads it.
  const std::string& DatabaseName() const { return name_; }
  void DatabaseName(std::string name) { name_ = std::move(name); }

  // Makes the next connection read-only (see above).
  bool ReadOnly() const { return readOnly_; }
  void ReadOnly(bool value) { readOnly_ = value; }

  [[nodiscard]] bool Connect();
  // Creates the file when it is missing (never on a read-only connection), then connects.
  [[nodiscard]] bool CreateDatabaseFile();
  // Releases the connection; closing again does nothing.
  void Close();
  // The number of the connection this object made last, given to no other connection of any
  // object in this process, and kept after it is closed; 0 before the first connection. Work
  // noted against a connection is keyed by it: an object's address may be another object's once
  // it is gone, and a connection made again has lost what the one before left uncommitted.
  std::uint64_t ConnectionSerial() const noexcept { return serial_; }

  // The rows of one statement, or nullptr on error.
  RecordSetPtr SQLSelect(const std::string& sql, const std::vector<Value>& params = {});
  // Runs one CREATE TABLE statement of outside origin (a table's SQL text read from another file's
  // schema) that may make the table `table` in the main database and nothing else. SQLite's
  // authorizer judges the prepared statement, so a crafted text can make no other, TEMP or
  // virtual table, no view, trigger or index of its own, attach or write no file and read no
  // data; what a plain table brings with it (the indexes of its keys, the functions of its CHECK
  // constraints, AUTOINCREMENT's sqlite_sequence) is allowed. False with the error set:
  // kNotAuthorized when the statement would do anything else; as for SQLExecute otherwise (a
  // statement after it, a table that exists, bad SQL).
  bool CreateTableOnly(const std::string& sql, const std::string& table);
  // Runs statements; the outcome is in the error state. A subclass may override it (with Commit)
  // to refuse writes; InsertRecord goes through it, so such an override covers inserts as well.
  // One function for both forms, so one override covers statements with and without values (an
  // override should repeat the default argument).
  virtual void SQLExecute(const std::string& sql, const std::vector<Value>& params = {});
  virtual void Commit();
  void Rollback();
  // True while a transaction is open on the connection (a BEGIN or an outermost SAVEPOINT not yet
  // ended). SQLite ends one by itself after some failures (a full disk, a lack of memory), rolling
  // it all back: a caller that holds one checks this after a failed statement before it goes on.
  bool TransactionOpen() const noexcept;

  // Inserts one row with the record's columns, all bound; table and column names are quoted as
  // identifiers. A record without columns inserts a row of defaults.
  void InsertRecord(const std::string& table, const DatabaseRecord& record);

  // Attaches a database file under an alias (quoted as an identifier; the path is bound). On a
  // writable connection a missing file is created, as SQLite's ATTACH does; on a read-only one,
  // or when `readOnly` asks for it (a backup's database copied into a writable one), the file is
  // opened read-only and immutable like a read-only main file, so nothing is ever replayed into it.
  [[nodiscard]] bool AttachDatabase(const std::string& path, const std::string& alias, bool readOnly = false);
  [[nodiscard]] bool AttachDatabase(const FolderItemPtr& item, const std::string& alias,
                                    bool readOnly = false);
  void DetachDatabase(const std::string& alias);

  bool Error() const { return errorCode_ != 0; }
  int ErrorCode() const { return errorCode_; }
  const std::string& ErrorMessage() const { return errorMessage_; }

  // The rowid of the last row inserted on this connection; 0 when there is none or no connection.
  std::int64_t LastRowID() const;
  // Rows changed by the last INSERT, UPDATE or DELETE; 0 without a connection.
  std::int64_t Changes() const;

  // How many statements were asked of this object through SQLSelect and SQLExecute (InsertRecord
  // and the record sets' row changes included), whatever their outcome; never reset. For tests
  // that check how many queries a routine runs.
  std::uint64_t QueryCount() const noexcept { return queries_; }

  // The SQLite library's version text, such as "3.40.1".
  static std::string LibraryVersion();

private:
  friend class RecordSet;

  struct Closer {
    void operator()(sqlite3* db) const;
  };

  bool Open(bool create);
  // Runs statements without going through the overridable SQLExecute; true on success.
  bool Run(const std::string& sql, const std::vector<Value>& params);
  void ClearError() noexcept;
  void SetError(int code, std::string_view message) noexcept;
  // Takes the code and message of the last failure on the connection.
  void SetErrorFromConnection() noexcept;
  // Records a caught exception as the error, with its text as the reason: std::bad_alloc as
  // SQLITE_NOMEM, any other as `otherCode`.
  void SetErrorFrom(const std::exception& caught, int otherCode) noexcept;
  bool RequireConnection() noexcept;
  // False, with the error set, for SQL text that holds a NUL byte or is too long for SQLite.
  bool AcceptSqlText(const std::string& sql) noexcept;
  // The checks before a statement runs: the error cleared, a connection, acceptable text, and no
  // other query running on this connection (`busy`). False, with the error set, when one fails.
  bool StartStatement(const std::string& sql, bool busy) noexcept;
  // True when nothing but blanks and comments follow the statement just prepared (from `rest` to
  // `end`); else false, with the error set to `refusal` or to the connection's own.
  bool OnlyStatement(const char* rest, const char* end, const char* refusal) noexcept;
  // Binds the values to the statement's parameters; false, with the error set, when they do not
  // fit it.
  bool Bind(sqlite3_stmt* statement, const std::vector<Value>& params);

  // The statements of a record set's row changes (RecordSet). Each checks that this object's
  // connection is the one that ran the set's query and that it may write, runs through
  // SQLExecute (so an override that refuses writes refuses these too), and raises
  // DatabaseException with the error state set on failure.
  void DeleteRow(const detail::RecordSource& source, const detail::RecordSetData& data, std::size_t row);
  // Updates the row and reads back what the table now stores in the changed columns, in the
  // order of `changes`.
  RecordSetPtr UpdateRow(const detail::RecordSource& source, const detail::RecordSetData& data,
                         std::size_t row, const std::vector<detail::FieldChange>& changes);
  // Raises DatabaseException with this code and message, which the error state takes too.
  [[noreturn]] void FailRecordChange(int code, const std::string& message);
  void RequireWritableSource(const detail::RecordSource& source);
  // The rowid of the set's row `row`, and how statements name the table's rowid (`rowidName`)
  // and which table column carries it (`rowidColumn`: its INTEGER PRIMARY KEY, or "rowid").
  std::int64_t LocateRow(const detail::RecordSource& source, const detail::RecordSetData& data,
                         std::size_t row, std::string& rowidName, std::string& rowidColumn);
  bool RowExists(const detail::RecordSource& source, const std::string& rowidName, std::int64_t rowid);

  std::unique_ptr<sqlite3, Closer> db_;
  // Counts the connections made, so that a record set knows whether the one it came from is
  // still open.
  std::uint64_t connections_ = 0;
  std::uint64_t serial_ = 0;
  std::uint64_t queries_ = 0;
  // Queries of this object running under the progress handler, which may yield to other threads.
  int running_ = 0;
  // What record sets hold weakly to reach this object.
  std::shared_ptr<Database* const> self_ = std::make_shared<Database* const>(this);
  std::string file_;
  std::string name_;
  bool readOnly_ = false;
  int errorCode_ = 0;
  std::string errorMessage_;
};

using DatabasePtr = std::shared_ptr<Database>;

// A name as an SQL identifier: in double quotes, with every double quote doubled, so a table or
// column name read from a file is always a name and never SQL.
std::string QuoteIdentifier(std::string_view name);

}  // namespace qrv
