#include "backup/index/Util_CopyDatabase.h"

#include <exception>
#include <string>

#include "common/MainServices.h"
#include "common/MyLocalizableStrings.h"
#include "log/Logging.h"
#include "platform/runtime/Application.h"
#include "platform/text/Strings.h"

namespace qrv {

bool Util_CopyDatabase(Database& source, Database& target) {
  Logging::WriteLog("app.Util_CopyDatabase", Logging::kLevelAlways);
  try {
    target.DatabaseName("tgt");
    if (!target.Connect()) {
      return false;
    }
    if (!target.AttachDatabase(source.DatabaseFile(), "src", true)) {
      // Nothing could be copied: that is no success.
      Logging::WriteLog("app.Util_CopyDatabase attach failed: " + target.ErrorMessage(),
                        Logging::kLevelAlways);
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
        // The text comes from the source file: SQLite lets it run in the writable target only as
        // the one statement that makes this table, so a crafted schema can neither attach nor
        // change any other file.
        if (!target.CreateTableOnly(sql, name)) {
          if (target.ErrorCode() == Database::kNotAuthorized) {
            Logging::WriteLog(
                "app.Util_CopyDatabase refused the table " + name + ": its SQL is no CREATE TABLE", 3);
          } else {
            Logging::WriteLog(
                "app.Util_CopyDatabase could not make the table " + name + ": " + target.ErrorMessage(),
                Logging::kLevelAlways);
          }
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
