#include "platform/db/Database.h"

#include <sqlite3.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <climits>
#include <exception>
#include <map>
#include <new>

#include "platform/runtime/Application.h"
#include "platform/runtime/Exceptions.h"
#include "platform/runtime/Scheduler.h"
#include "platform/runtime/ScopeExit.h"

namespace qrv {

namespace {

struct StatementFinalizer {
  void operator()(sqlite3_stmt* statement) const { sqlite3_finalize(statement); }
};
using Statement = std::unique_ptr<sqlite3_stmt, StatementFinalizer>;

// The serials of the connections made in this process: never the same twice, never 0.
std::uint64_t NextConnectionSerial() {
  static std::atomic<std::uint64_t> last{0};
  return ++last;
}

bool IsUnreserved(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
         c == '_' || c == '~' || c == '/';
}

// A path as an SQLite URI. Every byte that could be read as URI syntax ('?', '#', '%', ...) is
// escaped, so any file name works; the query selects how the file is opened:
//   read-only  mode=ro&immutable=1: no lock, no write, and a leftover journal or WAL is left alone
//   writable   mode=rw unless creating, so that Connect never makes a file
std::string FileUri(const std::string& path, bool readOnly, bool create) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string uri = "file:";
  // "file:" + "//" + "/abs/path": an empty authority, so a path starting with "//" is no host.
  if (!path.empty() && path.front() == '/') uri += "//";
  for (const char ch : path) {
    const auto c = static_cast<unsigned char>(ch);
    if (IsUnreserved(c)) {
      uri += ch;
    } else {
      uri += '%';
      uri += kHex[c >> 4];
      uri += kHex[c & 0x0F];
    }
  }
  if (readOnly) {
    uri += "?mode=ro&immutable=1";
  } else if (!create) {
    uri += "?mode=rw";
  }
  return uri;
}

// What SQLite offers between the first statement and the end: true when it is only blanks,
// semicolons and comments. Preparing the rest (without running it) lets SQLite's own tokenizer
// decide, so a ";" inside a string or comment is never mistaken for the end of a statement.
bool RestIsBlank(sqlite3* db, const char* rest, const char* end, bool* failed) {
  *failed = false;
  while (rest < end) {
    sqlite3_stmt* raw = nullptr;
    const char* tail = nullptr;
    const int rc = sqlite3_prepare_v2(db, rest, static_cast<int>(end - rest) + 1, &raw, &tail);
    Statement next(raw);
    if (rc != SQLITE_OK) {
      *failed = true;
      return false;
    }
    if (next) return false;
    if (tail == nullptr || tail <= rest) break;
    rest = tail;
  }
  return true;
}

// SQLite opens a file with a plain open(), which waits forever on a named pipe, and it would read
// a device. What is there must be a regular file (a link to one counts); what is not there yet
// is left to SQLite, which creates it or fails.
bool RefusedAsNoFile(const std::string& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return false;
  return !S_ISREG(info.st_mode);
}

// Queries on read-only connections (the databases of a backup, which anybody may have shaped: a
// view over an endless recursive query never ends by itself) run under a progress handler. It
// lets the other cooperative threads run, so the window keeps answering, and it ends the query
// when a quit is asked for or when the query has run past the limit. The start of each running
// query is kept here by connection; a connection missing from the map (closed meanwhile) ends its
// query at the next call.
constexpr int kProgressSteps = 20000;
// A query on the event thread hands the window its pending events this often: often enough that
// a key or a quit is answered at once, rarely enough that a normal query pays nothing for it.
constexpr std::chrono::milliseconds kEventTurn{50};

double& QueryLimit() {
  static double seconds = 120.0;
  return seconds;
}

Database::StopCheck& StopRequest() {
  static Database::StopCheck check;
  return check;
}

// When the event thread last handled the window's events from inside a query, and whether it is
// doing so now (a query started by one of those events hands out no turns of its own).
struct EventTurns {
  std::chrono::steady_clock::time_point last;
  bool inside = false;
};

EventTurns& Turns() {
  static EventTurns turns;
  return turns;
}

std::map<const sqlite3*, std::chrono::steady_clock::time_point>& RunningQueries() {
  static std::map<const sqlite3*, std::chrono::steady_clock::time_point> running;
  return running;
}

bool OnEventThread() { return Scheduler::CurrentThread() == nullptr; }

bool StopRequested() {
  const Database::StopCheck& check = StopRequest();
  if (!check || !OnEventThread()) return false;
  try {
    return check();
  } catch (const std::exception& e) {
    Scheduler::ReportUnhandledException(e);
    return false;
  }
}

bool QueryMustEnd(const sqlite3* db) {
  const auto found = RunningQueries().find(db);
  if (found == RunningQueries().end()) return true;
  if (Application::Quitting()) return true;
  if (StopRequested()) return true;
  const std::chrono::duration<double> ran = std::chrono::steady_clock::now() - found->second;
  return ran.count() > QueryLimit();
}

// An exception raised during a query's turn (a thread killed while it waits for its next turn),
// kept by connection until SQLite has returned: it must not unwind through SQLite's frames.
std::map<const sqlite3*, std::exception_ptr>& ParkedExceptions() {
  static std::map<const sqlite3*, std::exception_ptr> parked;
  return parked;
}

// One turn for the others while a query runs. A thread's query gives the other threads theirs;
// one on the event thread also lets the window handle its pending events now and then, so that
// the user can stop it.
void TakeTurn(const sqlite3* db) {
  EventTurns& turns = Turns();
  if (!OnEventThread() || turns.inside) {
    Application::YieldToNextThread();
    return;
  }
  const auto now = std::chrono::steady_clock::now();
  const auto found = RunningQueries().find(db);
  const auto since = found == RunningQueries().end() ? turns.last : std::max(turns.last, found->second);
  if (now - since < kEventTurn) {
    Application::YieldToNextThread();
    return;
  }
  turns.inside = true;
  const ScopeExit done([&turns] {
    turns.inside = false;
    turns.last = std::chrono::steady_clock::now();
  });
  try {
    Application::DoEvents(-1);
  } catch (const std::exception& e) {
    // A failure of an event handled in the turn belongs to the event loop, not to the query.
    Scheduler::ReportUnhandledException(e);
  }
}

std::uint64_t& ProgressSteps() {
  static std::uint64_t steps = 0;
  return steps;
}

int OnProgress(void* connection) {
  ++ProgressSteps();
  const auto* db = static_cast<const sqlite3*>(connection);
  if (QueryMustEnd(db)) return 1;
  try {
    TakeTurn(db);
  } catch (...) {
    // Not handled or logged here: it ends the query, and the query raises it unchanged once SQLite
    // has returned, to the caller that handles it and logs its reason (a thread's kill is none).
    ParkedExceptions()[db] = std::current_exception();
    return 1;
  }
  return QueryMustEnd(db) ? 1 : 0;
}

// Marks a query as running on a read-only connection for its duration. While it runs, the other
// threads get turns inside it; one of them using the same connection meanwhile would re-enter
// SQLite in the middle of a statement, so that is refused (Busy()).
// It also counts itself in the database object's `running`, which the object's destructor waits
// on: the query's frame still uses the object after its last turn.
class RunningQuery {
public:
  RunningQuery(sqlite3* db, bool watched, int& running) : db_(watched ? db : nullptr), running_(running) {
    if (db_ == nullptr) return;
    busy_ = !RunningQueries().emplace(db_, std::chrono::steady_clock::now()).second;
    if (busy_) {
      db_ = nullptr;
      return;
    }
    ++running_;
  }
  ~RunningQuery() {
    if (db_ == nullptr) return;
    RunningQueries().erase(db_);
    ParkedExceptions().erase(db_);
    --running_;
  }
  RunningQuery(const RunningQuery&) = delete;
  RunningQuery& operator=(const RunningQuery&) = delete;
  bool Busy() const { return busy_; }
  // Raises what a turn of this query parked (see OnProgress), once SQLite has returned.
  void RaiseParked() const {
    if (db_ == nullptr) return;
    const auto parked = ParkedExceptions().find(db_);
    if (parked == ParkedExceptions().end()) return;
    const std::exception_ptr exception = parked->second;
    ParkedExceptions().erase(parked);
    std::rethrow_exception(exception);
  }

private:
  const sqlite3* db_;
  int& running_;
  bool busy_ = false;
};

}  // namespace

void Database::QueryTimeLimit(double seconds) { QueryLimit() = seconds; }

double Database::QueryTimeLimit() { return QueryLimit(); }

void Database::SetStopCheck(StopCheck check) { StopRequest() = std::move(check); }

bool Database::HandlingEventsInQuery() noexcept { return Turns().inside; }

std::uint64_t Database::ProgressStepsForTesting() noexcept { return ProgressSteps(); }

Database::Value Database::Value::Blob(std::string bytes) {
  Value v;
  v.kind_ = Kind::Blob;
  v.bytes_ = std::move(bytes);
  return v;
}

void Database::Closer::operator()(sqlite3* db) const { sqlite3_close_v2(db); }

Database::Database() = default;

Database::Database(std::string file) : file_(std::move(file)) {}

Database::~Database() {
  if (running_ == 0) return;
  // A query of this object waits for its next turn on another thread (or further up this one's
  // nesting of turns): it ends at that turn, as after Close, and is let finish before the object
  // goes, since its frame still reads and writes the object.
  if (db_) RunningQueries().erase(db_.get());
  while (running_ > 0) Application::YieldToNextThread();
}

void Database::DatabaseFile(const FolderItemPtr& item) { file_ = item ? item->NativePath() : std::string(); }

bool Database::Connect() {
  if (db_) return true;
  return Open(false);
}

bool Database::CreateDatabaseFile() {
  if (db_) return true;
  return Open(!readOnly_);
}

bool Database::Open(bool create) {
  try {
    if (!file_.empty() && RefusedAsNoFile(file_)) {
      SetError(SQLITE_CANTOPEN, "not a regular file: " + file_);
      return false;
    }
    const std::string name = file_.empty() ? std::string(":memory:") : FileUri(file_, readOnly_, create);
    // The connection itself may create files (the URI's mode says whether the main file may be
    // created), so that ATTACH on a writable connection can make a new file, as it does in SQLite.
    const int flags =
        SQLITE_OPEN_URI | (readOnly_ ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
    sqlite3* raw = nullptr;
    const int rc = sqlite3_open_v2(name.c_str(), &raw, flags, nullptr);
    std::unique_ptr<sqlite3, Closer> handle(raw);
    if (!handle) {
      SetError(SQLITE_NOMEM, "out of memory");
      return false;
    }
    if (rc != SQLITE_OK) {
      SetError(sqlite3_extended_errcode(raw), sqlite3_errmsg(raw));
      return false;
    }
    sqlite3_extended_result_codes(raw, 1);
    sqlite3_busy_timeout(raw, kBusyTimeoutMs);
    // Opening is lazy in SQLite; reading the schema now makes a file that is no database (or is
    // locked past the busy timeout) fail here rather than at the first query.
    if (sqlite3_exec(raw, "PRAGMA schema_version", nullptr, nullptr, nullptr) != SQLITE_OK) {
      SetError(sqlite3_extended_errcode(raw), sqlite3_errmsg(raw));
      return false;
    }
    if (readOnly_) sqlite3_progress_handler(raw, kProgressSteps, &OnProgress, raw);
    db_ = std::move(handle);
    ++connections_;
    serial_ = NextConnectionSerial();
    ClearError();
    return true;
  } catch (const std::exception& e) {
    SetError(SQLITE_NOMEM, e.what());
    return false;
  }
}

void Database::Close() {
  // A query of this connection that waits in its progress handler ends when it is resumed.
  if (db_) RunningQueries().erase(db_.get());
  db_.reset();
}

void Database::ClearError() noexcept {
  errorCode_ = 0;
  errorMessage_.clear();
}

void Database::SetError(int code, std::string_view message) noexcept {
  errorCode_ = code;
  try {
    errorMessage_.assign(message);
  } catch (...) {
    errorMessage_.clear();  // out of memory: the code still tells what happened
  }
}

void Database::SetErrorFromConnection() noexcept {
  int code = sqlite3_extended_errcode(db_.get());
  if (code == SQLITE_OK) code = SQLITE_ERROR;
  SetError(code, sqlite3_errmsg(db_.get()));
}

void Database::SetErrorFrom(const std::exception& caught, int otherCode) noexcept {
  if (dynamic_cast<const std::bad_alloc*>(&caught) != nullptr) {
    SetError(SQLITE_NOMEM, "out of memory");
  } else {
    SetError(otherCode, caught.what());
  }
}

std::string QuoteIdentifier(std::string_view name) {
  std::string out;
  out.reserve(name.size() + 2);
  out += '"';
  for (const char c : name) {
    if (c == '"') out += '"';
    out += c;
  }
  out += '"';
  return out;
}

bool Database::RequireConnection() noexcept {
  if (db_) return true;
  SetError(SQLITE_MISUSE, "the database is not connected");
  return false;
}

bool Database::AcceptSqlText(const std::string& sql) noexcept {
  if (sql.find('\0') != std::string::npos) {
    SetError(SQLITE_ERROR, "the SQL text holds a NUL byte");
    return false;
  }
  if (sql.size() >= static_cast<std::size_t>(INT_MAX)) {
    SetError(SQLITE_TOOBIG, "the SQL text is too long");
    return false;
  }
  return true;
}

bool Database::OnlyStatement(const char* rest, const char* end, const char* refusal) noexcept {
  bool failed = false;
  if (RestIsBlank(db_.get(), rest, end, &failed)) return true;
  if (failed) {
    SetErrorFromConnection();
  } else {
    SetError(SQLITE_ERROR, refusal);
  }
  return false;
}

bool Database::TransactionOpen() const noexcept { return db_ && sqlite3_get_autocommit(db_.get()) == 0; }

namespace {

// Binds the values to the statement's parameters in order; their numbers must agree, since
// SQLite would otherwise read a missing value as NULL without a word.
bool BindAll(sqlite3_stmt* statement, const std::vector<Database::Value>& params, int* code,
             std::string* message) {
  using Kind = Database::Value::Kind;
  const int wanted = statement ? sqlite3_bind_parameter_count(statement) : 0;
  if (static_cast<std::size_t>(wanted) != params.size()) {
    *code = SQLITE_RANGE;
    *message = "the statement takes " + std::to_string(wanted) + " parameter(s), " +
               std::to_string(params.size()) + " given";
    return false;
  }
  for (int i = 0; i < wanted; ++i) {
    const Database::Value& v = params[static_cast<std::size_t>(i)];
    int rc = SQLITE_OK;
    // The values outlive the statement, so SQLite need not copy them.
    switch (v.Type()) {
      case Kind::Null:
        rc = sqlite3_bind_null(statement, i + 1);
        break;
      case Kind::Integer:
        rc = sqlite3_bind_int64(statement, i + 1, v.Integer());
        break;
      case Kind::Real:
        rc = sqlite3_bind_double(statement, i + 1, v.Real());
        break;
      case Kind::Text:
        rc = sqlite3_bind_text64(statement, i + 1, v.Bytes().data(), v.Bytes().size(), SQLITE_STATIC,
                                 SQLITE_UTF8);
        break;
      case Kind::Blob:
        // data() of an empty string is not null, so an empty blob stays a blob, not NULL.
        rc = sqlite3_bind_blob64(statement, i + 1, v.Bytes().data(), v.Bytes().size(), SQLITE_STATIC);
        break;
    }
    if (rc != SQLITE_OK) {
      *code = rc;
      *message = sqlite3_errstr(rc);
      return false;
    }
  }
  return true;
}

// The source's table as SQL: "schema"."table".
std::string QualifiedTable(const detail::RecordSource& source) {
  return QuoteIdentifier(source.schema) + "." + QuoteIdentifier(source.table);
}

bool SameName(std::string_view a, std::string_view b) {
  return a.size() == b.size() && sqlite3_strnicmp(a.data(), b.data(), static_cast<int>(a.size())) == 0;
}

// What SQLite's authorizer reports while a query is prepared: the SELECTs it holds (one per
// compound arm, view and subquery) and the tables it reads, views included.
struct QueryReads {
  int selects = 0;
  std::vector<std::string> tables;
  std::vector<std::string> schemas;
  bool incomplete = false;
};

void NoteOnce(std::vector<std::string>& names, const char* name) {
  if (name == nullptr || *name == '\0') return;
  const auto same = [&](const std::string& n) { return SameName(n, name); };
  if (std::find_if(names.begin(), names.end(), same) == names.end()) names.emplace_back(name);
}

int NoteRead(void* context, int action, const char* table, const char*, const char* schema, const char*) {
  auto* reads = static_cast<QueryReads*>(context);
  try {
    if (action == SQLITE_SELECT) ++reads->selects;
    if (action == SQLITE_READ) {
      NoteOnce(reads->tables, table);
      NoteOnce(reads->schemas, schema);
    }
  } catch (...) {
    reads->incomplete = true;
  }
  return SQLITE_OK;
}

using Authorizer = int (*)(void*, int, const char*, const char*, const char*, const char*);

// An authorizer for one prepare (or one statement); the connection has none otherwise.
class ScopedAuthorizer {
public:
  ScopedAuthorizer(sqlite3* db, Authorizer authorizer, void* context) : db_(db) {
    sqlite3_set_authorizer(db_, authorizer, context);
  }
  ~ScopedAuthorizer() { sqlite3_set_authorizer(db_, nullptr, nullptr); }
  ScopedAuthorizer(const ScopedAuthorizer&) = delete;
  ScopedAuthorizer& operator=(const ScopedAuthorizer&) = delete;

private:
  sqlite3* db_;
};

// Notes where the rows of a prepared query come from. Its rows can be changed only when it is
// one SELECT reading one table: then every column that SQLite traces to that table shows the
// table's column of that name. A compound select could mix rows of elsewhere into the same
// columns, and a join's row is no single row of a table, so either is refused.
void DescribeQuery(sqlite3_stmt* st, const QueryReads& reads, detail::RecordSource& source) {
  const int columns = sqlite3_column_count(st);
  source.origins.assign(static_cast<std::size_t>(columns), std::string());
  if (reads.incomplete) {
    source.refusal = "out of memory";
    return;
  }
  if (reads.selects != 1) {
    source.refusal = "its query is a compound select or holds a view or subquery";
    return;
  }
  if (reads.tables.size() != 1 || reads.schemas.size() > 1) {
    source.refusal =
        reads.tables.empty() ? "its query reads no table" : "its query reads more than one table";
    return;
  }
  for (int c = 0; c < columns; ++c) {
    const char* table = sqlite3_column_table_name(st, c);
    const char* schema = sqlite3_column_database_name(st, c);
    const char* origin = sqlite3_column_origin_name(st, c);
    if (table == nullptr || schema == nullptr || origin == nullptr || !SameName(table, reads.tables.front()))
      continue;
    source.origins[static_cast<std::size_t>(c)] = origin;
    if (source.table.empty()) {
      source.table = table;
      source.schema = schema;
    }
  }
  source.refusal = source.table.empty() ? "none of its columns is a column of a table" : "";
}

bool IsMain(const char* schema) { return schema != nullptr && SameName(schema, "main"); }

bool Named(const char* name, std::string_view wanted) { return name != nullptr && SameName(name, wanted); }

struct TableToMake {
  const std::string& table;
  bool asked = false;  // SQLite asked to create it
};

// Allows what SQLite asks while it prepares "CREATE TABLE <table> (...)" in the main database,
// and nothing else. The schema table is written and read by the statement's own code.
int AllowOnlyTheTable(void* context, int action, const char* first, const char* second, const char* schema,
                      const char*) {
  auto& make = *static_cast<TableToMake*>(context);
  const std::string& table = make.table;
  const auto schemaTable = [&] { return Named(first, "sqlite_master") || Named(first, "sqlite_schema"); };
  bool allowed = false;
  switch (action) {
    case SQLITE_CREATE_TABLE:
      allowed = IsMain(schema) && (Named(first, table) || Named(first, "sqlite_sequence"));
      make.asked = make.asked || (allowed && Named(first, table));
      break;
    case SQLITE_CREATE_INDEX:  // a key's or UNIQUE constraint's own index
      allowed = IsMain(schema) && Named(second, table) && first != nullptr &&
                std::string_view(first).starts_with("sqlite_autoindex_");
      break;
    case SQLITE_INSERT:
    case SQLITE_UPDATE:
      allowed = IsMain(schema) && schemaTable();
      break;
    case SQLITE_READ:  // columns named by the table's constraints, and the schema table
      allowed = IsMain(schema) && (schemaTable() || Named(first, table));
      break;
    case SQLITE_FUNCTION:  // named in a CHECK constraint; only resolved, not called
      allowed = true;
      break;
    default:
      break;
  }
  return allowed ? SQLITE_OK : SQLITE_DENY;
}

}  // namespace

bool Database::CreateTableOnly(const std::string& sql, const std::string& table) {
  try {
    ClearError();
    if (!RequireConnection() || !AcceptSqlText(sql)) return false;
    sqlite3* db = db_.get();
    const char* begin = sql.c_str();
    const char* end = begin + sql.size();
    sqlite3_stmt* raw = nullptr;
    const char* tail = nullptr;
    // The authorizer stays while the statement runs too: a schema change makes SQLite prepare it
    // again.
    TableToMake make{table};
    const ScopedAuthorizer guard(db, &AllowOnlyTheTable, &make);
    const int rc = sqlite3_prepare_v2(db, begin, static_cast<int>(sql.size()) + 1, &raw, &tail);
    Statement statement(raw);
    if (rc != SQLITE_OK) {
      SetErrorFromConnection();
      return false;
    }
    if (!statement) {
      SetError(SQLITE_ERROR, "no SQL statement to run");
      return false;
    }
    // Some statements ask the authorizer nothing (VACUUM INTO writes a file): only one that asked
    // to create the table, and that is no EXPLAIN of it, makes it.
    if (!make.asked || sqlite3_stmt_isexplain(statement.get()) != 0) {
      SetError(kNotAuthorized, "not a statement that makes the table");
      return false;
    }
    {
      // What follows is only prepared, never run; the authorizer would misreport it as refused.
      const ScopedAuthorizer none(db, nullptr, nullptr);
      if (!OnlyStatement(tail, end, "a table is made by one statement; more follow it")) return false;
    }
    sqlite3_set_authorizer(db, &AllowOnlyTheTable, &make);
    if (sqlite3_step(statement.get()) != SQLITE_DONE) {
      SetErrorFromConnection();
      return false;
    }
    return true;
  } catch (const std::exception& e) {
    SetErrorFrom(e, SQLITE_ERROR);
  }
  return false;
}

bool Database::StartStatement(const std::string& sql, bool busy) noexcept {
  ClearError();
  if (!RequireConnection() || !AcceptSqlText(sql)) return false;
  if (busy) {
    SetError(SQLITE_BUSY, "the connection is running a query on another thread");
    return false;
  }
  return true;
}

bool Database::Bind(sqlite3_stmt* statement, const std::vector<Value>& params) {
  int code = 0;
  std::string message;
  if (BindAll(statement, params, &code, &message)) return true;
  SetError(code, message);
  return false;
}

RecordSetPtr Database::SQLSelect(const std::string& sql, const std::vector<Value>& params) {
  ++queries_;
  // An event handled during the query may drop the last reference to this object; it then goes
  // when the query has returned, not under it. Declared first, so it is released last.
  const ObjectPtr keep = weak_from_this().lock();
  try {
    sqlite3* db = db_.get();
    const RunningQuery running(db, readOnly_, running_);
    if (!StartStatement(sql, running.Busy())) return nullptr;
    const char* begin = sql.c_str();
    const char* end = begin + sql.size();
    sqlite3_stmt* raw = nullptr;
    const char* tail = nullptr;
    // The length counts the terminating NUL, which spares SQLite a copy of the text.
    QueryReads reads;
    int rc;
    {
      const ScopedAuthorizer watch(db, &NoteRead, &reads);
      rc = sqlite3_prepare_v2(db, begin, static_cast<int>(sql.size()) + 1, &raw, &tail);
    }
    Statement statement(raw);
    if (rc != SQLITE_OK) {
      SetErrorFromConnection();
      return nullptr;
    }
    if (!statement) {
      SetError(SQLITE_ERROR, "no SQL statement to run");
      return nullptr;
    }
    detail::RecordSource source;
    source.database = self_;
    source.connection = connections_;
    DescribeQuery(statement.get(), reads, source);
    if (!OnlyStatement(tail, end, "a select runs one statement; more follow it")) return nullptr;
    if (!Bind(statement.get(), params)) return nullptr;

    sqlite3_stmt* st = statement.get();
    const int columns = sqlite3_column_count(st);
    std::vector<std::string> names;
    std::vector<std::string> declared;
    names.reserve(static_cast<std::size_t>(columns));
    declared.reserve(static_cast<std::size_t>(columns));
    for (int c = 0; c < columns; ++c) {
      const char* name = sqlite3_column_name(st, c);
      const char* type = sqlite3_column_decltype(st, c);
      names.emplace_back(name ? name : "");
      declared.emplace_back(type ? type : "");
    }
    auto data = std::make_shared<detail::RecordSetData>(std::move(names), std::move(declared));

    // A NULL pointer for a value that has bytes means SQLite ran out of memory converting it.
    auto bytesOf = [&](const void* p, int c) -> std::string_view {
      const int n = sqlite3_column_bytes(st, c);
      if (p == nullptr) {
        if (sqlite3_errcode(db) == SQLITE_NOMEM) throw std::bad_alloc();
        return {};
      }
      return std::string_view(static_cast<const char*>(p), static_cast<std::size_t>(n));
    };

    for (;;) {
      const int step = sqlite3_step(st);
      if (step == SQLITE_DONE) break;
      if (step != SQLITE_ROW) {
        running.RaiseParked();
        SetErrorFromConnection();
        return nullptr;
      }
      for (int c = 0; c < columns; ++c) {
        switch (sqlite3_column_type(st, c)) {
          case SQLITE_INTEGER:
            data->AddInteger(sqlite3_column_int64(st, c));
            break;
          case SQLITE_FLOAT: {
            // The number first: reading the text converts the value in place.
            const double value = sqlite3_column_double(st, c);
            data->AddReal(value, bytesOf(sqlite3_column_text(st, c), c));
            break;
          }
          case SQLITE_TEXT:
            data->AddText(bytesOf(sqlite3_column_text(st, c), c));
            break;
          case SQLITE_BLOB:
            data->AddBlob(bytesOf(sqlite3_column_blob(st, c), c));
            break;
          default:
            data->AddNull();
            break;
        }
      }
    }
    data->Finish();
    return std::make_shared<RecordSet>(std::move(data), std::move(source));
  } catch (const std::exception& e) {
    SetErrorFrom(e, SQLITE_TOOBIG);  // a result too large to hold
  }
  return nullptr;
}

bool Database::Run(const std::string& sql, const std::vector<Value>& params) {
  ++queries_;
  const ObjectPtr keep = weak_from_this().lock();  // as in SQLSelect
  try {
    sqlite3* db = db_.get();
    const RunningQuery running(db, readOnly_, running_);
    if (!StartStatement(sql, running.Busy())) return false;
    const char* p = sql.c_str();
    const char* end = p + sql.size();
    bool ranOne = false;
    while (p < end) {
      sqlite3_stmt* raw = nullptr;
      const char* tail = nullptr;
      const int rc = sqlite3_prepare_v2(db, p, static_cast<int>(end - p) + 1, &raw, &tail);
      Statement statement(raw);
      if (rc != SQLITE_OK) {
        SetErrorFromConnection();
        return false;
      }
      if (!statement) break;  // only blanks and comments were left
      if (!params.empty()) {
        // Values belong to one statement; with more, which value goes where would be a guess.
        if (!OnlyStatement(tail, end, "a statement with parameters must stand alone")) return false;
      }
      if (!Bind(statement.get(), params)) return false;
      int step;
      while ((step = sqlite3_step(statement.get())) == SQLITE_ROW) {
      }
      if (step != SQLITE_DONE) {
        running.RaiseParked();
        SetErrorFromConnection();
        return false;
      }
      ranOne = true;
      if (tail == nullptr || tail <= p) break;
      p = tail;
    }
    if (!ranOne && !params.empty()) {
      Bind(nullptr, params);  // no statement takes the values: fails, and says so
      return false;
    }
    return true;
  } catch (const std::exception& e) {
    SetErrorFrom(e, SQLITE_ERROR);
  }
  return false;
}

void Database::SQLExecute(const std::string& sql, const std::vector<Value>& params) { Run(sql, params); }

void Database::Commit() {
  if (!RequireConnection()) return;
  if (TransactionOpen()) Run("COMMIT", {});
}

void Database::Rollback() {
  if (!RequireConnection()) return;
  if (TransactionOpen()) Run("ROLLBACK", {});
}

void Database::InsertRecord(const std::string& table, const DatabaseRecord& record) {
  try {
    std::string sql = "INSERT INTO " + QuoteIdentifier(table);
    std::vector<Value> values;
    const auto& entries = record.Entries();
    if (entries.empty()) {
      sql += " DEFAULT VALUES";
    } else {
      std::string columns;
      std::string marks;
      values.reserve(entries.size());
      for (const DatabaseRecord::Entry& e : entries) {
        if (!columns.empty()) {
          columns += ", ";
          marks += ", ";
        }
        columns += QuoteIdentifier(e.name);
        marks += '?';
        switch (e.kind) {
          case DatabaseRecord::Kind::Text:
            values.emplace_back(e.bytes);
            break;
          case DatabaseRecord::Kind::Integer:
            values.emplace_back(e.integer);
            break;
          case DatabaseRecord::Kind::Double:
            values.emplace_back(e.real);
            break;
          case DatabaseRecord::Kind::Blob:
            values.push_back(Value::Blob(e.bytes));
            break;
        }
      }
      sql += " (" + columns + ") VALUES (" + marks + ")";
    }
    SQLExecute(sql, values);
  } catch (const std::exception& e) {
    SetErrorFrom(e, SQLITE_ERROR);
  }
}

bool Database::AttachDatabase(const std::string& path, const std::string& alias, bool readOnly) {
  try {
    // "" and ":memory:" keep SQLite's meaning (a new temporary or memory database).
    const bool special = path.empty() || path == ":memory:";
    if (!special && RefusedAsNoFile(path)) {
      SetError(SQLITE_CANTOPEN, "not a regular file: " + path);
      return false;
    }
    const bool attachReadOnly = readOnly_ || readOnly;
    const std::string name = special ? path : FileUri(path, attachReadOnly, !attachReadOnly);
    return Run("ATTACH DATABASE ? AS " + QuoteIdentifier(alias), {Value(name)});
  } catch (const std::exception&) {
    SetError(SQLITE_NOMEM, "out of memory");
    return false;
  }
}

bool Database::AttachDatabase(const FolderItemPtr& item, const std::string& alias, bool readOnly) {
  if (!item) {
    SetError(SQLITE_MISUSE, "no file to attach");
    return false;
  }
  return AttachDatabase(item->NativePath(), alias, readOnly);
}

void Database::DetachDatabase(const std::string& alias) {
  try {
    Run("DETACH DATABASE " + QuoteIdentifier(alias), {});
  } catch (const std::exception&) {
    SetError(SQLITE_NOMEM, "out of memory");
  }
}

void Database::FailRecordChange(int code, const std::string& message) {
  SetError(code, message);
  throw DatabaseException(message, code);
}

void Database::RequireWritableSource(const detail::RecordSource& source) {
  ClearError();
  if (!source.refusal.empty())
    FailRecordChange(SQLITE_MISUSE, "the record set cannot change rows: " + source.refusal);
  if (!db_) FailRecordChange(SQLITE_MISUSE, "the database is not connected");
  // Another connection of this object may hold another file, or the same file changed since.
  if (source.connection != connections_) {
    FailRecordChange(SQLITE_MISUSE, "the connection that ran the record set's query was closed");
  }
  const int readOnly = sqlite3_db_readonly(db_.get(), source.schema.c_str());
  if (readOnly < 0) FailRecordChange(SQLITE_MISUSE, "database '" + source.schema + "' is no longer attached");
  if (readOnly_ || readOnly == 1) FailRecordChange(SQLITE_READONLY, "the database is read-only");
}

std::int64_t Database::LocateRow(const detail::RecordSource& source, const detail::RecordSetData& data,
                                 std::size_t row, std::string& rowidName, std::string& rowidColumn) {
  sqlite3* db = db_.get();
  const std::string table = QualifiedTable(source);

  // The table's own columns: one of them may be named "rowid" (or "oid", "_rowid_"), and then
  // that name means the column, not the rowid.
  std::vector<std::string> columns;
  {
    sqlite3_stmt* raw = nullptr;
    const int rc = sqlite3_prepare_v2(db, "SELECT name FROM pragma_table_info(?1, ?2)", -1, &raw, nullptr);
    Statement list(raw);
    if (rc != SQLITE_OK) FailRecordChange(sqlite3_extended_errcode(db), sqlite3_errmsg(db));
    sqlite3_bind_text(list.get(), 1, source.table.c_str(), -1, SQLITE_STATIC);
    sqlite3_bind_text(list.get(), 2, source.schema.c_str(), -1, SQLITE_STATIC);
    int step;
    while ((step = sqlite3_step(list.get())) == SQLITE_ROW) {
      const auto* name = reinterpret_cast<const char*>(sqlite3_column_text(list.get(), 0));
      columns.emplace_back(name ? name : "");
    }
    if (step != SQLITE_DONE) FailRecordChange(sqlite3_extended_errcode(db), sqlite3_errmsg(db));
  }
  const auto isColumn = [&](std::string_view name) {
    return std::any_of(columns.begin(), columns.end(),
                       [&](const std::string& c) { return SameName(c, name); });
  };

  // SQLite itself says which column a rowid name resolves to: the INTEGER PRIMARY KEY column,
  // or "rowid" when the table has none. A table WITHOUT ROWID has no rowid name at all.
  rowidName.clear();
  rowidColumn.clear();
  for (const char* name : {"rowid", "oid", "_rowid_"}) {
    if (isColumn(name)) continue;
    const std::string sql = std::string("SELECT ") + name + " FROM " + table;
    sqlite3_stmt* raw = nullptr;
    const int rc = sqlite3_prepare_v2(db, sql.c_str(), -1, &raw, nullptr);
    const Statement probe(raw);
    if (rc == SQLITE_OK && probe) {
      const char* origin = sqlite3_column_origin_name(probe.get(), 0);
      if (origin != nullptr) {
        rowidName = name;
        rowidColumn = origin;
      }
    }
    break;
  }
  if (rowidName.empty()) {
    FailRecordChange(SQLITE_MISUSE, "table '" + source.table + "' has no rowid to address a row by");
  }
  // Without an INTEGER PRIMARY KEY, the set's column traced to "rowid" could be either.
  if (SameName(rowidColumn, "rowid") && isColumn("rowid")) {
    FailRecordChange(SQLITE_MISUSE,
                     "table '" + source.table + "' has a column named rowid besides its rowid");
  }
  const auto carried = std::find_if(source.origins.begin(), source.origins.end(),
                                    [&](const std::string& origin) { return SameName(origin, rowidColumn); });
  if (carried == source.origins.end()) {
    FailRecordChange(SQLITE_MISUSE,
                     "the record set's query does not select the rowid of table '" + source.table + "'");
  }
  const auto& cell = data.At(row, static_cast<std::size_t>(carried - source.origins.begin()));
  if (cell.kind != detail::RecordSetData::Kind::Integer)
    FailRecordChange(SQLITE_MISUSE, "the row has no rowid");
  return cell.integer;
}

bool Database::RowExists(const detail::RecordSource& source, const std::string& rowidName,
                         std::int64_t rowid) {
  const RecordSetPtr found =
      SQLSelect("SELECT 1 FROM " + QualifiedTable(source) + " WHERE " + rowidName + " = ?", {Value(rowid)});
  if (!found) throw DatabaseException(errorMessage_, errorCode_);
  return found->RecordCount() > 0;
}

void Database::DeleteRow(const detail::RecordSource& source, const detail::RecordSetData& data,
                         std::size_t row) {
  RequireWritableSource(source);
  std::string rowidName;
  std::string rowidColumn;
  const std::int64_t rowid = LocateRow(source, data, row, rowidName, rowidColumn);
  const std::string sql = "DELETE FROM " + QualifiedTable(source) + " WHERE " + rowidName + " = ?";
  const std::int64_t before = sqlite3_total_changes64(db_.get());
  SQLExecute(sql, {Value(rowid)});
  if (Error()) throw DatabaseException(errorMessage_, errorCode_);
  if (sqlite3_total_changes64(db_.get()) != before) return;
  // Nothing was deleted: either another statement deleted the row already (it is gone, as
  // asked), or an override of SQLExecute refused the statement.
  if (RowExists(source, rowidName, rowid)) {
    FailRecordChange(SQLITE_READONLY, "the connection refused to delete the row");
  }
}

RecordSetPtr Database::UpdateRow(const detail::RecordSource& source, const detail::RecordSetData& data,
                                 std::size_t row, const std::vector<detail::FieldChange>& changes) {
  using Kind = detail::RecordSetData::Kind;
  RequireWritableSource(source);
  std::string rowidName;
  std::string rowidColumn;
  const std::int64_t rowid = LocateRow(source, data, row, rowidName, rowidColumn);
  const std::string table = QualifiedTable(source);

  std::string assignments;
  std::string columns;
  std::vector<Value> values;
  for (const detail::FieldChange& change : changes) {
    // The row is addressed by its rowid; changing it would move the row away from the set.
    if (SameName(change.origin, rowidColumn)) {
      FailRecordChange(SQLITE_MISUSE, "the rowid of a row cannot be changed");
    }
    if (!assignments.empty()) {
      assignments += ", ";
      columns += ", ";
    }
    assignments += QuoteIdentifier(change.origin) + " = ?";
    columns += QuoteIdentifier(change.origin);
    switch (change.kind) {
      case Kind::Null:
        values.emplace_back();
        break;
      case Kind::Integer:
        values.emplace_back(change.integer);
        break;
      case Kind::Real:
        values.emplace_back(change.real);
        break;
      case Kind::Text:
        values.emplace_back(change.bytes);
        break;
      case Kind::Blob:
        values.push_back(Value::Blob(change.bytes));
        break;
    }
  }
  values.emplace_back(rowid);

  const std::int64_t before = sqlite3_total_changes64(db_.get());
  SQLExecute("UPDATE " + table + " SET " + assignments + " WHERE " + rowidName + " = ?", values);
  if (Error()) throw DatabaseException(errorMessage_, errorCode_);
  if (sqlite3_total_changes64(db_.get()) == before) {
    if (RowExists(source, rowidName, rowid)) {
      FailRecordChange(SQLITE_READONLY, "the connection refused to update the row");
    }
    FailRecordChange(SQLITE_NOTFOUND, "the row is no longer in table '" + source.table + "'");
  }
  RecordSetPtr stored =
      SQLSelect("SELECT " + columns + " FROM " + table + " WHERE " + rowidName + " = ?", {Value(rowid)});
  if (!stored) throw DatabaseException(errorMessage_, errorCode_);
  if (stored->RecordCount() != 1) FailRecordChange(SQLITE_NOTFOUND, "the updated row could not be read back");
  return stored;
}

std::int64_t Database::LastRowID() const { return db_ ? sqlite3_last_insert_rowid(db_.get()) : 0; }

std::int64_t Database::Changes() const { return db_ ? sqlite3_changes64(db_.get()) : 0; }

std::string Database::LibraryVersion() { return sqlite3_libversion(); }

}  // namespace qrv
