#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "platform/files/FolderItem.h"

namespace qrv {
class Database;
}

namespace qrv {

// Replaces what a person wrote or is known by in one device's data, so that a proxy of a backup
// shows how it is built and nothing of whom it is about.
//
// Texts become "<column> <row id>". Phone numbers and e-mail addresses go through one map per
// device (one scrubber per device): every writing of a number with the same last seven digits
// becomes the same made-up "+999…" number, every address (ignoring letter case) the same
// "pN@example.invalid", and every device identifier the same made-up one, so conversations,
// contacts and an archive's devices keep their shape. Kept as they are:
// integers, reals, NULLs, versions and short counts written as text ("1.7"), MIME types, address-book labels
// ("_$!<Mobile>!$_") and SQLite's own tables. Blobs are emptied, except property lists, which are
// scrubbed (Plist); one that does not read is emptied with a log line.
class ProxyScrubber {
public:
  // The made-up value for one text found in `column` of row `rowid`.
  std::string Text(const std::string& text, const std::string& column, long long rowid);
  std::string Number(const std::string& text);
  std::string Email(const std::string& text);
  // A device identifier (40 hexadecimal digits) becomes one made-up identifier, so that rows
  // that name a device still name the same one.
  std::string Identifier(const std::string& text);

  // A property list with its texts scrubbed as a column's are, each under its key ("<key> <n>",
  // n counting the texts replaced in this list), and its data values emptied, except those that
  // hold property lists themselves, which are scrubbed alike (to a bounded depth). Dates,
  // numbers, Booleans and keys stay, as do the texts of keys that say how a backup is built
  // (KeptKey). Written back in the form it was read: binary when the bytes begin "bplist", XML
  // otherwise. nullopt when the bytes do not read as a property list.
  std::optional<std::string> Plist(const std::string& bytes);
  static bool LooksLikePlist(std::string_view bytes);
  static bool KeptKey(const std::string& key);

  static bool LooksLikeNumber(const std::string& text);
  static bool LooksLikeEmail(const std::string& text);
  static bool KeptAsIs(const std::string& text);

  // Texts of `column` in `table` become "<label> <row id>" instead of "<column> <row id>".
  void Label(const std::string& table, const std::string& column, const std::string& label);

  // Writes a scrubbed copy of the SQLite database `source` as `target` (which must not exist):
  // the source is copied to a private temporary file and scrubbed there, then written out by
  // VACUUM INTO, so that no freed page or journal of the copy carries an old text. The source is
  // only read. False, with nothing left at `target`, when the file is no database this can
  // scrub (a table without row ids, a trigger that refuses the update, junk with the header).
  // Raises IOException, with nothing left at `target`, when the copy or the target cannot be
  // written (a full disk).
  bool ScrubDatabase(const FolderItemPtr& source, const FolderItemPtr& target);

private:
  bool ScrubColumn(Database& db, const std::string& table, const std::string& column);
  bool ScrubPlists(Database& db, const std::string& table, const std::string& column);
  std::optional<std::string> Plist(const std::string& bytes, int depth);

  std::map<std::string, std::string> numbers_;
  std::map<std::string, std::string> emails_;
  std::map<std::string, std::string> identifiers_;
  std::map<std::pair<std::string, std::string>, std::string> labels_;
};

}  // namespace qrv
