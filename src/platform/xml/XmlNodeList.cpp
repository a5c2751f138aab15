/*
 * Holds a fixed set of node numbers from one tree and makes a wrapper only when Item asks for one;
 * the constructor retains each node and the destructor releases it, so the two must stay paired.
 */
#include "platform/xml/XmlNodeList.h"

#include <string>

#include "platform/runtime/Exceptions.h"
#include "platform/xml/XmlDocData.h"

namespace qrv {

XmlNodeList::XmlNodeList(XmlNode::Key, std::shared_ptr<XmlDocument> owner,
                         std::shared_ptr<detail::XmlDocData> data, std::vector<std::uint32_t> nodes)
    : owner_(std::move(owner)), data_(std::move(data)), nodes_(std::move(nodes)) {
  // The list keeps its nodes alive even if they are taken out of the tree meanwhile.
  for (std::uint32_t node : nodes_) data_->Retain(node);
}

XmlNodeList::~XmlNodeList() {
  // Members are destroyed after this body, so data_ still holds the tree here.
  for (std::uint32_t node : nodes_) data_->Release(node);
}

int XmlNodeList::Length() const { return static_cast<int>(nodes_.size()); }

XmlNodePtr XmlNodeList::Item(int index) const {
  if (index < 0 || index >= Length()) {
    throw OutOfBoundsException("Item index " + std::to_string(index) + " is out of range (" +
                               std::to_string(Length()) + " items)");
  }
  return XmlNode::Make(owner_, data_, nodes_[static_cast<std::size_t>(index)]);
}

}  // namespace qrv
