#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/xml/XmlDocument.h"
#include "platform/xml/XmlNodeHandle.h"

namespace qrv {

// An index of the keys of the dictionaries of one property-list document, kept beside the
// document so that a key-path step costs the same in a dictionary of ten keys and of a hundred
// thousand (a file tree holds one key per backed-up file).
//
// A key is found by its dictionary and its name, in one table for the whole document that holds
// only node handles: the name is read from the key node itself, so nothing is copied or escaped
// again. A dictionary's keys enter the table the first time a key is looked for in it, so a
// document that is only read once costs nothing. Handles are trusted only while the document's
// NodeGeneration stays as it was (no node freed, no new content loaded): any other value empties
// the index. Every answer is checked against the document before it is given: the dictionary
// must still end with the child it ended with when it was indexed, and a key found must still be
// a "key" child of it with that text. So changes made to the document behind the index's back
// (pairs appended, removed or moved elsewhere through the XML interface) cost at most a re-index
// of that one dictionary, never a wrong answer. Two changes it does not see until the
// dictionary's last child changes: a key inserted in the middle of a dictionary ahead of an
// indexed key of the same name, and a key given a new text in place (found by neither name).
class bplistKeyIndex {
public:
  // The first "key" child of `dict` (a dictionary of `doc`) whose text is `name`, or nil.
  XmlNodeHandle Find(const XmlDocument& doc, XmlNodeHandle dict, std::string_view name);
  // `keyNode` (text `name`) and its value were just appended to `dict`.
  void Appended(const XmlDocument& doc, XmlNodeHandle dict, std::string_view name, XmlNodeHandle keyNode);
  void Clear();
  // Room for `more` keys of `doc` beyond those indexed, so that adding them never grows the table.
  void Reserve(const XmlDocument& doc, std::size_t more);

private:
  // The dictionary of an entry is its key's parent: IsKeyOf checks it on every match anyway.
  struct Slot {
    std::uint32_t hash = 0;  // the low bits of HashOf
    XmlNodeHandle key;       // nil: an empty slot
  };
  struct HandleHash {
    std::size_t operator()(XmlNodeHandle handle) const { return handle.Hash(); }
  };

  // Empties the index unless it was made under `doc` as it is now.
  void Follow(const XmlDocument& doc);
  // Enters the keys of `dict` whose names have no valid entry yet, the first of each name.
  void Index(XmlNodeHandle dict);
  static std::size_t HashOf(XmlNodeHandle dict, std::string_view name);
  // The slot of the valid entry for (dict, name), or of the empty slot where it would go.
  Slot& Lookup(std::size_t hash, XmlNodeHandle dict, std::string_view name);
  void Insert(std::size_t hash, XmlNodeHandle key);
  // Moves every entry into a table of `size` slots, a power of two above twice the entries.
  void Grow(std::size_t size);

  const XmlDocument* doc_ = nullptr;
  std::uint64_t generation_ = 0;
  // Each indexed dictionary with its last child when it was indexed.
  std::unordered_map<XmlNodeHandle, XmlNodeHandle, HandleHash> dicts_;
  // Open addressing, a power of two in size, never more than half full.
  std::vector<Slot> slots_;
  std::size_t used_ = 0;
};

}  // namespace qrv
