#pragma once

#include <functional>
#include <string>

#include "platform/files/FolderItem.h"

namespace qrv {

// Renames of whole backup folders. Protection moves generations of a backup from one name to
// the next, and what it does after a refused move decides whether a backup survives; every such
// move goes through here so that a refusal can be provoked where the file system offers no way
// to make one.
class FolderRenamer {
public:
  // Answers, for a folder about to be renamed, the error code (FolderItem::ErrorCode) the rename
  // is to fail with instead, or 0 to let it happen.
  using Refusal = std::function<int(const FolderItem& folder, const std::string& newName)>;

  // Gives the item the new name in its own folder; the item then names the renamed folder. An
  // existing item is never replaced. Returns 0, or the error code of the refused rename.
  static int Rename(FolderItem& folder, const std::string& newName);

  // Installs the refusal consulted before every rename; an empty function removes it.
  static void Refuse(Refusal refusal);
};

}  // namespace qrv
