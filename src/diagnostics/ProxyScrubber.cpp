#include "diagnostics/ProxyScrubber.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <vector>

#include "log/Logging.h"
#include "platform/db/Database.h"
#include "platform/db/RecordSet.h"
#include "platform/files/BinaryStream.h"
#include "platform/runtime/Exceptions.h"
#include "platform/text/Base64.h"
#include "platform/text/Strings.h"
#include "platform/xml/XmlDocument.h"
#include "platform/xml/XmlNode.h"
#include "plist/bplist.h"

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

// SQLite's primary result codes of a failed write.
constexpr int kSqliteIoError = 10;
constexpr int kSqliteFull = 13;
constexpr int kSqliteCantOpen = 14;

// Property lists inside property lists (archived objects in a data value) are followed this deep;
// anything deeper is emptied, so a hostile nesting cannot exhaust the stack.
constexpr int kPlistDepth = 8;

// The SQL test for a blob that starts like a property list: "bplist", "<?xml" or "<plist".
std::string PlistPrefix(const std::string& column) {
  return "(substr(" + column + ",1,6)=x'62706c697374' OR substr(" + column +
         ",1,5)=x'3c3f786d6c' OR substr(" + column + ",1,6)=x'3c706c697374')";
}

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
  // A version ("1.7", "4.2.1") or a short count written as text: too few digits for a number.
  if (!text.empty() && Digits(text).size() < 5 && std::all_of(text.begin(), text.end(), [](char c) {
        return std::isdigit(static_cast<unsigned char>(c)) != 0 || c == '.';
      })) {
    return true;
  }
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

bool ProxyScrubber::LooksLikePlist(std::string_view bytes) {
  return bytes.starts_with("bplist") || bytes.starts_with("<?xml") || bytes.starts_with("<plist");
}

bool ProxyScrubber::KeptKey(const std::string& key) {
  // What says how a backup or an archived object is built, never whose it is.
  static const std::vector<std::string> kept = {
      "Product Type", "Product Version", "Build Version", "Target Type", "Domain", "IsEncrypted",
      "Version",      "$archiver",       "$classname",    "$classes",    "$top"};
  return std::find(kept.begin(), kept.end(), key) != kept.end();
}

std::optional<std::string> ProxyScrubber::Plist(const std::string& bytes) { return Plist(bytes, 0); }

std::optional<std::string> ProxyScrubber::Plist(const std::string& bytes, int depth) {
  if (depth > kPlistDepth || !LooksLikePlist(bytes)) return std::nullopt;
  bplist list(std::make_shared<BinaryStream>(bytes));
  if (!list.xmlplist) return std::nullopt;
  long long replaced = 0;
  // Walks the value elements; `key` is the key the value (or the array holding it) stands under.
  const auto walk = [&](const auto& self, const XmlNodePtr& node, const std::string& key) -> void {
    const std::string name = node->Name();
    if (name == "dict" || name == "array" || name == "plist") {
      std::string current = key;
      for (XmlNodePtr child = node->FirstChild(); child; child = child->NextSibling()) {
        if (child->Type() != XmlNodeType::Element) continue;
        if (child->Name() == "key") {
          current = bplist::Util_UnEscape(child->Value());
        } else {
          self(self, child, current);
        }
      }
    } else if (name == "string") {
      if (KeptKey(key)) return;
      const std::string text = bplist::Util_UnEscape(node->Value());
      const std::string made = Text(text, key.empty() ? "string" : key, replaced + 1);
      if (made != text) {
        ++replaced;
        node->Value(bplist::Util_Escape(made));
      }
    } else if (name == "data") {
      const std::optional<std::string> inner = Plist(DecodeBase64(node->Value()), depth + 1);
      node->Value(inner ? EncodeBase64(*inner) : std::string());
    }
  };
  walk(walk, list.xmlplist->DocumentElement(), "");
  if (bytes.starts_with("bplist")) {
    const BinaryStreamPtr binary = list.AsBinary();
    if (!binary) return std::nullopt;
    return binary->Bytes();
  }
  // An empty data value is written out whole, as readers of this form expect.
  return ReplaceAll(list.AsXML(), "<data/>", "<data></data>");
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

std::string ProxyScrubber::Identifier(const std::string& text) {
  const std::string key = Lowercase(text);
  auto found = identifiers_.find(key);
  if (found == identifiers_.end()) {
    std::string serial = std::to_string(identifiers_.size() + 1);
    found = identifiers_.emplace(key, std::string(40 - serial.size(), 'f') + serial).first;
  }
  return found->second;
}

std::string ProxyScrubber::Text(const std::string& text, const std::string& column, long long rowid) {
  if (text.empty() || KeptAsIs(text)) return text;
  if (LooksLikeEmail(text)) return Email(text);
  if (text.size() == 40 && std::all_of(text.begin(), text.end(), [](char c) {
        return std::isxdigit(static_cast<unsigned char>(c)) != 0;
      })) {
    return Identifier(text);
  }
  if (LooksLikeNumber(text)) return Number(text);
  return column + " " + std::to_string(rowid);
}

void ProxyScrubber::Label(const std::string& table, const std::string& column, const std::string& label) {
  labels_[{table, column}] = label;
}

bool ProxyScrubber::ScrubColumn(Database& db, const std::string& table, const std::string& column) {
  const auto labelled = labels_.find({table, column});
  const std::string& label = labelled == labels_.end() ? column : labelled->second;
  const std::string c = Quoted(column);
  const std::string t = Quoted(table);
  if (!ScrubPlists(db, table, column)) return false;
  // Other blobs (pictures, archived objects that are no property list) are emptied, keeping
  // their type.
  db.SQLExecute("UPDATE " + t + " SET " + c + "=x'' WHERE typeof(" + c + ")='blob' AND NOT " +
                PlistPrefix(c));
  if (db.Error()) return false;
  // Each distinct text is looked at once: numbers, addresses, identifiers and what is kept get
  // their value through a mapping table; every other text becomes "<column> <row id>" in one
  // statement, so a table of many rows costs a few statements, not one per row.
  const RecordSetPtr values =
      db.SQLSelect("SELECT DISTINCT " + c + " FROM " + t + " WHERE typeof(" + c + ")='text'");
  if (!values || db.Error()) return false;
  db.SQLExecute("DELETE FROM temp.scrub_map");
  for (; !values->IsEOF(); values->MoveNext()) {
    const std::string old = values->IdxField(1).StringValue();
    if (old.empty() || KeptAsIs(old) || LooksLikeEmail(old) || LooksLikeNumber(old) ||
        (old.size() == 40 && std::all_of(old.begin(), old.end(), [](char ch) {
           return std::isxdigit(static_cast<unsigned char>(ch)) != 0;
         }))) {
      db.SQLExecute("INSERT OR IGNORE INTO temp.scrub_map(old, new) VALUES(?, ?)",
                    {old, Text(old, label, 0)});
      if (db.Error()) return false;
    }
  }
  db.SQLExecute("UPDATE " + t + " SET " + c + " = ? || ' ' || rowid WHERE typeof(" + c + ")='text' AND " + c +
                    " NOT IN (SELECT old FROM temp.scrub_map)",
                {label});
  if (db.Error()) return false;
  db.SQLExecute("UPDATE " + t + " SET " + c + " = (SELECT new FROM temp.scrub_map WHERE old = " + t + "." +
                c + ") WHERE typeof(" + c + ")='text' AND " + c + " IN (SELECT old FROM temp.scrub_map)");
  return !db.Error();
}

bool ProxyScrubber::ScrubPlists(Database& db, const std::string& table, const std::string& column) {
  const std::string c = Quoted(column);
  const std::string t = Quoted(table);
  const RecordSetPtr rows = db.SQLSelect("SELECT rowid, " + c + " FROM " + t + " WHERE typeof(" + c +
                                         ")='blob' AND " + PlistPrefix(c));
  if (!rows || db.Error()) return false;
  std::vector<std::pair<long long, std::string>> scrubbed;
  for (; !rows->IsEOF(); rows->MoveNext()) {
    const long long rowid = rows->IdxField(1).Int64Value();
    std::optional<std::string> list = Plist(rows->IdxField(2).StringValue());
    if (!list) {
      Logging::WriteLog("ProxyScrubber: the property list in " + table + "." + column + " of row " +
                            std::to_string(rowid) + " does not read: emptied",
                        Logging::kLevelAlways);
      list.emplace();
    }
    scrubbed.emplace_back(rowid, std::move(*list));
  }
  for (auto& [rowid, bytes] : scrubbed) {
    db.SQLExecute("UPDATE " + t + " SET " + c + "=? WHERE rowid=?",
                  {Database::Value::Blob(std::move(bytes)), rowid});
    if (db.Error()) return false;
  }
  return true;
}

bool ProxyScrubber::ScrubDatabase(const FolderItemPtr& source, const FolderItemPtr& target) {
  if (!source || !target || target->Exists()) return false;
  namespace fs = std::filesystem;
  std::error_code error;
  const fs::path work = fs::path(target->NativePath()).concat(".scrub");
  fs::remove(work, error);
  // A source that cannot be read is nothing to scrub; once it can, a failed copy is a failed write
  // (a full disk), which the caller must learn of.
  if (!std::ifstream(source->NativePath(), std::ios::binary)) return false;
  if (!fs::copy_file(source->NativePath(), work, error)) {
    std::error_code ignored;
    fs::remove(work, ignored);
    throw IOException("ProxyScrubber: cannot write " + work.string() + ": " + error.message());
  }
  bool scrubbed = false;
  std::string writeFailure;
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
      db.SQLExecute("CREATE TEMP TABLE scrub_map(old TEXT PRIMARY KEY, new TEXT)");
      if (db.Error()) scrubbed = false;
      db.SQLExecute("BEGIN");
      for (const std::string& table : names) {
        if (!scrubbed) break;
        std::vector<std::string> columns;
        const RecordSetPtr info = db.SQLSelect("SELECT name FROM pragma_table_info(?)", {table});
        for (; info && !info->IsEOF(); info->MoveNext()) {
          columns.push_back(info->IdxField(1).StringValue());
        }
        for (const std::string& column : columns) {
          if (!ScrubColumn(db, table, column)) {
            scrubbed = false;
            break;
          }
        }
      }
      if (scrubbed) {
        db.Commit();
        if (!db.Error()) db.SQLExecute("DROP TABLE temp.scrub_map");
        if (!db.Error()) db.SQLExecute("VACUUM INTO ?", {target->NativePath()});
        scrubbed = !db.Error();
      }
      if (!scrubbed) {
        // A disk that is full (or a file size limit) is no fault of the database: the caller
        // must learn of it, not write a placeholder and carry on.
        const int primary = db.ErrorCode() & 0xFF;
        if (primary == kSqliteIoError || primary == kSqliteFull || primary == kSqliteCantOpen) {
          writeFailure = db.ErrorMessage();
        }
        Logging::WriteLog("ProxyScrubber: " + db.ErrorMessage(), Logging::kLevelAlways);
        db.Rollback();
      }
      db.Close();
    }
  }
  fs::remove(work, error);
  fs::remove(fs::path(work).concat("-journal"), error);
  if (!scrubbed) fs::remove(target->NativePath(), error);
  if (!writeFailure.empty()) {
    throw IOException("ProxyScrubber: cannot write " + target->NativePath() + ": " + writeFailure);
  }
  return scrubbed;
}

}  // namespace qrv
