#include "views/calls_notes_calendars/CallsData.h"

#include "backup/library/qrvDevice.h"
#include "common/Database_Utils.h"
#include "common/MyLocalizableStrings.h"
#include "log/Logging.h"
#include "platform/db/Database.h"
#include "platform/db/DatabaseField.h"
#include "platform/runtime/Application.h"
#include "views/calls_notes_calendars/CategoryDatabase.h"

namespace qrv::CallsData {

std::optional<CallsRead> Read(qrvDevice& device, Source source, Columns columns) {
  const std::string logName = "Main.Display_showCalls";
  const CategoryDatabase::Opened opened =
      CategoryDatabase::Connect(device, source, MyLocalizableStrings::kCallCategory(), {"call"}, logName);
  if (!opened.db) return std::nullopt;
  Database& db = *opened.db;
  CallsRead read;
  read.backup = opened.backup;
  std::vector<Database::Value> params;
  std::string sql =
      columns == Columns::All ? "SELECT * FROM 'call'" : "SELECT flags,date,address,duration FROM 'call'";
  if (source == Source::Archive) {
    sql += " WHERE device_id=? COLLATE NOCASE";
    params.emplace_back(device.identifier());
  }
  read.records = db.SQLSelect(sql, params);
  if (!read.records) {
    Logging::WriteLog(logName + ": the query failed: " + db.ErrorMessage(), Logging::kLevelAlways);
    return std::nullopt;
  }
  RecordSet& rows = *read.records;
  // Every column is asked for by name, so a table of every column must still have these.
  for (const char* name : {"flags", "date", "address", "duration"}) {
    if (rows.Field(name).IsNil()) {
      Logging::WriteLog(logName + ": the calls have no column " + name, Logging::kLevelAlways);
      return std::nullopt;
    }
  }
  read.entries.reserve(static_cast<std::size_t>(rows.RecordCount()));
  for (rows.MoveFirst(); !rows.IsEOF(); rows.MoveNext()) {
    read.entries.push_back({rows.Field("flags").Int64Value(), rows.Field("date").StringValue(),
                            rows.Field("address").StringValue(), rows.Field("duration").Int64Value()});
  }
  return read;
}

}  // namespace qrv::CallsData
