#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/xml/XmlDocument.h"
#include "platform/xml/XmlNodeHandle.h"

namespace qrv {

// Answers a look-up by key names at any depth ("*/name1/name2/...", as bplist::Util_GetDataFromPath
// takes it) from an index of every "key" element of one document by name, so that finding one
// file among a hundred thousand costs a hash look-up and a walk up its few parents, not a search
// of the whole tree.
//
// The answer is exactly the first node, in document order, that the XPath query the look-up stands
// for selects:
//   //key[n1]/following-sibling::*/key[n2]/following-sibling::* ... /key[nk]/following-sibling::*
// where key[n] compares the key's first text child, its ASCII letters lower-cased (XPath's
// translate()), with n as given. That includes the query's breadth: a name's step looks in every
// element after the previous key in its dictionary, not only in the key's own value.
//
// Freshness. The index is made on the first look-up and made again whenever the document's
// NodeGeneration (a load, a freed node) or the owner's `revision` (every key or value the owning
// list wrote) differs from what it was made under. Changes made through the XML interface directly,
// past the owning list, are not seen: code that edits the tree that way does not look it up by
// path.
class bplistPathIndex {
public:
  // The element the query for `names` (n1..nk, k >= 1, each already lower-cased as the caller
  // compares) selects first in `doc`; nil when it selects nothing.
  XmlNodeHandle Find(const XmlDocument& doc, std::uint64_t revision, const std::vector<std::string>& names);
  void Clear();

private:
  struct Entry {
    std::size_t hash = 0;
    XmlNodeHandle key;
  };
  class Search;

  void Build(const XmlDocument& doc);

  // Every "key" element of the document, ordered by the hash of its name and, within one hash, in
  // document order.
  std::vector<Entry> keys_;
  bool built_ = false;
  std::uint64_t generation_ = 0;
  std::uint64_t revision_ = 0;
};

}  // namespace qrv
