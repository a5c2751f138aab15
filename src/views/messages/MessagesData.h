#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "backup/library/Source.h"

namespace qrv {

class Database;
class RecordSet;
class qrvDevice;

// The message screens read the backup's own messages database ("sms.db") or, from the archive,
// its `message` table filtered by the device's identifier.

// One conversation of the list, as plain values.
struct ConversationSummary {
  // Every address of the party joined by "," (the first is the one shown).
  std::string party;
  // What the page, the ranges and the export receive for it (see Conversations).
  std::string key;
  // The newest message's text as stored (markup included), its first 1000 characters at most.
  std::string text;
  // The newest message has no text of its own but parts to show.
  bool hasParts = false;
  // Its phone date string.
  std::string date;
  // The messages the page of the key shows.
  std::int64_t count = 0;
  // Unread messages; nullopt where the source has no count (the row then has no picture).
  std::optional<std::int64_t> unread;
  // The list's sort column, where a list writes one.
  std::string sortKey;
};

// A range of a long conversation: the page's messages from `offset`, at most `size` of them (from
// the archive every row of each).
struct MessageRange {
  std::int64_t offset = 0;
  std::int64_t size = 0;
  bool operator==(const MessageRange&) const = default;
};

// One range item of the pop-up: messages first..last (numbered from 1), read as `range`.
struct RangeItem {
  std::int64_t first = 0;
  std::int64_t last = 0;
  MessageRange range;
  bool operator==(const RangeItem&) const = default;
};

// One message of a conversation page: the texts of its bubbles in the message text markup, in
// order (each shown part, then the message's own text), none when it has nothing to show.
struct ConversationMessage {
  std::int64_t rowid = 0;
  bool sent = false;
  std::string date;
  std::vector<std::string> texts;
  // Which texts (by index; none past its end) are labels of media parts, which the page links to
  // the part's file: the labels MessageTexts wrote for the parts read with the message, and every
  // text of an archived message, whose rows keep a part's label as a text of its own with nothing
  // to tell it from the message's text. A text the message brought never links, whatever it says.
  std::vector<bool> labels = {};
  // Which texts (by index; none past its end) the message holds only the first part of, as a page
  // that shows a bounded part of each reads them: the bytes of the whole text where it does so, 0
  // where the text is whole. The page says the rest is in the export; WholeMessages reads it back.
  std::vector<std::size_t> wholeBytes = {};
  // The first row of the message in the page's records.
  std::size_t row = 0;

  // Whether the text at `index` is held only in part.
  bool ReadInPart(std::size_t index) const {
    return index < wholeBytes.size() && index < texts.size() && wholeBytes[index] > texts[index].size();
  }
  // Whether any of its texts is.
  bool ReadInPart() const {
    for (std::size_t i = 0; i < wholeBytes.size(); ++i) {
      if (ReadInPart(i)) return true;
    }
    return false;
  }
};

// What a conversation page shows, and the records the export writes for it.
struct ConversationPage {
  std::shared_ptr<RecordSet> records;
  std::vector<ConversationMessage> messages;
  // The build was stopped (Esc or a quit) after `messages`.
  bool stopped = false;
};

namespace MessagesData {

// Every text of a message held whole.
inline constexpr std::size_t kWholeTexts = static_cast<std::size_t>(-1);

// Called once per row or message read with the rows done and their total; false stops the read.
using Progress = std::function<bool(std::int64_t done, std::int64_t total)>;

// The database a source reads: the device's messages database (connected, read-only) or the
// archive; nullptr when it cannot be had, does not connect, or one of the tables the screens read
// (message, msg_group, group_member, msg_pieces; the archive's message) is anything but a plain
// table (a view may be an endless query), after a log line.
std::shared_ptr<Database> Open(qrvDevice& device, Source source);

// The conversations of the device, newest first. From the backup by the device's version number:
// up to 19999 the messages grouped by the last seven characters of their address without "-"
// (that is the key), above it one per msg_group row (its group_id is the key), and above 30000
// the party taken from the recipient list. From the archive the device's messages merged by
// significant address (the key), each row with the newest message of its party. Counts come from
// one grouped query keyed as the list is (the older form's by its seven characters; an empty key
// counts every message with an address, as its page shows them). A row reads only what it shows:
// the newest message's text and subject cut to a preview, a recipient list of an honest size.
// `progress` is asked before each row (row, rows); when it answers false the list ends there and
// holds the rows built so far. DatabaseException when the list query cannot run.
std::vector<ConversationSummary> Conversations(qrvDevice& device, Source source, Database& db,
                                               const Progress& progress = {});

// The conversations of the device's msg_group rows whatever its version, each keyed by the
// significant address of its newest message's address (counted by one grouped query over the
// messages' addresses, gathered by their keys) and marked unread when that message is; rows whose
// key is empty are left out with `skipEmptyKeys`. The group number is the sort key. Previews and
// `progress` as for Conversations. DatabaseException when the list query cannot run.
std::vector<ConversationSummary> ConversationsByAddress(qrvDevice& device, Database& db, bool skipEmptyKeys,
                                                        const Progress& progress = {});

// The messages of one conversation in date order (stored order with `storedOrder`, backup only),
// within `range` when given; keys and patterns are bound. Each message's shown parts are read
// from the backup in one query per page. Each message holds at most the first `keptBytes` of each
// of its texts (cut where a character starts; ConversationMessage::wholeBytes), the records every
// text whole. DatabaseException when the query cannot run.
ConversationPage Conversation(qrvDevice& device, Source source, Database& db, const std::string& key,
                              std::optional<MessageRange> range, bool storedOrder, const Progress& progress,
                              std::size_t keptBytes = kWholeTexts);

// The backup's messages whose address holds the key's characters in their order (LikePattern),
// and from 3.0 on also those whose recipient list does, whatever group they belong to; as
// Conversation gives them, in date order.
ConversationPage ConversationByAddress(qrvDevice& device, Database& db, const std::string& key,
                                       std::optional<MessageRange> range, const Progress& progress,
                                       std::size_t keptBytes = kWholeTexts);

// The messages of a page as Conversation or ConversationByAddress gave them, `records` being the
// page's, with every text a message holds only in part read whole again: from the records, and for
// a message of the backup from 3.0 on its parts from `db` again (the status line left clear). The
// other messages are as they were. `records` is left at its first row. DatabaseException when a
// message's parts cannot be read.
std::vector<ConversationMessage> WholeMessages(qrvDevice& device, Source source, Database& db,
                                               RecordSet& records, std::vector<ConversationMessage> messages);

// The number of messages the page of the key shows, counted with the page's own filter in the
// page's own source (an archived message once, however many rows its parts fill); nullopt when
// the count cannot be read.
std::optional<std::int64_t> CountConversation(qrvDevice& device, Source source, Database& db,
                                              const std::string& key);

// The messages of the device the archive holds, each once however many rows its parts fill (as
// its page shows it); nullopt (logged) when they cannot be counted.
std::optional<std::int64_t> ArchivedMessageCount(qrvDevice& device, Database& archive);

// Every message of the device in date order (flags, date, address, text, and device_id from the
// archive), within `range` when given. DatabaseException when the query cannot run.
std::shared_ptr<RecordSet> AllMessages(qrvDevice& device, Source source, Database& db,
                                       std::optional<MessageRange> range);

// One row of msg_pieces.
struct MessagePart {
  std::string partId;
  std::int64_t previewPart = -1;
  std::int64_t contentId = 0;
  std::string contentType;
  std::int64_t flags = 0;
  std::string data;
  std::string contentLoc;
};

// The parts of one message of the backup in the order its bubbles take them; none when they
// cannot be read (after a log line).
std::vector<MessagePart> PartsOfMessage(Database& db, std::int64_t rowid);

// The message whose parts are shown: its number and its conversation's, which place its part
// files in the backup, and whether the device sent it (the markup marks a received one's picture).
struct MessageOfParts {
  std::int64_t rowid = 0;
  std::int64_t groupId = 0;
  bool sent = false;
};

// What the status line shows while a message's parts are read: "MMS" over the busy indicator
// (the page and the bubble), or nothing, cleared (the builder that finds its database itself).
// A message without parts leaves it as it is.
enum class PartsStatus { Busy, Cleared };

// The bubble texts of one message of the backup: each shown part (a text part with the subject
// heading when it is the first shown, a media part as its label and inline preview), then its
// own text (with the heading when no part took it), exactly as the archive copy writes them.
// Part files and previews are found as MessageParts::FindMediaFile finds them. While the parts
// are read the status line shows `status`. `labels`, when given, receives for each text whether it
// is the label of a media part (ConversationMessage::labels).
std::vector<std::string> MessageTexts(qrvDevice& device, const MessageOfParts& message,
                                      const std::string& subject, std::string text,
                                      const std::vector<MessagePart>& parts,
                                      PartsStatus status = PartsStatus::Busy,
                                      std::vector<bool>* labels = nullptr);

// Appends a text to the message's, keeping at most its first `keptBytes`, cut where a character
// starts (up to three bytes sooner), and where it keeps less, the bytes of the whole text
// (ConversationMessage::wholeBytes).
void AddText(ConversationMessage& message, std::string text, std::size_t keptBytes);

// ---- Pure helpers ----

// The LIKE pattern that matches the key's characters in their order: "%c1%c2...%".
std::string LikePattern(std::string_view key);
// The older form's key: the last seven characters of the address once every "-" is removed.
std::string OlderFormKey(std::string_view address);
// The address's decimal digits cut to their last `digits` when they read back as the same whole
// number (at most 15 digits, no leading zero); the address unchanged when it has no digit.
std::string SignificantAddress(std::string_view address, int digits);
// The address followed by the recipients of an XML property list (the text of every string
// element whose parent is an array, in document order; an empty one skipped), joined by ",".
// A list that is not well-formed XML, or that declares a document type, adds nothing.
std::string RecipientList(const std::string& address, const std::string& recipients);
// " LIMIT offset,size" read as two whole numbers; nullopt for anything else.
std::optional<MessageRange> ParseRange(std::string_view clause);
// The clause of a range: " LIMIT offset,size".
std::string RangeClause(const MessageRange& range);
// The ranges of `total` messages: of the fewest parts (from two) whose size, total / parts + 1,
// stays below 1000, those that begin at or before the last message, the last number of each
// capped at the total.
std::vector<RangeItem> Ranges(std::int64_t total);

}  // namespace MessagesData

}  // namespace qrv
