#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/xml/XmlNode.h"

namespace qrv {

// The nodes an XPath query selected, in document order. The list keeps its nodes valid (and
// their document alive) for as long as it lives, even when they are taken out of the tree
// meanwhile; it does not follow later changes of the tree.
class XmlNodeList : public Object {
public:
  XmlNodeList(XmlNode::Key, std::shared_ptr<XmlDocument> owner, std::shared_ptr<detail::XmlDocData> data,
              std::vector<std::uint32_t> nodes);
  ~XmlNodeList() override;
  XmlNodeList(const XmlNodeList&) = delete;
  XmlNodeList& operator=(const XmlNodeList&) = delete;

  int Length() const;
  // The node at a 0-based index; raises OutOfBoundsException outside 0..Length-1.
  XmlNodePtr Item(int index) const;

private:
  std::shared_ptr<XmlDocument> owner_;
  std::shared_ptr<detail::XmlDocData> data_;
  std::vector<std::uint32_t> nodes_;
};

}  // namespace qrv
