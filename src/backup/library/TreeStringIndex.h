#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/xml/XmlDocument.h"
#include "platform/xml/XmlNode.h"
#include "platform/xml/XmlNodeHandle.h"
#include "plist/bplist.h"

namespace qrv {

// The string elements of a file tree by their text: the entry of a backup file name found among a
// hundred thousand without searching the whole tree for each name.
//
// Find gives the first string element, in document order, among those that held `text` when the
// document was indexed and still hold it; nullptr when there is none, and the caller then searches
// the document itself. The document is indexed on first use and again whenever it is another one or
// has freed nodes since (XmlDocument::NodeGeneration); an element is checked against `text` before
// it is given. So an element whose text changed, a text added after the index was made and a text
// that no element holds all come back nullptr, and no answer names an element that lacks the text. Only
// string elements whose children are all text are indexed; a document that has another kind is not answered
// from the index at all.
//
// Lookup answers for a list's tree and settles a miss without searching when the index is complete
// for the tree as the list holds it: made from this document under its present NodeGeneration and
// bplist::Revision (nothing loaded, freed or written through the list since), every string element
// indexed. Only then is a text the index lacks in no string element; otherwise the whole tree is
// searched. A tree changed through the XML interface directly, past the list, is the one case the
// index cannot see: code that does so does not look names up here.
class TreeStringIndex {
public:
  XmlNodePtr Find(const XmlDocumentPtr& document, const std::string& text);
  // The first string element of the tree whose text is exactly `text`, nil when there is none: from
  // the index when it can say, else by a search of the whole tree.
  XmlNodePtr Lookup(const bplist& tree, const std::string& text);
  // How many look-ups the index could not settle and left to a search of the whole tree.
  std::uint64_t Searches() const { return searches_; }

private:
  struct Entry {
    std::size_t hash = 0;
    XmlNodeHandle element;
  };

  // Makes the index again unless it was made from `document` under its present NodeGeneration;
  // true when it did.
  bool Follow(const XmlDocumentPtr& document);
  void Build(const XmlDocument& document);
  // The first indexed element, in document order, whose text is `text` now. `settled` says whether
  // a nil answer is the index's own: false when it indexes not every string element or an element
  // it would have given has another text now.
  XmlNodeHandle Scan(const std::string& text, bool& settled) const;

  std::weak_ptr<XmlDocument> document_;
  std::uint64_t generation_ = 0;
  // The list's revision when the index was made, when it was made for a list.
  std::optional<std::uint64_t> revision_;
  bool usable_ = false;
  // Every string element by the hash of its text; one hash's elements in document order. A hash and
  // a handle an element: a tree of a hundred thousand files costs no text copies.
  std::vector<Entry> entries_;
  std::uint64_t searches_ = 0;
};

}  // namespace qrv
