#include "common/Database_Utils.h"

#include <algorithm>
#include <chrono>
#include <exception>
#include <set>
#include <string>
#include <vector>

#include "common/MainServices.h"
#include "log/Logging.h"
#include "platform/db/CopyTables.h"
#include "platform/runtime/Application.h"
#include "platform/runtime/Exceptions.h"
#include "platform/text/Strings.h"

namespace qrv::Database_Utils {

RecordSetPtr DoQuery(Database& db, const std::string& sql, bool /*unused*/) {
  Logging::WriteLog("SQL_Query_Utils.DoQuery", Logging::kLevelTrace);
  try {
    if (!db.Connect()) {
      Logging::WriteLog("SQL_Query_Utils.DoQuery> " + db.ErrorMessage(), Logging::kLevelAlways);
      return nullptr;
    }
    RecordSetPtr rows = db.SQLSelect(sql);
    if (rows) {
      Logging::WriteLog("SQL_Query_Utils.DoQuery> " + std::to_string(rows->RecordCount()) + " recs",
                        Logging::kLevelTrace);
    } else {
      Logging::WriteLog("SQL_Query_Utils.DoQuery> nil", Logging::kLevelAlways);
    }
    return rows;
  } catch (const std::exception& e) {
    Logging::WriteFailure("! SQL_Query_Utils.DoQuery Exception @" + sql, e);
    Logging::WriteLog(db.DatabaseName() + ": " + db.ErrorMessage(), Logging::kLevelAlways);
    return nullptr;
  }
}

void DoSQLCmd(Database& db, const std::string& sql) {
  if (!db.Connect()) {
    MainServices::Current().UI_Alert({"Database_Utils.DoSQLCmd Error 'DB Not Connected'"});
    return;
  }
  db.SQLExecute(sql);
}

ProtectedDBPtr OpenAsDatabase(const FolderItemPtr& file, bool writable) {
  try {
    return std::make_shared<ProtectedDB>(file, writable);
  } catch (const std::exception& e) {
    Logging::WriteFailure("!Exception Database_Utils.OpenAsDatabase returning Nil", e);
    return nullptr;
  }
}

bool CopyToDisk(Database& source, const FolderItemPtr& file, bool flag) {
  try {
    if (!file) return false;
    // A read-only connection drops every statement, so nothing could reach the copy.
    if (const auto* guarded = dynamic_cast<const ProtectedDB*>(&source); guarded && guarded->readonly()) {
      return false;
    }
    // Only a new file (flag false) or an existing one (flag true) receives the tables; in the
    // other case no table would be created and no row copied.
    if (file->Exists() != flag) return false;
    // A file cannot be attached while a transaction is open: what the source holds is ended first.
    if (source.TransactionOpen()) source.Commit();
    Database target(file->NativePath());
    return CopyTables(source, target).Copied();
  } catch (const std::exception& e) {
    Logging::WriteFailure(
        "Database_Utils.CopyToDisk failed for " + (file ? file->NativePath() : std::string()), e);
    return false;
  }
}

void Purge(const RecordSetPtr& rows) {
  if (!rows) throw NilObjectException("Database_Utils.Purge: no record set");
  // A row that cannot be deleted raises, so this ends: every pass removes the first row.
  rows->MoveFirst();
  while (!rows->IsEOF()) {
    rows->DeleteRecord();
    rows->MoveFirst();
    Application::YieldToNextThread();
  }
}

bool OnlyTables(Database& db, const std::vector<std::string>& names) {
  for (const std::string& name : names) {
    // The list of the schema as SQLite read it: "table", "view", "virtual" or "shadow". Only the one
    // table of that name is looked at (its name ignoring case, as SQLite looks tables up).
    RecordSetPtr kinds = db.SQLSelect("SELECT type FROM pragma_table_list(?) WHERE schema='main'", {name});
    bool ordinary = kinds != nullptr;
    for (; ordinary && !kinds->IsEOF(); kinds->MoveNext()) {
      ordinary = kinds->IdxField(1).StringValue() == "table";
    }
    if (!ordinary) {
      Logging::WriteLog("Database_Utils.OnlyTables: " + name + " is no table", Logging::kLevelAlways);
      return false;
    }
  }
  return true;
}

bool WasCutShort(const Database& db) {
  constexpr int kSqliteInterrupt = 9;
  return (db.ErrorCode() & 0xFF) == kSqliteInterrupt;
}

bool WasStoppedSooner(const Database& db, std::chrono::steady_clock::time_point began) {
  const std::chrono::duration<double> ran = std::chrono::steady_clock::now() - began;
  return WasCutShort(db) && ran.count() < Database::QueryTimeLimit();
}

namespace {

// The budgets' queries running now: what each may still take, by the budget's own account. While
// any runs, the platform's limit is the lowest of them and of the limit before the first began.
struct BudgetLimits {
  double base = 0;
  std::multiset<double> running;
};

BudgetLimits& Limits() {
  static BudgetLimits limits;
  return limits;
}

void ApplyLimits() {
  const BudgetLimits& limits = Limits();
  Database::QueryTimeLimit(limits.running.empty() ? limits.base
                                                  : std::min(limits.base, *limits.running.begin()));
}

// Lowers the limit for one query for its duration.
class BudgetedQuery {
public:
  explicit BudgetedQuery(double allowed) {
    BudgetLimits& limits = Limits();
    if (limits.running.empty()) limits.base = Database::QueryTimeLimit();
    entry_ = limits.running.insert(allowed);
    ApplyLimits();
  }
  ~BudgetedQuery() {
    Limits().running.erase(entry_);
    ApplyLimits();
  }
  BudgetedQuery(const BudgetedQuery&) = delete;
  BudgetedQuery& operator=(const BudgetedQuery&) = delete;

private:
  std::multiset<double>::iterator entry_;
};

double SteadySeconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

}  // namespace

QueryBudget::QueryBudget(double seconds, Clock clock)
    : seconds_(seconds), clock_(clock ? clock : &SteadySeconds) {}

double QueryBudget::Now() const { return clock_(); }

double QueryBudget::Remaining() const { return std::max(0.0, seconds_ - spent_); }

bool QueryBudget::Spent() const { return cut_ || Remaining() <= 0; }

RecordSetPtr QueryBudget::Select(Database& db, const std::string& sql,
                                 const std::vector<Database::Value>& params, const std::string& what) {
  if (Spent()) {
    Logging::WriteLog("Database_Utils.QueryBudget: " + (what.empty() ? std::string("a query") : what) +
                          " not run: the time for these queries is spent",
                      Logging::kLevelAlways);
    return nullptr;
  }
  const double start = Now();
  RecordSetPtr rows;
  {
    const BudgetedQuery limit(Remaining());
    rows = db.SQLSelect(sql, params);
  }
  spent_ += std::max(0.0, Now() - start);
  if (!rows && WasCutShort(db)) {
    cut_ = true;
    Logging::WriteLog("Database_Utils.QueryBudget: " + (what.empty() ? std::string("a query") : what) +
                          " was cut short: the time for these queries is spent",
                      Logging::kLevelAlways);
  }
  return rows;
}

}  // namespace qrv::Database_Utils
