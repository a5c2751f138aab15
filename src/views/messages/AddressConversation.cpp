/*
 * Gathers a conversation by matching an address pattern rather than a group number. The key
 * becomes a LIKE pattern, the pattern and the optional range are bound to one query, and a single
 * walk over its rows fills the page's messages. The page also keeps the record set itself, so the
 * rows stay available to whoever receives it.
 */
#include "views/messages/AddressConversation.h"

#include <utility>
#include <vector>

#include "backup/library/qrvDevice.h"
#include "log/Logging.h"
#include "platform/db/Database.h"
#include "platform/db/RecordSet.h"
#include "platform/runtime/Exceptions.h"

namespace qrv::AddressConversation {

namespace {

// The version number from which messages have subjects, parts and recipient lists.
constexpr std::int32_t kParts = 30000;
constexpr std::int64_t kSentFlag = 1;

// A column the query did not select and a NULL value both read as an empty string.
std::string Field(const RecordSet& rows, std::string_view name) {
  const DatabaseField field = rows.Field(name);
  return field.IsNil() || field.IsNull() ? std::string() : field.StringValue();
}

}  // namespace

ConversationPage FromBackup(qrvDevice& device, Database& db, const std::string& key,
                            std::optional<MessageRange> range, const MessagesData::Progress& progress) {
  const bool parts = device.versionInt() >= kParts;
  const std::string pattern = MessagesData::LikePattern(key);
  std::vector<Database::Value> params{pattern};
  std::string sql = parts ? "SELECT group_id, ROWID, flags, date, address, text, subject FROM message "
                            "WHERE address LIKE ? OR recipients LIKE ?"
                          : "SELECT ROWID, flags, date, address, text FROM message WHERE address LIKE ?";
  // Values must be added in the order of the question marks: the pattern, the pattern again for
  // the recipients, then size and offset.
  if (parts) params.emplace_back(pattern);
  // ROWID settles the order of messages with equal dates, so that neighbouring ranges neither
  // repeat nor skip one. A size of 100 with offset 200 gives the 201st to 300th message.
  sql += " ORDER BY date, ROWID";
  if (range) {
    sql += " LIMIT ? OFFSET ?";
    params.emplace_back(range->size);
    params.emplace_back(range->offset);
  }
  ConversationPage page;
  page.records = db.SQLSelect(sql, params);
  // A null record set means the query failed; a set without rows is no error and gives an empty
  // page.
  if (!page.records) {
    const std::string line = "Main.Display_ShowConvo1: the messages cannot be read: " + db.ErrorMessage();
    Logging::WriteLog(line, Logging::kLevelAlways);
    throw DatabaseException(line, db.ErrorCode());
  }
  RecordSet& rows = *page.records;
  const std::int64_t total = rows.RecordCount();
  page.messages.reserve(static_cast<std::size_t>(total));
  std::int64_t done = 0;
  for (; !rows.IsEOF(); rows.MoveNext()) {
    // Asked before the message is read, so the first call reports 0 done, and a stop keeps the
    // messages already finished.
    if (progress && !progress(done, total)) {
      page.stopped = true;
      break;
    }
    ++done;
    ConversationMessage message;
    message.rowid = rows.Field("ROWID").Int64Value();
    // Only the lowest bit counts: flags 3 is sent, flags 2 is not.
    message.sent = (rows.Field("flags").Int64Value() & kSentFlag) == kSentFlag;
    message.date = Field(rows, "date");
    std::string text = Field(rows, "text");
    if (parts) {
      message.texts = MessagesData::MessageTexts(device, message.rowid, message.sent, Field(rows, "subject"),
                                                 text, MessagesData::PartsOfMessage(db, message.rowid));
    } else if (!text.empty()) {
      // An older message without text gets no bubble text but still takes its place in the page.
      message.texts.push_back(std::move(text));
    }
    page.messages.push_back(std::move(message));
  }
  // The walk leaves the set at its end or where it stopped; the page hands it on at the first row.
  rows.MoveFirst();
  return page;
}

}  // namespace qrv::AddressConversation
