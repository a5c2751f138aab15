#include "platform/xml/XmlNodeHandle.h"

#include <libxml/tree.h>

namespace qrv {

namespace {

bool HoldsChildren(const xmlNode* node) {
  return node->type == XML_ELEMENT_NODE || node->type == XML_DOCUMENT_NODE ||
         node->type == XML_HTML_DOCUMENT_NODE;
}

// What the wrappers present as a node: namespace declarations are not nodes there.
xmlNode* Presented(xmlNode* node) {
  return node != nullptr && node->type == XML_NAMESPACE_DECL ? nullptr : node;
}

bool IsSibling(const xmlNode* node) {
  return node->type != XML_ATTRIBUTE_NODE && node->type != XML_DOCUMENT_NODE &&
         node->type != XML_HTML_DOCUMENT_NODE;
}

}  // namespace

XmlNodeHandle XmlNodeHandle::FirstChild() const {
  return XmlNodeHandle(node_ != nullptr && HoldsChildren(node_) ? Presented(node_->children) : nullptr);
}

XmlNodeHandle XmlNodeHandle::LastChild() const {
  return XmlNodeHandle(node_ != nullptr && HoldsChildren(node_) ? Presented(node_->last) : nullptr);
}

XmlNodeHandle XmlNodeHandle::NextSibling() const {
  return XmlNodeHandle(node_ != nullptr && IsSibling(node_) ? Presented(node_->next) : nullptr);
}

XmlNodeHandle XmlNodeHandle::PreviousSibling() const {
  return XmlNodeHandle(node_ != nullptr && IsSibling(node_) ? Presented(node_->prev) : nullptr);
}

XmlNodeHandle XmlNodeHandle::ParentElement() const {
  if (node_ == nullptr || !IsSibling(node_) || node_->parent == nullptr ||
      node_->parent->type != XML_ELEMENT_NODE) {
    return XmlNodeHandle();
  }
  return XmlNodeHandle(node_->parent);
}

bool XmlNodeHandle::IsElement() const { return node_ != nullptr && node_->type == XML_ELEMENT_NODE; }

bool XmlNodeHandle::IsText() const {
  return node_ != nullptr && (node_->type == XML_TEXT_NODE || node_->type == XML_CDATA_SECTION_NODE);
}

bool XmlNodeHandle::IsElementNamed(std::string_view name) const {
  // A prefixed name never equals a name without one.
  return IsElement() && (node_->ns == nullptr || node_->ns->prefix == nullptr) && ElementName() == name;
}

std::string_view XmlNodeHandle::ElementName() const {
  if (!IsElement() || node_->name == nullptr) return {};
  return reinterpret_cast<const char*>(node_->name);
}

std::string_view XmlNodeHandle::Content() const {
  if (!IsText() || node_->content == nullptr) return {};
  return reinterpret_cast<const char*>(node_->content);
}

}  // namespace qrv
