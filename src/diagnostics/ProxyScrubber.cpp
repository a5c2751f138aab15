#include "diagnostics/ProxyScrubber.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <vector>

#include "log/Logging.h"
#include "platform/db/Database.h"
#include "platform/db/RecordSet.h"
#include "platform/text/Strings.h"

namespace qrv {

namespace {

std::string Quoted(const std::string& name) { return "\"" + ReplaceAll(name, "\"", "\"\"") + "\""; }

std::string Digits(const std::string& text) {
  std::string digits;
  for (char c : text) {
    if (std::isdigit(static_cast<unsigned char>(c)) != 0) digits += c;
  }
  return digits;
}

constexpr std::size_t kSignificantDigits = 7;

}  // namespace

bool ProxyScrubber::LooksLikeNumber(const std::string& text) {
  if (text.empty()) return false;
  const bool allowed = std::all_of(text.begin(), text.end(), [](char c) {
    return std::isdigit(static_cast<unsigned char>(c)) != 0 || c == '+' || c == '-' || c == ' ' || c == '(' ||
           c == ')' || c == '.';
  });
  return allowed && Digits(text).size() >= 5;
}

bool ProxyScrubber::LooksLikeEmail(const std::string& text) {
  const std::size_t at = text.find('@');
  return at != std::string::npos && at > 0 && text.find('@', at + 1) == std::string::npos &&
         text.find('.', at) != std::string::npos && std::none_of(text.begin(), text.end(), [](char c) {
           return std::isspace(static_cast<unsigned char>(c)) != 0;
         });
}

bool ProxyScrubber::KeptAsIs(const std::string& text) {
  // Address-book labels are the system's words, not the person's.
  if (text.starts_with("_$!<") && text.ends_with(">!$_")) return true;
  // A MIME type: "image/jpeg", "text/x-vcard".
  const std::size_t slash = text.find('/');
  if (slash == std::string::npos || slash == 0 || slash + 1 == text.size() ||
      text.find('/', slash + 1) != std::string::npos) {
    return false;
  }
  return std::all_of(text.begin(), text.end(), [](char c) {
    return std::islower(static_cast<unsigned char>(c)) != 0 ||
           std::isdigit(static_cast<unsigned char>(c)) != 0 || c == '/' || c == '-' || c == '+' || c == '.';
  });
}

std::string ProxyScrubber::Number(const std::string& text) {
  const std::string digits = Digits(text);
  const std::string key =
      digits.size() > kSignificantDigits ? digits.substr(digits.size() - kSignificantDigits) : digits;
  auto found = numbers_.find(key);
  if (found == numbers_.end()) {
    std::string serial = std::to_string(numbers_.size() + 1);
    serial.insert(0, kSignificantDigits - std::min(kSignificantDigits, serial.size()), '0');
    found = numbers_.emplace(key, "+999" + serial).first;
  }
  return found->second;
}

std::string ProxyScrubber::Email(const std::string& text) {
  const std::string key = Lowercase(text);
  auto found = emails_.find(key);
  if (found == emails_.end()) {
    found = emails_.emplace(key, "p" + std::to_string(emails_.size() + 1) + "@example.invalid").first;
  }
  return found->second;
}

std::string ProxyScrubber::Text(const std::string& text, const std::string& column, long long rowid) {
  if (text.empty() || KeptAsIs(text)) return text;
  if (LooksLikeEmail(text)) return Email(text);
  if (LooksLikeNumber(text)) return Number(text);
  return column + " " + std::to_string(rowid);
}

bool ProxyScrubber::ScrubDatabase(const FolderItemPtr& source, const FolderItemPtr& target) {
  if (!source || !target || target->Exists()) return false;
  namespace fs = std::filesystem;
  std::error_code error;
  const fs::path work = fs::path(target->NativePath()).concat(".scrub");
  fs::remove(work, error);
  if (!fs::copy_file(source->NativePath(), work, error)) return false;
  bool scrubbed = false;
  {
    Database db;
    db.DatabaseFile(work.string());
    if (db.Connect()) {
      scrubbed = true;
      const RecordSetPtr tables =
          db.SQLSelect("SELECT name FROM sqlite_master WHERE type='table' AND name NOT LIKE 'sqlite_%'");
      std::vector<std::string> names;
      for (; tables && !tables->IsEOF(); tables->MoveNext()) {
        names.push_back(tables->IdxField(1).StringValue());
      }
      if (!tables || db.Error()) scrubbed = false;
      db.SQLExecute("BEGIN");
      for (const std::string& table : names) {
        if (!scrubbed) break;
        std::vector<std::string> columns;
        const RecordSetPtr info = db.SQLSelect("SELECT name FROM pragma_table_info(?)", {table});
        for (; info && !info->IsEOF(); info->MoveNext()) {
          columns.push_back(info->IdxField(1).StringValue());
        }
        for (const std::string& column : columns) {
          const std::string c = Quoted(column);
          const std::string t = Quoted(table);
          const RecordSetPtr rows = db.SQLSelect("SELECT rowid, " + c + ", typeof(" + c + ") FROM " + t +
                                                 " WHERE typeof(" + c + ") IN ('text','blob')");
          if (!rows || db.Error()) {
            scrubbed = false;
            break;
          }
          std::vector<std::pair<long long, Database::Value>> changes;
          for (; !rows->IsEOF(); rows->MoveNext()) {
            const long long rowid = rows->IdxField(1).Int64Value();
            // Blobs (pictures, archived objects, property lists) are emptied, keeping their type.
            if (rows->IdxField(3).StringValue() == "blob") {
              changes.emplace_back(rowid, Database::Value::Blob(std::string()));
            } else {
              changes.emplace_back(rowid, Text(rows->IdxField(2).StringValue(), column, rowid));
            }
          }
          for (const auto& [rowid, value] : changes) {
            db.SQLExecute("UPDATE " + t + " SET " + c + "=? WHERE rowid=?", {value, Database::Value(rowid)});
            if (db.Error()) {
              scrubbed = false;
              break;
            }
          }
          if (!scrubbed) break;
        }
      }
      if (scrubbed) {
        db.Commit();
        db.SQLExecute("VACUUM INTO ?", {target->NativePath()});
        scrubbed = !db.Error();
      } else {
        db.Rollback();
      }
      if (!scrubbed) Logging::WriteLog("ProxyScrubber: " + db.ErrorMessage(), Logging::kLevelAlways);
      db.Close();
    }
  }
  fs::remove(work, error);
  fs::remove(fs::path(work).concat("-journal"), error);
  if (!scrubbed) fs::remove(target->NativePath(), error);
  return scrubbed;
}

}  // namespace qrv
