// Renames of whole backup folders, with the one place where a rename can be refused on purpose.
#include "backup/library/FolderRenamer.h"

#include <utility>

namespace qrv {

namespace {

FolderRenamer::Refusal& InstalledRefusal() {
  static FolderRenamer::Refusal refusal;
  return refusal;
}

}  // namespace

int FolderRenamer::Rename(FolderItem& folder, const std::string& newName) {
  if (const Refusal& refusal = InstalledRefusal()) {
    if (const int code = refusal(folder, newName); code != 0) {
      return code;
    }
  }
  if (folder.Name(newName)) {
    return 0;
  }
  const int code = folder.LastErrorCode();
  return code != 0 ? code : FolderItem::kIOError;
}

void FolderRenamer::Refuse(Refusal refusal) { InstalledRefusal() = std::move(refusal); }

}  // namespace qrv
