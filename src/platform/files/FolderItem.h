#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/files/BinaryStream.h"
#include "platform/files/TextInputStream.h"
#include "platform/files/TextOutputStream.h"
#include "platform/runtime/Object.h"
#include "platform/time/Date.h"

namespace qrv {

class FolderItem;
using FolderItemPtr = std::shared_ptr<FolderItem>;

// A place in the file system, named by an absolute path, whether or not something is there.
//
// Paths. An item holds one normalised absolute path: no repeated "/", no "." or ".." parts (a
// ".." takes away the part before it, as text, without asking the file system), and no trailing
// "/" except for the root "/" itself. NativePath and AbsolutePath both give that text, and
// FromPath of it gives the same item back, whatever bytes the names hold (blanks, quotes,
// non-ASCII). URLPath is "file://" + the path with every byte other than A-Z a-z 0-9 - . _ ~ /
// percent-escaped (upper-case hex); a folder's URL path ends in "/". ShellPath is the path in
// single quotes for a POSIX shell.
//
// Names. Child(name) and renaming accept one name: not empty, not "." or "..", without "/" or
// NUL. Child of any other name gives nil, so a name can never reach outside its folder.
//
// Symbolic links. An item that is a link stands for the link itself where the entry matters
// (Exists, Alias, Name, Delete, CopyFileTo and MoveFileTo copy or move the link, never its
// target), and for what it leads to where content matters (Directory, Count/Item, Length, dates,
// opening, IsReadable/IsWriteable). TrueItem gives the item the link finally leads to. Creating
// a file is the exception: a link in the file's place is refused (kAccessDenied) and left as it
// is, so that nobody can steer a write elsewhere by planting one.
//
// Listing. Count and Item(i) are 1-based over the folder's entries ("." and ".." excepted,
// hidden entries included), sorted by name bytewise. Count reads the folder afresh every time
// and keeps that listing; Item(i) answers from the kept listing (reading the folder only when
// none is kept), so a loop of Item(i) over a large folder reads it once. The listing is dropped
// when this object changes the folder (creating, deleting, renaming, copying or moving into it);
// changes made through other objects show at the next Count.
//
// Errors. Operations that change the file system return true on success and set LastErrorCode
// (0 on success); the opening functions give nil on failure and set it as well. Nothing here
// raises for a file-system failure. The codes:
//   0   kNoError
//   100 kDestDoesNotExist   the folder that should receive the item does not exist
//   101 kFileNotFound       the item (or a folder on its path) does not exist
//   102 kAccessDenied       permission denied, read-only file system, or a folder opened as a file
//   103 kNotEnoughMemory    the system ran out of memory
//   104 kFileInUse          the item is busy (a mount point, a running program)
//   105 kInvalidName        a name that cannot name an item, a folder copied or moved into
//                           itself, or a modification time out of range
//   106 kDestinationExists  the destination is taken; nothing is ever overwritten
//   107 kFolderNotEmpty     Delete of a folder that still holds entries
//   108 kIOError            any other failure of the system (disk full, I/O error, ...)
class FolderItem : public Object {
public:
  enum ErrorCode : int {
    kNoError = 0,
    kDestDoesNotExist = 100,
    kFileNotFound = 101,
    kAccessDenied = 102,
    kNotEnoughMemory = 103,
    kFileInUse = 104,
    kInvalidName = 105,
    kDestinationExists = 106,
    kFolderNotEmpty = 107,
    kIOError = 108,
  };

  // The item at an absolute path; nil for an empty or relative path or one holding NUL.
  static FolderItemPtr FromPath(const std::string& absolutePath);

  // Paths (see above). AbsolutePath is the same text as NativePath.
  const std::string& NativePath() const { return path_; }
  const std::string& AbsolutePath() const { return path_; }
  std::string URLPath() const;
  std::string ShellPath() const;

  // The last part of the path ("/" for the root).
  std::string Name() const;
  // Renames the item in its folder; this object then names the renamed item. Refuses a name that
  // is taken (kDestinationExists) and an invalid name (kInvalidName).
  [[nodiscard]] bool Name(const std::string& newName);
  // Renames the item in its folder onto newName, replacing a file or link that bears that name in
  // one step (rename(2)): whoever opens the name finds the old file or the new one, never neither
  // nor a part. A folder of that name is refused (kDestinationExists) and left as it is, as is an
  // invalid name (kInvalidName).
  [[nodiscard]] bool RenameReplacing(const std::string& newName);

  // nil for the root.
  FolderItemPtr Parent() const;
  // nil for an invalid name (see above).
  FolderItemPtr Child(const std::string& name) const;
  // The item a relative path ("Images/TopLeft.png") names inside this folder, whatever the letter
  // case of its names, as a case-insensitive file system finds it: each name is taken as it is
  // when an entry bears it exactly, else as the first entry (in name order) equal to it ignoring
  // case. nil when the path is empty or absolute or holds an invalid name (so no "." or ".."),
  // when nothing matches, and when what matches lies outside this folder once every link on the
  // way is followed: an item found is always inside the folder.
  FolderItemPtr FindIgnoringCase(const std::string& relativePath) const;

  bool Exists() const;
  bool Directory() const;
  bool IsReadable() const;
  bool IsWriteable() const;
  // False for names that begin with ".".
  bool Visible() const;
  bool Alias() const;
  bool IsSymlink() const { return Alias(); }
  // The item the link finally leads to (a fresh item of the same path when this is no link);
  // nil for a link that leads nowhere.
  FolderItemPtr TrueItem() const;

  int Count();
  // nil when the index is outside 1..Count.
  FolderItemPtr Item(int index);

  // Bytes of a file (64-bit); 0 for a folder or a missing item.
  int64_t Length() const;

  // Seconds since 1970-01-01 UTC; nullopt when the item is missing. The creation time is the
  // file system's birth time, or the modification time where the file system keeps none.
  std::optional<double> CreationUnixTime() const;
  std::optional<double> ModificationUnixTime() const;
  bool SetModificationUnixTime(double seconds);
  // The same as dates on the local clock; nil when the item is missing.
  DatePtr CreationDate() const;
  DatePtr ModificationDate() const;
  // Sets the modification time to the date's instant; false when the item is missing.
  bool ModificationDate(const Date& date);

  // Remembered by this object only: Linux files have no such flag, and nothing here consults it.
  bool Locked() const { return locked_; }
  void Locked(bool value) { locked_ = value; }

  // A file, a link or an empty folder.
  [[nodiscard]] bool Delete();
  // Makes the folder (its parent must exist). An existing folder is left as it is and counts as
  // success; an existing file gives kDestinationExists.
  [[nodiscard]] bool CreateAsFolder();
  // Makes the folder for the running user alone (IsPrivateFolder), whatever the umask. An
  // existing item counts as success only when it is such a folder already; anything else there,
  // a link included, gives kAccessDenied and is left as it is.
  [[nodiscard]] bool CreateAsPrivateFolder();
  // True for a folder, not a link to one, that belongs to the running user and that nobody else
  // may read, write or enter: mode 0700.
  bool IsPrivateFolder() const;
  // Takes the folder as the running user's alone, where others could have put it or something in
  // it (a folder at the root of a file system that others may write): one that is not there is
  // made as CreateAsPrivateFolder makes it; one that is there counts only when it is a folder, not
  // a link, of the running user's that nobody else may write in (OthersMayWriteIn), and is then
  // made private (mode 0700). Anything else gives kAccessDenied and is left as it is.
  [[nodiscard]] bool TakeAsPrivateFolder();
  // True when someone other than the running user and the super-user may add, remove or rename
  // entries in the item: its mode lets its group or everyone write, or another user owns it. The
  // item is judged as it stands, a link as the link; false for a missing item.
  bool OthersMayWriteIn() const;
  // Makes a new private folder in this folder, named `prefix` followed by six characters that
  // no existing item's name has; nil when it cannot (LastErrorCode of this object tells why).
  [[nodiscard]] FolderItemPtr CreateUniquePrivateFolder(const std::string& prefix);
  // Copies the item: into `target` under its own name when target is a folder, else to the name
  // `target` gives. Folders are copied with everything in them, links as links; file modes and
  // modification times are kept. An existing destination is never overwritten
  // (kDestinationExists); a failed copy leaves nothing behind.
  [[nodiscard]] bool CopyFileTo(const FolderItemPtr& target);
  // Moves the item by the same rules. Within one file system this is a rename; across file
  // systems the item is copied and then removed. This object keeps naming the old place.
  [[nodiscard]] bool MoveFileTo(const FolderItemPtr& target);

  // Creates (or empties) the file, open for reading and writing; a link in its place is refused
  // (kAccessDenied). The type code is accepted for the callers' sake and ignored: Linux files
  // have none.
  [[nodiscard]] BinaryStreamPtr CreateBinaryFile(const std::string& type = std::string());
  [[nodiscard]] BinaryStreamPtr OpenAsBinaryFile(bool write = false);
  // Creates the file only when nothing is in its place (a file, folder or link there gives
  // kDestinationExists), open for reading and writing.
  [[nodiscard]] BinaryStreamPtr CreateNewBinaryFile();
  // Creates (or empties) the file as CreateBinaryFile does.
  [[nodiscard]] TextOutputStreamPtr CreateTextFile(bool byteOrderMark = false);
  [[nodiscard]] TextInputStreamPtr OpenAsTextFile();

  int LastErrorCode() const { return lastError_; }

  // Maps a system error number to the codes above; `creating` tells that a missing folder on the
  // path is the destination's (kDestDoesNotExist) rather than the item's (kFileNotFound).
  static int ErrorCodeFor(int systemError, bool creating = false);

private:
  struct PathKey {
    explicit PathKey() = default;
  };

public:
  // Made only by FromPath and the navigation functions, which normalise the path first.
  FolderItem(PathKey, std::string normalisedPath);

private:
  static FolderItemPtr Make(std::string normalisedPath);

  bool Fail(int code);
  bool Succeed();
  void DropListing();
  // Where a copy or move of this item to `target` lands; nullopt (and LastErrorCode) when it
  // cannot.
  std::optional<std::string> DestinationFor(const FolderItemPtr& target);

  std::string path_;
  bool locked_ = false;
  int lastError_ = kNoError;
  std::optional<std::vector<std::string>> listing_;
};

// Same as FolderItem::FromPath.
FolderItemPtr GetFolderItem(const std::string& absolutePath);

// True when `item` names something that is there; false for a null item too (a child whose name
// was refused), so a caller asks once.
inline bool Exists(const FolderItemPtr& item) { return item && item->Exists(); }

}  // namespace qrv
