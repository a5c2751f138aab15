#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "platform/xml/XmlNode.h"
#include "ui/controls/ListRow.h"

namespace qrv {

class Main;

// One folder of a device's file tree as the file browser lists it: the folder's "dict" element
// holds its entries as key and value elements in turn. Only reads the tree.
class FileTreeFolder {
public:
  explicit FileTreeFolder(const XmlNodePtr& folder);

  // The number of element children (keys and values together), as the listing counts them.
  std::size_t ChildCount() const { return children_.size(); }

  // The row of the entry whose key is element child `i` (an even number below ChildCount): its
  // name (an unnamed key gets a made-up one, in the row only), the mark, the key `path` + "/" +
  // name and the entry's picture; a folder gets its "N items" line. Raises XmlException when the
  // key has no value after it.
  ListRow EntryRow(Main& window, const std::string& path, std::size_t i) const;

  // Whether the entry whose key is element child `i` is a folder.
  bool IsFolderEntry(std::size_t i) const {
    return i + 1 < children_.size() && children_[i + 1]->Name() == "dict";
  }

  // The number of entries of a folder element (its "key" children).
  static int EntryCount(const XmlNodePtr& dict);

private:
  std::vector<XmlNodePtr> children_;
};

}  // namespace qrv
