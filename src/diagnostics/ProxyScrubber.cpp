#include "diagnostics/ProxyScrubber.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <cstdlib>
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

struct ProxyScrubber::Column {
  std::string name;
  // No declared type (or BLOB): SQLite keeps whatever is stored, so a number there is no
  // schema's number and may be anything.
  bool untyped = false;
};

namespace {

bool IsDigit(char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; }

std::string Digits(const std::string& text) {
  std::string digits;
  for (char c : text) {
    if (IsDigit(c)) digits += c;
  }
  return digits;
}

bool IsHex40(const std::string& text) {
  return text.size() == 40 && std::all_of(text.begin(), text.end(), [](char c) {
           return std::isxdigit(static_cast<unsigned char>(c)) != 0;
         });
}

bool AllOf(const std::string& text, bool (*allowed)(char)) {
  return !text.empty() && std::all_of(text.begin(), text.end(), allowed);
}

bool IsAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool IsAsciiAlnum(char c) { return IsAsciiLetter(c) || IsDigit(c); }
bool IsIdentifierCharacter(char c) { return IsAsciiAlnum(c) || c == '_'; }

constexpr std::size_t kSignificantDigits = 7;
// A number with this many digits or more may be a phone number.
constexpr std::size_t kNumberDigits = 5;
constexpr long long kSmallestNumber = 10000;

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

// A MIME type: "image/jpeg", "text/x-vcard".
bool LooksLikeContentType(const std::string& text) {
  const std::size_t slash = text.find('/');
  if (slash == std::string::npos || slash == 0 || slash + 1 == text.size() ||
      text.find('/', slash + 1) != std::string::npos || text.size() > 64) {
    return false;
  }
  return std::all_of(text.begin(), text.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || IsDigit(c) || c == '/' || c == '-' || c == '+' || c == '.';
  });
}

// The address book's own labels, as it writes them ("_$!<Mobile>!$_"): a person's own label is
// plain text and is scrubbed.
bool IsSystemLabel(const std::string& text) {
  static const std::array<const char*, 24> kLabels = {
      "Mobile",  "iPhone", "Home",     "Work",        "Main",      "HomeFAX", "WorkFAX", "OtherFAX",
      "Pager",   "Other",  "HomePage", "Anniversary", "Assistant", "Father",  "Mother",  "Parent",
      "Brother", "Sister", "Child",    "Friend",      "Spouse",    "Partner", "Manager", "School"};
  if (!text.starts_with("_$!<") || !text.ends_with(">!$_") || text.size() < 8) return false;
  const std::string inner = text.substr(4, text.size() - 8);
  return std::any_of(kLabels.begin(), kLabels.end(), [&](const char* label) { return inner == label; });
}

// The keys of the address book's multi-part values (an address's parts, an account's).
bool IsSystemEntryKey(const std::string& text) {
  static const std::array<const char*, 11> kKeys = {
      "Street",   "City",        "State",       "ZIP",
      "Country",  "CountryCode", "SubLocality", "SubAdministrativeArea",
      "username", "service",     "identifier"};
  return std::any_of(kKeys.begin(), kKeys.end(), [&](const char* key) { return text == key; });
}

// The columns whose texts are the system's words, with the form each must have to be kept.
struct KnownColumn {
  const char* table;
  const char* column;
  bool (*kept)(const std::string&);
};
bool IsVersionText(const std::string& text) { return ProxyScrubber::LooksLikeVersion(text); }
const std::array<KnownColumn, 5>& KnownColumns() {
  static const std::array<KnownColumn, 5> columns = {{
      {"msg_pieces", "content_type", &LooksLikeContentType},
      {"attachment", "mime_type", &LooksLikeContentType},
      {"ABMultiValueLabel", "value", &IsSystemLabel},
      {"ABMultiValueEntryKey", "value", &IsSystemEntryKey},
      {"version_info", "version", &IsVersionText},
  }};
  return columns;
}

// The backup's own domains, which say where a file lies and not whose it is.
bool IsSystemDomain(const std::string& domain) {
  static const std::array<const char*, 16> kDomains = {"HomeDomain",
                                                       "MediaDomain",
                                                       "CameraRollDomain",
                                                       "KeychainDomain",
                                                       "MobileDeviceDomain",
                                                       "RootDomain",
                                                       "SystemPreferencesDomain",
                                                       "WirelessDomain",
                                                       "ManagedPreferencesDomain",
                                                       "DatabaseDomain",
                                                       "KeyboardDomain",
                                                       "TonesDomain",
                                                       "HealthDomain",
                                                       "InstallDomain",
                                                       "BooksDomain",
                                                       "HomeKitDomain"};
  return std::any_of(kDomains.begin(), kDomains.end(), [&](const char* known) { return domain == known; });
}

// The kinds of domain that name an application or a container after their "-".
const std::array<const char*, 5>& DomainKinds() {
  static const std::array<const char*, 5> kinds = {"AppDomain", "AppDomainGroup", "AppDomainPlugin",
                                                   "SysContainerDomain", "SysSharedContainerDomain"};
  return kinds;
}

// A column's default, once its literals are emptied, that can hold nothing of anyone: no quoted
// name (SQLite takes one that names no column for a text), and no bare word but a function's name
// or NULL, TRUE, FALSE and the CURRENT_ values (a bare word is a text there too).
bool PlainDefault(const std::string& value) {
  if (value.find_first_of("\"`[") != std::string::npos) return false;
  std::size_t i = 0;
  while (i < value.size()) {
    if (value[i] == '\'') {
      const std::size_t close = value.find('\'', i + 1);
      if (close == std::string::npos) return false;
      i = close + 1;
      continue;
    }
    if (!IsAsciiLetter(value[i]) && value[i] != '_') {
      ++i;
      continue;
    }
    std::size_t end = i;
    while (end < value.size() && IsIdentifierCharacter(value[end])) ++end;
    const std::string word = Uppercase(value.substr(i, end - i));
    std::size_t next = end;
    while (next < value.size() && value[next] == ' ') ++next;
    const bool function = next < value.size() && value[next] == '(';
    // A blob literal's "x" is its own.
    const bool blob = (word == "X") && end < value.size() && value[end] == '\'';
    if (!function && !blob && word != "NULL" && word != "TRUE" && word != "FALSE" &&
        !word.starts_with("CURRENT_"))
      return false;
    i = end;
  }
  return true;
}

}  // namespace

bool ProxyScrubber::LooksLikeNumber(const std::string& text) {
  if (text.empty()) return false;
  const bool allowed = std::all_of(text.begin(), text.end(), [](char c) {
    return IsDigit(c) || c == '+' || c == '-' || c == ' ' || c == '(' || c == ')' || c == '.';
  });
  return allowed && Digits(text).size() >= kNumberDigits;
}

bool ProxyScrubber::LooksLikeEmail(const std::string& text) {
  const std::size_t at = text.find('@');
  return at != std::string::npos && at > 0 && text.find('@', at + 1) == std::string::npos &&
         text.find('.', at) != std::string::npos && std::none_of(text.begin(), text.end(), [](char c) {
           return std::isspace(static_cast<unsigned char>(c)) != 0;
         });
}

bool ProxyScrubber::LooksLikeVersion(const std::string& text) {
  return text.size() <= 16 && Digits(text).size() < kNumberDigits && !text.starts_with('.') &&
         AllOf(text, [](char c) { return IsDigit(c) || c == '.'; }) && IsDigit(text.front());
}

bool ProxyScrubber::KeptInColumn(const std::string& table, const std::string& column,
                                 const std::string& text) {
  for (const KnownColumn& known : KnownColumns()) {
    if (AsciiCIEquals(table, known.table) && AsciiCIEquals(column, known.column)) return known.kept(text);
  }
  return false;
}

bool ProxyScrubber::KeptValue(const std::string& key, const std::string& value) {
  if (key == "Version" || key == "Product Version") return LooksLikeVersion(value);
  // "5H11", "8C148", "13E238".
  if (key == "Build Version") {
    return value.size() <= 12 && AllOf(value, &IsAsciiAlnum) && Digits(value).size() < value.size() &&
           IsDigit(value.front());
  }
  // "iPhone1,2", "iPod4,1", "iPad2,5".
  if (key == "Product Type") {
    const std::size_t comma = value.find(',');
    if (comma == std::string::npos || value.size() > 16) return false;
    const std::string head = value.substr(0, comma);
    const std::string tail = value.substr(comma + 1);
    const std::size_t digitAt = head.find_first_of("0123456789");
    if (digitAt == std::string::npos) return false;
    static const std::array<const char*, 6> kFamilies = {"iPhone",  "iPod",  "iPad",
                                                         "AppleTV", "Watch", "AudioAccessory"};
    const std::string family = head.substr(0, digitAt);
    return std::any_of(kFamilies.begin(), kFamilies.end(),
                       [&](const char* known) { return family == known; }) &&
           AllOf(head.substr(digitAt), [](char c) { return IsDigit(c); }) &&
           AllOf(tail, [](char c) { return IsDigit(c); });
  }
  if (key == "Target Type") return value == "Device" || value == "Simulator";
  if (key == "$archiver") return value == "NSKeyedArchiver";
  // Class names of archived objects: "NSMutableDictionary".
  if (key == "$classname" || key == "$classes") {
    return value.size() <= 64 && AllOf(value, &IsIdentifierCharacter) && !IsDigit(value.front());
  }
  return false;
}

bool ProxyScrubber::KeptKeyName(const std::string& key) {
  return key.size() <= 64 && Digits(key).size() < kNumberDigits && AllOf(key, [](char c) {
           return IsAsciiAlnum(c) || c == ' ' || c == '_' || c == '-' || c == '.' || c == '$' || c == ':';
         });
}

std::string ProxyScrubber::KnownExtension(const std::string& name) {
  static const std::array<const char*, 40> kExtensions = {
      ".db",  ".sqlite", ".sqlitedb", ".sqlite3", ".plist", ".jpg", ".jpeg", ".png",  ".gif",  ".heic",
      ".tif", ".tiff",   ".bmp",      ".thm",     ".mov",   ".mp4", ".m4v",  ".3gp",  ".m4a",  ".mp3",
      ".amr", ".caf",    ".wav",      ".aac",     ".aiff",  ".txt", ".pdf",  ".vcf",  ".ics",  ".html",
      ".htm", ".xml",    ".json",     ".strings", ".log",   ".dat", ".data", ".mbdb", ".mbdx", ".mdbackup"};
  const std::size_t dot = name.rfind('.');
  if (dot == std::string::npos || dot == 0) return {};
  const std::string extension = name.substr(dot);
  const bool known = std::any_of(kExtensions.begin(), kExtensions.end(),
                                 [&](const char* candidate) { return AsciiCIEquals(extension, candidate); });
  return known ? extension : std::string();
}

bool ProxyScrubber::LooksLikePlist(std::string_view bytes) {
  return bytes.starts_with("bplist") || bytes.starts_with("<?xml") || bytes.starts_with("<plist");
}

std::string ProxyScrubber::ScrubbedSchema(const std::string& sql) {
  std::string out;
  out.reserve(sql.size());
  const std::size_t n = sql.size();
  // The end of a quoted run that starts at `at` with `open` and ends with `close` (a doubled
  // closing character stands for itself); n when it is not closed.
  const auto quotedEnd = [&](std::size_t at, char close) {
    std::size_t i = at + 1;
    while (i < n) {
      if (sql[i] == close) {
        if (close != ']' && i + 1 < n && sql[i + 1] == close) {
          i += 2;
          continue;
        }
        return i + 1;
      }
      ++i;
    }
    return n;
  };
  std::size_t i = 0;
  while (i < n) {
    const char c = sql[i];
    const bool afterName = i > 0 && IsIdentifierCharacter(sql[i - 1]);
    if (c == '\'') {
      out += "''";
      i = quotedEnd(i, '\'');
    } else if ((c == 'x' || c == 'X') && !afterName && i + 1 < n && sql[i + 1] == '\'') {
      out += "x''";
      i = quotedEnd(i + 1, '\'');
    } else if (c == '"' || c == '`' || c == '[') {
      const std::size_t end = quotedEnd(i, c == '[' ? ']' : c);
      out.append(sql, i, end - i);
      i = end;
    } else if (c == '-' && i + 1 < n && sql[i + 1] == '-') {
      const std::size_t end = sql.find('\n', i);
      i = end == std::string::npos ? n : end;
    } else if (c == '/' && i + 1 < n && sql[i + 1] == '*') {
      const std::size_t end = sql.find("*/", i + 2);
      i = end == std::string::npos ? n : end + 2;
      out += ' ';
    } else if (IsIdentifierCharacter(c) || static_cast<unsigned char>(c) >= 0x80) {
      // A name or a number, read whole: digits inside a name are no number.
      std::size_t end = i;
      while (end < n && (IsIdentifierCharacter(sql[end]) || sql[end] == '.' ||
                         static_cast<unsigned char>(sql[end]) >= 0x80)) {
        ++end;
      }
      const std::string word = sql.substr(i, end - i);
      if (IsDigit(c) && Digits(word).size() >= kNumberDigits) {
        out += '0';
      } else {
        out += word;
      }
      i = end;
    } else {
      out += c;
      ++i;
    }
  }
  return out;
}

std::optional<std::string> ProxyScrubber::Plist(const std::string& bytes) { return Plist(bytes, 0); }

std::optional<std::string> ProxyScrubber::Plist(const std::string& bytes, int depth) {
  if (depth > kPlistDepth || !LooksLikePlist(bytes)) return std::nullopt;
  bplist list(std::make_shared<BinaryStream>(bytes));
  if (!list.xmlplist) return std::nullopt;
  long long replaced = 0;
  long long renamed = 0;
  // Walks the value elements; `key` is the key the value (or the array holding it) stands under.
  const auto walk = [&](const auto& self, const XmlNodePtr& node, const std::string& key) -> void {
    const std::string name = node->Name();
    if (name == "dict" || name == "array" || name == "plist") {
      std::string current = key;
      for (XmlNodePtr child = node->FirstChild(); child; child = child->NextSibling()) {
        if (child->Type() != XmlNodeType::Element) continue;
        if (child->Name() == "key") {
          current = bplist::Util_UnEscape(child->Value());
          if (!KeptKeyName(current)) child->Value(bplist::Util_Escape("key " + std::to_string(++renamed)));
        } else {
          self(self, child, current);
        }
      }
    } else if (name == "string") {
      const std::string text = bplist::Util_UnEscape(node->Value());
      std::string made;
      if (key == "Domain") {
        made = Domain(text);
      } else if (KeptValue(key, text)) {
        return;
      } else {
        made = Text(text, !KeptKeyName(key) || key.empty() ? "string" : key, replaced + 1);
      }
      if (made != text) {
        ++replaced;
        node->Value(bplist::Util_Escape(made));
      }
    } else if (name == "integer") {
      // An archive's references to its own objects are its shape.
      if (key == "CF$UID") return;
      long long value = 0;
      const std::string text = node->Value();
      const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
      const long long made = error == std::errc() && end == text.data() + text.size() ? Integer(value) : 0;
      if (made != value || error != std::errc()) node->Value(std::to_string(made));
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

long long ProxyScrubber::Integer(long long value) {
  if (value > -kSmallestNumber && value < kSmallestNumber) return value;
  const std::string digits = Digits(Number(std::to_string(value)));
  long long made = 0;
  std::from_chars(digits.data(), digits.data() + digits.size(), made);
  return made;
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

std::string ProxyScrubber::Domain(const std::string& domain) {
  if (domain.empty() || IsSystemDomain(domain)) return domain;
  auto found = domains_.find(domain);
  if (found == domains_.end()) {
    const std::string serial = std::to_string(domains_.size() + 1);
    const std::size_t dash = domain.find('-');
    const std::string kind = dash == std::string::npos ? domain : domain.substr(0, dash);
    const bool known = std::any_of(DomainKinds().begin(), DomainKinds().end(),
                                   [&](const char* candidate) { return kind == candidate; });
    found =
        domains_.emplace(domain, known ? kind + "-com.example.app" + serial : "ProxyDomain" + serial).first;
  }
  return found->second;
}

std::string ProxyScrubber::Text(const std::string& text, const std::string& column, long long rowid) {
  if (text.empty()) return text;
  if (LooksLikeEmail(text)) return Email(text);
  if (IsHex40(text)) return Identifier(text);
  if (LooksLikeNumber(text)) return Number(text);
  return column + " " + std::to_string(rowid);
}

void ProxyScrubber::Label(const std::string& table, const std::string& column, const std::string& label) {
  labels_[{table, column}] = label;
}

bool ProxyScrubber::ScrubColumn(Database& db, const std::string& table, const Column& column,
                                const std::string& rowid) {
  const auto labelled = labels_.find({table, column.name});
  const std::string& label = labelled == labels_.end() ? column.name : labelled->second;
  const std::string c = QuoteIdentifier(column.name);
  const std::string t = QuoteIdentifier(table);
  if (!ScrubPlists(db, table, column.name, rowid)) return false;
  // Other blobs (pictures, archived objects that are no property list) are emptied, keeping
  // their type.
  db.SQLExecute("UPDATE " + t + " SET " + c + "=x'' WHERE typeof(" + c + ")='blob' AND NOT " +
                PlistPrefix(c));
  if (db.Error()) return false;
  if (column.untyped && !ScrubNumbers(db, table, column.name)) return false;
  // Each distinct text is looked at once: numbers, addresses, identifiers and what is kept get
  // their value through a mapping table; every other text becomes "<column> <row id>" in one
  // statement, so a table of many rows costs a few statements, not one per row.
  const RecordSetPtr values =
      db.SQLSelect("SELECT DISTINCT " + c + " FROM " + t + " WHERE typeof(" + c + ")='text'");
  if (!values || db.Error()) return false;
  db.SQLExecute("DELETE FROM temp.scrub_map");
  for (; !values->IsEOF(); values->MoveNext()) {
    const std::string old = values->IdxField(1).StringValue();
    std::optional<std::string> made;
    if (old.empty() || KeptInColumn(table, column.name, old)) {
      made = old;
    } else if (LooksLikeEmail(old) || LooksLikeNumber(old) || IsHex40(old)) {
      made = Text(old, label, 0);
    }
    if (made) {
      db.SQLExecute("INSERT OR IGNORE INTO temp.scrub_map(old, new) VALUES(?, ?)", {old, *made});
      if (db.Error()) return false;
    }
  }
  db.SQLExecute("UPDATE " + t + " SET " + c + " = ? || ' ' || " + rowid + " WHERE typeof(" + c +
                    ")='text' AND " + c + " NOT IN (SELECT old FROM temp.scrub_map)",
                {label});
  if (db.Error()) return false;
  db.SQLExecute("UPDATE " + t + " SET " + c + " = (SELECT new FROM temp.scrub_map WHERE old = " + t + "." +
                c + ") WHERE typeof(" + c + ")='text' AND " + c + " IN (SELECT old FROM temp.scrub_map)");
  return !db.Error();
}

// A number of five digits or more in a column of no declared type (a phone number kept as a
// number) becomes its made-up number's digits, through a mapping table as the texts are.
bool ProxyScrubber::ScrubNumbers(Database& db, const std::string& table, const std::string& column) {
  const std::string c = QuoteIdentifier(column);
  const std::string t = QuoteIdentifier(table);
  const std::string large = "typeof(" + c + ") IN ('integer','real') AND abs(" + c + ") >= ?";
  const RecordSetPtr values = db.SQLSelect("SELECT DISTINCT " + c + ", typeof(" + c + "), CAST(" + c +
                                               " AS INTEGER) FROM " + t + " WHERE " + large,
                                           {kSmallestNumber});
  if (!values || db.Error()) return false;
  db.SQLExecute("DELETE FROM temp.number_map");
  for (; !values->IsEOF(); values->MoveNext()) {
    const Database::Value old = values->IdxField(2).StringValue() == "real"
                                    ? Database::Value(values->IdxField(1).DoubleValue())
                                    : Database::Value(values->IdxField(1).Int64Value());
    db.SQLExecute("INSERT OR IGNORE INTO temp.number_map(old, new) VALUES(?, ?)",
                  {old, Integer(values->IdxField(3).Int64Value())});
    if (db.Error()) return false;
  }
  db.SQLExecute("UPDATE " + t + " SET " + c + " = (SELECT new FROM temp.number_map WHERE old = " + t + "." +
                    c + ") WHERE " + large,
                {kSmallestNumber});
  return !db.Error();
}

bool ProxyScrubber::ScrubPlists(Database& db, const std::string& table, const std::string& column,
                                const std::string& rowid) {
  const std::string c = QuoteIdentifier(column);
  const std::string t = QuoteIdentifier(table);
  const RecordSetPtr rows = db.SQLSelect("SELECT " + rowid + ", " + c + " FROM " + t + " WHERE typeof(" + c +
                                         ")='blob' AND " + PlistPrefix(c));
  if (!rows || db.Error()) return false;
  std::vector<std::pair<long long, std::string>> scrubbed;
  for (; !rows->IsEOF(); rows->MoveNext()) {
    const long long id = rows->IdxField(1).Int64Value();
    std::optional<std::string> list = Plist(rows->IdxField(2).StringValue());
    if (!list) {
      Logging::WriteLog("ProxyScrubber: the property list in " + table + "." + column + " of row " +
                            std::to_string(id) + " does not read: emptied",
                        Logging::kLevelAlways);
      list.emplace();
    }
    scrubbed.emplace_back(id, std::move(*list));
  }
  for (auto& [id, bytes] : scrubbed) {
    db.SQLExecute("UPDATE " + t + " SET " + c + "=? WHERE " + rowid + "=?",
                  {Database::Value::Blob(std::move(bytes)), id});
    if (db.Error()) return false;
  }
  return true;
}

bool ProxyScrubber::ScrubTables(Database& db) {
  // The tables as SQLite reads its schema: ordinary tables and the shadow tables that hold a
  // virtual table's rows; a virtual table itself holds nothing of its own to scrub.
  const RecordSetPtr tables = db.SQLSelect(
      "SELECT name FROM pragma_table_list WHERE schema='main' AND type IN ('table','shadow') AND "
      "name NOT LIKE ? ESCAPE '^'",
      {std::string("sqlite^_%")});
  if (!tables || db.Error()) return false;
  std::vector<std::string> names;
  for (; !tables->IsEOF(); tables->MoveNext()) names.push_back(tables->IdxField(1).StringValue());
  for (const std::string& table : names) {
    std::vector<Column> columns;
    bool aliasColumn = false;
    std::vector<std::string> taken;
    const RecordSetPtr info = db.SQLSelect("SELECT name, type, pk FROM pragma_table_info(?)", {table});
    if (!info || db.Error()) return false;
    long long keys = 0;
    for (; !info->IsEOF(); info->MoveNext()) {
      Column column;
      column.name = info->IdxField(1).StringValue();
      const std::string type = Uppercase(info->IdxField(2).StringValue());
      column.untyped = Trim(type).empty() || type.find("BLOB") != std::string::npos;
      if (info->IdxField(3).Int64Value() > 0) ++keys;
      if (info->IdxField(3).Int64Value() == 1 && AsciiCIEquals(type, "INTEGER")) aliasColumn = true;
      taken.push_back(Lowercase(column.name));
      columns.push_back(std::move(column));
    }
    // The row id by a name no column takes; a column that takes a name for it would be read in
    // its place (and copied into the texts). An INTEGER PRIMARY KEY is the row id itself.
    std::string rowid;
    for (const char* name : {"rowid", "_rowid_", "oid"}) {
      if (std::find(taken.begin(), taken.end(), name) == taken.end()) {
        rowid = name;
        break;
      }
    }
    if (rowid.empty() && aliasColumn && keys == 1) {
      for (const Column& column : columns) {
        if (AsciiCIEquals(column.name, "rowid") || AsciiCIEquals(column.name, "_rowid_") ||
            AsciiCIEquals(column.name, "oid")) {
          rowid = QuoteIdentifier(column.name);
        }
      }
    }
    if (rowid.empty()) {
      Logging::WriteLog("ProxyScrubber: the columns of a table take every name of its row id",
                        Logging::kLevelAlways);
      return false;
    }
    for (const Column& column : columns) {
      if (!ScrubColumn(db, table, column, rowid)) return false;
    }
  }
  // The statistics of the query planner keep samples of indexed values.
  for (const char* statistics : {"sqlite_stat3", "sqlite_stat4"}) {
    const RecordSetPtr found =
        db.SQLSelect("SELECT count(*) FROM sqlite_master WHERE type='table' AND name=?", {statistics});
    if (found && !found->IsEOF() && found->IdxField(1).Int64Value() > 0) {
      db.SQLExecute(std::string("DELETE FROM ") + statistics);
      if (db.Error()) return false;
    }
  }
  return true;
}

bool ProxyScrubber::ScrubSchema(Database& db, const std::string& file) {
  const RecordSetPtr entries =
      db.SQLSelect("SELECT type, name, sql FROM sqlite_master WHERE sql IS NOT NULL AND type <> 'trigger'");
  if (!entries || db.Error()) return false;
  std::vector<std::vector<std::string>> changes;
  for (; !entries->IsEOF(); entries->MoveNext()) {
    const std::string sql = entries->IdxField(3).StringValue();
    const std::string scrubbed = ScrubbedSchema(sql);
    if (scrubbed != sql) {
      changes.push_back({entries->IdxField(1).StringValue(), entries->IdxField(2).StringValue(), scrubbed});
    }
  }
  if (!changes.empty()) {
    db.SQLExecute("PRAGMA writable_schema=ON");
    for (const auto& change : changes) {
      db.SQLExecute("UPDATE sqlite_master SET sql=? WHERE type=? AND name=?",
                    {change[2], change[0], change[1]});
      if (db.Error()) return false;
    }
    db.SQLExecute("PRAGMA writable_schema=OFF");
    if (db.Error()) return false;
    // The schema is read again from what was written: one that no longer reads is no database.
    db.Close();
    db.DatabaseFile(file);
    if (!db.Connect()) return false;
  }
  for (const auto& [name, sql] : triggers_) {
    db.SQLSelect(ScrubbedSchema(sql));
    if (db.Error()) {
      Logging::WriteLog("ProxyScrubber: a trigger cannot be made again: " + db.ErrorMessage(),
                        Logging::kLevelAlways);
      return false;
    }
  }
  // A default that is still more than a plain small value (a quoted name standing for a text).
  const RecordSetPtr defaults = db.SQLSelect(
      "SELECT d.dflt_value FROM pragma_table_list t, pragma_table_info(t.name) d WHERE t.schema='main' AND "
      "t.type='table' AND d.dflt_value IS NOT NULL");
  if (!defaults || db.Error()) return false;
  for (; !defaults->IsEOF(); defaults->MoveNext()) {
    if (!PlainDefault(defaults->IdxField(1).StringValue())) {
      Logging::WriteLog("ProxyScrubber: a column's default is no plain value", Logging::kLevelAlways);
      return false;
    }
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
  triggers_.clear();
  {
    Database db;
    db.DatabaseFile(work.string());
    if (db.Connect()) {
      scrubbed = true;
      // The triggers come off first: an update of the scrub must not run one (which could copy
      // an old value into a table already scrubbed, or refuse the update). They are made again,
      // scrubbed, once the rows are.
      const RecordSetPtr triggers = db.SQLSelect("SELECT name, sql FROM sqlite_master WHERE type='trigger'");
      for (; triggers && !triggers->IsEOF(); triggers->MoveNext()) {
        triggers_.emplace_back(triggers->IdxField(1).StringValue(), triggers->IdxField(2).StringValue());
      }
      if (!triggers || db.Error()) scrubbed = false;
      for (const auto& [name, sql] : triggers_) {
        if (scrubbed) db.SQLExecute("DROP TRIGGER " + QuoteIdentifier(name));
        if (db.Error()) scrubbed = false;
      }
      if (scrubbed) db.SQLExecute("CREATE TEMP TABLE scrub_map(old TEXT PRIMARY KEY, new TEXT)");
      if (scrubbed && !db.Error())
        db.SQLExecute("CREATE TEMP TABLE number_map(old PRIMARY KEY, new INTEGER)");
      if (db.Error()) scrubbed = false;
      if (scrubbed) {
        db.SQLExecute("BEGIN");
        scrubbed = !db.Error() && ScrubTables(db);
      }
      if (scrubbed) {
        db.Commit();
        if (!db.Error()) db.SQLExecute("DROP TABLE temp.scrub_map; DROP TABLE temp.number_map");
        scrubbed = !db.Error() && ScrubSchema(db, work.string());
        if (scrubbed) db.SQLExecute("VACUUM INTO ?", {target->NativePath()});
        scrubbed = scrubbed && !db.Error();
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
  triggers_.clear();
  fs::remove(work, error);
  fs::remove(fs::path(work).concat("-journal"), error);
  if (!scrubbed) fs::remove(target->NativePath(), error);
  if (!writeFailure.empty()) {
    throw IOException("ProxyScrubber: cannot write " + target->NativePath() + ": " + writeFailure);
  }
  return scrubbed;
}

}  // namespace qrv
