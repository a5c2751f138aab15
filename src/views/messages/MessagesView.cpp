#include "views/messages/MessagesView.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <optional>
#include <unordered_map>

#include "common/MyLocalizableStrings.h"
#include "common/PageDates.h"
#include "common/iPhoneDate.h"
#include "platform/runtime/Exceptions.h"
#include "platform/text/Base64.h"
#include "platform/text/Escaping.h"
#include "platform/text/HtmlBuilder.h"
#include "platform/text/Strings.h"
#include "platform/xml/XmlDocument.h"
#include "platform/xml/XmlNode.h"
#include "platform/xml/XmlNodeList.h"
#include "ui/controls/DataList.h"
#include "ui/navigation/PageCut.h"

namespace qrv {

namespace {

namespace L = MyLocalizableStrings;

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";  // U+FFFD
constexpr std::int64_t kRangeLimit = 1000;

// What the lines of a conversation page cut short say: the page's export (Text or HTML) saves
// every message whole.
constexpr std::string_view kRestOfMessage = "(the rest of this message is not shown; Export saves it whole)";
constexpr std::string_view kMessagesLeftOut = "not shown; Export saves them all";

constexpr std::string_view kDateLineOpening =
    R"(<div style="text-align: center; font-weight: bold; color: #808080;">)";
constexpr std::string_view kDateLineClosing = R"(</div><br clear="all" />)";
constexpr std::string_view kHeadingOpening =
    R"(<div style="padding-bottom: 3px; margin-bottom: 3px; border-bottom: 1px solid #888;">)";
// The markup gives a received message's picture a style that mirrors it; the archive's texts keep
// that form. The page reads it and leaves it out: a photo shows as it was taken, never reversed.
constexpr std::string_view kMirrorStyle =
    "-moz-transform: scaleX(-1); -webkit-transform: scaleX(-1); transform: scaleX(-1); filter: fliph;";

// The inline picture element of the markup, in the exact form its writers give it.
constexpr std::string_view kPictureStart = "\\<img ";
constexpr std::string_view kPictureMirror = "style=\"";
constexpr std::string_view kPictureSource = "src=\"data:image/png;base64,";
constexpr std::string_view kPictureAlt = "\" ALT=\"";
constexpr std::string_view kPictureTitle = "\" TITLE=\"";
constexpr std::string_view kPictureEnd = "\"/\\>";

// XML serializes an element without content as "<div .../>", which HTML reads as an opening tag
// that swallows every later bubble: every such element but a void one is closed explicitly.
std::string ClosedElements(const std::string& markup) {
  std::string out;
  out.reserve(markup.size() + 64);
  std::size_t i = 0;
  while (i < markup.size()) {
    const std::size_t open = markup.find('<', i);
    if (open == std::string::npos) {
      out.append(markup, i, std::string::npos);
      break;
    }
    const std::size_t close = markup.find('>', open);
    if (close == std::string::npos) {
      out.append(markup, i, std::string::npos);
      break;
    }
    out.append(markup, i, open - i);
    std::string tag = markup.substr(open, close - open + 1);
    if (tag.size() > 3 && tag[tag.size() - 2] == '/' && std::isalpha(static_cast<unsigned char>(tag[1]))) {
      std::size_t nameEnd = 1;
      while (nameEnd < tag.size() && (std::isalnum(static_cast<unsigned char>(tag[nameEnd])) != 0)) ++nameEnd;
      const std::string name = tag.substr(1, nameEnd - 1);
      if (!AsciiCIEquals(name, "br") && !AsciiCIEquals(name, "img") && !AsciiCIEquals(name, "link")) {
        std::size_t body = tag.size() - 2;
        while (body > 0 && tag[body - 1] == ' ') --body;
        tag = tag.substr(0, body) + "></" + name + ">";
      }
    }
    out += tag;
    i = close + 1;
  }
  return out;
}

std::string ReplaceFirst(std::string text, std::string_view what, std::string_view with) {
  const std::size_t at = text.find(what);
  if (at != std::string::npos) text.replace(at, what.size(), with);
  return text;
}

// The characters EscapeForHtmlAttribute writes, read back, so that a name is escaped once.
std::string AttributeText(std::string_view value) {
  static constexpr std::pair<std::string_view, char> kEntities[] = {
      {"&amp;", '&'}, {"&quot;", '"'}, {"&#39;", '\''}, {"&lt;", '<'}, {"&gt;", '>'}, {"&#92;", '\\'}};
  std::string out;
  for (std::size_t i = 0; i < value.size();) {
    bool matched = false;
    for (const auto& [entity, c] : kEntities) {
      if (value.substr(i, entity.size()) == entity) {
        out += c;
        i += entity.size();
        matched = true;
        break;
      }
    }
    if (!matched) out += value[i++];
  }
  return out;
}

bool IsBase64(std::string_view text) {
  if (text.empty() || text.size() % 4 != 0) return false;
  for (const char c : text) {
    if (std::isalnum(static_cast<unsigned char>(c)) == 0 && c != '+' && c != '/' && c != '=') return false;
  }
  return !DecodeBase64(text).empty();
}

// Our inline picture element found at `at`: its place in the text and the element rebuilt.
struct PictureElement {
  std::size_t begin = 0;
  std::size_t end = 0;
  std::string html;
};

std::optional<PictureElement> ReadPicture(std::string_view text, std::size_t at) {
  std::size_t i = at + kPictureStart.size();
  auto take = [&](std::string_view what) {
    if (text.substr(i, what.size()) != what) return false;
    i += what.size();
    return true;
  };
  auto until = [&](std::string_view what) -> std::optional<std::string_view> {
    const std::size_t found = text.find(what, i);
    if (found == std::string_view::npos) return std::nullopt;
    std::string_view value = text.substr(i, found - i);
    if (value.find('"') != std::string_view::npos) return std::nullopt;
    i = found + what.size();
    return value;
  };
  if (take(kPictureMirror)) {
    if (!take(kMirrorStyle) || !take("\" ")) return std::nullopt;
  }
  if (!take(kPictureSource)) return std::nullopt;
  const auto data = until(kPictureAlt);
  if (!data || !IsBase64(*data)) return std::nullopt;
  const auto alt = until(kPictureTitle);
  if (!alt) return std::nullopt;
  const auto title = until(kPictureEnd);
  if (!title) return std::nullopt;

  HtmlBuilder html;
  html.Raw("<img src=\"data:image/png;base64,")
      .Attr(*data)
      .Raw("\" ALT=\"")
      .Attr(AttributeText(*alt))
      .Raw("\" TITLE=\"")
      .Attr(AttributeText(*title))
      .Raw("\"/>");
  return PictureElement{at, i, html.Take()};
}

std::optional<PictureElement> FindPicture(std::string_view text) {
  for (std::size_t at = text.find(kPictureStart); at != std::string_view::npos;
       at = text.find(kPictureStart, at + 1)) {
    if (auto picture = ReadPicture(text, at)) return picture;
  }
  return std::nullopt;
}

// A media part's label as the markup writes it, "MMS[type] " and the part's path below the
// device's "/Files" node (then, maybe, its picture element): where the label ends (`stop` at most)
// and that path. nullopt for any other text, and for a label naming no file of the tree (the
// not-found name, or a backup file's name in safe mode).
struct MediaLabel {
  std::size_t end = 0;
  std::string path;
};

std::optional<MediaLabel> ReadMediaLabel(std::string_view text, std::size_t stop) {
  constexpr std::string_view kLabelStart = "MMS[";
  constexpr std::string_view kLabelTypeEnd = "] ";
  if (!text.starts_with(kLabelStart)) return std::nullopt;
  const std::size_t close = text.find(kLabelTypeEnd, kLabelStart.size());
  const std::size_t end = std::min(stop, text.size());
  if (close == std::string_view::npos || close + kLabelTypeEnd.size() > end) return std::nullopt;
  const std::string_view type = text.substr(kLabelStart.size(), close - kLabelStart.size());
  const std::string_view path = text.substr(close + kLabelTypeEnd.size(), end - close - kLabelTypeEnd.size());
  if (type.find_first_of("[\r\n") != std::string_view::npos || path.size() < 2 || path.front() != '/' ||
      path.find_first_of("\r\n") != std::string_view::npos) {
    return std::nullopt;
  }
  return MediaLabel{end, std::string(path)};
}

// The opening of the in-app link to an attachment of the device, which the page view hands to
// the in-app navigation; the path is escaped for the attribute only, so it reaches the
// navigation as the file tree names it.
std::string AttachmentLinkOpening(std::string_view deviceId, std::string_view path) {
  HtmlBuilder html;
  html.Raw("<a href=\"").Attr(MessagesView::AttachmentLink(deviceId, path)).Raw("\" target=\"_blank\">");
  return html.Take();
}

// Every line ending (CR, LF or CR LF) as "**"; with CarriageReturns every CR alone.
std::string OneLine(std::string_view text,
                    MessagesView::PreviewLineEnds lineEnds = MessagesView::PreviewLineEnds::All) {
  const bool all = lineEnds == MessagesView::PreviewLineEnds::All;
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' || (all && text[i] == '\n')) {
      if (all && text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
      out += "**";
    } else {
      out += text[i];
    }
  }
  return out;
}

// The HTML of one emoji character: its picture, or else U+FFFD as a link to the help page whose
// tooltip names the picture that is missing. Without a help address the link has none: a click
// on it is the page view's to refuse, and the name still shows.
std::string EmojiElement(unsigned code, const EmojiSettings& emoji) {
  char hex[8];
  std::snprintf(hex, sizeof hex, "%04X", code);
  const std::string name = std::string("emoji-") + hex + ".png";
  HtmlBuilder element;
  if (emoji.pictures) {
    element.Raw("<IMG class='emoji' SRC='Xtras/Emoji/")
        .Attr(name)
        .Raw("' HEIGHT=20 WIDTH=20 BORDER=0 ALT='")
        .Attr(name)
        .Raw("'>");
  } else {
    element.Raw("<A HREF=\"").Attr(emoji.helpURL).Raw("\" TITLE='").Attr(name).Raw("'>&#xFFFD;</A>");
  }
  return element.Take();
}

// Each emoji code's element, made once per page: a conversation repeats a few codes.
class EmojiElements {
public:
  explicit EmojiElements(const EmojiSettings& emoji) : emoji_(emoji) {}
  const std::string& Of(unsigned code) {
    std::string& element = made_[code];
    if (element.empty()) element = EmojiElement(code, emoji_);
    return element;
  }

private:
  const EmojiSettings& emoji_;
  std::unordered_map<unsigned, std::string> made_;
};

// Appends the text escaped, its line ends (CR, LF or CR LF) as breaks and its emoji shown, in
// one pass: what HtmlBuilder::Lines and then ConvertEmoji make of it, as neither an entity nor a
// break holds an emoji's lead byte. Only as much of its beginning as keeps `out` within `limit`
// bytes: cut where a character starts, never inside what one character becomes; false when any
// of it is left out. It reads no further than the part written, however long the text.
bool AppendTextHtml(std::string& out, std::string_view text, EmojiElements& emoji,
                    std::size_t limit = kNoLimit) {
  std::size_t left = PageCut::Less(limit, out.size());  // the room for what is not written yet
  std::size_t plain = 0;  // the start of the bytes not yet written that stay as they are
  for (std::size_t i = 0; i < text.size();) {
    const char c = text[i];
    std::string_view with;
    std::size_t taken = 1;
    switch (c) {
      case '&':
        with = "&amp;";
        break;
      case '<':
        with = "&lt;";
        break;
      case '>':
        with = "&gt;";
        break;
      case '\r':
        with = "<br/>";
        if (i + 1 < text.size() && text[i + 1] == '\n') taken = 2;
        break;
      case '\n':
        with = "<br/>";
        break;
      case '\xEE': {
        const bool complete = i + 2 < text.size() &&
                              (static_cast<unsigned char>(text[i + 1]) & 0xC0) == 0x80 &&
                              (static_cast<unsigned char>(text[i + 2]) & 0xC0) == 0x80;
        if (!complete) {
          with = kReplacement;
          break;
        }
        const unsigned code = 0xE000u | ((static_cast<unsigned char>(text[i + 1]) & 0x3Fu) << 6) |
                              (static_cast<unsigned char>(text[i + 2]) & 0x3Fu);
        with = emoji.Of(code);
        taken = 3;
        break;
      }
      default:
        // The run of plain bytes has filled the room: it ends at the last character that fits.
        if (i - plain >= left) {
          out.append(CutOnCharacter(text.substr(plain), left));
          return false;
        }
        ++i;
        continue;
    }
    // The plain run before it fits (the room was checked at each of its bytes); what the
    // character becomes goes in whole or not at all.
    if (i - plain + with.size() > left) {
      out.append(text.substr(plain, i - plain));
      return false;
    }
    out.append(text.substr(plain, i - plain)).append(with);
    left -= i - plain + with.size();
    i += taken;
    plain = i;
  }
  out.append(text.substr(plain));
  return true;
}

// About what a text takes once it is a bubble's content: its bytes, the entities of the
// characters that are escaped, a break per line end, the emoji pictures, and room for the time
// and a date line. An estimate from above for ordinary texts, so that a page is rarely grown
// (and so copied whole) while it is built.
std::size_t HtmlGrowth(std::string_view text) {
  constexpr std::size_t kEscapeGrowth = 4;   // "&amp;", "<br/>"
  constexpr std::size_t kEmojiGrowth = 112;  // a picture element for three bytes
  constexpr std::size_t kPerBubble = 192;    // the time, and a date line now and then
  std::size_t size = text.size() + kPerBubble;
  for (const char c : text) {
    if (c == '&' || c == '<' || c == '>' || c == '\n' || c == '\r') {
      size += kEscapeGrowth;
    } else if (c == '\xEE') {
      size += kEmojiGrowth;
    }
  }
  return size;
}

// Appends the bubble's form with its first "%time%" filled in and then its first "%message%",
// the message being what `content(text, limit)` appends to the string `text` it is given, which
// it keeps within `limit` bytes: the time first, as the message text could hold the time's
// placeholder itself. A time of digits holds no "%" and no letters of the other placeholder, so
// where the two placeholders stand apart both places are those of the form and the content is
// written straight into `out`, where it is made; any other time (or form) takes the two
// replacements one after the other. The whole bubble keeps `out` within `limit` bytes: the
// content is given what the form leaves of it, and nothing is appended when the form alone does
// not fit, or when the content is empty. Answers what the content answers (whether all of it went
// in); false when the form did not fit.
template <typename Content>
bool AppendFilled(std::string& out, const std::string& form, std::string_view time, const Content& content,
                  std::size_t limit = kNoLimit) {
  constexpr std::string_view kTime = "%time%";
  constexpr std::string_view kMessage = "%message%";
  const std::size_t t = form.find(kTime);
  const std::size_t m = form.find(kMessage);
  const bool plainTime = time.find_first_of("0123456789") != std::string_view::npos &&
                         time.find_first_of("%message") == std::string_view::npos;
  const bool apart = t != std::string::npos && m != std::string::npos &&
                     (t < m ? t + kTime.size() <= m : m + kMessage.size() <= t);
  if (!apart || !plainTime) {
    const std::string timed = ReplaceFirst(form, kTime, time);
    const std::size_t formBytes =
        timed.size() - (timed.find(kMessage) == std::string::npos ? 0 : kMessage.size());
    if (out.size() + formBytes > limit) return false;
    std::string message;
    const bool whole = content(message, limit - out.size() - formBytes);
    if (!message.empty()) out += ReplaceFirst(timed, kMessage, message);
    return whole;
  }
  const std::string_view whole = form;
  const std::size_t formBytes = form.size() - kTime.size() - kMessage.size() + time.size();
  if (out.size() + formBytes > limit) return false;
  // What the form writes after the message.
  const std::size_t after = t < m ? form.size() - m - kMessage.size() : formBytes - m;
  const std::size_t mark = out.size();
  if (t < m) {
    out.append(whole.substr(0, t)).append(time).append(whole.substr(t + kTime.size(), m - t - kTime.size()));
  } else {
    out.append(whole.substr(0, m));
  }
  const std::size_t start = out.size();
  const bool all = content(out, limit - after);
  if (out.size() == start) {
    out.resize(mark);
    return all;
  }
  if (t < m) {
    out.append(whole.substr(m + kMessage.size()));
  } else {
    out.append(whole.substr(m + kMessage.size(), t - m - kMessage.size()))
        .append(time)
        .append(whole.substr(t + kTime.size()));
  }
  return all;
}

// Appends one bubble of the text to `out`, keeping `out` within `limit` bytes; `timeHtml` is its
// time escaped already. A text that does not fit whole shows its first part in its bubble, which
// ends with `cutLine` (the part is written again in less room, to leave space for the line). A text
// that is only the first part of the message's (`more`: the rest was not read) ends with the line
// too, however much of it fits. Answers whether all of the text given went in; false with nothing
// appended when not even the bubble's form and the line fit.
bool AppendBubble(std::string& out, const BubbleTemplate& bubbles, std::string_view raw, bool sent,
                  std::string_view timeHtml, EmojiElements& emoji, bool safeMode, std::string_view deviceId,
                  std::size_t limit = kNoLimit, std::string_view cutLine = {}, bool more = false) {
  // A text is nearly always valid UTF-8 without a NUL already, and is then read where it lies.
  std::string sanitized;
  std::string_view text = raw;
  if (raw.find('\0') != std::string_view::npos || !IsValidUTF8(raw)) {
    sanitized = MessagesView::Sanitized(raw);
    text = sanitized;
  }
  if (text.empty()) return true;
  std::string_view rest = text;
  std::string withoutPicture;
  bool pictureLeftOut = false;
  if (const auto picture = FindPicture(text)) {
    if (!safeMode) {
      // The picture alone stands in its bubble: the label before it names the file only, and the
      // picture links to that file.
      const auto label = deviceId.empty() ? std::nullopt : ReadMediaLabel(text, picture->begin);
      HtmlBuilder html;
      html.Raw(R"(<br clear="all" /><span class=")")
          .Raw(sent ? "msgOut" : "msgIn")
          .Raw(R"("><div class="msg">)");
      if (label) {
        html.Raw(AttachmentLinkOpening(deviceId, label->path)).Raw(picture->html).Raw("</a>");
      } else {
        html.Raw(picture->html);
      }
      html.Raw(R"(<div class="time">)").Raw(timeHtml).Raw(R"(</div></div></span><br clear="all" />)");
      if (out.size() + html.str().size() <= limit) {
        out += html.str();
        return true;
      }
      // A picture is never cut: one that does not fit leaves a bubble holding only the line.
      pictureLeftOut = true;
    } else {
      withoutPicture = std::string(text.substr(0, picture->begin)).append(text.substr(picture->end));
      rest = withoutPicture;
    }
  }

  // The content within `room`: the label's link, the subject's heading and the text, each element
  // closed where the text is cut; false when it is.
  const auto write = [&](std::string& content, std::size_t room) {
    std::string_view left = rest;
    // A media part's label links to the part's file.
    if (const auto label = deviceId.empty() ? std::nullopt : ReadMediaLabel(left, std::string_view::npos)) {
      constexpr std::string_view kClosing = "</a>";
      const std::string opening = AttachmentLinkOpening(deviceId, label->path);
      if (content.size() + opening.size() + kClosing.size() > room) return false;
      content += opening;
      const bool whole = AppendTextHtml(content, left.substr(0, label->end), emoji, room - kClosing.size());
      content += kClosing;
      if (!whole) return false;
      left.remove_prefix(label->end);
    }
    if (left.starts_with("[\"")) {
      const std::size_t close = left.find("\"]", 2);
      if (close != std::string_view::npos) {
        constexpr std::string_view kClosing = "</div>";
        if (content.size() + kHeadingOpening.size() + kClosing.size() > room) return false;
        content += kHeadingOpening;
        const bool whole = AppendTextHtml(content, left.substr(2, close - 2), emoji, room - kClosing.size());
        content += kClosing;
        if (!whole) return false;
        left.remove_prefix(close + 2);
      }
    }
    return AppendTextHtml(content, left, emoji, room);
  };
  const auto fill = [&](std::string& content, std::size_t contentLimit) {
    const std::size_t start = content.size();
    if (!pictureLeftOut && !more && write(content, contentLimit)) return true;
    // Cut: written again with room for the line that ends it. A bubble without room for the line
    // shows nothing.
    content.resize(start);
    if (start + cutLine.size() > contentLimit) return false;
    const bool all = !pictureLeftOut && write(content, contentLimit - cutLine.size());
    content += cutLine;
    return more && all;
  };
  return AppendFilled(out, sent ? bubbles.sent : bubbles.received, timeHtml, fill, limit);
}

}  // namespace

BubbleTemplate BubbleTemplate::Load(const std::string& path) {
  auto document = std::make_shared<XmlDocument>();
  document->PreserveWhitespace(true);
  document->LoadXmlFile(path);
  if (document->ParseError()) {
    throw IOException("the bubble template cannot be read: " + document->LastErrorMessage());
  }
  return Parse(document->DocumentElement() ? document->ToString() : std::string());
}

BubbleTemplate BubbleTemplate::Parse(const std::string& xml) {
  auto document = std::make_shared<XmlDocument>();
  document->PreserveWhitespace(true);
  try {
    document->LoadXml(xml);
  } catch (const XmlException& e) {
    throw IOException(std::string("the bubble template is no XML: ") + e.what());
  }
  XmlNodePtr root = document->ParseError() ? nullptr : document->DocumentElement();
  auto bubble = [&root](const char* id) {
    XmlNodeListPtr found = root ? root->XQL(std::string("/snippets/message[@id='") + id + "']") : nullptr;
    if (!found || found->Length() == 0) throw IOException(std::string("the bubble template has no ") + id);
    return ClosedElements(found->Item(0)->ToString());
  };
  BubbleTemplate bubbles;
  bubbles.received = bubble("smsIn");
  bubbles.sent = bubble("smsOut");
  return bubbles;
}

namespace MessagesView {

std::string Sanitized(std::string_view text) {
  std::string valid = IsValidUTF8(text) ? std::string(text) : ConvertFromUTF16BE(ConvertToUTF16BE(text));
  if (valid.find('\0') == std::string::npos) return valid;
  std::string out;
  out.reserve(valid.size() + 8);
  for (const char c : valid) {
    if (c == '\0') {
      out += kReplacement;
    } else {
      out += c;
    }
  }
  return out;
}

std::string ConvertEmoji(std::string_view text, bool html, const EmojiSettings& emoji) {
  if (text.find('\xEE') == std::string_view::npos) return std::string(text);
  std::string out;
  out.reserve(text.size() + 64);
  // Each code's element is made once per text: a text of many emoji repeats a few codes.
  std::unordered_map<unsigned, std::string> made;
  for (std::size_t i = 0; i < text.size();) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if (byte != 0xEE) {
      out += text[i++];
      continue;
    }
    const bool complete = i + 2 < text.size() && (static_cast<unsigned char>(text[i + 1]) & 0xC0) == 0x80 &&
                          (static_cast<unsigned char>(text[i + 2]) & 0xC0) == 0x80;
    if (!complete) {
      out += kReplacement;
      ++i;
      continue;
    }
    const unsigned code = 0xE000u | ((static_cast<unsigned char>(text[i + 1]) & 0x3Fu) << 6) |
                          (static_cast<unsigned char>(text[i + 2]) & 0x3Fu);
    i += 3;
    if (!html) {
      out += kReplacement;
      continue;
    }
    std::string& replacement = made[code];
    if (replacement.empty()) replacement = EmojiElement(code, emoji);
    out += replacement;
  }
  return out;
}

ListRow ConversationRow(const ConversationSummary& summary, const PicturePtr& unreadIcon,
                        const PicturePtr& blankIcon, PreviewLineEnds lineEnds) {
  ListRow row;
  const std::size_t comma = summary.party.find(',');
  const std::string party =
      Sanitized(comma == std::string::npos ? summary.party : summary.party.substr(0, comma));
  std::string text = summary.text;
  // A multimedia message shows as an attachment, whether its text is the parts' markup or empty.
  const bool multimedia = text.size() >= 3 && AsciiCIEquals(std::string_view(text).substr(0, 3), "MMS");
  if (multimedia || (text.empty() && summary.hasParts)) text = L::kLexAttachment();
  row.lines = {std::string(kContactMark) + OneLine(party),
               ConvertEmoji(OneLine(Sanitized(text), lineEnds), false, {}),
               iPhoneDate(summary.date).RelativeDate()};
  row.mark = summary.count > kRangeLimit ? RowMark::Verbs : RowMark::Opens;
  row.key = summary.key;
  row.sortKey = summary.sortKey;
  if (summary.unread) row.picture = *summary.unread > 0 ? unreadIcon : blankIcon;
  return row;
}

namespace {

std::string DateLineOf(std::string_view longDate) {
  HtmlBuilder html;
  html.Raw(kDateLineOpening).Text(longDate).Raw(kDateLineClosing);
  return html.Take();
}

}  // namespace

std::string DateLine(const Date& day) { return DateLineOf(day.LongDate()); }

std::string AttachmentLink(std::string_view deviceId, std::string_view path) {
  return "qrv://backups/" + std::string(deviceId) + "/files" + std::string(path);
}

std::string Bubble(const BubbleTemplate& bubbles, std::string_view raw, bool sent, const std::string& time,
                   const EmojiSettings& emoji, bool safeMode, std::string_view deviceId) {
  std::string html;
  EmojiElements elements(emoji);
  AppendBubble(html, bubbles, raw, sent, EscapeForHtmlText(time), elements, safeMode, deviceId);
  return html;
}

HtmlPart TextPart(std::string_view text, const EmojiSettings& emoji, std::size_t limitBytes) {
  HtmlPart part;
  EmojiElements elements(emoji);
  if (!AppendTextHtml(part.html, text, elements, limitBytes)) part.leftOut = 1;
  return part;
}

std::string Page(const std::vector<ConversationMessage>& messages, const BubbleTemplate& bubbles,
                 const EmojiSettings& emoji, bool safeMode, std::string_view deviceId, std::size_t limitBytes,
                 std::size_t messageBytes) {
  std::string page;
  // A long conversation's page is tens of megabytes: grown by doubling, it would be copied
  // again and again and held twice while it is. Every bubble is written straight into it. A
  // bounded page reads only as far into its texts as it can show.
  const std::size_t textBytes = std::min(limitBytes, messageBytes);
  std::size_t expected = 0;
  for (const ConversationMessage& message : messages) {
    const std::size_t form = (message.sent ? bubbles.sent : bubbles.received).size();
    for (const std::string& text : message.texts) {
      expected += form + HtmlGrowth(std::string_view(text).substr(0, std::min(text.size(), textBytes)));
    }
    if (expected >= limitBytes) break;
  }
  page.reserve(std::min(expected, limitBytes));
  // The line that ends a cut message, and the room kept for the line after the page's last
  // message, which says how many are not shown (no more than the page has).
  const std::string cutLine = PageCut::Line(kRestOfMessage);
  const std::size_t countRoom =
      limitBytes != kNoLimit
          ? PageCut::Line(static_cast<std::int64_t>(messages.size()), "message", "messages", kMessagesLeftOut)
                .size()
          : 0;
  // The last message with a text: nothing follows it to be counted, so it may fill the room
  // kept for the count.
  std::size_t last = messages.size();
  for (std::size_t i = messages.size(); i > 0; --i) {
    if (!messages[i - 1].texts.empty()) {
      last = i - 1;
      break;
    }
  }
  // The zone is read once for the page, and a day's line is written once, at its first message.
  PageDates dates;
  std::int64_t day = dates.Read("00").day;
  EmojiElements elements(emoji);
  std::string time;
  // Appends the bubble of the message's text `i` to `out` within `limit`, as AppendBubble does;
  // with `endsWithLine`, a text ends with the cut line however much of it fits.
  const auto appendText = [&](std::string& out, const ConversationMessage& message, std::size_t i,
                              const std::string& timeHtml, std::size_t limit, bool endsWithLine = false) {
    // Only a part's label links to the part's file: a message's own text may look like one.
    const bool label = i < message.labels.size() && message.labels[i];
    return AppendBubble(out, bubbles, message.texts[i], message.sent, timeHtml, elements, safeMode,
                        label ? deviceId : std::string_view(), limit, cutLine,
                        endsWithLine || message.ReadInPart(i));
  };
  // Appends the message's bubbles to `out` within `limit`; false when it does not fit whole (its
  // bubbles so far and the cut one's first part are appended, with the cut line). A text held only
  // in part ends with the cut line however much of it fits. A text of which nothing fits (a
  // picture past the room the text before it left) is said as well: the cut line follows the
  // bubbles before it where it fits; else the last of them is written again, cut to end with the
  // line, or, a picture that has no text to cut, left out with the rest.
  std::vector<std::size_t> starts;
  const auto appendMessage = [&](std::string& out, const ConversationMessage& message,
                                 const std::string& timeHtml, std::size_t limit) {
    starts.clear();
    for (std::size_t i = 0; i < message.texts.size(); ++i) {
      starts.push_back(out.size());
      if (appendText(out, message, i, timeHtml, limit)) continue;
      if (out.size() > starts[i]) return false;
      for (std::size_t shown = i; shown > 0; --shown) {
        if (out.size() + cutLine.size() <= limit) {
          out += cutLine;
          return false;
        }
        const std::size_t k = shown - 1;
        out.resize(starts[k]);
        if (!appendText(out, message, k, timeHtml, limit, true) && out.size() > starts[k]) return false;
        out.resize(starts[k]);
      }
      return false;
    }
    return true;
  };
  std::size_t notShownFrom = messages.size();  // the first message the page leaves out
  for (std::size_t m = 0; m < messages.size(); ++m) {
    const ConversationMessage& message = messages[m];
    if (message.texts.empty()) continue;
    const PageDates::Reading date = dates.Read(message.date);
    time.clear();
    PageDates::AppendShortTime(time, date);
    const std::string timeHtml = EscapeForHtmlText(time);
    // The page's room for this message, and the most of it that shows: its own bound, or the
    // page's when that is less (it then gets that much only as the page's first).
    const std::size_t room = m == last ? limitBytes : PageCut::Less(limitBytes, countRoom);
    const std::size_t ownBound = std::min(messageBytes, room);
    // A new day's line goes before the message's bubbles, and is taken back when the message
    // shows none. The message is written as far as its own bound lets it, and taken back when
    // that overflows the room the page has left.
    const std::size_t mark = page.size();
    const bool newDay = date.day != day;
    if (newDay) page += DateLineOf(dates.LongDate(date));
    const std::size_t bubblesStart = page.size();
    const bool whole = appendMessage(page, message, timeHtml, mark + std::min(kNoLimit - mark, ownBound));
    const std::size_t written = page.size() - bubblesStart;
    if (written == 0) {
      page.resize(mark);
      if (whole) continue;
      // Not even its bubble's form fits: the page ends before it.
      notShownFrom = m;
      break;
    }
    // Shown whole, or cut by its own bound: the next message follows. Cut by the page's bound,
    // which it then fills as the page's first: the page ends with it.
    const bool ownCut = !whole && ownBound < room;
    if (page.size() <= room) {
      if (newDay) day = date.day;
      if (whole || ownCut) continue;
      notShownFrom = m + 1;
      break;
    }
    page.resize(mark);
    // The page is cut on a message: one that does not fit in the room left is shown in part only
    // when it would not fit on a page of its own either (its day's line before it), and is else
    // left for the count.
    const bool fitsAlone = (whole || ownCut) && DateLineOf(dates.LongDate(date)).size() + written <= room;
    bool inPart = !fitsAlone;
    if (inPart) {
      if (newDay) page += DateLineOf(dates.LongDate(date));
      appendMessage(page, message, timeHtml, room);
      inPart = page.size() > bubblesStart;
      if (!inPart) page.resize(mark);
    }
    notShownFrom = inPart ? m + 1 : m;
    break;
  }
  std::int64_t notShown = 0;
  for (std::size_t m = notShownFrom; m < messages.size(); ++m) {
    if (!messages[m].texts.empty()) ++notShown;
  }
  if (notShown > 0) page += PageCut::Line(notShown, "message", "messages", kMessagesLeftOut);
  return page;
}

std::string RangeItemText(const RangeItem& item, const std::string& key) {
  return std::to_string(item.first) + "~" + std::to_string(item.last) + "\t" + key + "\\r" +
         MessagesData::RangeClause(item.range);
}

}  // namespace MessagesView

}  // namespace qrv
