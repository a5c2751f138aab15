#pragma once

#include <functional>
#include <string>

#include "platform/db/Database.h"
#include "platform/files/BinaryStream.h"
#include "platform/files/FolderItem.h"

namespace qrv {

class bplist;

// The pieces of data access that a backup record and a backup manifest share.
namespace BackupDataAccess {

// The bytes of the data value at `key`: a data value read in full gives its stream; one that
// was skipped while reading the binary list (its place text "offset/length/...") is read now from
// the list's file by bplist::ReadSkippedData, which refuses a place outside the file and a value
// of more than bplist::kMaxPlistFileBytes before reading it (UnsupportedFormatException).
// IOException when the file cannot be read. nullptr when the key holds neither.
BinaryStreamPtr ReadDataValue(const bplist& list, const std::string& key);

// The name of a new temporary copy in `folder`: "QRVtemp", the folder's item count plus one in at
// least three digits, "-" and `dataname`. A name that is in use is never taken: the number goes
// up until the name is free, so no other copy (maybe an open database) is ever deleted.
std::string FreeTempName(const FolderItemPtr& folder, const std::string& dataname);

// Writes the stream's bytes into a new temporary copy in the application's temporary folder and
// returns it; the item names a file that does not exist when it could not be written, and is
// nullptr when no name can be formed. `logPrefix` heads the log lines ("QRVmdbackup.Datafile").
FolderItemPtr MakeTempCopy(const BinaryStreamPtr& data, const std::string& dataname,
                           const std::string& logPrefix);

// The temporary data file of a record or manifest: logs the request ("QRVmdbackup.Datafile GET
// <name>@<folder of origfile>"), then writes the bytes `data` gives into a new temporary copy as
// MakeTempCopy does.
FolderItemPtr MakeDatafile(const FolderItemPtr& origfile, const std::string& name,
                           const std::function<BinaryStreamPtr()>& data, const std::string& dataname);

// Copies the data file to `destination`, or into it (as `dataname`) when it is a folder; nothing
// when either is missing.
void CopyDataTo(const FolderItemPtr& data, const std::string& dataname, const FolderItemPtr& destination);

// A new, unconnected connection for data named `dataname`: a QRVAddressBook for
// "AddressBook.sqlitedb", else a plain database.
DatabasePtr NewDatabase(const std::string& dataname);

// How copying a data file into a database in memory ended.
enum class MemoryCopy {
  Copied,        // every table of the file is in the database
  NotADatabase,  // no file, or one that does not connect as an SQLite database; nothing copied
  Failed,        // the file connected but the copy failed (a table refused, an error)
};

// The one copy into memory that a record and a manifest share: fills `target`, a new connection
// without a file (NewDatabase), with every table of the database in `file` (nullptr allowed) by
// Util_CopyDatabase, through a read-only connection that is closed again; the file is locked while
// it is read. The outcome is logged unless the copy worked: "Couldnt connect to <dataname>" for
// a file that is no database, "Main.Util_MemDB Error: <dataname>" for a failed copy. The target is named
// `dataname`. What a caller hands back for each outcome is its own choice.
MemoryCopy CopyIntoMemory(const FolderItemPtr& file, Database& target, const std::string& dataname);

// True when the list holds a document with a root element (a stream that is no property list
// can leave an empty document behind).
bool HasDocument(const bplist& list);

// The last "/"-separated field of a path ("" for an empty path or one ending in "/").
std::string LastField(const std::string& path);

// True when the item is a regular file, or a link that leads to one. A folder, a device (whose
// content may never end) or a pipe (whose opening may wait forever) is no data file.
bool IsRegularFile(const FolderItemPtr& item);

// True when the item, with every link on its way resolved, lies below the folder (also resolved).
// False when either cannot be resolved. A backup is somebody else's folder: a link in it must not
// lead reads to the user's own files.
bool LiesInside(const FolderItemPtr& item, const FolderItemPtr& folder);

// True when the item is a regular file itself, not a link (whatever it leads to), nor a folder,
// pipe or device: what every file read from inside a backup folder must be (its index files, its
// records, its data files). A link in somebody else's backup may lead into another backup, whose
// identity and file names it would then show, or to any file of the user's.
bool IsOwnFile(const FolderItemPtr& item);

// The file `name` of a backup folder when it is one of its own (IsOwnFile); nullptr when there is
// none. One that is there but is no file of its own (a link, a folder, a pipe) is logged once as
// "<logPrefix> <name> of <folder> is no file of the backup" and answered with nullptr too, unless
// `refused` is given: it is then set, and nothing is logged.
FolderItemPtr OwnFile(const FolderItemPtr& folder, const std::string& name, const std::string& logPrefix,
                      bool* refused = nullptr);

// True when the record file lies in one of the program's own "ufed_N" folders of the temporary
// folder: only there are alias records the program's own, written by the UFED import.
bool InOwnUfedFolder(const FolderItemPtr& record);

}  // namespace BackupDataAccess

}  // namespace qrv
