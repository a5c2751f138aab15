// The message copy: the messages of a backup dated after the newest message archived for the
// device, each with its multimedia parts, written in the message text markup.
#include <cmath>
#include <exception>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "archive/MessageParts.h"
#include "archive/QRVArchiveThread.h"
#include "common/Database_Utils.h"
#include "common/MainServices.h"
#include "common/MyLocalizableStrings.h"
#include "log/Logging.h"
#include "platform/db/DatabaseRecord.h"
#include "platform/db/RecordSet.h"
#include "platform/runtime/Application.h"
#include "platform/runtime/Exceptions.h"
#include "platform/text/Base64.h"
#include "platform/text/Escaping.h"
#include "platform/text/Strings.h"
#include "platform/xml/XmlDocument.h"
#include "platform/xml/XmlNode.h"
#include "platform/xml/XmlNodeList.h"
#include "plist/bplist.h"

namespace qrv {

namespace {

constexpr const char* kHeadingOpening = "[\"";
constexpr const char* kHeadingClosing = "\"] ";
// A preview this large or larger, a file or a row's data, is not put inline.
constexpr std::int64_t kThumbnailLimit = MessageParts::kThumbnailBytes;

DatabaseField Required(const RecordSet& rows, const char* name) {
  DatabaseField field = rows.Field(name);
  if (field.IsNil()) throw NilObjectException(std::string("the messages have no column ") + name);
  return field;
}

// The addresses of a message: its address, or else those of its recipient list.
std::vector<std::string> Addresses(const RecordSet& row, const std::string& identifier, std::int64_t rowid) {
  std::vector<std::string> list{Required(row, "address").StringValue()};
  if (!list.front().empty()) return list;
  list.clear();
  DatabaseField recipients = row.Field("recipients");
  if (recipients.IsNil()) {
    list.push_back(MyLocalizableStrings::kNotFound());
    return list;
  }
  try {
    auto document = std::make_shared<XmlDocument>();
    document->LoadXml(recipients.StringValue());
    if (document->ParseError() || !document->DocumentElement()) throw XmlException("no recipient list");
    XmlNodeListPtr strings = document->DocumentElement()->XQL("//array/string");
    if (!strings) throw XmlException("no recipient list");
    for (int i = 0; i < strings->Length(); ++i) {
      // An empty string element names nobody; the recipients after it still count.
      XmlNodePtr first = strings->Item(i)->FirstChild();
      if (first) list.push_back(first->Value());
      Application::YieldToNextThread();
    }
    if (list.empty()) throw XmlException("no recipient in the list");
  } catch (const std::exception& e) {
    Logging::WriteFailure("QRVArchiveThread.ProcessMMS could not find recipients " + identifier + " msg " +
                              std::to_string(rowid),
                          e);
    list.push_back(MyLocalizableStrings::kNotFound());
  }
  return list;
}

// The message flags' bit of a message the device sent; the markup marks a received one's picture.
constexpr std::int32_t kMessageSentFlag = 1;
// The part flags' bit of a part whose data is text for the row itself (the copy sets it for text
// and vCard parts); a part without it is a file, named in its row.
constexpr std::int32_t kPartTextFlag = 4;

// Where this run starts: after the newest message archived for the device, or after "0" (text,
// as the first run has always compared) when there is none. Nothing when that date cannot be
// read: the copy could not tell what is archived already, and ends rather than copy it all twice.
std::optional<Database::Value> NewestArchivedDate(Database& archive, const std::string& identifier) {
  RecordSetPtr newest = archive.SQLSelect("SELECT max(date) from message WHERE device_id=?", {identifier});
  if (!newest || newest->IsEOF()) {
    Logging::WriteLog(
        "QRVArchiveThread.ProcessSMS: the newest archived message cannot be read: " + archive.ErrorMessage(),
        Logging::kLevelAlways);
    return std::nullopt;
  }
  if (newest->IdxField(1).IsNull()) return Database::Value("0");
  return Database::Value(newest->IdxField(1).Int64Value());
}

// The rows of one message share its record (every column but the text), the subject heading until
// a row takes it, and a thumbnail that waits for the next media part.
struct MessageRows {
  DatabaseRecord record;
  std::int64_t rowid = 0;
  // The conversation's number, which places the parts' files in the backup.
  std::int64_t groupId = 0;
  bool sent = false;
  std::string heading;
  std::string thumbnail;
};

// The copy of one messages database into the archive: what its messages and parts share.
class MessageCopy {
public:
  MessageCopy(QRVArchiveThread& thread, Database& archive, Database& backup, std::string identifier)
      : thread_(thread), archive_(archive), backup_(backup), identifier_(std::move(identifier)) {}

  // Writes the rows of the message at the set's current row; gives its ROWID (0 when the set has
  // no ROWID column).
  std::int64_t Message(const RecordSet& messages, bool hasSubject, const std::string& modified);

private:
  void Insert(MessageRows& rows, const std::string& text);
  void Part(const RecordSet& parts, MessageRows& rows);
  // The name a media part's row shows for its file; a preview file found beside it becomes the
  // pending thumbnail.
  std::string MediaName(const MessageParts::MediaPart& part, MessageRows& rows);

  QRVArchiveThread& thread_;
  Database& archive_;
  Database& backup_;
  const std::string identifier_;
  // The tree the parts are looked up in, taken at the first media part.
  std::shared_ptr<bplist> tree_;
  bool treeTaken_ = false;
};

std::int64_t MessageCopy::Message(const RecordSet& messages, bool hasSubject, const std::string& modified) {
  thread_.taskname = MyLocalizableStrings::kSMSCategory();
  MessageRows rows;
  DatabaseField rowidField = messages.Field("ROWID");
  rows.rowid = rowidField.IsNil() ? 0 : rowidField.Int64Value();
  DatabaseField groupField = messages.Field("group_id");
  rows.groupId = groupField.IsNil() ? 0 : groupField.Int64Value();
  const std::vector<std::string> addresses = Addresses(messages, identifier_, rows.rowid);
  const std::string text = Required(messages, "text").StringValue();
  const std::string flagsText = Required(messages, "flags").StringValue();
  rows.sent = (messages.Field("flags").IntegerValue() & kMessageSentFlag) == kMessageSentFlag;

  rows.record.Column("device_id", identifier_);
  rows.record.Column("ROWID", std::to_string(rows.rowid));
  rows.record.Column("date", Required(messages, "date").StringValue());
  rows.record.Column("address", Join(addresses, ","));
  rows.record.Column("flags", flagsText);
  rows.record.Column("modification_date", modified);

  // Parts are read only where the messages have a subject column, the mark of a device that
  // keeps them.
  RecordSetPtr parts;
  if (hasSubject) {
    parts = thread_.Budget().Select(backup_,
                                    "SELECT * FROM msg_pieces WHERE message_id=? ORDER BY preview_part DESC",
                                    {rows.rowid}, "the parts of a message");
    // A query the run's time ran out on reads nothing: the copy ends as on an unreadable database.
    if (!parts && thread_.Budget().Spent())
      throw DatabaseException("message parts: the time for the copy is spent");
    const std::string subject = messages.Field("subject").StringValue();
    if (!subject.empty()) rows.heading = kHeadingOpening + subject + kHeadingClosing;
  }
  if (parts) {
    for (; !parts->IsEOF(); parts->MoveNext()) {
      Part(*parts, rows);
      Application::YieldToNextThread();
    }
  }

  // The message's own text gets a row of its own, with the heading when no part took it.
  if (!text.empty()) {
    Insert(rows, rows.heading.empty() ? text : rows.heading + EndOfLine() + text);
  }
  return rows.rowid;
}

void MessageCopy::Insert(MessageRows& rows, const std::string& text) {
  rows.record.Column("text", text);
  archive_.InsertRecord("message", rows.record);
  if (archive_.Error()) {
    throw DatabaseException("message insert: " + archive_.ErrorMessage(), archive_.ErrorCode());
  }
}

// Only parts with a negative preview_part and a content type become rows; the others (the
// previews) can still leave a thumbnail for the next media part.
void MessageCopy::Part(const RecordSet& parts, MessageRows& rows) {
  thread_.taskname = MyLocalizableStrings::kLexProcessing() + " MMS";
  MainServices::Current().UI_BarStatus(Variant(-1));
  const std::string partId = Required(parts, "part_id").StringValue();
  const std::int32_t previewPart = Required(parts, "preview_part").IntegerValue();
  const std::int32_t contentId = Required(parts, "content_id").IntegerValue();
  const std::string contentType = Required(parts, "content_type").StringValue();
  const DatabaseField messageId = Required(parts, "message_id");
  std::int32_t partFlags = Required(parts, "flags").IntegerValue();
  std::string data = Required(parts, "data").NativeValue();
  const std::string contentLoc = Required(parts, "content_loc").StringValue();

  if (contentId == 0 && previewPart == 0 && !data.empty()) {
    if (static_cast<std::int64_t>(data.size()) < kThumbnailLimit) {
      rows.thumbnail = EncodeBase64(data);
    } else {
      Logging::WriteLog("QRVArchiveThread.ProcessMMS: the preview of message " + std::to_string(rows.rowid) +
                            " has " + std::to_string(data.size()) + " bytes: not put inline",
                        Logging::kLevelAlways);
    }
  }
  std::string extension;
  if (const MessageParts::PartType* type = MessageParts::PartTypeOf(contentType)) {
    extension = MessageParts::FileExtension(*type, thread_.Device->versionInt());
    if (type->marker) data = type->marker + EndOfLine() + EndOfLine() + data;
    if (type->text) partFlags |= kPartTextFlag;
  }
  if (contentLoc.empty() && data.empty()) extension.clear();

  if (previewPart >= 0 || contentType.empty()) return;
  if (partFlags & kPartTextFlag) {
    Insert(rows, rows.heading + data);
  } else {
    const std::string name =
        MediaName({messageId.Int64Value(), rows.groupId, partId, extension, contentLoc}, rows);
    Insert(rows,
           "MMS[" + contentType + "] " + name + MessageParts::PictureTag(name, rows.thumbnail, rows.sent));
    rows.thumbnail.clear();
  }
  rows.heading.clear();
}

std::string MessageCopy::MediaName(const MessageParts::MediaPart& part, MessageRows& rows) {
  // Part files are not in the quick tree, which holds the known databases only: the full tree is
  // built before the first part is looked up (never in safe mode).
  if (!treeTaken_) {
    tree_ = MessageParts::PartsTree(*thread_.Device);
    treeTaken_ = true;
  }
  MessageParts::MediaFile file = MessageParts::FindMediaFile(*thread_.Device, tree_, part);
  if (!file.preview.empty()) rows.thumbnail = EncodeBase64(file.preview);
  return file.name;
}

}  // namespace

bool QRVArchiveThread::ProcessSMS(const QRVmdbackupPtr& entry) {
  const std::string identifier = Device->identifier();
  Logging::WriteLog(
      "QRVArchiveThread.ProcessSMS @" + identifier + " +" + (entry ? entry->name() : std::string()), 3);
  try {
    RequireArchive();
    const std::string modified = ModificationDate();
    const std::optional<Database::Value> after = NewestArchivedDate(*archive_, identifier);
    if (!after) return false;

    DatabasePtr backup = entry ? entry->Database() : nullptr;
    if (!backup) throw NilObjectException("no database for the messages");
    if (!backup->Connect()) {
      Logging::WriteLog(
          "QRVArchiveThread.ProcessSMS could not open " + entry->name() + ": " + backup->ErrorMessage(),
          Logging::kLevelAlways);
      return false;
    }
    if (!Database_Utils::OnlyTables(*backup, {"message", "msg_pieces"})) {
      Logging::WriteLog("QRVArchiveThread.ProcessSMS: the messages of " + entry->name() + " are no table",
                        Logging::kLevelAlways);
      return false;
    }
    RecordSetPtr messages = Budget().Select(*backup, "SELECT * from message WHERE date>? ORDER BY ROWID",
                                            {*after}, "the messages of " + entry->name());
    if (!messages) throw DatabaseException("messages: " + backup->ErrorMessage(), backup->ErrorCode());

    const int total = messages->RecordCount();
    const bool hasSubject = !messages->Field("subject").IsNil();
    MessageCopy copy(*this, *archive_, *backup, identifier);
    for (int handled = 1; !messages->IsEOF(); ++handled) {
      // Every row is copied, in ROWID order, whatever the number's sign; only a set without a ROWID
      // column ends after its first row, as it cannot tell its messages apart.
      const bool rowidKnown = !messages->Field("ROWID").IsNil();
      copy.Message(*messages, hasSubject, modified);
      // The percentage goes to the status line only: the thread's status counts databases, and
      // 100 there means the run is over.
      MainServices::Current().UI_BarStatus(
          Variant(static_cast<std::int32_t>(std::floor(100.0 * handled / total))));
      messages->MoveNext();
      Application::YieldToNextThread();
      if (!rowidKnown) break;
    }
    return true;
  } catch (const RuntimeException&) {
    FolderItemPtr file = entry ? entry->origfile : nullptr;
    Logging::WriteLog("Exception QRVArchiveThread.ProcessSMS " + (file ? file->Name() : std::string()),
                      Logging::kLevelAlways);
    return false;
  }
}

}  // namespace qrv
