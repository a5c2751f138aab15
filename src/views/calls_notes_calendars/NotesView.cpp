#include "views/calls_notes_calendars/NotesView.h"

#include <algorithm>
#include <cstdint>

#include "common/MyLocalizableStrings.h"
#include "common/StringTools.h"
#include "common/iPhoneDate.h"
#include "export/RecordText.h"
#include "platform/text/Escaping.h"
#include "platform/text/HtmlBuilder.h"
#include "platform/text/Strings.h"
#include "ui/navigation/PageCut.h"
#include "views/files/FileViewerData.h"

namespace qrv::NotesView {

namespace {

namespace L = MyLocalizableStrings;

// The title a note's first line gives: the text before its first tag, or the whole line.
std::string TitleOfLine(const std::string& line) {
  const std::size_t tag = line.find('<');
  return tag == std::string::npos ? line : line.substr(0, tag);
}

// The longest character reference a note's markup spells ("&#x10FFFF;", "&thetasym;").
constexpr std::size_t kLongestReference = 10;

std::string OneLine(const std::string& text) { return Left(ReplaceLineEndings(text, "**"), kSummaryLength); }

// The note's creation time is the phone's own count of seconds: its day is the local one.
std::string Relative(const std::string& phoneDate) {
  const std::string relative = iPhoneDate::FromPhoneSeconds(phoneDate).RelativeDate();
  return relative.empty() ? L::kNotFound() : relative;
}

}  // namespace

ListRow Row(const NoteEntry& note, Source source, const PicturePtr& picture) {
  const std::string line = StringTools::firstLine(note.body);
  std::string title;
  std::string summary;
  if (source == Source::Backup) {
    title = Trim(note.title.empty() ? TitleOfLine(line) : note.title);
    if (title.empty()) title = L::kLexUntitled();
    // A row shows text, not HTML: what the strip leaves of the entities is decoded too.
    summary = note.summary.empty() ? Trim(DecodeHtmlReferences(StringTools::HTMLstrip(line))) : note.summary;
  } else {
    title = TitleOfLine(line);
    if (Trim(title).empty()) title = "Untitled Note";
    summary = note.summary.empty() ? L::kNotFound() : note.summary;
  }
  // A line end would start a further line of the row.
  return ListRow{.lines = {ReplaceLineEndings(title, " "), OneLine(summary), Relative(note.creationDate)},
                 .mark = RowMark::Opens,
                 .key = note.key,
                 .picture = picture};
}

std::string Text(std::string_view body) { return RecordText::NoteText(std::string(body)); }

std::string Page(const std::optional<NoteBody>& body, const EmojiSettings& emoji, std::size_t limitBytes) {
  constexpr std::string_view kOpening = "<div class=\"note\">";
  constexpr std::string_view kClosing = "</div>";
  if (!body) return std::string(kOpening) + std::string(kClosing);
  const std::int64_t total =
      std::max<std::int64_t>(body->totalBytes, static_cast<std::int64_t>(body->text.size()));
  const bool readInPart = total > static_cast<std::int64_t>(body->text.size());
  const std::string line = PageCut::Line("(first part of a note of " + fileviewer::SizeText(total) +
                                         "; the text export saves the whole note)");
  std::string_view read = body->text;
  // A body read in part may end inside a tag or a character reference, which the strip would
  // leave as text: the page's first part ends before it.
  if (readInPart) {
    const std::size_t tag = read.rfind('<');
    if (tag != std::string_view::npos && read.find('>', tag) == std::string_view::npos)
      read = read.substr(0, tag);
    const std::size_t reference = read.rfind('&');
    if (reference != std::string_view::npos && read.find(';', reference) == std::string_view::npos &&
        read.size() - reference <= kLongestReference) {
      read = read.substr(0, reference);
    }
  }
  const std::string text = MessagesView::Sanitized(Text(read));
  // A page cut short keeps room for its line, which is known to be needed only once it is cut:
  // a note whose text does not fit whole is written again in less room.
  const std::size_t room = PageCut::Less(limitBytes, kOpening.size() + kClosing.size());
  HtmlPart part = MessagesView::TextPart(text, emoji, readInPart ? PageCut::Less(room, line.size()) : room);
  if (part.leftOut > 0 && !readInPart)
    part = MessagesView::TextPart(text, emoji, PageCut::Less(room, line.size()));
  std::string page;
  page.reserve(kOpening.size() + part.html.size() + kClosing.size() + line.size());
  page.append(kOpening).append(part.html).append(kClosing);
  if (part.leftOut > 0 || readInPart) page += line;
  return page;
}

}  // namespace qrv::NotesView
