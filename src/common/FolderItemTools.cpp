#include "common/FolderItemTools.h"

#include "platform/runtime/DesktopServices.h"
#include "platform/runtime/Exceptions.h"

namespace qrv::FolderItemTools {

void Reveal(const FolderItemPtr& item) {
  if (!item) {
    throw NilObjectException("FolderItemTools.Reveal: no item");
  }
  FolderItemPtr folder = item->Directory() ? item : item->Parent();
  if (!folder) {
    throw NilObjectException("FolderItemTools.Reveal: no folder for " + item->NativePath());
  }
  // One hand-off to the desktop: the file manager opens the folder. Handing its file URL over
  // as well would, here, only open the same folder in a second window.
  DesktopServices::Reveal(folder->NativePath());
}

}  // namespace qrv::FolderItemTools
