#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/files/FolderItem.h"

namespace qrv {
class Database;
}

namespace qrv {

// Replaces what a person wrote or is known by in one device's data, so that a proxy of a backup
// shows how it is built and nothing of whom it is about.
//
// Texts become "<column> <row id>", whatever they look like. Phone numbers and e-mail addresses go
// through one map per device (one scrubber per device): every writing of a number with the same
// last seven digits becomes the same made-up "+999…" number, every address (ignoring letter case)
// the same "pN@example.invalid", and every device identifier the same made-up one, so
// conversations, contacts and an archive's devices keep their shape. The only texts kept are
// those of the few columns known to hold the system's words (KeptInColumn: content types, the
// address book's own labels and keys, the archive's schema version), and only in that form.
// Integers and reals are kept where the column is declared numeric (dates, flags, keys); in a
// column of no declared type one of five digits or more may be a phone number and is mapped as
// one. Blobs are emptied, except property lists, which are scrubbed (Plist); one that does not
// read is emptied with a log line. The schema keeps its shape but not its literals (defaults,
// checks, the texts of views and triggers), nor its comments.
class ProxyScrubber {
public:
  // The made-up value for one text found in `column` of row `rowid`.
  std::string Text(const std::string& text, const std::string& column, long long rowid);
  std::string Number(const std::string& text);
  std::string Email(const std::string& text);
  // A device identifier (40 hexadecimal digits) becomes one made-up identifier, so that rows
  // that name a device still name the same one.
  std::string Identifier(const std::string& text);
  // A number that may be a phone number (five digits or more) becomes the digits of its made-up
  // number; a shorter one stays.
  long long Integer(long long value);
  // A backup domain: the system's own domains stay; an application's (or any other) becomes a
  // made-up one of the same kind ("AppDomain-com.example.app1"), one per source domain.
  std::string Domain(const std::string& domain);

  // A property list with its texts scrubbed as a column's are, each under its key ("<key> <n>",
  // n counting the texts replaced in this list), its integers as Integer maps them, its keys
  // renamed ("key <n>") where they may name someone (KeptKeyName), and its data values emptied,
  // except those that hold property lists themselves, which are scrubbed alike (to a bounded
  // depth). Dates, reals and Booleans stay, as do the values of keys that say how a backup is
  // built where they have that key's form (KeptValue); a domain's is mapped (Domain). Written
  // back in the form it was read: binary when the bytes begin "bplist", XML otherwise. nullopt
  // when the bytes do not read as a property list.
  std::optional<std::string> Plist(const std::string& bytes);
  static bool LooksLikePlist(std::string_view bytes);

  // The value of a key that says how a backup or an archived object is built ("Version",
  // "Product Type", "$classname" ...) when it has that key's form; false for any other key.
  static bool KeptValue(const std::string& key, const std::string& value);
  // A key of a property list that is a word of a program rather than a name, a number or an
  // address: letters, digits, blanks and "_-.$:" with fewer than five digits.
  static bool KeptKeyName(const std::string& key);
  // A text of `column` in `table` kept as it is: the column is one of the few known to hold
  // content types, the address book's labels and keys, or the archive's schema version, and the
  // text has that form.
  static bool KeptInColumn(const std::string& table, const std::string& column, const std::string& text);
  // The file name's extension (from its last "."), kept only when it is one of a short list of
  // known ones (".db", ".plist", ".jpg" ...); "" for any other.
  static std::string KnownExtension(const std::string& name);

  static bool LooksLikeNumber(const std::string& text);
  static bool LooksLikeEmail(const std::string& text);
  // A version written as text: digits and stops, fewer than five digits ("1.7", "4.2.1").
  static bool LooksLikeVersion(const std::string& text);

  // A schema statement with its literals emptied ('' for a text, x'' for a blob, 0 for a number
  // of five digits or more) and its comments dropped; names (quoted or not) stay.
  static std::string ScrubbedSchema(const std::string& sql);

  // Texts of `column` in `table` become "<label> <row id>" instead of "<column> <row id>".
  void Label(const std::string& table, const std::string& column, const std::string& label);

  // Writes a scrubbed copy of the SQLite database `source` as `target` (which must not exist):
  // the source is copied to a private temporary file and scrubbed there (its triggers taken off
  // while its rows are scrubbed and put back scrubbed, so none of them copies an old value
  // elsewhere), then written out by VACUUM INTO, so that no freed page or journal of the copy
  // carries an old text. The source is only read. False, with nothing left at `target`, when the
  // file is no database this can scrub (a table without row ids or whose every name for its row
  // id is taken by a column, a default that is no plain literal, a schema that does not read
  // again once scrubbed, junk with the header). Raises IOException, with nothing left at
  // `target`, when the copy or the target cannot be written (a full disk).
  bool ScrubDatabase(const FolderItemPtr& source, const FolderItemPtr& target);

private:
  struct Column;
  bool ScrubColumn(Database& db, const std::string& table, const Column& column, const std::string& rowid);
  bool ScrubPlists(Database& db, const std::string& table, const std::string& column,
                   const std::string& rowid);
  bool ScrubNumbers(Database& db, const std::string& table, const std::string& column);
  bool ScrubTables(Database& db);
  bool ScrubSchema(Database& db, const std::string& file);
  std::optional<std::string> Plist(const std::string& bytes, int depth);

  std::map<std::string, std::string> numbers_;
  std::map<std::string, std::string> emails_;
  std::map<std::string, std::string> identifiers_;
  std::map<std::string, std::string> domains_;
  std::map<std::pair<std::string, std::string>, std::string> labels_;
  // The triggers taken off while the rows are scrubbed: name and statement.
  std::vector<std::pair<std::string, std::string>> triggers_;
};

}  // namespace qrv
