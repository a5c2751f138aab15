#pragma once

#include <memory>
#include <string>

#include "platform/db/Database.h"
#include "platform/files/BinaryStream.h"
#include "platform/files/FolderItem.h"
#include "plist/bplist.h"

namespace qrv {

// The "Manifest.plist" of a backup folder that keeps one record file per backed-up file. Its
// "Data" value holds a second property list ("inner"), whose "Files" dictionary gives, per
// record stem, the "DataHash" the backup recorded. Opening never raises.
class QRVmanifest : public bplist {
public:
  explicit QRVmanifest(const FolderItemPtr& file);
  // Deletes the temporary copy of the manifest's data, if one exists.
  ~QRVmanifest() override;

  // The "DataHash" recorded for a record file ("<40 hex digits>.mdinfo"): looked up under the
  // part of the name before its first "."; "Not Found" when the inner list has none; "" when
  // there is no inner list. A hash stored as data comes back as lower-case hexadecimal text.
  std::string hashFor(const std::string& recordName) const;

  // Data accessors over the manifest's own "Data" bytes, as the backup record has them.
  FolderItemPtr Datafile();
  BinaryStreamPtr Datastream();
  // The data as an SQLite database in memory; nullptr when encrypted or when it cannot be made.
  DatabasePtr Database();
  std::string name() const;
  std::string Dataname() const;
  // Copies the data file to `target`, or into it (as Dataname) when it is a folder.
  void Export(const FolderItemPtr& target);
  void Util_DeleteTempDataFile();

  bool IsEncrypted = false;
  // The list held in "Data"; nullptr when it could not be read.
  std::shared_ptr<bplist> inner;

private:
  FolderItemPtr mDatafile;
  DatabasePtr mDatabase;
};

}  // namespace qrv
