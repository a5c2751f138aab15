#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qrv {

class RecordSet;

// The text file of a record export, built from a record set in memory; no window, no file.
//
// Every kind but "notes" (compared without regard to case; "message", "calls" and any other) is
// tab-separated UTF-8 text: the byte-order mark EF BB BF, a header line naming every field, then
// one line per record in the set's order, each line ended by CR LF. A line end inside a value
// (CR LF, CR or LF) becomes "**" and a Tab a blank; nothing is quoted and nothing is trimmed, so
// every line has as many fields as the header. Columns are visited by position; a NULL is empty;
// in every kind a byte of a value that is not UTF-8 becomes U+FFFD. Column names are matched
// without regard to case, and for the two known kinds some are written differently:
//   message  date      the phone date (iPhoneDate) as YYYY-MM-DD HH:MM:SS on the local clock
//            flags     "OUT" when the integer the text begins with is odd, else "IN"
//            address   two fields, headed "address" and "name": the text, and the name
//                      `nameFor` gives for it (empty for an empty address)
//            text      up to the first "\<img " (any case): the start of an inline picture,
//                      whose data would otherwise flood the line; a "parts" column (a
//                      multimedia message's text parts, its caption) is no field of its own
//                      but written in this one, after the text and a blank when both hold any
//   calls    date      as for message
//            flags     "OUT" for exactly "5", else "IN" with a non-zero "duration", else "MISSED"
//            address   two fields: the number as stored (never the screen's formatted form,
//                      so "+33 1 23 45 67 89" stays itself), and the name `nameFor` gives for it
//            duration  minutes ":" seconds in two digits (125 gives 2:05)
//
// "notes" writes blocks: the byte-order mark and an empty line, then per note its values in
// column order, each behind a line end (the platform's, EndOfLine): "creation_date" (the phone's
// seconds since 2001 UTC) as "CR " and the date on the local clock, "modification_date" (the
// archive's stamp) as "MOD " and the date, "data" as "----------", its text as NoteText gives it
// and two line ends, "summary", "note_id" and "device_id" empty, any other column as it is (a
// title after its note's text: the query's column order); the block's leading white space is
// dropped and it ends with CR LF. A notes set may keep only the first part of each body (as the
// notes list does): given `bodyFor`, a block's text is the whole body it reads by the record's
// "note_id", one note at a time, and what it raises passes on.
//
// The set is read from its first record to its end (the cursor is left past the last).
// `progress` is called before each record with the records done and their total; when it answers
// false the export stops and Build gives nullopt. `nameFor` is called once per address value.
class RecordText {
public:
  using NameLookup = std::function<std::string(const std::string& address)>;
  using Progress = std::function<bool(int done, int total)>;
  // A note's whole body (HTML) by the text of its "note_id".
  using BodyFor = std::function<std::string(const std::string& noteId)>;

  static std::optional<std::string> Build(RecordSet& records, std::string_view kind,
                                          const NameLookup& nameFor, const Progress& progress,
                                          const BodyFor& bodyFor = {});

  // The same bytes as Build, handed to `sink` in pieces of at most some tens of kilobytes as they
  // are made, so that a large set is never held as one text. False when `progress` stopped it
  // (the sink has then had the text's first part); what `sink` raises passes on.
  using Sink = std::function<void(std::string_view bytes)>;
  static bool Write(RecordSet& records, std::string_view kind, const NameLookup& nameFor,
                    const Progress& progress, const Sink& sink, const BodyFor& bodyFor = {});

  // The vCards of a "contacts" export: per record, in the set's order, the card `cardFor` gives
  // for the text of the record's "ROWID" column, white space trimmed at both ends and followed by
  // CR LF, and the name of its file when each card is a file of its own: the ROWID made safe
  // with ".vcf". Read from the first record to the end as Build reads; nullopt when `progress`
  // stops it. NilObjectException, before `cardFor` is asked anything, when the set has records
  // but no "ROWID" column; what `cardFor` raises passes on.
  struct Card {
    std::string name;
    std::string text;
  };
  using CardFor = std::function<std::string(const std::string& rowid)>;
  static std::optional<std::vector<Card>> Cards(RecordSet& records, const CardFor& cardFor,
                                                const Progress& progress);

  // A note's body as plain text, as its page shows it: the markup stripped (line-break and
  // div tags as line ends), each character reference decoded once ("5 &lt; 6" is "5 < 6",
  // "&amp;lt;" is "&lt;"), every line end the platform's.
  static std::string NoteText(std::string html);
  // The written field of a message's "text" column: the text before its first inline picture.
  static std::string MessageText(std::string_view text);
  // Whole minutes, ":" and the remaining seconds in two digits.
  static std::string SecondsToMinutes(long long seconds);
};

}  // namespace qrv
