#pragma once

#include <memory>
#include <string>

#include "backup/index/DeviceServices.h"
#include "platform/db/Database.h"
#include "platform/files/BinaryStream.h"
#include "platform/files/FolderItem.h"
#include "plist/bplist.h"

namespace qrv {

class Picture;
class HashThread;

// One backed-up file of a device backup, in whichever form the backup keeps it:
//
// - inline record: a ".mdbackup" property list holding the bytes under "Data";
// - info record: a ".mdinfo" property list whose "Metadata" (a binary property list) names the
//   file; the bytes lie in the ".mddata" sibling;
// - alias record: a ".mdalias" property list written by the UFED import, holding "Path" and the
//   absolute path of the bytes under "QRVmdalias", and the extraction's "Backup Service" folder
//   under "QRVmdaliasRoot". The key is honoured only in a file named ".mdalias" in one of the
//   program's own "ufed_N" folders (anywhere else it is ignored), and a target that is there but
//   is no regular file (a device, a pipe, a folder) or that no longer lies below its root makes
//   the record invalid, with no data file;
// - hashed data file: the data file of a "Manifest.mbdb" backup itself, named by the SHA-1 of
//   domain, "-" and path; its path and domain come from the caller or the backup's index files.
//
// Every other data file (".mddata", hashed data file) and the record file itself must be a regular
// file of the record's folder; a link leading out of it, a pipe or a device makes the record
// invalid, with no data file, and is never read.
//
// The record's own property list is the file's list (opened with data skipped); what the record
// learns about the file ("Path", "Domain") is written into it, never back to the file. An info
// record is read again with its data to decode "Metadata": one larger than
// bplist::kMaxPlistFileBytes is invalid, and the failure is logged with its reason. Opening
// never raises: callers decide by IsValid and IsEncrypted.
//
// A record is held by std::shared_ptr (hashOnDisk hands it to a hashing thread).
class QRVmdbackup : public bplist, public std::enable_shared_from_this<QRVmdbackup> {
public:
  // Opens the record from `file`. `pathText` is the name under which the caller knows the file
  // (a file-tree key or ""); only a hashed data file uses it, as its "Path".
  QRVmdbackup(const FolderItemPtr& file, const std::string& pathText);
  // Deletes the temporary copy of an inline record's bytes, if one exists.
  ~QRVmdbackup() override;

  // --- Identity ---------------------------------------------------------------------------------

  // The file's path inside its domain and its domain ("HomeDomain", "AppDomain-<identifier>"). A
  // missing or empty value is looked up in "Manifest.mbdx"/"Manifest.mbdb" beside the record
  // file and stored; IOException when that look-up cannot open them.
  std::string Path();
  std::string Domain();
  // The record file's name, extension included.
  std::string name() const;
  // The last "/"-field of the "Path" held in the list (no look-up); "" for an encrypted record.
  std::string Dataname() const;
  // Copies the data file to `destination`, or into it (as Dataname) when it is a folder.
  void CopyFileTo(const FolderItemPtr& destination);
  // Deletes the temporary copy of an inline record and forgets it; a data file that belongs to
  // the backup is never deleted.
  void Util_DeleteTempDataFile();
  // Re-evaluates the form and the flags on the list already held.
  void Initialize();
  void Untitled1() {}

  // --- Data access ------------------------------------------------------------------------------

  // The file holding the bytes: the ".mddata" sibling, the alias target or the hashed data file
  // as they lie in the backup; for an inline record a temporary copy, written on first use.
  // nullptr for an encrypted record and for a refused data file; the three below likewise.
  FolderItemPtr Datafile();
  // Whether Datafile gave a temporary copy that this record deletes when it goes.
  bool DatafileIsTemporaryCopy() const { return tempCopy_; }
  // A new stream over the bytes, positioned at the start; nullptr when encrypted or when the
  // external data file is missing. An inline record's bytes are read into memory: more than
  // bplist::kMaxPlistFileBytes of them raise UnsupportedFormatException before they are read
  // (and so does Datafile, which copies them).
  BinaryStreamPtr Datastream();
  // The bytes as an SQLite database (a QRVAddressBook for "AddressBook.sqlitedb"), made once and
  // kept. A file of the backup is opened read-only (no journal replay, no write); only a
  // temporary copy is writable. Connected or not; nullptr when encrypted.
  DatabasePtr Database();
  // The bytes copied into a database in memory; nullptr when encrypted or when the copy fails.
  DatabasePtr Database1();
  // The lower-case hexadecimal SHA-1 of the data file once computed, else "". The first read
  // starts one hashing job; no second job runs while one is under way, and a job that failed is
  // not started again.
  std::string hashOnDisk();
  // The thumbnail of a picture or movie record, read through the application; the fallback
  // picture when there is none, or when its bytes are more than bplist::kMaxPlistFileBytes (not
  // read, logged).
  std::shared_ptr<Picture> thumb();
  // The record's device: the one assigned, else the window's current device when first read.
  DeviceServicesPtr device();
  void device(const DeviceServicesPtr& value);
  // The size of the bytes as "N B", "NK" or "N.NM"; "" when it cannot be measured. Kept once
  // computed.
  std::string Filesize();

  // True when the record's data file is there but was refused (no regular file of the backup,
  // a link, or an alias leading out of its extraction): the record stands without its bytes.
  bool DataRefused() const { return refused_; }

  bool IsValid = false;
  bool IsEncrypted = false;
  // The hash on disk once a hashing job stored it.
  std::string mHash;

private:
  friend class HashThread;

  // Steps shared by the constructor and Initialize: form recognition and the flags.
  void Evaluate(bool constructing, const std::string& pathText);
  std::string Identity(const std::string& key);
  bool Missing(const std::string& key) const;
  // Logs that the record's data file (`what`: which file and why) is refused, marks the record
  // refused and raises UnsupportedFormatException with `reason`; the caller drops the file first.
  [[noreturn]] void Refuse(const std::string& what, const char* reason);

  bool ExternalData = false;
  // The data file was refused (no regular file of the backup, or an alias leading out of its
  // extraction): no bytes are ever read for this record.
  bool refused_ = false;
  FolderItemPtr mDatafile;
  // mDatafile is a temporary copy written by this record.
  bool tempCopy_ = false;
  DatabasePtr mDatabase;
  std::weak_ptr<DeviceServices> mdevice;
  bool deviceSet_ = false;
  std::string mFilesize;
  bool hashRunning_ = false;
  bool hashFailed_ = false;
};

using QRVmdbackupPtr = std::shared_ptr<QRVmdbackup>;

}  // namespace qrv
