#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/gui/Picture.h"
#include "platform/text/HtmlBuilder.h"
#include "ui/controls/ListRow.h"
#include "ui/navigation/PageCut.h"
#include "views/calls_notes_calendars/NotesData.h"
#include "views/messages/MessagesView.h"

namespace qrv::NotesView {

// The longest summary a row shows, in characters.
inline constexpr std::int64_t kSummaryLength = 200;
// The most of a body a note page reads, in bytes: as much as its page can show, as every byte of
// the text it gives takes at least a byte of the page.
inline constexpr std::int64_t kReadBytes = static_cast<std::int64_t>(PageCut::kPageBytes);

// A note's row: title, summary and the creation date relative to today; it opens the note, whose
// key (its body's row) is the row's key. Both forms take title and summary from the body's first line when
// the note has none of its own (the text before its first tag, or the whole line without a tag), and keep the
// summary on one line ("**" for each line end) of at most kSummaryLength characters. The backup's form trims
// the title and falls back to "Untitled", and to the stripped first line (its entities decoded) for the
// summary; the archive's keeps the title untrimmed, falls back to "Untitled Note", and to "Not Found" for the
// summary.
ListRow Row(const NoteEntry& note, Source source, const PicturePtr& picture);

// The note as plain text, as its page shows it (RecordText::NoteText): its tags stripped ("<br>"
// and "<div>" as line breaks), each character reference decoded once, every line end the
// platform's. What the text export saves.
std::string Text(std::string_view body);

// The note page's fragment from its body as read (NotesData::Body, whole or its first part): the
// text escaped in the note's div, each line end a "<br/>", each of the phone's own emoji
// characters shown as `emoji` says; no markup of the note survives. Within `limitBytes`
// (PageCut::kPageBytes on the screen) of HTML, its line included: a note whose page would hold
// more, or whose body was read in part, shows its first part, cut on a character (never inside a
// tag or a character reference the read cut in two, nor inside what a character becomes), and
// ends with the line that says so, of how long a note ("first part of a note of 64.0 MB; the
// text export saves the whole note"). A note that could not be read is an empty page.
std::string Page(const std::optional<NoteBody>& body, const EmojiSettings& emoji,
                 std::size_t limitBytes = kNoLimit);

}  // namespace qrv::NotesView
