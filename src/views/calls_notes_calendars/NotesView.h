#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/gui/Picture.h"
#include "ui/controls/ListRow.h"
#include "views/calls_notes_calendars/NotesData.h"

namespace qrv::NotesView {

// The longest summary a row shows, in characters.
inline constexpr std::int64_t kSummaryLength = 200;
// The most of a body a note page shows, in bytes; a longer note's page says where it was cut.
inline constexpr std::int64_t kPageBytes = 4 * 1024 * 1024;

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

// The note page's fragment: that text escaped, in the note's div, each line end a "<br/>". No
// markup of the note survives.
std::string Page(std::string_view body);

// The page of a body read at most kPageBytes long (NotesData::Body): Page of at most its first
// kPageBytes, and when the note is longer, a line after it that says so ("first 4 MB of 64.0 MB");
// the text export saves the whole note. A note that could not be read is an empty page.
std::string BoundedPage(const std::optional<NoteBody>& body);

}  // namespace qrv::NotesView
