#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "backup/library/Source.h"
#include "views/calls_notes_calendars/CategoryDatabase.h"

namespace qrv {

class qrvDevice;

// One note as the notes list sees it: only as much of it as a row shows.
struct NoteEntry {
  std::string body;     // the first part of the stored body (HTML), at most kPreviewBytes
  std::string title;    // the stored title ("" for none; the archive keeps none), cut alike
  std::string summary;  // the stored summary, cut alike
  // A phone date string in the "C" form (seconds since 2001-01-01 on the local clock).
  std::string creationDate;
  // The note's key: its body's row in its table (a row id), which its page and its text export
  // read the body by (NotesData::Body).
  std::string key;
};

// A note's body as its page or its text export reads it.
struct NoteBody {
  std::string text;             // the body, or its first part (cut on a UTF-8 character)
  std::int64_t totalBytes = 0;  // the whole body's length in bytes
};

// The notes of a device, oldest first: the record set the text export of the list writes and the
// rows as values, each holding only what a row shows. The set's columns carry the archive's names
// in both sources (note_id, summary, creation_date with its "C", data, ...), so that one writer
// reads both; note_id holds the row of the note's body (the rows' key), which that writer leaves
// out. The set keeps only the first part of each body and summary (kPreviewBytes and one byte
// more): the export reads each body whole by its note_id (Body) when it writes it, so that a list
// of long notes never holds them all.
using NotesRead = CategoryRead<NoteEntry>;

namespace NotesData {

// The most of a body, title and summary a list row holds, in bytes (cut on a character).
inline constexpr std::int64_t kPreviewBytes = 4096;

// Reads the device's notes: from the backup's notes.db (Note, note_bodies) below version 40000,
// its notes.sqlite (ZNOTE, ZNOTEBODY) from 40000 on, or from the device's rows of the archive
// (the identifier bound, compared without regard to case). Only notes with a body are read.
// nullopt, after a log line saying why, when there is nothing to read them from: no notes
// database, one that does not open or connect, tables that are no plain tables, or a query that
// fails.
std::optional<NotesRead> Read(qrvDevice& device, Source source);

// The body of the note whose row key is `key` (NoteEntry::key), read from `source` (the device's
// own rows of the archive): whole, or its first `limitBytes` bytes when that is not negative.
// nullopt, after a log line, when there is no device, no such note, or nothing to read it from
// (as for Read).
std::optional<NoteBody> Body(qrvDevice& device, Source source, const std::string& key,
                             std::int64_t limitBytes = -1);
// The same from CurrentSource(), for the device on show (nullptr: none).
std::optional<NoteBody> Body(const std::shared_ptr<qrvDevice>& device, const std::string& key,
                             std::int64_t limitBytes = -1);

}  // namespace NotesData

}  // namespace qrv
