#include "export/RecordText.h"

#include <cstdint>
#include <vector>

#include "common/MyLocalizableStrings.h"
#include "common/PageDates.h"
#include "common/StringTools.h"
#include "common/iPhoneDate.h"
#include "export/SafeNames.h"
#include "platform/db/RecordSet.h"
#include "platform/runtime/Exceptions.h"
#include "platform/text/Escaping.h"
#include "platform/text/Strings.h"

namespace qrv {

namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
constexpr std::string_view kRecordEnd = "\r\n";
constexpr std::string_view kInlinePicture = "\\<img ";
constexpr std::string_view kNoteRule = "----------";
// What a line end inside a field of a tab-separated line is written as.
constexpr std::string_view kLineEndInField = "**";
constexpr std::size_t kPieceSize = 64 * 1024;

enum class Kind { kMessage, kCalls, kNotes, kOther };

Kind KindOf(std::string_view kind) {
  if (CIEquals(kind, "message")) return Kind::kMessage;
  if (CIEquals(kind, "calls")) return Kind::kCalls;
  if (CIEquals(kind, "notes")) return Kind::kNotes;
  return Kind::kOther;
}

bool Named(const std::string& column, std::string_view name) { return CIEquals(column, name); }

// The integer the text begins with; 0 when it begins with none.
std::int64_t LeadingInteger(std::string_view text) { return static_cast<std::int64_t>(Val(text)); }

std::string PhoneDate(const std::string& text) { return iPhoneDate(text).SQLDateTime(); }

// A value as UTF-8, which the file says it is: a backup's text may hold bytes that are not, and
// each such byte becomes U+FFFD.
std::string Utf8(std::string value) {
  if (!IsValidUTF8(value)) value = ConvertFromUTF16BE(ConvertToUTF16BE(value));
  return value;
}

// Appends a field to the line being written, after a Tab unless it is the line's first, as
// UTF-8: a line end of its own (CR LF, CR or LF) becomes "**", a Tab a blank, so that the field
// neither ends its record nor splits in two.
void AppendField(std::string& line, std::string_view value, bool first) {
  if (!first) line += '\t';
  std::string converted;
  if (!IsValidUTF8(value)) {
    converted = Utf8(std::string(value));
    value = converted;
  }
  // Copied in runs between the characters that change: a message may be a megabyte long.
  std::size_t at = 0;
  while (at < value.size()) {
    const std::size_t special = value.find_first_of("\t\r\n", at);
    // Without a special character left, the count reaches past the end: the rest is taken.
    line.append(value.substr(at, special - at));
    if (special == std::string_view::npos) break;
    at = special + 1;
    if (value[special] == '\t') {
      line += ' ';
      continue;
    }
    line += kLineEndInField;
    if (value[special] == '\r' && at < value.size() && value[at] == '\n') ++at;
  }
}

std::string Value(const RecordSet& records, int column) { return records.IdxField(column).StringValue(); }

// What a column of a message or call set is written as; every other set's columns are plain.
enum class Role { kPlain, kDate, kFlags, kAddress, kText, kDuration, kParts };

// The columns' roles, found once for the export: by name, the first of each rule that fits.
std::vector<Role> Roles(const std::vector<std::string>& names, Kind kind, int partsColumn) {
  std::vector<Role> roles(names.size(), Role::kPlain);
  for (std::size_t i = 0; i < names.size(); ++i) {
    const std::string& name = names[i];
    if (static_cast<int>(i) + 1 == partsColumn) {
      roles[i] = Role::kParts;
    } else if (kind != Kind::kMessage && kind != Kind::kCalls) {
      continue;
    } else if (Named(name, "date")) {
      roles[i] = Role::kDate;
    } else if (Named(name, "flags")) {
      roles[i] = Role::kFlags;
    } else if (Named(name, "address")) {
      roles[i] = Role::kAddress;
    } else if (kind == Kind::kMessage && Named(name, "text")) {
      roles[i] = Role::kText;
    } else if (kind == Kind::kCalls && Named(name, "duration")) {
      roles[i] = Role::kDuration;
    }
  }
  return roles;
}

// Appends the current record's line, its fields as the kind writes them. Written straight into
// the piece: a line and its fields are not gathered apart first, as an export has many of them.
void AppendRecord(std::string& out, const RecordSet& records, const std::vector<Role>& roles, Kind kind,
                  const RecordText::NameLookup& nameFor, int partsColumn, PageDates& dates) {
  bool first = true;
  for (int i = 1; i <= static_cast<int>(roles.size()); ++i) {
    const Role role = roles[static_cast<std::size_t>(i - 1)];
    if (role == Role::kParts) continue;
    std::string value = Value(records, i);
    switch (role) {
      case Role::kDate:
        // The date's text is ASCII of digits, "-", ":" and a blank: nothing to clean.
        if (!first) out += '\t';
        first = false;
        PageDates::AppendSQLDateTime(out, dates.Read(value));
        continue;
      case Role::kFlags:
        if (kind == Kind::kMessage) {
          value = LeadingInteger(value) % 2 != 0 ? "OUT" : "IN";
        } else if (value == "5") {
          value = "OUT";
        } else {
          value = LeadingInteger(records.Field("duration").StringValue()) != 0 ? "IN" : "MISSED";
        }
        break;
      case Role::kAddress: {
        // The number as stored: a file is read by programs that dial or match it, and the
        // screen's form (the phone-format preference) can drop digits' grouping and country code.
        const std::string person = value.empty() ? std::string() : nameFor(value);
        AppendField(out, value, first);
        first = false;
        value = person;
        break;
      }
      case Role::kText: {
        // A multimedia message keeps its words in its text parts, the message's own text empty.
        const std::string parts = partsColumn > 0 ? Value(records, partsColumn) : std::string();
        if (!parts.empty()) value = value.empty() ? parts : value + " " + parts;
        value = RecordText::MessageText(value);
        break;
      }
      case Role::kDuration:
        value = RecordText::SecondsToMinutes(LeadingInteger(value));
        break;
      default:
        break;
    }
    AppendField(out, value, first);
    first = false;
  }
  out += kRecordEnd;
}

std::string Joined(const std::vector<std::string>& fields) {
  std::string line;
  for (std::size_t i = 0; i < fields.size(); ++i) {
    if (i > 0) line += '\t';
    line += fields[i];
  }
  line += kRecordEnd;
  return line;
}

// The 1-based position of a message set's "parts" column when the set has a "text" column to
// write it into; 0 otherwise (a "parts" column is then an ordinary one).
int PartsColumn(const std::vector<std::string>& names, Kind kind) {
  if (kind != Kind::kMessage) return 0;
  int parts = 0;
  bool text = false;
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (parts == 0 && Named(names[i], "parts")) parts = static_cast<int>(i) + 1;
    text = text || Named(names[i], "text");
  }
  return text ? parts : 0;
}

std::string HeaderLine(const std::vector<std::string>& names, Kind kind, int partsColumn) {
  std::vector<std::string> fields;
  for (std::size_t i = 0; i < names.size(); ++i) {
    const std::string& name = names[i];
    if (static_cast<int>(i) + 1 == partsColumn) continue;
    std::string field;
    AppendField(field, name, true);
    fields.push_back(std::move(field));
    if ((kind == Kind::kMessage || kind == Kind::kCalls) && Named(name, "address"))
      fields.emplace_back("name");
  }
  return Joined(fields);
}

// The 1-based position of a notes set's "note_id" column; 0 when it has none.
int NoteIdColumn(const std::vector<std::string>& names) {
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (Named(names[i], "note_id")) return static_cast<int>(i) + 1;
  }
  return 0;
}

// Appends a note's block to `out`: its values each behind a line end, the block's leading white
// space dropped; its lines end as the platform's do, the block itself with CR LF. The "data"
// column's text is the whole body `bodyFor` reads by the note's "note_id" when both are there. A
// note text as long as a piece goes to `sink` by itself (after what `out` held), so that a note of
// megabytes is not copied into the piece as well.
void AppendNoteBlock(std::string& out, const RecordSet& records, const std::vector<std::string>& names,
                     int noteIdColumn, const RecordText::BodyFor& bodyFor, const RecordText::Sink& sink) {
  const std::string eol = EndOfLine();
  bool started = false;
  const auto append = [&](std::string_view text) {
    if (!started) {
      const std::size_t first = text.find_first_not_of(" \t\r\n");
      if (first == std::string_view::npos) return;
      text.remove_prefix(first);
      started = true;
    }
    if (text.size() < kPieceSize) {
      out += text;
      return;
    }
    if (!out.empty()) sink(out);
    out.clear();
    sink(text);
  };
  for (int i = 1; i <= static_cast<int>(names.size()); ++i) {
    const std::string& name = names[static_cast<std::size_t>(i - 1)];
    append(eol);
    if (Named(name, "summary") || Named(name, "note_id") || Named(name, "device_id")) continue;
    if (Named(name, "data")) {
      std::string body =
          bodyFor && noteIdColumn > 0 ? bodyFor(Value(records, noteIdColumn)) : Value(records, i);
      append(kNoteRule);
      append(eol);
      append(RecordText::NoteText(Utf8(std::move(body))));
      append(eol);
      append(eol);
      continue;
    }
    const std::string value = Utf8(Value(records, i));
    if (Named(name, "creation_date")) {
      // The phone's own count of seconds since 2001 (UTC), shown on the local clock.
      append(MyLocalizableStrings::kLexCreated() + " " + iPhoneDate::FromPhoneSeconds(value).SQLDateTime());
    } else if (Named(name, "modification_date")) {
      // The archive's stamp of its copy, written on the local clock.
      append(MyLocalizableStrings::kLexModified() + " " + PhoneDate(value));
    } else {
      append(ReplaceLineEndings(value, eol));
    }
  }
  out += kRecordEnd;
}

}  // namespace

std::string RecordText::NoteText(std::string html) {
  // The strip decodes "&amp;" itself; kept as a reference until the one decoding after it, an
  // escaped reference such as "&amp;lt;" reads as written ("&lt;"), as on the note's page.
  std::string kept;
  kept.reserve(html.size());
  for (std::size_t i = 0; i < html.size(); ++i) {
    if (html[i] == '&' && AsciiCIEquals(std::string_view(html).substr(i, 5), "&amp;")) {
      kept += "&#38;";
      i += 4;
    } else {
      kept += html[i];
    }
  }
  // Each step lets go of the text before it: a note may be many megabytes long.
  html = std::string();
  std::string text = StringTools::HTMLstrip(kept);
  kept = std::string();
  text = DecodeHtmlReferences(text);
  return ReplaceLineEndings(text, EndOfLine());
}

std::string RecordText::MessageText(std::string_view text) {
  // The marker is ASCII, so an ASCII-only comparison finds it without shifting any byte offset;
  // it begins with a backslash, which has no other case, so only a backslash can start it.
  for (std::size_t at = text.find(kInlinePicture.front());
       at != std::string_view::npos && at + kInlinePicture.size() <= text.size();
       at = text.find(kInlinePicture.front(), at + 1)) {
    if (AsciiCIEquals(text.substr(at, kInlinePicture.size()), kInlinePicture))
      return std::string(text.substr(0, at));
  }
  return std::string(text);
}

std::string RecordText::SecondsToMinutes(long long seconds) {
  const bool negative = seconds < 0;
  const unsigned long long magnitude =
      negative ? 0ULL - static_cast<unsigned long long>(seconds) : static_cast<unsigned long long>(seconds);
  const unsigned long long rest = magnitude % 60;
  return (negative ? "-" : "") + std::to_string(magnitude / 60) + (rest < 10 ? ":0" : ":") +
         std::to_string(rest);
}

bool RecordText::Write(RecordSet& records, std::string_view kindText, const NameLookup& nameFor,
                       const Progress& progress, const Sink& sink, const BodyFor& bodyFor) {
  const Kind kind = KindOf(kindText);
  std::vector<std::string> names;
  for (int i = 1; i <= records.FieldCount(); ++i) names.push_back(records.IdxField(i).Name());
  const int partsColumn = PartsColumn(names, kind);

  // Lines gather into pieces of about kPieceSize bytes, so the sink is called rarely and the
  // memory held stays the same however many records there are.
  std::string piece(kByteOrderMark);
  piece.reserve(kPieceSize + 4096);
  const int noteIdColumn = kind == Kind::kNotes ? NoteIdColumn(names) : 0;
  if (kind == Kind::kNotes) {
    // The empty line before the first note ends as the notes' own lines do.
    piece += EndOfLine();
  } else {
    piece += HeaderLine(names, kind, partsColumn);
  }
  const std::vector<Role> roles = Roles(names, kind, partsColumn);
  // The zone is read once for the export, not once per date.
  PageDates dates;
  const int total = records.RecordCount();
  int done = 0;
  records.MoveFirst();
  while (!records.IsEOF()) {
    if (progress && !progress(done, total)) return false;
    if (kind == Kind::kNotes) {
      AppendNoteBlock(piece, records, names, noteIdColumn, bodyFor, sink);
    } else {
      AppendRecord(piece, records, roles, kind, nameFor, partsColumn, dates);
    }
    if (piece.size() >= kPieceSize) {
      sink(piece);
      piece.clear();
    }
    records.MoveNext();
    ++done;
  }
  if (!piece.empty()) sink(piece);
  return true;
}

std::optional<std::string> RecordText::Build(RecordSet& records, std::string_view kindText,
                                             const NameLookup& nameFor, const Progress& progress,
                                             const BodyFor& bodyFor) {
  std::string text;
  if (!Write(
          records, kindText, nameFor, progress, [&text](std::string_view bytes) { text += bytes; }, bodyFor))
    return std::nullopt;
  return text;
}

std::optional<std::vector<RecordText::Card>> RecordText::Cards(RecordSet& records, const CardFor& cardFor,
                                                               const Progress& progress) {
  std::vector<Card> cards;
  const int total = records.RecordCount();
  records.MoveFirst();
  if (!records.IsEOF() && !records.Field("ROWID")) {
    throw NilObjectException("RecordText.Cards: the records have no ROWID column");
  }
  cards.reserve(static_cast<std::size_t>(total));
  for (int done = 0; !records.IsEOF(); records.MoveNext(), ++done) {
    if (!progress(done, total)) return std::nullopt;
    const std::string rowid = records.Field("ROWID").StringValue();
    cards.push_back({SafeNames::SafeFileName(rowid, ".vcf"), Trim(cardFor(rowid)) + std::string(kRecordEnd)});
  }
  return cards;
}

}  // namespace qrv
