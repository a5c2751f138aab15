/*
 * Moves through a tree by node number, without making wrapper objects: a call reads a node's kind
 * or links from the document's table and pairs the number it finds with the same table. Number 0
 * stands for nil, and every call tests for it before touching the table, because a nil handle
 * holds a null table pointer. A chain of calls therefore needs no check in between.
 */
#include "platform/xml/XmlNodeHandle.h"

#include "platform/xml/XmlDocData.h"

namespace qrv {

namespace {

using detail::NodeKind;
using detail::XmlDocData;

// Attributes and the document have no siblings here.
bool IsSibling(NodeKind kind) {
  // Attributes are chained through the same Next links as siblings, so without this test
  // NextSibling on an attribute would give the element's next attribute.
  return kind != NodeKind::Attribute && kind != NodeKind::Namespace && kind != NodeKind::Document;
}

}  // namespace

XmlNodeHandle XmlNodeHandle::FirstChild() const {
  if (node_ == 0) return {};
  return XmlNodeHandle(data_, data_->FirstChild(node_));
}

XmlNodeHandle XmlNodeHandle::LastChild() const {
  if (node_ == 0) return {};
  return XmlNodeHandle(data_, data_->LastChild(node_));
}

XmlNodeHandle XmlNodeHandle::NextSibling() const {
  if (node_ == 0 || !IsSibling(data_->Kind(node_))) return {};
  return XmlNodeHandle(data_, data_->Next(node_));
}

XmlNodeHandle XmlNodeHandle::PreviousSibling() const {
  if (node_ == 0 || !IsSibling(data_->Kind(node_))) return {};
  return XmlNodeHandle(data_, data_->Previous(node_));
}

XmlNodeHandle XmlNodeHandle::ParentElement() const {
  if (node_ == 0 || !IsSibling(data_->Kind(node_))) return {};
  const detail::NodeId parent = data_->Parent(node_);
  // The document element's parent is the document node, which is not an element, so a walk upward
  // ends here.
  if (parent == 0 || data_->Kind(parent) != NodeKind::Element) return {};
  return XmlNodeHandle(data_, parent);
}

bool XmlNodeHandle::IsElement() const { return node_ != 0 && data_->Kind(node_) == NodeKind::Element; }

bool XmlNodeHandle::IsText() const {
  if (node_ == 0) return false;
  const NodeKind kind = data_->Kind(node_);
  return kind == NodeKind::Text || kind == NodeKind::CData;
}

bool XmlNodeHandle::IsElementNamed(std::string_view name) const {
  if (!IsElement()) return false;
  // A prefixed name never equals a name without one.
  const XmlDocData::NameEntry& entry = data_->NameOfNode(node_);
  return entry.prefix.empty() && entry.local == name;
}

std::string_view XmlNodeHandle::ElementName() const {
  if (!IsElement()) return {};
  return data_->NameOfNode(node_).local;
}

std::string_view XmlNodeHandle::Content() const {
  if (!IsText()) return {};
  return data_->Text(node_);
}

}  // namespace qrv
