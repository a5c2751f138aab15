#pragma once

#include <vector>

#include "platform/files/FolderItem.h"

namespace qrv {

// What was dropped on a control: the files and folders, in the order dropped.
class DragItem {
public:
  explicit DragItem(std::vector<FolderItemPtr> items) : items_(std::move(items)) {}
  int Count() const { return static_cast<int>(items_.size()); }
  // 0-based; OutOfBoundsException outside.
  FolderItemPtr Item(int index) const;
  bool IsFolder(int index) const;

private:
  std::vector<FolderItemPtr> items_;
};

}  // namespace qrv
