#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// What the file viewers work out before they touch a window: where a backed-up file lies, what
// kind of file it is and which viewer shows it, and the text of the hash comparison. Pure: no
// device, no window, no file is read here.
namespace qrv::fileviewer {

// The text a file-tree read gives for a path that names nothing.
inline constexpr std::string_view kMissing = "Not Found";

// The tree path with its first "Domain/" made "Domain-" and then its first "/Files/" removed:
// "/Files/HomeDomain/Library/SMS/sms.db" gives "HomeDomain-Library/SMS/sms.db", the text whose
// SHA-1 names the backed-up item.
std::string HashingKey(const std::string& treePath);

// The name a backup of that version gives the item of a tree path: the 40 lower-case hex digits
// of the hashing key's SHA-1, then ".mdbackup" below 20000, ".mddata" below 40000, nothing after.
std::string DerivedBackupName(const std::string& treePath, std::int32_t versionInt);

// Whether a text is one plain name of a folder's child: not empty, not "." or "..", no "/" and
// no NUL. A tree value that is not one must never be joined to the backup folder.
bool IsPlainName(std::string_view name);

// Where the data file of a tree path lies and the path its record is given.
struct DataLocation {
  // The child of the backup folder that holds the file.
  std::string itemName;
  // The record's path text: the tree path without its first "Files/" for an "mbdb" backup; for
  // the other forms "" when the tree named the item and the hashing key when it was derived.
  std::string recordPath;
  // The tree's value was used (false: derived, also when the value was no plain name).
  bool fromTree = false;
};

// `treeValue` is the tree's text at the path (kMissing when it names nothing).
DataLocation Locate(const std::string& treePath, const std::string& treeValue, std::int32_t versionInt,
                    const std::string& backupFormat);

// The kind key of a file name: "." and the upper-cased text after its last "." when it holds one,
// else "-" and the upper-cased text after its last "-" (the whole name when there is none).
std::string KindKey(const std::string& dataname);

enum class View { Image, Sound, Plist, Export };

// The viewer for a kind key: pictures (.BTH .THM .JPG .JPEG .PNG -PREVIEW), sounds (.M4A .MP3
// .AMR), property lists (.PLIST); every other key goes to the export.
View ViewFor(const std::string& kindKey);

// The most of the recorded value that the hash alert shows: a SHA-1 is forty bytes, but the value
// is the backup's to write, and one of a kilobyte stood above the hash on disk as a name did and
// pushed it out of the narrow alert. Room for a hash of any kind in use, written in hex.
inline constexpr std::size_t kHashTextBytes = 128;
// The most of the file's name that it shows: a phone's longest name. The name stands above both
// hashes in the narrow alert, so a longer one would push them, the point of the alert, out of view.
inline constexpr std::size_t kHashNameBytes = 255;

// The comparison shown by the hash alert, its line breaks written as the two characters "\n":
// name, blank line, "SHA1 in Manifest:", the recorded value, blank line, "SHA1 On Disk:" and the
// value on disk (or what stands in its place). A name longer than kHashNameBytes, or a recorded
// value longer than kHashTextBytes, shows its first part, cut on a character, and after it how
// much of how much that is ("(first 254 bytes of 3.0 MB)"). The name is marked as a quoted text
// (platform/text/QuotedText.h).
std::string HashDialogText(const std::string& dataname, const std::string& recorded,
                           const std::string& onDisk);

// The alert text with every "\n" pair replaced by a real line end.
std::string WithLineEnds(const std::string& alertText, std::string_view lineEnd);

// The private copy's name of a played sound: the hex SHA-1 of what identifies the file (its data
// file's path) and the kind in lower case ("...5e1.m4a"), so that no name from a backup ever
// becomes a file name.
std::string SoundCopyName(const std::string& identity, const std::string& kindKey);

// The camera folder of a device of that version, as a tree path ending in "/".
std::string CameraRollFolder(std::int32_t versionInt);

// The raw text viewer reads no more than this of a file.
inline constexpr std::int64_t kRawLimit = 4 * 1024 * 1024;
// The largest file played as a sound: a phone's recordings are a few megabytes; anything of
// gigabytes named as one is refused before it is copied for the player.
inline constexpr std::int64_t kLargestSound = std::int64_t{256} * 1024 * 1024;

// Bytes of a file as text to show: kept when they are UTF-8, else every byte taken as Latin-1;
// NUL shown as U+2400 either way, so the text field never ends early. When the bytes were `cut`
// by the read limit, a multi-byte sequence left incomplete at their end is left out.
std::string RawDisplayText(std::string_view bytes, bool cut = false);

// A byte count as people read it: "512 bytes", "3.5 KB", "4.0 MB", "2.0 GB" (1024 based).
std::string SizeText(std::int64_t bytes);

// The raw viewer's title: the caller's title, with "(first 4 MB of 2.0 GB)" after it when only
// the first kRawLimit bytes of a longer stream are shown.
std::string RawTitle(const std::string& title, std::int64_t totalBytes);

}  // namespace qrv::fileviewer
