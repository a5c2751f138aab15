#include "backup/index/Util_CopyDatabase.h"

#include <cctype>
#include <exception>
#include <string>
#include <string_view>

#include "common/MainServices.h"
#include "common/MyLocalizableStrings.h"
#include "log/Logging.h"
#include "platform/runtime/Application.h"
#include "platform/text/Strings.h"

namespace qrv {

namespace {

std::string QuoteIdentifier(const std::string& name) { return "\"" + ReplaceAll(name, "\"", "\"\"") + "\""; }

// Skips blanks and SQL comments from `at` on.
std::size_t SkipBlanks(std::string_view sql, std::size_t at) {
  while (at < sql.size()) {
    const char c = sql[at];
    if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v') {
      ++at;
    } else if (sql.substr(at, 2) == "--") {
      const std::size_t end = sql.find('\n', at);
      at = end == std::string_view::npos ? sql.size() : end + 1;
    } else if (sql.substr(at, 2) == "/*") {
      const std::size_t end = sql.find("*/", at + 2);
      at = end == std::string_view::npos ? sql.size() : end + 2;
    } else {
      break;
    }
  }
  return at;
}

// The keyword (letters and "_") at `at`, upper-cased; `at` moves past it.
std::string Keyword(std::string_view sql, std::size_t& at) {
  std::string word;
  while (at < sql.size() && (std::isalpha(static_cast<unsigned char>(sql[at])) != 0 || sql[at] == '_')) {
    word += static_cast<char>(std::toupper(static_cast<unsigned char>(sql[at])));
    ++at;
  }
  return word;
}

// Whether the SQL text of a source table is a CREATE TABLE statement (as SQLite records every
// plain table), not a virtual table, a trigger or any other statement that the source's own
// schema could carry in the place of one.
bool IsCreateTable(std::string_view sql) {
  std::size_t at = SkipBlanks(sql, 0);
  if (Keyword(sql, at) != "CREATE") {
    return false;
  }
  at = SkipBlanks(sql, at);
  return Keyword(sql, at) == "TABLE";
}

}  // namespace

bool Util_CopyDatabase(Database& source, Database& target) {
  Logging::WriteLog("app.Util_CopyDatabase", 3);
  try {
    target.DatabaseName("tgt");
    if (!target.Connect()) {
      return false;
    }
    if (!target.AttachDatabase(source.DatabaseFile(), "src", true)) {
      // Nothing could be copied: that is no success.
      Logging::WriteLog("app.Util_CopyDatabase attach failed: " + target.ErrorMessage(), 3);
      return false;
    }
    RecordSetPtr tables = target.SQLSelect(
        "SELECT name, sql FROM src.sqlite_master WHERE type = 'table' AND sql IS NOT NULL "
        "AND name NOT LIKE 'sqlite\\_%' ESCAPE '\\'");
    bool failed = tables == nullptr;
    if (tables) {
      for (; !tables->IsEOF(); tables->MoveNext()) {
        const std::string name = tables->Field("name").StringValue();
        const std::string sql = tables->Field("sql").StringValue();
        // The text comes from the source file: it runs in the writable target only when it is one
        // statement that makes a table, so a crafted schema can neither attach nor change any
        // other file.
        if (!IsCreateTable(sql)) {
          Logging::WriteLog(
              "app.Util_CopyDatabase refused the table " + name + ": its SQL is no CREATE TABLE", 3);
          failed = true;
          continue;
        }
        if (!target.SQLSelect(sql)) {
          Logging::WriteLog(
              "app.Util_CopyDatabase could not make the table " + name + ": " + target.ErrorMessage(), 3);
          failed = true;
          continue;
        }
        target.SQLExecute("INSERT INTO main." + QuoteIdentifier(name) + " SELECT * FROM src." +
                          QuoteIdentifier(name));
        failed = failed || target.Error();
        Application::YieldToNextThread();
      }
    }
    target.DetachDatabase("src");
    target.Commit();
    source.Close();
    return !failed && !target.Error();
  } catch (const std::exception&) {
    MainServices::Current().UI_Alert({"!EXCEPTION app.Util_CopyDatabase", MyLocalizableStrings::kOKButton()});
    return false;
  }
}

}  // namespace qrv
