#include "views/calls_notes_calendars/CategoryDatabase.h"

#include <charconv>
#include <cstdint>

#include "backup/library/qrvDevice.h"
#include "common/Database_Utils.h"
#include "log/Logging.h"
#include "platform/text/Dictionary.h"
#include "platform/text/Variant.h"

namespace qrv::CategoryDatabase {

QRVmdbackupPtr Record(qrvDevice& device, const std::string& category) {
  Dictionary& map = device.Databases();
  if (!map.HasKey(Variant(category))) return nullptr;
  const auto entry = map.Value(Variant(category)).As<DatabaseMapEntry>();
  return entry ? entry->record : nullptr;
}

DatabasePtr Open(const QRVmdbackupPtr& record) {
  const FolderItemPtr file = record ? record->Datafile() : nullptr;
  if (!file) return nullptr;
  return Database_Utils::OpenAsDatabase(file, false);
}

Opened Connect(qrvDevice& device, Source source, const std::string& category,
               const std::vector<std::string>& tables, const std::string& logName) {
  Opened opened;
  const auto fail = [&](const std::string& why) {
    Logging::WriteLog(logName + ": " + why, Logging::kLevelAlways);
    return Opened{opened.backup, nullptr};
  };
  DatabasePtr db;
  if (source == Source::Backup) {
    opened.backup = Record(device, category);
    db = Open(opened.backup);
    if (!db) return fail("the backup holds no " + category + " database that opens");
  } else {
    db = device.Archive;
    if (!db) return fail("no archive");
  }
  if (!db->Connect()) return fail("the database does not connect: " + db->ErrorMessage());
  if (!Database_Utils::OnlyTables(*db, tables))
    return fail("the " + category + " tables are no plain tables");
  opened.db = std::move(db);
  return opened;
}

Database::Value Key(const std::string& text) {
  std::int64_t value = 0;
  const char* end = text.data() + text.size();
  const auto [at, error] = std::from_chars(text.data(), end, value);
  if (error == std::errc() && at == end && !text.empty()) return Database::Value(value);
  return Database::Value(text);
}

}  // namespace qrv::CategoryDatabase
