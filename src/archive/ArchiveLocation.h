#pragma once

#include <functional>

#include "backup/library/QRVData.h"
#include "platform/files/FolderItem.h"

namespace qrv {

// Where the archive lives and how it is opened, for the device collection (QRVData).
//
// With the preference "/Options/ddat" true the archive is the file "Quorvane.data" directly in
// the user's Documents folder; false or missing keeps it in memory, lost at quit. An archive file
// under its older name "Quorvane Data" is moved onto the current name when that is free. The
// connection's label (DatabaseName) says how it was opened: "DISK NEW", "DISK" or "MEM",
// followed by " UPDATED" once the schema step has run.
class ArchiveLocation {
public:
  // The archive file, whether or not it exists.
  static FolderItemPtr DataFile();

  // Opens or creates the archive and hands it to the collection (its Archive setter), with
  // datafile and archiveToDisk set. The connection the collection held before (`previous`, may
  // be nil) is committed and closed first. Raises what its steps raise (no preferences, no
  // Documents folder), after logging it.
  static void InitializeArchive(QRVData& data, const ProtectedDBPtr& previous);

  // Moves an archive file kept under an older name onto the collection's datafile; never
  // replaces an existing archive file.
  static void Util_Relocate(QRVData& data, const FolderItemPtr& older);

  // Copies an archive held in memory into the archive file (its tables, rows and indexes) and
  // reopens it from there; the preference is turned on first, so the reopening takes the file.
  // Waits, pumping events, while `archiving` says an archive thread is registered, then for any
  // run under way on the archive (ArchiveTurn), and keeps runs from beginning until the archive
  // has been reopened. True when the copy was made; false when the file exists already or the
  // copy failed (the archive in use stays the same).
  static bool MoveToDisk(QRVData& data, const std::function<bool()>& archiving);
};

}  // namespace qrv
