#pragma once

#include "platform/files/FolderItem.h"

namespace qrv {

// The developer's archive proxy, for a caller that has written a proxy of the backups (no menu
// item leads here): asks "Include Modified archive file?" and, on OK, writes the archive
// database, scrubbed like the backups' databases, as "Archive Proxy.db" in `proxyFolder`
// (ProxyBackup::WriteArchive). The archive is only read: nothing is harvested into it first. The
// working cover is shown for the copy and left up for the caller to take away; a copy that cannot
// be written is logged with its reason and said in an alert.
void Debug_makeproxyarchive(const FolderItemPtr& proxyFolder);

}  // namespace qrv
