/*
 * Reads one folder element of the file tree into list rows. The constructor flattens its element
 * children once into a vector, where keys sit at even indexes and each value follows its key.
 * EntryRow and IsFolderEntry rely on that pairing, so callers step the index by two.
 */
#include "views/files/FileTreeFolder.h"

#include "common/MyLocalizableStrings.h"
#include "common/buildSettings.h"
#include "platform/runtime/Exceptions.h"
#include "platform/text/Escaping.h"
#include "platform/text/Strings.h"
#include "ui/navigation/NavigationSupport.h"
#include "ui/window/Main.h"

namespace qrv {

namespace {

// Text nodes such as the white space between elements are dropped; kept, they would shift the even
// and odd places.
std::vector<XmlNodePtr> ElementChildren(const XmlNodePtr& node) {
  std::vector<XmlNodePtr> children;
  for (XmlNodePtr child = node->FirstChild(); child; child = child->NextSibling()) {
    if (child->Type() == XmlNodeType::Element) children.push_back(child);
  }
  return children;
}

}  // namespace

FileTreeFolder::FileTreeFolder(const XmlNodePtr& folder) : children_(ElementChildren(folder)) {}

int FileTreeFolder::EntryCount(const XmlNodePtr& dict) {
  int count = 0;
  for (const XmlNodePtr& child : ElementChildren(dict)) {
    if (child->Name() == "key") ++count;
  }
  return count;
}

ListRow FileTreeFolder::EntryRow(Main& window, const std::string& path, std::size_t i) const {
  const XmlNodePtr& key = children_.at(i);
  // An entry without a name is listed under a made-up one, in the list only: the device's tree
  // is never changed. Its value stays its own, so the entries after it keep their places.
  const std::string name = key->FirstChild() ? UnescapeKeyText(key->Value())
                                             : "~" + MyLocalizableStrings::kNotFound() + " " +
                                                   Format(static_cast<double>(i), "0000");
  // With three children, key 2 would need a value at index 3, which is out of range, so entry is
  // null and the row is refused.
  const XmlNodePtr entry = i + 1 < children_.size() ? children_[i + 1] : nullptr;
  if (!entry) throw XmlException("Main.listFiles: the key '" + name + "' has no value");
  ListRow row{{name}, RowMark::None, path + "/" + name, window.util_GetFileTreeNodeIcon(key)};
  if (entry->Name() == "dict") {
    // Counts the keys alone, so a folder of three pairs says 3 items, not 6.
    row.lines.push_back(Format(static_cast<double>(EntryCount(entry)), "0") + " items");
    row.mark = buildSettings::File_enableCoreRestore() ? RowMark::Verbs : RowMark::Opens;
  } else if (navsupport::IsPreviewable(name) || buildSettings::File_enableCoreRestore()) {
    row.mark = RowMark::Verbs;
  }
  return row;
}

}  // namespace qrv
