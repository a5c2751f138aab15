#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/gui/Picture.h"
#include "platform/text/HtmlBuilder.h"
#include "ui/controls/ListRow.h"
#include "views/messages/MessagesData.h"

namespace qrv {

class Date;

// How emoji characters (U+E000 to U+EFFF, the phone's private-use codes) are shown on a page:
// as pictures named "emoji-XXXX.png" from the emoji folder (Xtras/Emoji, relative to the page's
// base) when it exists, else as U+FFFD inside a link to the help page (an empty address when the
// program has none) whose tooltip is the picture's name.
struct EmojiSettings {
  bool pictures = false;
  std::string helpURL;
};

// The two bubbles of the message bubble template, parsed once per page: each is the template's
// message element as markup, holding "%message%" and "%time%".
struct BubbleTemplate {
  std::string received;
  std::string sent;
  // Reads the template file; IOException when it cannot be read or lacks either bubble.
  static BubbleTemplate Load(const std::string& path);
  // The template from its text (Load's parse).
  static BubbleTemplate Parse(const std::string& xml);
};

namespace MessagesView {

// The text with every byte sequence that is not UTF-8, and every NUL, made U+FFFD.
std::string Sanitized(std::string_view text);

// Every emoji character of the text replaced: with `html` by a picture or the replacement link
// (the text around it must be HTML already), else by U+FFFD. A 0xEE byte without two
// continuation bytes becomes U+FFFD too. One pass, linear.
std::string ConvertEmoji(std::string_view text, bool html, const EmojiSettings& emoji);

// A text (valid UTF-8 without a NUL, as Sanitized gives it) as a page shows it: escaped, each
// line end (CR, LF or CR LF) a "<br/>" and each emoji character shown (as ConvertEmoji with
// `html`). Only as much of its beginning as makes at most `limitBytes` of HTML: cut where a
// character starts, never inside what one character becomes (an entity, a break, a picture), and
// then leftOut is 1. Costs no more than the part written, however long the text.
HtmlPart TextPart(std::string_view text, const EmojiSettings& emoji, std::size_t limitBytes = kNoLimit);

// Which line ends of a list row's preview become "**": every one (CR, LF or CR LF as one), or
// only the carriage returns, line feeds staying in the text.
enum class PreviewLineEnds { All, CarriageReturns };

// A conversation's list row: "§" and the first address of its party, its last text as a
// preview ("Attachment" for a multimedia message, line ends as "**" as `lineEnds` says, emoji as
// U+FFFD) and the relative date; "i" above 1000 messages, else ">"; the unread or blank picture
// where the source counts unread messages.
ListRow ConversationRow(const ConversationSummary& summary, const PicturePtr& unreadIcon,
                        const PicturePtr& blankIcon, PreviewLineEnds lineEnds = PreviewLineEnds::All);

// The centred grey line naming a day, before its first message.
std::string DateLine(const Date& day);

// The in-app link to a file of the device's tree, given by its path below "/Files"
// ("/MediaDomain/Library/SMS/Parts/..."): "qrv://backups/<identifier>/files<path>".
std::string AttachmentLink(std::string_view deviceId, std::string_view path);

// One bubble of a text in the message text markup: the subject heading, the text escaped with
// its line ends as breaks and emoji shown; a text holding our inline picture element in its exact
// form becomes the picture bubble (outside safe mode; in safe mode the element is left out). Any
// other bracket, markup-like or not, is text. Empty for an empty text. With the device's
// identifier, a media part's label ("MMS[type] " and the part's tree path), or its picture
// where the picture stands alone, is a link to the part's file (AttachmentLink) that opens in a
// new window, which the page view hands to the in-app navigation.
std::string Bubble(const BubbleTemplate& bubbles, std::string_view text, bool sent, const std::string& time,
                   const EmojiSettings& emoji, bool safeMode, std::string_view deviceId = {});

// The page's content: each message's bubbles, with a date line before the first message of
// each local calendar day. A message without bubbles neither shows nor opens a day.
//
// Within `limitBytes` (the conversation screen's bound, PageCut::kRangeBytes, on the screen) the
// page, its lines included, is the conversation's first part, cut on a message: the messages that
// fit, then a line that says how many are not shown and that Export saves them all (their texts
// counted after every expansion: escapes, breaks, emoji pictures, links). One message shows at
// most `messageBytes` (PageCut::kPageBytes on the screen), its day's line included: a message
// longer than that shows its first part, its bubble ending with a line that says the rest is not
// shown and that Export saves it whole, and the next message follows it. So does a text the
// message holds only the first part of (ConversationMessage::ReadInPart), and a message whose
// later part (a picture) finds no room after the parts before it: the line then follows those,
// the last of them cut for it where it must be (a picture left out). A message that does not
// fit in the room the page has left is shown in part only when it would not fit on a page of its
// own either (or is the first), and the page then ends with it. A conversation whose page fits,
// with room left for the count's line, none of its messages cut, is the same page as without a
// bound.
std::string Page(const std::vector<ConversationMessage>& messages, const BubbleTemplate& bubbles,
                 const EmojiSettings& emoji, bool safeMode, std::string_view deviceId = {},
                 std::size_t limitBytes = kNoLimit, std::size_t messageBytes = kNoLimit);

// The pop-up item of a range: "first~last", a tab, the key, the two characters "\r" and the
// range's clause.
std::string RangeItemText(const RangeItem& item, const std::string& key);

}  // namespace MessagesView

}  // namespace qrv
