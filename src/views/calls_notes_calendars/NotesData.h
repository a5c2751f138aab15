#pragma once

#include <optional>
#include <string>
#include <vector>

#include "views/calls_notes_calendars/CategoryDatabase.h"
#include "views/calls_notes_calendars/Source.h"

namespace qrv {

class qrvDevice;

// One note as the notes list sees it.
struct NoteEntry {
  std::string body;     // the whole stored body (HTML); the note's key
  std::string title;    // the stored title ("" for none; the archive keeps none)
  std::string summary;  // the stored summary
  // A phone date string in the "C" form (seconds since 2001-01-01 on the local clock).
  std::string creationDate;
};

// The notes of a device, oldest first: the record set the text export writes and the same rows
// as values. The set's columns carry the archive's names in both sources (note_id, summary,
// creation_date with its "C", data, ...), so that one writer reads both.
using NotesRead = CategoryRead<NoteEntry>;

namespace NotesData {

// Reads the device's notes: from the backup's notes.db (Note, note_bodies) below version 40000,
// its notes.sqlite (ZNOTE, ZNOTEBODY) from 40000 on, or from the device's rows of the archive
// (the identifier bound, compared without regard to case). Only notes with a body are read.
// nullopt, after a log line saying why, when there is nothing to read them from: no notes
// database, one that does not open or connect, tables that are no plain tables, or a query that
// fails.
std::optional<NotesRead> Read(qrvDevice& device, Source source);

}  // namespace NotesData

}  // namespace qrv
