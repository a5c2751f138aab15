// The message copy: the messages of a backup dated after the newest message archived for the
// device, each with its multimedia parts, written in the message text markup.
#include <cmath>
#include <exception>
#include <string>
#include <vector>

#include "archive/QRVArchiveThread.h"
#include "common/Database_Utils.h"
#include "common/MainServices.h"
#include "common/MyLocalizableStrings.h"
#include "log/AppServices.h"
#include "log/Logging.h"
#include "platform/db/DatabaseRecord.h"
#include "platform/db/RecordSet.h"
#include "platform/files/BinaryStream.h"
#include "platform/runtime/Application.h"
#include "platform/runtime/Exceptions.h"
#include "platform/text/Base64.h"
#include "platform/text/Strings.h"
#include "platform/xml/XmlDocument.h"
#include "platform/xml/XmlNode.h"
#include "platform/xml/XmlNodeList.h"
#include "plist/bplist.h"

namespace qrv {

namespace {

constexpr const char* kHeadingOpening = "[\"";
constexpr const char* kHeadingClosing = "\"] ";
constexpr const char* kVCardMarker = "MMS[text/x-vcard]";
constexpr const char* kPictureOpening = "\\<img src=\"data:image/png;base64,^data\" ALT=\"";
constexpr const char* kPictureMiddle = "\" TITLE=\"";
constexpr const char* kPictureClosing = "\"/\\>";
constexpr const char* kMirrorTarget = "\\<img ";
constexpr const char* kMirrorReplacement =
    "\\<img style=\"-moz-transform: scaleX(-1); -webkit-transform: scaleX(-1); transform: scaleX(-1); "
    "filter: "
    "fliph;\" ";
// A preview file this large or larger is not put inline.
constexpr std::int64_t kThumbnailLimit = 32000;

DatabaseField Required(const RecordSet& rows, const char* name) {
  DatabaseField field = rows.Field(name);
  if (field.IsNil()) throw NilObjectException(std::string("the messages have no column ") + name);
  return field;
}

bool EqualsIgnoringCase(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  }
  return true;
}

std::string WithoutLineBreaks(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    if (c != '\r' && c != '\n') out += c;
  }
  return out;
}

// A name as it may stand inside a double-quoted HTML attribute of the markup: nothing in it can
// end the attribute or make a tag (the markup's "\<" and "\>" included).
std::string AttributeText(const std::string& name) {
  std::string out;
  for (const char c : name) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&#39;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '\\':
        out += "&#92;";
        break;
      default:
        out += c;
    }
  }
  return out;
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
      XmlNodePtr first = strings->Item(i)->FirstChild();
      if (!first) throw XmlException("an empty recipient");
      list.push_back(first->Value());
      Application::YieldToNextThread();
    }
  } catch (const std::exception&) {
    Logging::WriteLog("QRVArchiveThread.ProcessMMS could not find recipients " + identifier + " msg " +
                          std::to_string(rowid),
                      3);
    list.push_back(MyLocalizableStrings::kNotFound());
  }
  return list;
}

}  // namespace

bool QRVArchiveThread::ProcessSMS(const QRVmdbackupPtr& entry) {
  const std::string identifier = Device->identifier();
  Logging::WriteLog(
      "QRVArchiveThread.ProcessSMS @" + identifier + " +" + (entry ? entry->name() : std::string()), 3);
  MainServices& window = MainServices::Current();
  try {
    RequireArchive();
    const std::string modified = ModificationDate();

    // Where this run starts: after the newest message archived for the device. Without that
    // date the copy cannot tell what is archived already, and ends rather than copy it all twice.
    RecordSetPtr newest =
        archive_->SQLSelect("SELECT max(date) from message WHERE device_id=?", {identifier});
    if (!newest || newest->IsEOF()) {
      Logging::WriteLog("QRVArchiveThread.ProcessSMS: the newest archived message cannot be read: " +
                            archive_->ErrorMessage(),
                        3);
      return false;
    }
    Database::Value after("0");
    if (!newest->IdxField(1).IsNull()) after = Database::Value(newest->IdxField(1).Int64Value());

    DatabasePtr backup = entry ? entry->Database() : nullptr;
    if (!backup) throw NilObjectException("no database for the messages");
    if (!backup->Connect()) {
      Logging::WriteLog(
          "QRVArchiveThread.ProcessSMS could not open " + entry->name() + ": " + backup->ErrorMessage(), 3);
      return false;
    }
    if (!Database_Utils::OnlyTables(*backup, {"message", "msg_pieces"})) {
      Logging::WriteLog("QRVArchiveThread.ProcessSMS: the messages of " + entry->name() + " are no table",
                        Logging::kLevelAlways);
      return false;
    }
    RecordSetPtr messages = backup->SQLSelect("SELECT * from message WHERE date>? ORDER BY ROWID", {after});
    if (!messages) throw DatabaseException("messages: " + backup->ErrorMessage(), backup->ErrorCode());

    const int total = messages->RecordCount();
    std::int64_t lastRowid = 0;
    // Every row is copied, in ROWID order, whatever the number's sign; only a set without a ROWID
    // column ends after its first row, as it cannot tell its messages apart.
    bool rowidKnown = true;
    int handled = 0;
    const bool hasSubject = !messages->Field("subject").IsNil();
    std::shared_ptr<bplist> tree = Device->filetree();
    const bool safeMode = AppServices::Current().SafeMode();

    while (!messages->IsEOF() && rowidKnown) {
      taskname = MyLocalizableStrings::kSMSCategory();
      DatabaseField rowidField = messages->Field("ROWID");
      rowidKnown = !rowidField.IsNil();
      lastRowid = rowidKnown ? rowidField.Int64Value() : 0;
      const std::vector<std::string> addresses = Addresses(*messages, identifier, lastRowid);
      const std::string text = Required(*messages, "text").StringValue();
      const std::string flagsText = Required(*messages, "flags").StringValue();
      const std::int32_t flags = messages->Field("flags").IntegerValue();

      DatabaseRecord record;
      record.Column("device_id", identifier);
      record.Column("ROWID", std::to_string(lastRowid));
      record.Column("date", Required(*messages, "date").StringValue());
      record.Column("address", Join(addresses, ","));
      record.Column("flags", flagsText);
      record.Column("modification_date", modified);

      std::string heading;
      RecordSetPtr parts;
      if (hasSubject) {
        parts = backup->SQLSelect("SELECT * FROM msg_pieces WHERE message_id=? ORDER BY preview_part DESC",
                                  {lastRowid});
        const std::string subject = messages->Field("subject").StringValue();
        if (!subject.empty()) heading = kHeadingOpening + subject + kHeadingClosing;
      }

      auto insert = [&](const std::string& rowText) {
        record.Column("text", rowText);
        archive_->InsertRecord("message", record);
        if (archive_->Error())
          throw DatabaseException("message insert: " + archive_->ErrorMessage(), archive_->ErrorCode());
      };

      if (parts && parts->RecordCount() > 0) {
        std::string thumbnail;
        for (; !parts->IsEOF(); parts->MoveNext()) {
          taskname = MyLocalizableStrings::kLexProcessing() + " MMS";
          window.UI_BarStatus(Variant(-1));
          std::string extension;
          const std::string partId = Required(*parts, "part_id").StringValue();
          const std::int32_t previewPart = Required(*parts, "preview_part").IntegerValue();
          const std::int32_t contentId = Required(*parts, "content_id").IntegerValue();
          const std::string contentType = Required(*parts, "content_type").StringValue();
          const DatabaseField messageId = Required(*parts, "message_id");
          std::int32_t partFlags = Required(*parts, "flags").IntegerValue();
          std::string data = Required(*parts, "data").NativeValue();
          const std::string contentLoc = Required(*parts, "content_loc").StringValue();

          char bucket[8];
          std::snprintf(bucket, sizeof bucket, "%02d",
                        static_cast<int>(std::llabs(messageId.Int64Value() % 16)));
          const std::string stem = std::string("*/") + bucket + "/" + messageId.StringValue() + "-" + partId;

          if (contentId == 0 && previewPart == 0 && !data.empty()) thumbnail = EncodeBase64(data);
          if (EqualsIgnoringCase(contentType, "image/jpeg")) {
            extension = ".jpg";
          } else if (EqualsIgnoringCase(contentType, "image/png")) {
            extension = ".png";
          } else if (EqualsIgnoringCase(contentType, "video/3gpp")) {
            extension = ".3gp";
          } else if (EqualsIgnoringCase(contentType, "text/x-vcard")) {
            extension = ".vcf";
            data = kVCardMarker + EndOfLine() + EndOfLine() + data;
            partFlags |= 4;
          } else if (EqualsIgnoringCase(contentType, "text/plain")) {
            extension = ".txt";
            partFlags |= 4;
          }
          if (contentLoc.empty() && data.empty()) extension.clear();

          if (previewPart < 0 && !contentType.empty()) {
            if (partFlags & 4) {
              insert(heading + data);
              heading.clear();
            } else {
              // Part files are not in the quick tree, which holds the known databases only: the
              // full tree is built before the first part is looked up (never in safe mode).
              if (!safeMode && tree && tree->KeyValue("/Minitree").BooleanValue()) {
                Device->makeFileTree(false);
                tree = Device->filetree();
              }
              std::string lookup = tree ? tree->Util_GetDataFromPath(stem + extension) : stem + extension;
              if (lookup.starts_with("*") && tree) lookup = tree->Util_GetDataFromPath("*/" + contentLoc);
              const std::string previewName =
                  tree ? tree->Util_GetDataFromPath(stem + "-preview") : std::string();
              FolderItemPtr preview =
                  Device->BackupFolder() && !previewName.empty() && !previewName.starts_with("*")
                      ? Device->BackupFolder()->Child(previewName)
                      : nullptr;
              if (preview && preview->Exists()) {
                QRVmdbackup previewRecord(preview, "");
                BinaryStreamPtr stream = previewRecord.Datastream();
                if (stream && stream->Length() < kThumbnailLimit) {
                  thumbnail = EncodeBase64(stream->Read(stream->Length()));
                }
              }
              std::string name = lookup;
              if (!safeMode) {
                name = Device->Util_getDataPathFor(lookup);
                if (EqualsIgnoringCase(name, "Not Found")) {
                  name = MyLocalizableStrings::kNotFound() + " " + std::to_string(lastRowid);
                }
              }
              std::string tag;
              if (!thumbnail.empty()) {
                const std::string attribute = AttributeText(name);
                tag = kPictureOpening + attribute + kPictureMiddle + attribute + kPictureClosing;
                if ((flags & 1) != 1) tag = Replace(tag, kMirrorTarget, kMirrorReplacement);
                tag = Replace(tag, "^data", WithoutLineBreaks(thumbnail));
              }
              insert("MMS[" + contentType + "] " + name + tag);
              heading.clear();
              thumbnail.clear();
            }
          }
          Application::YieldToNextThread();
        }
      }

      // The message's own text gets a row of its own, with the heading when no part took it.
      if (!text.empty()) {
        insert(heading.empty() ? text : heading + EndOfLine() + text);
      }

      // The percentage goes to the status line only: the thread's status counts databases, and
      // 100 there means the run is over.
      ++handled;
      window.UI_BarStatus(Variant(static_cast<std::int32_t>(std::floor(100.0 * handled / total))));
      messages->MoveNext();
      Application::YieldToNextThread();
    }
    return true;
  } catch (const RuntimeException&) {
    FolderItemPtr file = entry ? entry->origfile : nullptr;
    Logging::WriteLog("Exception QRVArchiveThread.ProcessSMS " + (file ? file->Name() : std::string()), 3);
    return false;
  }
}

}  // namespace qrv
