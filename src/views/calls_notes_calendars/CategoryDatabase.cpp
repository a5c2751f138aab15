#include "views/calls_notes_calendars/CategoryDatabase.h"

#include <charconv>
#include <cstdint>

#include "backup/library/qrvDevice.h"
#include "common/Database_Utils.h"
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

Database::Value Key(const std::string& text) {
  std::int64_t value = 0;
  const char* end = text.data() + text.size();
  const auto [at, error] = std::from_chars(text.data(), end, value);
  if (error == std::errc() && at == end && !text.empty()) return Database::Value(value);
  return Database::Value(text);
}

}  // namespace qrv::CategoryDatabase
