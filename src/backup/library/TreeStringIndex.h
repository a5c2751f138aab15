#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>

#include "platform/xml/XmlDocument.h"
#include "platform/xml/XmlNode.h"
#include "platform/xml/XmlNodeHandle.h"

namespace qrv {

// The string elements of a file tree by their text: the entry of a backup file name found among a
// hundred thousand without searching the whole tree for each name.
//
// Find gives the first string element, in document order, whose text is `text`, as the document
// held it when it was indexed; nullptr when the index cannot say, and the caller then searches the
// document itself. The document is indexed on first use and again whenever it is another one or has
// freed nodes since (XmlDocument::NodeGeneration); a found element is checked against `text`
// before it is given. So an element whose text changed, a text added after the index was made and
// a text that no element holds all come back nullptr, and the answer never depends on the index
// being current. Only string elements whose children are all text are indexed; a document that
// has another kind is not answered from the index at all.
class TreeStringIndex {
public:
  XmlNodePtr Find(const XmlDocumentPtr& document, const std::string& text);

private:
  void Build(const XmlDocument& document);

  std::weak_ptr<XmlDocument> document_;
  std::uint64_t generation_ = 0;
  bool usable_ = false;
  std::unordered_map<std::string, XmlNodeHandle> first_;
};

}  // namespace qrv
