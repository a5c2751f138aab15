#pragma once

#include "platform/files/FolderItem.h"

namespace qrv::FolderItemTools {

// Shows the item's folder in the system's file manager: the item itself when it is a folder,
// otherwise the folder that holds it. The item is not selected. Raises NilObjectException for
// no item.
void Reveal(const FolderItemPtr& item);

}  // namespace qrv::FolderItemTools
