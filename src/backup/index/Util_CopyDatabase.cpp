#include "backup/index/Util_CopyDatabase.h"

#include <exception>
#include <string>

#include "common/MainServices.h"
#include "common/MyLocalizableStrings.h"
#include "log/Logging.h"
#include "platform/db/CopyTables.h"

namespace qrv {

bool Util_CopyDatabase(Database& source, Database& target) {
  Logging::WriteLog("app.Util_CopyDatabase", Logging::kLevelAlways);
  try {
    target.DatabaseName("tgt");
    const TableCopyResult copy = CopyTables(source, target);
    if (copy.failed == TableCopyResult::Step::Attach) {
      // Nothing could be copied: that is no success.
      Logging::WriteLog("app.Util_CopyDatabase attach failed: " + copy.message, Logging::kLevelAlways);
    }
    for (const TableCopyResult::Table& table : copy.notCopied) {
      if (table.made) continue;
      if (table.code == Database::kNotAuthorized) {
        Logging::WriteLog(
            "app.Util_CopyDatabase refused the table " + table.name + ": its SQL is no CREATE TABLE", 3);
      } else {
        Logging::WriteLog(
            "app.Util_CopyDatabase could not make the table " + table.name + ": " + table.message,
            Logging::kLevelAlways);
      }
    }
    return copy.Copied();
  } catch (const std::exception&) {
    MainServices::Current().UI_Alert({"!EXCEPTION app.Util_CopyDatabase", MyLocalizableStrings::kOKButton()});
    return false;
  }
}

}  // namespace qrv
