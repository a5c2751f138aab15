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

void Fail(const std::string& why) {
  Logging::WriteLog("Main.Display_showCalls: " + why, Logging::kLevelAlways);
}

}  // namespace

std::optional<CallsRead> Read(qrvDevice& device, Source source) {
  CallsRead read;
  DatabasePtr db;
  std::vector<Database::Value> params;
  std::string sql = "SELECT flags,date,address,duration FROM 'call'";
  if (source == Source::Backup) {
    read.backup = CategoryDatabase::Record(device, MyLocalizableStrings::kCallCategory());
    db = CategoryDatabase::Open(read.backup);
    if (!db) {
      Fail("the backup holds no call database that opens");
      return std::nullopt;
    }
  } else {
    db = device.Archive;
    if (!db) {
      Fail("no archive");
      return std::nullopt;
    }
    sql += " WHERE device_id=? COLLATE NOCASE";
    params.emplace_back(device.identifier());
  }
  if (!db->Connect()) {
    Fail("the database does not connect: " + db->ErrorMessage());
    return std::nullopt;
  }
  if (!Database_Utils::OnlyTables(*db, {"call"})) {
    Fail("'call' is no plain table");
    return std::nullopt;
  }
  read.records = db->SQLSelect(sql, params);
  if (!read.records) {
    Fail("the query failed: " + db->ErrorMessage());
    return std::nullopt;
  }
  RecordSet& rows = *read.records;
  read.calls.reserve(static_cast<std::size_t>(rows.RecordCount()));
  for (rows.MoveFirst(); !rows.IsEOF(); rows.MoveNext()) {
    read.calls.push_back({rows.IdxField(1).Int64Value(), rows.IdxField(2).StringValue(),
                          rows.IdxField(3).StringValue(), rows.IdxField(4).Int64Value()});
  }
  return read;
}

}  // namespace qrv::CallsData
