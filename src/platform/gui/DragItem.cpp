/*
 * Gives bounds-checked access to the dropped items; IsFolder goes through Item, so a bad index
 * throws there too.
 */
#include "platform/gui/DragItem.h"

#include "platform/runtime/Exceptions.h"

namespace qrv {

FolderItemPtr DragItem::Item(int index) const {
  if (index < 0 || index >= Count()) throw OutOfBoundsException("No dropped item at that index");
  return items_[static_cast<std::size_t>(index)];
}

bool DragItem::IsFolder(int index) const { return Item(index)->Directory(); }

}  // namespace qrv
