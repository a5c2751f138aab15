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

namespace {

constexpr char kLogName[] = "Main.Display_showCalls";

}  // namespace

std::optional<CallsRead> Read(qrvDevice& device, Source source, Columns columns) {
  const CategoryDatabase::Opened opened =
      CategoryDatabase::Connect(device, source, MyLocalizableStrings::kCallCategory(), {"call"}, kLogName);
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
    Logging::WriteLog(std::string(kLogName) + ": the query failed: " + db.ErrorMessage(),
                      Logging::kLevelAlways);
    return std::nullopt;
  }
  std::optional<std::vector<CallEntry>> entries = Entries(*read.records);
  if (!entries) return std::nullopt;
  read.entries = std::move(*entries);
  return read;
}

std::optional<std::vector<CallEntry>> Entries(RecordSet& rows) {
  // Every column is asked for by name, so a table of every column must still have these.
  for (const char* name : {"flags", "date", "address", "duration"}) {
    if (rows.Field(name).IsNil()) {
      Logging::WriteLog(std::string(kLogName) + ": the calls have no column " + name, Logging::kLevelAlways);
      return std::nullopt;
    }
  }
  std::vector<CallEntry> entries;
  entries.reserve(static_cast<std::size_t>(rows.RecordCount()));
  for (rows.MoveFirst(); !rows.IsEOF(); rows.MoveNext()) {
    entries.push_back({rows.Field("flags").Int64Value(), rows.Field("date").StringValue(),
                       rows.Field("address").StringValue(), rows.Field("duration").Int64Value()});
  }
  return entries;
}

}  // namespace qrv::CallsData
