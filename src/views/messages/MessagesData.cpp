#include "views/messages/MessagesData.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <map>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "archive/MessageParts.h"
#include "backup/index/QRVAddressBook.h"
#include "backup/library/qrvDevice.h"
#include "common/Database_Utils.h"
#include "common/MainServices.h"
#include "common/MyLocalizableStrings.h"
#include "log/Logging.h"
#include "platform/db/Database.h"
#include "platform/db/RecordSet.h"
#include "platform/gui/Picture.h"
#include "platform/runtime/Application.h"
#include "platform/runtime/Exceptions.h"
#include "platform/runtime/ScopeExit.h"
#include "platform/text/Base64.h"
#include "platform/text/Escaping.h"
#include "platform/text/Strings.h"
#include "platform/xml/XmlDocument.h"
#include "platform/xml/XmlNode.h"
#include "platform/xml/XmlNodeList.h"
#include "plist/bplist.h"

namespace qrv::MessagesData {

namespace {

namespace L = MyLocalizableStrings;

// Version numbers from which the backup's messages have conversations, subjects and parts, and
// from which the list names the party by the recipient list.
constexpr std::int32_t kConversations = 20000;
constexpr std::int32_t kSubjects = 30000;
// A multimedia message keeps its words (a picture's caption) in its text parts, the message's own
// text empty: the text export writes them in its place. Backups of 3.0 on only; one without a
// parts table has no such words, and the column stays, empty.
constexpr const char* kTextParts =
    ", (SELECT group_concat(CAST(data AS TEXT), ' ') FROM msg_pieces WHERE message_id = message.ROWID AND "
    "content_type LIKE 'text/plain%' AND preview_part < 0) AS parts";
constexpr const char* kNoTextParts = ", NULL AS parts";
constexpr std::int32_t kRecipients = 30001;

constexpr std::int64_t kRangeLimit = 1000;
// A preview this large or larger, in a file or in a row, is not put inline (the archive copy's
// limit too).
constexpr std::int64_t kPreviewLimit = MessageParts::kThumbnailBytes;
// A preview is checked by decoding it at most this large; one whose header claims more pixels
// than a thumbnail ever has is refused before it is decoded.
constexpr int kThumbnailBox = 320;
constexpr long long kThumbnailMaxPixels = 1024LL * 1024;
// The most of a message's text (and subject) a list row shows, in characters: the list reads no
// more of it.
constexpr int kPreviewCharacters = 1000;
// A recipient list longer than this (in bytes) names no party in the list: an honest one holds a
// few addresses.
constexpr int kRecipientListBytes = 64 * 1024;
constexpr std::int64_t kSentFlag = 1;
constexpr std::int64_t kTextPartFlag = 4;

// Whether the byte starts a character of UTF-8 text (is no continuation byte).
bool IsLead(unsigned char c) { return (c & 0xC0) != 0x80; }

// The message's texts, each kept to its first `keptBytes` (AddText).
void KeepTexts(ConversationMessage& message, std::vector<std::string> texts, std::size_t keptBytes) {
  message.texts.clear();
  message.wholeBytes.clear();
  message.texts.reserve(texts.size());
  for (std::string& text : texts) AddText(message, std::move(text), keptBytes);
}

std::string Field(const RecordSet& rows, std::string_view name) {
  const DatabaseField field = rows.Field(name);
  return field.IsNil() ? std::string() : field.StringValue();
}

std::int64_t IntField(const RecordSet& rows, std::string_view name) {
  const DatabaseField field = rows.Field(name);
  return field.IsNil() ? 0 : field.Int64Value();
}

RecordSetPtr Select(Database& db, const std::string& sql, const std::vector<Database::Value>& params,
                    std::string_view what) {
  RecordSetPtr rows = db.SQLSelect(sql, params);
  if (!rows) {
    const std::string line = "Messages: " + std::string(what) + " cannot be read: " + db.ErrorMessage();
    Logging::WriteLog(line, Logging::kLevelAlways);
    throw DatabaseException(line, db.ErrorCode());
  }
  return rows;
}

std::string LimitClause(const std::optional<MessageRange>& range, std::vector<Database::Value>& params) {
  if (!range) return {};
  params.emplace_back(range->size);
  params.emplace_back(range->offset);
  return " LIMIT ? OFFSET ?";
}

bool IsArchive(Source source) { return source == Source::Archive; }

// The archive keeps a message as rows of its own (each shown part, then its text) that share the
// message's ROWID and date: this names the message a row belongs to, as the page gathers them. A
// row without its message's ROWID is a message of its own.
constexpr const char* kArchivedMessage =
    "CASE WHEN CAST(ifnull(ROWID, 0) AS INTEGER) = 0 THEN 'row ' || _rowid_ "
    "ELSE CAST(ROWID AS INTEGER) || ' ' || ifnull(date, '') END";

// The number of archived messages among the rows a query selects, each counted once.
std::string ArchivedMessagesCounted() { return std::string("count(DISTINCT ") + kArchivedMessage + ")"; }

// Every table the message screens' queries name: each must be a plain table, or the database is
// not read at all (a view there may be an endless query). A table a version does not have passes.
const std::vector<std::string>& BackupTables() {
  static const std::vector<std::string> tables = {"message", "msg_group", "group_member", "msg_pieces"};
  return tables;
}
const std::vector<std::string>& ArchiveTables() {
  static const std::vector<std::string> tables = {"message"};
  return tables;
}

// The columns a table has (as SQLite reads its schema); none when it cannot be read.
std::unordered_set<std::string> ColumnsOf(Database& db, const std::string& table) {
  std::unordered_set<std::string> names;
  if (RecordSetPtr rows = db.SQLSelect("SELECT lower(name) FROM pragma_table_info(?)", {table})) {
    for (; !rows->IsEOF(); rows->MoveNext()) names.insert(rows->IdxField(1).StringValue());
  }
  return names;
}

// Whether the database keeps parts that the queries of parts can read: a msg_pieces table with
// the columns they name. A database of 3.0 or later without one is read as one whose table is
// empty, rather than failing every query that names it.
bool HasPartsTable(Database& db) {
  const std::unordered_set<std::string> columns = ColumnsOf(db, "msg_pieces");
  for (const char* column : {"message_id", "data", "content_type", "preview_part"}) {
    if (!columns.contains(column)) return false;
  }
  return true;
}

// The column of a message's words kept in its text parts (see kTextParts).
const char* TextPartsColumn(Database& db) { return HasPartsTable(db) ? kTextParts : kNoTextParts; }

// One column of a list query: `expression` AS `name` where the table has the column, NULL AS
// `name` where it does not, so that a version (or a damaged schema) without it still lists.
std::string ListColumn(const std::unordered_set<std::string>& columns, const std::string& column,
                       const std::string& expression, const std::string& name) {
  return (columns.contains(column) ? expression : std::string("NULL")) + " AS " + name;
}

// The values of a list query's bounds: ?1 the preview's characters, ?2 the recipient list's bytes,
// as many as the query (whose columns depend on the schema) names.
std::vector<Database::Value> ListBounds(const std::string& sql) {
  std::vector<Database::Value> values;
  if (sql.find("?1") != std::string::npos || sql.find("?2") != std::string::npos)
    values.emplace_back(kPreviewCharacters);
  if (sql.find("?2") != std::string::npos) values.emplace_back(kRecipientListBytes);
  return values;
}

// Whether a stop was asked for: the progress answered false.
bool Stopped(const Progress& progress, std::int64_t done, std::int64_t total) {
  return progress && !progress(done, total);
}

// ---- Parts ----

// The preview's bytes as base64 when they are within the preview's byte bound and the bounded
// decoder reads them at thumbnail size; one it refuses (too many bytes or pixels, truncated, no
// picture at all) is not put inline.
std::string Thumbnail(const std::string& bytes, std::int64_t rowid) {
  std::string reason;
  if (static_cast<std::int64_t>(bytes.size()) >= kPreviewLimit) {
    reason = std::to_string(bytes.size()) + " bytes, over the bound of " + std::to_string(kPreviewLimit);
  } else if (Picture::FromUntrustedData(bytes, kThumbnailBox, kThumbnailBox, &reason, kThumbnailMaxPixels)) {
    return EncodeBase64(bytes);
  }
  Logging::WriteLog("Messages: the preview of message " + std::to_string(rowid) +
                        " is no picture that can be shown: " + reason,
                    Logging::kLevelAlways);
  return {};
}

MessagePart ReadPart(const RecordSet& rows) {
  MessagePart part;
  part.partId = Field(rows, "part_id");
  part.previewPart = IntField(rows, "preview_part");
  part.contentId = IntField(rows, "content_id");
  part.contentType = Field(rows, "content_type");
  part.flags = IntField(rows, "flags");
  const DatabaseField data = rows.Field("data");
  part.data = data.IsNil() ? std::string() : data.NativeValue();
  part.contentLoc = Field(rows, "content_loc");
  return part;
}

// The parts of every message the filter selects, by message, in one query. Parts that cannot be
// read are none (after a log line), or with `required` raise DatabaseException.
std::unordered_map<std::int64_t, std::vector<MessagePart>> PartsOf(Database& db, const std::string& filter,
                                                                   const std::vector<Database::Value>& params,
                                                                   bool required = false) {
  std::unordered_map<std::int64_t, std::vector<MessagePart>> parts;
  if (!HasPartsTable(db)) return parts;
  RecordSetPtr rows =
      db.SQLSelect("SELECT * FROM msg_pieces WHERE message_id IN (SELECT ROWID FROM message WHERE " + filter +
                       ") ORDER BY message_id, preview_part DESC, ROWID",
                   params);
  if (!rows) {
    const std::string line = "Messages: the parts cannot be read: " + db.ErrorMessage();
    Logging::WriteLog(line, Logging::kLevelAlways);
    if (required) throw DatabaseException(line, db.ErrorCode());
    return parts;
  }
  for (; !rows->IsEOF(); rows->MoveNext()) {
    parts[IntField(*rows, "message_id")].push_back(ReadPart(*rows));
  }
  return parts;
}

// ---- The list ----

struct Newest {
  ConversationSummary summary;
  double value = 0;
};

// Messages whose subject or parts show when their text is empty: those with a part to show.
std::unordered_set<std::int64_t> MessagesWithParts(Database& db) {
  std::unordered_set<std::int64_t> withParts;
  if (!HasPartsTable(db)) return withParts;
  if (RecordSetPtr shown = db.SQLSelect(
          "SELECT DISTINCT message_id FROM msg_pieces WHERE preview_part < 0 AND content_type <> ''")) {
    for (; !shown->IsEOF(); shown->MoveNext()) withParts.insert(shown->IdxField(1).Int64Value());
  }
  return withParts;
}

// The messages with an address, which the page of an empty key (the pattern "%") shows.
std::int64_t AddressedMessages(Database& db) {
  RecordSetPtr count = Select(db, "SELECT count(address) FROM message", {}, "the counts");
  return count->IsEOF() ? 0 : count->IdxField(1).Int64Value();
}

std::vector<ConversationSummary> BackupConversations(qrvDevice& device, Database& db,
                                                     const Progress& progress) {
  const std::int32_t version = device.versionInt();
  const bool grouped = version >= kConversations;
  const std::unordered_set<std::string> columns = ColumnsOf(db, "message");
  // Only what a row shows is read: the newest message's text and subject cut to a preview, its
  // recipient list only when it is of an honest size.
  std::string select =
      "SELECT message.ROWID AS ROWID, " + ListColumn(columns, "address", "message.address", "address") +
      ", message.date AS date, " + ListColumn(columns, "text", "substr(message.text, 1, ?1)", "text");
  if (version >= kSubjects)
    select += ", " + ListColumn(columns, "subject", "substr(message.subject, 1, ?1)", "subject");
  if (version >= kRecipients) {
    select += ", " + ListColumn(columns, "recipients",
                                "CASE WHEN length(message.recipients) <= ?2 THEN message.recipients END",
                                "recipients");
  }
  if (grouped) {
    const std::unordered_set<std::string> groups = ColumnsOf(db, "msg_group");
    select += ", " + ListColumn(columns, "group_id", "message.group_id", "group_id") + ", " +
              ListColumn(groups, "unread_count", "msg_group.unread_count", "unread_count") +
              " FROM message, msg_group WHERE message.ROWID = msg_group.newest_message "
              "ORDER BY message.date DESC";
  } else {
    // The newest message of each group (SQLite takes the bare columns from the max() row) and the
    // group's count, in one pass over the messages.
    select +=
        ", count(address) AS n, max(date) AS newest FROM message "
        "GROUP BY substr(replace(address, '-', ''), -7) ORDER BY newest DESC";
  }
  RecordSetPtr rows = Select(db, select, ListBounds(select), "the conversations");

  std::unordered_map<std::int64_t, std::int64_t> groupCounts;
  if (grouped) {
    RecordSetPtr counts =
        Select(db, "SELECT group_id, count(*) FROM message GROUP BY group_id", {}, "the counts");
    for (; !counts->IsEOF(); counts->MoveNext()) {
      groupCounts[counts->IdxField(1).Int64Value()] = counts->IdxField(2).Int64Value();
    }
  }
  const std::unordered_set<std::int64_t> withParts =
      version >= kSubjects ? MessagesWithParts(db) : std::unordered_set<std::int64_t>{};
  std::optional<std::int64_t> addressed;

  std::vector<ConversationSummary> list;
  const std::int64_t total = rows->RecordCount();
  for (std::int64_t done = 0; !rows->IsEOF(); rows->MoveNext(), ++done) {
    if (Stopped(progress, done, total)) break;
    ConversationSummary row;
    const std::string address = Field(*rows, "address");
    row.party = address;
    if (version >= kRecipients) {
      const std::string recipients = Field(*rows, "recipients");
      if (!recipients.empty()) row.party = RecipientList(address, recipients);
    }
    row.text = Field(*rows, "text");
    row.date = Field(*rows, "date");
    if (grouped) {
      const std::int64_t group = IntField(*rows, "group_id");
      row.key = std::to_string(group);
      row.count = groupCounts[group];
      const DatabaseField unread = rows->Field("unread_count");
      if (!unread.IsNil()) row.unread = unread.Int64Value();
    } else {
      row.key = OlderFormKey(address);
      // An empty key's page shows every message with an address (its pattern is "%").
      if (row.key.empty() && !addressed) addressed = AddressedMessages(db);
      row.count = row.key.empty() ? *addressed : IntField(*rows, "n");
    }
    if (row.text.empty() && version >= kSubjects) {
      const std::int64_t rowid = IntField(*rows, "ROWID");
      row.hasParts = !Field(*rows, "subject").empty() || withParts.contains(rowid);
    }
    list.push_back(std::move(row));
    Application::YieldToNextThread();
  }
  return list;
}

std::vector<ConversationSummary> ArchiveConversations(qrvDevice& device, Database& db,
                                                      const Progress& progress) {
  // One row per archived address with its newest message (SQLite takes the bare columns from
  // the max() row), merged here by significant address so that every spelling of one number
  // forms one conversation; read afresh each time, so newly archived messages show at once.
  RecordSetPtr rows =
      Select(db,
             "SELECT address, date, substr(text, 1, ?) AS text, " + ArchivedMessagesCounted() +
                 " AS n, max(CAST(date AS REAL)) AS newest "
                 "FROM message WHERE device_id = ? COLLATE NOCASE AND address <> '' "
                 "GROUP BY address",
             {Database::Value(kPreviewCharacters), Database::Value(device.identifier())},
             "the archived conversations");
  const int digits = QRVAddressBook::CurrentPhoneFormat().significantdigits;
  std::map<std::string, Newest> merged;
  const std::int64_t total = rows->RecordCount();
  for (std::int64_t done = 0; !rows->IsEOF(); rows->MoveNext(), ++done) {
    if (Stopped(progress, done, total)) break;
    const std::string key = SignificantAddress(Field(*rows, "address"), digits);
    if (key.empty()) continue;
    const double value = rows->Field("newest").DoubleValue();
    auto [it, added] = merged.try_emplace(key);
    Newest& entry = it->second;
    if (added || value > entry.value) {
      entry.value = value;
      entry.summary.text = Field(*rows, "text");
      entry.summary.date = Field(*rows, "date");
    }
    entry.summary.count += IntField(*rows, "n");
  }
  std::vector<Newest> ordered;
  ordered.reserve(merged.size());
  for (auto& [key, entry] : merged) {
    entry.summary.key = key;
    entry.summary.party = key;
    ordered.push_back(std::move(entry));
  }
  std::stable_sort(ordered.begin(), ordered.end(),
                   [](const Newest& a, const Newest& b) { return a.value > b.value; });
  std::vector<ConversationSummary> list;
  list.reserve(ordered.size());
  for (Newest& entry : ordered) list.push_back(std::move(entry.summary));
  return list;
}

// The page's filter on the message table and its values.
std::string PageFilter(qrvDevice& device, Source source, const std::string& key,
                       std::vector<Database::Value>& params) {
  if (IsArchive(source)) {
    params.emplace_back(LikePattern(key));
    params.emplace_back(device.identifier());
    return "address LIKE ? AND device_id = ? COLLATE NOCASE";
  }
  if (device.versionInt() >= kConversations) {
    params.emplace_back(key);
    return "group_id = ?";
  }
  params.emplace_back(LikePattern(key));
  return "address LIKE ?";
}

}  // namespace

std::shared_ptr<Database> Open(qrvDevice& device, Source source) {
  DatabasePtr db = IsArchive(source) ? device.Archive : device.Database(L::kSMSCategory());
  if (!db) {
    Logging::WriteLog("Messages: the device has no messages database: " + device.name(),
                      Logging::kLevelAlways);
    return nullptr;
  }
  if (!db->Connect()) {
    Logging::WriteLog("Main.showSMSConvo app.myQrvData.archive.Connect failed. " +
                          (db->DatabaseFile().empty() ? db->DatabaseName() : db->DatabaseFile()) + ": " +
                          db->ErrorMessage(),
                      Logging::kLevelAlways);
    return nullptr;
  }
  if (!Database_Utils::OnlyTables(*db, IsArchive(source) ? ArchiveTables() : BackupTables())) {
    Logging::WriteLog("Messages: the messages database is not read: one of its tables is no plain table: " +
                          (db->DatabaseFile().empty() ? db->DatabaseName() : db->DatabaseFile()),
                      Logging::kLevelAlways);
    return nullptr;
  }
  return db;
}

std::vector<ConversationSummary> Conversations(qrvDevice& device, Source source, Database& db,
                                               const Progress& progress) {
  return IsArchive(source) ? ArchiveConversations(device, db, progress)
                           : BackupConversations(device, db, progress);
}

std::vector<ConversationSummary> ConversationsByAddress(qrvDevice& device, Database& db, bool skipEmptyKeys,
                                                        const Progress& progress) {
  const std::unordered_set<std::string> columns = ColumnsOf(db, "message");
  const std::string select =
      "SELECT message.ROWID AS ROWID, " + ListColumn(columns, "address", "message.address", "address") +
      ", message.date AS date, " + ListColumn(columns, "text", "substr(message.text, 1, ?1)", "text") + ", " +
      ListColumn(columns, "subject", "substr(message.subject, 1, ?1)", "subject") + ", " +
      ListColumn(columns, "read", "message.read", "read") + ", " +
      ListColumn(columns, "group_id", "message.group_id", "group_id") +
      " FROM message, msg_group WHERE message.ROWID = msg_group.newest_message ORDER BY message.date DESC";
  RecordSetPtr rows = Select(db, select, ListBounds(select), "the conversations");
  const int digits = QRVAddressBook::CurrentPhoneFormat().significantdigits;
  // Each row's count is that of its key's messages: one pass over the messages by address,
  // gathered here under each address's key.
  std::unordered_map<std::string, std::int64_t> keyCounts;
  std::int64_t addressed = 0;
  RecordSetPtr counts =
      Select(db, "SELECT address, count(address) FROM message GROUP BY address", {}, "the counts");
  for (; !counts->IsEOF(); counts->MoveNext()) {
    const std::int64_t n = counts->IdxField(2).Int64Value();
    addressed += n;
    const DatabaseField address = counts->IdxField(1);
    if (!address.IsNil()) keyCounts[SignificantAddress(address.StringValue(), digits)] += n;
  }
  const bool parts = device.versionInt() >= kSubjects;
  const std::unordered_set<std::int64_t> withParts =
      parts ? MessagesWithParts(db) : std::unordered_set<std::int64_t>{};
  std::vector<ConversationSummary> list;
  const std::int64_t total = rows->RecordCount();
  for (std::int64_t done = 0; !rows->IsEOF(); rows->MoveNext(), ++done) {
    if (Stopped(progress, done, total)) break;
    ConversationSummary row;
    row.party = Field(*rows, "address");
    row.key = SignificantAddress(row.party, digits);
    if (skipEmptyKeys && row.key.empty()) continue;
    row.text = Field(*rows, "text");
    row.date = Field(*rows, "date");
    row.sortKey = Field(*rows, "group_id");
    const DatabaseField read = rows->Field("read");
    if (!read.IsNil()) row.unread = read.Int64Value() == 0 ? 1 : 0;
    // An empty key's page shows every message with an address (its pattern is "%").
    if (row.key.empty()) {
      row.count = addressed;
    } else {
      const auto found = keyCounts.find(row.key);
      row.count = found == keyCounts.end() ? 0 : found->second;
    }
    if (row.text.empty() && parts) {
      row.hasParts = !Field(*rows, "subject").empty() || withParts.contains(IntField(*rows, "ROWID"));
    }
    list.push_back(std::move(row));
    Application::YieldToNextThread();
  }
  return list;
}

namespace {

// The message of the backup at the rows' current row, its texts whole; with `parts` (from 3.0 on)
// its shown parts before its own text, the status line showing `status` while they are read.
ConversationMessage BackupMessage(qrvDevice& device, const RecordSet& rows,
                                  const std::vector<MessagePart>* parts, PartsStatus status) {
  const std::int64_t rowid = IntField(rows, "ROWID");
  const bool sent = (IntField(rows, "flags") & kSentFlag) == kSentFlag;
  ConversationMessage message{rowid, sent, Field(rows, "date"), {}};
  std::string text = Field(rows, "text");
  if (parts) {
    message.texts = MessageTexts(device, {rowid, IntField(rows, "group_id"), sent}, Field(rows, "subject"),
                                 std::move(text), *parts, status, &message.labels);
  } else if (!text.empty()) {
    message.texts.push_back(std::move(text));
  }
  return message;
}

// Whether a row of the archive with this ROWID and date is one more row of the message (its parts,
// then its text, share them); a row without its message's ROWID is a message of its own.
bool ContinuesArchived(const ConversationMessage& message, std::int64_t rowid, const std::string& date) {
  return rowid != 0 && message.rowid == rowid && message.date == date;
}

// The messages that `filter` (with its bound `params`) picks, as a page shows them.
ConversationPage ConversationWhere(qrvDevice& device, Source source, Database& db, const std::string& filter,
                                   const std::vector<Database::Value>& params,
                                   std::optional<MessageRange> range, bool storedOrder,
                                   const Progress& progress, std::size_t keptBytes) {
  ConversationPage page;
  const std::int32_t version = device.versionInt();
  std::string columns = "*";
  if (!IsArchive(source)) {
    columns = version >= kSubjects
                  ? std::string("group_id, ROWID, flags, date, address, text, subject") + TextPartsColumn(db)
              : version >= kConversations ? "group_id, ROWID, flags, date, address, text"
                                          : "ROWID, flags, date, address, text";
  }
  std::string order = storedOrder && !IsArchive(source) ? " ORDER BY ROWID" : " ORDER BY date, ROWID";
  // The archive keeps a message's parts as rows of their own, in the order they were written.
  if (IsArchive(source)) order += ", _rowid_";
  std::vector<Database::Value> queryParams = params;
  std::string where = filter;
  std::string limit;
  if (IsArchive(source) && range) {
    // A range counts messages, not rows: it takes every row of the messages it holds, so that no
    // message is cut at its edges (its picture in one range, its text in the next).
    queryParams.insert(queryParams.end(), params.begin(), params.end());
    where += std::string(" AND ") + kArchivedMessage + " IN (SELECT " + kArchivedMessage +
             " FROM message WHERE " + filter + " GROUP BY 1 ORDER BY min(date), min(ROWID), min(_rowid_)" +
             LimitClause(range, queryParams) + ")";
  } else {
    limit = LimitClause(range, queryParams);
  }
  page.records = Select(db, "SELECT " + columns + " FROM message WHERE " + where + order + limit, queryParams,
                        "the conversation");

  std::unordered_map<std::int64_t, std::vector<MessagePart>> parts;
  const bool withParts = !IsArchive(source) && version >= kSubjects;
  if (withParts) parts = PartsOf(db, filter, params);

  RecordSet& rows = *page.records;
  const std::int64_t total = rows.RecordCount();
  // Grown by doubling, a long conversation's messages would be moved again and again, and held
  // at up to twice their number while they are.
  page.messages.reserve(static_cast<std::size_t>(total));
  std::int64_t done = 0;
  for (; !rows.IsEOF(); rows.MoveNext()) {
    if (progress && !progress(done, total)) {
      page.stopped = true;
      break;
    }
    const std::size_t row = static_cast<std::size_t>(done++);
    if (IsArchive(source)) {
      // The rows of one archived message (its parts, then its text) are one message.
      const std::int64_t rowid = IntField(rows, "ROWID");
      std::string date = Field(rows, "date");
      const bool continues = !page.messages.empty() && ContinuesArchived(page.messages.back(), rowid, date);
      if (!continues) {
        ConversationMessage message{
            rowid, (IntField(rows, "flags") & kSentFlag) == kSentFlag, std::move(date), {}};
        message.row = row;
        page.messages.push_back(std::move(message));
      }
      if (std::string text = Field(rows, "text"); !text.empty()) {
        AddText(page.messages.back(), std::move(text), keptBytes);
        page.messages.back().labels.push_back(true);
      }
      continue;
    }
    static const std::vector<MessagePart> kNone;
    const auto found = parts.find(IntField(rows, "ROWID"));
    ConversationMessage message =
        BackupMessage(device, rows, withParts ? (found == parts.end() ? &kNone : &found->second) : nullptr,
                      PartsStatus::Busy);
    KeepTexts(message, std::move(message.texts), keptBytes);
    message.row = row;
    page.messages.push_back(std::move(message));
  }
  rows.MoveFirst();
  return page;
}

}  // namespace

ConversationPage Conversation(qrvDevice& device, Source source, Database& db, const std::string& key,
                              std::optional<MessageRange> range, bool storedOrder, const Progress& progress,
                              std::size_t keptBytes) {
  std::vector<Database::Value> params;
  const std::string filter = PageFilter(device, source, key, params);
  return ConversationWhere(device, source, db, filter, params, range, storedOrder, progress, keptBytes);
}

ConversationPage ConversationByAddress(qrvDevice& device, Database& db, const std::string& key,
                                       std::optional<MessageRange> range, const Progress& progress,
                                       std::size_t keptBytes) {
  const std::string pattern = LikePattern(key);
  std::vector<Database::Value> params{pattern};
  std::string filter = "(address LIKE ?";
  if (device.versionInt() >= kSubjects) {
    filter += " OR recipients LIKE ?";
    params.emplace_back(pattern);
  }
  filter += ")";
  return ConversationWhere(device, Source::Backup, db, filter, params, range, false, progress, keptBytes);
}

std::vector<ConversationMessage> WholeMessages(qrvDevice& device, Source source, Database& db,
                                               RecordSet& records,
                                               std::vector<ConversationMessage> messages) {
  const bool withParts = !IsArchive(source) && device.versionInt() >= kSubjects;
  const ScopeExit rewound([&records] { records.MoveFirst(); });
  records.MoveFirst();
  std::size_t at = 0;  // the records' current row
  for (ConversationMessage& message : messages) {
    if (!message.ReadInPart()) continue;
    for (; at < message.row && !records.IsEOF(); ++at) records.MoveNext();
    if (records.IsEOF()) {
      throw DatabaseException("Messages: the page's records end before message " +
                              std::to_string(message.rowid));
    }
    ConversationMessage whole;
    if (IsArchive(source)) {
      whole = ConversationMessage{message.rowid, message.sent, message.date, {}};
      // Its first row, then every row that continues it.
      for (bool first = true; !records.IsEOF(); first = false, ++at, records.MoveNext()) {
        if (!first && !ContinuesArchived(whole, IntField(records, "ROWID"), Field(records, "date"))) break;
        if (std::string text = Field(records, "text"); !text.empty()) {
          whole.texts.push_back(std::move(text));
          whole.labels.push_back(true);
        }
      }
    } else if (withParts) {
      auto parts = PartsOf(db, "ROWID = ?", {Database::Value(message.rowid)}, true);
      const auto found = parts.find(message.rowid);
      const std::vector<MessagePart> none;
      whole =
          BackupMessage(device, records, found == parts.end() ? &none : &found->second, PartsStatus::Cleared);
    } else {
      whole = BackupMessage(device, records, nullptr, PartsStatus::Cleared);
    }
    whole.row = message.row;
    message = std::move(whole);
  }
  return messages;
}

std::optional<std::int64_t> ArchivedMessageCount(qrvDevice& device, Database& archive) {
  RecordSetPtr count = archive.SQLSelect(
      "SELECT " + ArchivedMessagesCounted() + " FROM message WHERE device_id = ? COLLATE NOCASE",
      {Database::Value(device.identifier())});
  if (!count || count->IsEOF()) {
    Logging::WriteLog("Messages: the archived messages cannot be counted: " + archive.ErrorMessage(),
                      Logging::kLevelAlways);
    return std::nullopt;
  }
  return count->IdxField(1).Int64Value();
}

std::optional<std::int64_t> CountConversation(qrvDevice& device, Source source, Database& db,
                                              const std::string& key) {
  std::vector<Database::Value> params;
  const std::string filter = PageFilter(device, source, key, params);
  // The archive's messages fill a row for each part: each is counted once, as its page shows it.
  const std::string counted = IsArchive(source) ? ArchivedMessagesCounted() : std::string("count(*)");
  RecordSetPtr count = db.SQLSelect("SELECT " + counted + " FROM message WHERE " + filter, params);
  if (!count || count->IsEOF()) {
    Logging::WriteLog("Display_SplitConvo the count cannot be read: " + db.ErrorMessage(),
                      Logging::kLevelAlways);
    return std::nullopt;
  }
  return count->IdxField(1).Int64Value();
}

std::shared_ptr<RecordSet> AllMessages(qrvDevice& device, Source source, Database& db,
                                       std::optional<MessageRange> range) {
  std::vector<Database::Value> params;
  std::string sql = "SELECT flags, date, address, text";
  if (!IsArchive(source) && device.versionInt() >= kSubjects) sql += TextPartsColumn(db);
  sql += " FROM message";
  if (IsArchive(source)) {
    sql = "SELECT flags, date, address, text, device_id FROM message WHERE device_id = ? COLLATE NOCASE";
    params.emplace_back(device.identifier());
  }
  sql += " ORDER BY date, ROWID" + LimitClause(range, params);
  return Select(db, sql, params, "the messages");
}

std::vector<MessagePart> PartsOfMessage(Database& db, std::int64_t rowid) {
  auto parts = PartsOf(db, "ROWID = ?", {Database::Value(rowid)});
  const auto found = parts.find(rowid);
  return found == parts.end() ? std::vector<MessagePart>{} : std::move(found->second);
}

std::vector<std::string> MessageTexts(qrvDevice& device, const MessageOfParts& message,
                                      const std::string& subject, std::string text,
                                      const std::vector<MessagePart>& parts, PartsStatus status,
                                      std::vector<bool>* labels) {
  std::vector<std::string> texts;
  std::vector<bool> media;
  std::string heading = subject.empty() ? std::string() : "[\"" + subject + "\"] ";
  std::string thumbnail;
  // Reading parts (finding files, decoding previews) is work of no known length: the status line
  // says what is read, over the busy indicator, unless the caller wants it clear.
  if (!parts.empty()) {
    if (status == PartsStatus::Cleared) {
      MainServices::Current().UI_BarStatus(Variant(0));
    } else {
      MainServices::Current().UI_BarStatus(Variant(std::string("MMS")));
      MainServices::Current().UI_BarStatus(Variant(-1));
    }
  }
  std::shared_ptr<bplist> tree;
  bool treeTaken = false;
  for (const MessagePart& part : parts) {
    std::string data = part.data;
    std::int64_t flags = part.flags;
    if (part.contentId == 0 && part.previewPart == 0 && !data.empty()) {
      std::string decoded = Thumbnail(data, message.rowid);
      if (!decoded.empty()) thumbnail = std::move(decoded);
    }
    std::string extension;
    if (const MessageParts::PartType* type = MessageParts::PartTypeOf(part.contentType)) {
      extension = MessageParts::FileExtension(*type, device.versionInt());
      if (type->marker) data = type->marker + EndOfLine() + EndOfLine() + data;
      if (type->text) flags |= kTextPartFlag;
    }
    if (part.contentLoc.empty() && data.empty()) extension.clear();
    if (part.previewPart >= 0 || part.contentType.empty()) continue;
    if (flags & kTextPartFlag) {
      texts.push_back(heading + data);
      media.push_back(false);
    } else {
      if (!treeTaken) {
        tree = MessageParts::PartsTree(device);
        treeTaken = true;
      }
      const MessageParts::MediaFile file = MessageParts::FindMediaFile(
          device, tree, {message.rowid, message.groupId, part.partId, extension, part.contentLoc});
      if (!file.preview.empty()) {
        std::string decoded = Thumbnail(file.preview, message.rowid);
        if (!decoded.empty()) thumbnail = std::move(decoded);
      }
      texts.push_back("MMS[" + part.contentType + "] " + file.name +
                      MessageParts::PictureTag(file.name, thumbnail, message.sent));
      media.push_back(true);
      thumbnail.clear();
    }
    heading.clear();
  }
  if (!text.empty()) {
    texts.push_back(heading.empty() ? std::move(text) : heading + EndOfLine() + text);
    media.push_back(false);
  }
  if (labels) *labels = std::move(media);
  return texts;
}

void AddText(ConversationMessage& message, std::string text, std::size_t keptBytes) {
  std::size_t whole = 0;
  if (text.size() > keptBytes) {
    whole = text.size();
    std::size_t cut = keptBytes;
    for (int back = 0; back < 3 && cut > 0 && !IsLead(static_cast<unsigned char>(text[cut])); ++back) --cut;
    text.resize(cut);
    // The whole text's bytes are given back, not kept as room.
    text.shrink_to_fit();
  }
  message.texts.push_back(std::move(text));
  if (whole > 0 || !message.wholeBytes.empty()) {
    message.wholeBytes.resize(message.texts.size() - 1, 0);
    message.wholeBytes.push_back(whole);
  }
}

// ---- Pure helpers ----

std::string LikePattern(std::string_view key) {
  std::string pattern;
  pattern.reserve(key.size() * 2 + 1);
  for (std::size_t i = 0; i < key.size(); ++i) {
    if (IsLead(static_cast<unsigned char>(key[i]))) pattern += '%';
    pattern += key[i];
  }
  pattern += '%';
  return pattern;
}

std::string OlderFormKey(std::string_view address) {
  std::string bare;
  for (const char c : address) {
    if (c != '-') bare += c;
  }
  // The last seven characters, counted as characters, as SQLite's substr counts them.
  std::size_t start = bare.size();
  for (int characters = 0; start > 0 && characters < 7;) {
    --start;
    if (IsLead(static_cast<unsigned char>(bare[start]))) ++characters;
  }
  return bare.substr(start);
}

std::string SignificantAddress(std::string_view address, int digits) {
  std::string only;
  for (const char c : address) {
    if (c >= '0' && c <= '9') only += c;
  }
  if (only.empty()) return std::string(address);
  // A digit string reads back as the same whole number when a double holds it exactly and it
  // has no leading zero (the single "0" excepted).
  const bool sameNumber = only.size() <= 15 && (only.size() == 1 || only.front() != '0');
  if (!sameNumber || static_cast<int>(only.size()) <= digits) return only;
  return only.substr(only.size() - static_cast<std::size_t>(digits));
}

std::string RecipientList(const std::string& address, const std::string& recipients) {
  std::vector<std::string> list;
  if (!address.empty()) list.push_back(address);
  // The phone's lists carry the usual document type; the parser loads no DTD, expands no entity
  // and refuses a document that declares one.
  if (!recipients.empty()) {
    try {
      auto document = std::make_shared<XmlDocument>();
      document->LoadXml(recipients);
      XmlNodePtr root = document->ParseError() ? nullptr : document->DocumentElement();
      XmlNodeListPtr strings = root ? root->XQL("//array/string") : nullptr;
      for (int i = 0; strings && i < strings->Length(); ++i) {
        // An empty string element names nobody; the ones after it still count.
        XmlNodePtr first = strings->Item(i)->FirstChild();
        if (first) list.push_back(first->Value());
      }
    } catch (const std::exception& e) {
      Logging::WriteFailure("Main.Util_GetRecipientsfromRec: the recipient list cannot be read", e,
                            Logging::kLevelDetail);
    }
  }
  return Join(list, ",");
}

std::optional<MessageRange> ParseRange(std::string_view clause) {
  std::string_view rest = clause;
  while (!rest.empty() && rest.front() == ' ') rest.remove_prefix(1);
  if (rest.size() < 5 || !AsciiCIEquals(rest.substr(0, 5), "LIMIT")) return std::nullopt;
  rest.remove_prefix(5);
  auto number = [&rest](std::int64_t& value) {
    while (!rest.empty() && rest.front() == ' ') rest.remove_prefix(1);
    const auto [end, error] = std::from_chars(rest.data(), rest.data() + rest.size(), value);
    if (error != std::errc() || end == rest.data() || value < 0) return false;
    rest.remove_prefix(static_cast<std::size_t>(end - rest.data()));
    while (!rest.empty() && rest.front() == ' ') rest.remove_prefix(1);
    return true;
  };
  MessageRange range;
  if (!number(range.offset) || rest.empty() || rest.front() != ',') return std::nullopt;
  rest.remove_prefix(1);
  if (!number(range.size) || !rest.empty()) return std::nullopt;
  return range;
}

std::string RangeClause(const MessageRange& range) {
  return " LIMIT " + std::to_string(range.offset) + "," + std::to_string(range.size);
}

std::vector<RangeItem> Ranges(std::int64_t total) {
  std::int64_t parts = 2;
  std::int64_t size = total / parts + 1;
  while (size >= kRangeLimit) {
    ++parts;
    size = total / parts + 1;
  }
  std::vector<RangeItem> items;
  items.reserve(static_cast<std::size_t>(parts));
  for (std::int64_t j = 0; j < parts; ++j) {
    const std::int64_t offset = size * j;
    // The parts' sizes add up to more than the total: a last part that would begin after the
    // last message would open an empty page.
    if (offset >= total) break;
    items.push_back({offset + 1, std::min(size * (j + 1), total), {offset, size}});
  }
  return items;
}

}  // namespace qrv::MessagesData
