// Direct counts of messages, calls and notes, and the phone-number helpers.
#include "backup/library/qrvDevice.h"

#include <chrono>
#include <string>
#include <vector>

#include "common/Database_Utils.h"
#include "common/MyLocalizableStrings.h"
#include "log/Logging.h"
#include "platform/db/RecordSet.h"
#include "platform/runtime/Application.h"
#include "platform/text/Strings.h"

namespace qrv {

namespace {

enum Which { kMessages, kCalls, kNotes };

}  // namespace

std::int32_t qrvDevice::CountIn(const std::string& category, std::int32_t& cache, int which) {
  if (cache != 0) {
    return cache;
  }
  Dictionary& map = Databases();
  // A category that the backup does not hold has nothing to count.
  if (!map.HasKey(Variant(category))) {
    return 0;
  }
  DatabasePtr db;
  if (which == kMessages) {
    db = Database(category);
  } else {
    auto entry = map.Value(Variant(category)).As<DatabaseMapEntry>();
    FolderItemPtr data = entry && entry->record ? entry->record->Datafile() : nullptr;
    if (data) {
      db = std::make_shared<qrv::Database>();
      db->DatabaseFile(data);
      db->ReadOnly(true);
    }
  }
  if (!db) {
    return 0;
  }
  // Every record its screen lists: messages without text (a picture alone) and calls from a
  // withheld number count too; a note is a body joined to its note, as the note list joins them.
  // count(1), not count(*): SQLite counts a whole table in one step, which neither the query time
  // limit nor Esc can stop; row by row both can.
  std::string query;
  std::vector<std::string> tables;
  switch (which) {
    case kMessages:
      query = "SELECT count(1) FROM message";
      tables = {"message"};
      break;
    case kCalls:
      query = "SELECT count(1) FROM call";
      tables = {"call"};
      break;
    default:
      if (versionInt() > 39999) {
        query = "SELECT count(1) FROM ZNOTE, ZNOTEBODY WHERE ZNOTE.ROWID = ZNOTEBODY.Z_PK";
        tables = {"ZNOTE", "ZNOTEBODY"};
      } else {
        query = "SELECT count(1) FROM note, note_bodies WHERE note.ROWID = note_bodies.note_id";
        tables = {"note", "note_bodies"};
      }
      break;
  }
  const std::string table = tables.back();
  if (!db->Connect() || !Database_Utils::OnlyTables(*db, tables)) {
    cache = -1;
    return cache;
  }
  const auto started = std::chrono::steady_clock::now();
  RecordSetPtr rows = Database_Utils::DoQuery(*db, query, false);
  if (!rows && Database_Utils::WasCutShort(*db)) {
    // What it had counted so far is no count. Ended by the query time limit, the database is as
    // unreadable as one that does not connect, and is not tried again; stopped sooner (Esc, a
    // quit), it may be sound and only slow, and the next look counts again.
    Logging::WriteLog("qrvDevice.CountIn: counting " + table + " was cut short", Logging::kLevelAlways);
    if (!Database_Utils::WasStoppedSooner(*db, started)) cache = -1;
    return -1;
  }
  if (!rows || rows->RecordCount() == 0) {
    return 0;
  }
  cache = rows->IdxField(1).IntegerValue();
  return cache;
}

std::int32_t qrvDevice::direct_smsCount() {
  return CountIn(MyLocalizableStrings::kSMSCategory(), msmsCount, kMessages);
}

std::int32_t qrvDevice::direct_callCount() {
  return CountIn(MyLocalizableStrings::kCallCategory(), mcallCount, kCalls);
}

std::int32_t qrvDevice::direct_noteCount() {
  return CountIn(MyLocalizableStrings::kNotesCategory(), mnoteCount, kNotes);
}

std::string qrvDevice::unformataddress(const std::string& address) {
  Logging::WriteLog("Main.unformatAddress", Logging::kLevelAlways);
  std::string digits;
  for (char c : address) {
    if (c >= '0' && c <= '9') {
      digits += c;
    }
    Application::YieldToNextThread();
  }
  return digits;
}

std::string qrvDevice::FormatPhone(const std::string& number) {
  Logging::WriteLog("Main.FormatPhone", Logging::kLevelAlways);
  const std::string mask = ReplaceAll(PhoneFormat, "0", "#");
  if (mask == "%n" || Trim(PhoneFormat).empty()) {
    return number;
  }
  const std::string digits = unformataddress(number);
  const std::string last7 = digits.size() > 7 ? digits.substr(digits.size() - 7) : digits;
  return Format(Val(last7), mask);
}

}  // namespace qrv
