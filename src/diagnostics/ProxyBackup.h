#pragma once

#include <string>
#include <vector>

#include "backup/library/qrvDevice.h"
#include "platform/files/FolderItem.h"

namespace qrv {

// A proxy of the backups for a developer: the folder "Backup Debug Proxy" beside the backup root,
// one folder per device rebuilt from its records with everything personal replaced, so that it
// shows how a backup is built and not whose it is. Nothing is copied: each device gets a made-up
// identifier and folder name and the name "Proxy device N"; databases are scrubbed
// (ProxyScrubber); file names become "dN"/"fN" plus their extension when it is a known one
// (ProxyScrubber::KnownExtension), except the fixed paths the program reads (the home databases,
// .GlobalPreferences.plist, the camera folder and the names the camera gives inside it); the
// system's domains stay and every other (an application's) becomes a made-up one; of the keys
// that say how a backup is built, only values of their own form are kept.
// Whatever cannot be rebuilt is written as "Placeholder" with a problem line in its folder's
// "files.txt", which lists every entry written (mode, size, UTC time, name) by name.
//
// The proxy is written in a hidden sibling and takes the name "Backup Debug Proxy" only when it
// is complete, replacing an older proxy in the same step; a failure removes the partial folder
// and leaves an older proxy as it was. The backups are only read.
class ProxyBackup {
public:
  struct Outcome {
    FolderItemPtr folder;  // the proxy; nullptr when it was not written
    std::string failure;   // why not
  };

  // Writes the proxy of `devices`, whose folders lie in `root`.
  static Outcome Write(const FolderItemPtr& root, const std::vector<qrvDevicePtr>& devices);

  // Writes the archive database, scrubbed alike, as "Archive Proxy.db" in the proxy folder (under a
  // temporary name until it is complete). The archive itself is only read: nothing is harvested
  // into it first. Answers why not, or "" when written.
  static std::string WriteArchive(const FolderItemPtr& proxyFolder, const std::string& archiveFile);

  // Forms rebuilt: inline records (".mdbackup") and info records (".mdinfo" with ".mddata").
  // Other entries, a "Manifest.mbdb" backup's among them, are placeholders.
  static constexpr const char* kName = "Backup Debug Proxy";
};

}  // namespace qrv
