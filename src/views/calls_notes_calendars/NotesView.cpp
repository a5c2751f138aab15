#include "views/calls_notes_calendars/NotesView.h"

#include <algorithm>
#include <cstdint>

#include "common/MyLocalizableStrings.h"
#include "common/StringTools.h"
#include "common/iPhoneDate.h"
#include "export/RecordText.h"
#include "export/SafeNames.h"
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

std::string Page(std::string_view body) {
  HtmlBuilder html;
  html.Raw("<div class=\"note\">").Lines(RecordText::NoteText(std::string(body))).Raw("</div>");
  return html.Take();
}

std::string BoundedPage(const std::optional<NoteBody>& body) {
  if (!body) return Page("");
  const std::string_view shown = SafeNames::CutOnCharacter(body->text, static_cast<std::size_t>(kPageBytes));
  std::string page = Page(shown);
  const std::int64_t total =
      std::max<std::int64_t>(body->totalBytes, static_cast<std::int64_t>(body->text.size()));
  if (total > static_cast<std::int64_t>(shown.size())) {
    page += PageCut::Line("(first " + std::to_string(kPageBytes / (1024 * 1024)) + " MB of " +
                          fileviewer::SizeText(total) + "; the text export saves the whole note)");
  }
  return page;
}

}  // namespace qrv::NotesView
