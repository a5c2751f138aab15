#pragma once

#include <string>
#include <unordered_map>

#include "platform/xml/XmlNode.h"

namespace qrv {

// An index of the keys of each dictionary of one property-list document, kept beside the
// document so that a key-path step costs the same in a dictionary of ten keys and of a hundred
// thousand (a file tree holds one key per backed-up file).
//
// A dictionary is named by the key path that reaches it from the root ("" for the root,
// "A/B" below it). Every answer is checked against the document before it is trusted: the
// indexed dictionary must still be the node at that path and still end with the child it ended
// with when it was indexed, and a key found must still be a "key" child of it with that text.
// So changes made to the document behind the index's back (a replaced value, nodes appended or
// removed through the XML interface) cost a re-index of that one dictionary, never a wrong
// answer; the one change it cannot see is a key inserted in the middle of a dictionary ahead of
// an indexed key of the same name.
class bplistKeyIndex {
public:
  // The first "key" child of `dict` whose text is `name`, or nil.
  XmlNodePtr Find(const std::string& dictPath, const XmlNodePtr& dict, const std::string& name);
  // `keyNode` (text `name`) and its value were just appended to `dict`.
  void Appended(const std::string& dictPath, const XmlNodePtr& dict, const std::string& name,
                const XmlNodePtr& keyNode);
  void Clear() { dicts_.clear(); }

private:
  struct Entry {
    XmlNodePtr dict;
    XmlNodePtr lastChild;
    std::unordered_map<std::string, XmlNodePtr> keys;
  };
  Entry& Current(const std::string& dictPath, const XmlNodePtr& dict);
  static void Build(Entry& entry, const XmlNodePtr& dict);
  static bool Fresh(const Entry& entry, const XmlNodePtr& dict);

  std::unordered_map<std::string, Entry> dicts_;
};

}  // namespace qrv
