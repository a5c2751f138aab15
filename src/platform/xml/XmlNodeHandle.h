#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string_view>

namespace qrv {

namespace detail {
class XmlDocData;
}

class XmlDocument;
class XmlNode;

// A plain reference to one node of a document, for code that walks or extends a large tree (a
// file tree of a hundred thousand files) and must not make a wrapper object for every node it
// passes. It is the node's number in its document's table and nothing more: it keeps nothing
// alive and checks nothing.
//
// Validity. A handle stays valid while its document lives and its node is not freed. Nodes are
// freed only when they are taken out of the tree (RemoveChild, ReplaceChild, RemoveAttribute) or
// when a load replaces the document's content; each of those changes the document's
// NodeGeneration, so a handle taken under one generation is valid for as long as the generation
// stays the same. Texts and names given as string_view are valid until that node's text or name
// is changed.
//
// XmlNode::Handle gives the handle of a wrapper, XmlDocument::NodeFor the wrapper of a handle.
class XmlNodeHandle {
public:
  XmlNodeHandle() = default;

  explicit operator bool() const { return node_ != 0; }
  friend bool operator==(XmlNodeHandle a, XmlNodeHandle b) {
    return a.node_ == b.node_ && a.data_ == b.data_;
  }

  // As the XmlNode calls of those names, without making wrappers: nil where they give nil.
  XmlNodeHandle FirstChild() const;
  XmlNodeHandle LastChild() const;
  XmlNodeHandle NextSibling() const;
  XmlNodeHandle PreviousSibling() const;
  // The element that holds this node; nil for the document element and for a node outside a tree.
  XmlNodeHandle ParentElement() const;

  bool IsElement() const;
  // A text or CDATA node.
  bool IsText() const;
  // An element of this name (no namespace prefix).
  bool IsElementNamed(std::string_view name) const;
  // An element's name without its namespace prefix; "" for other kinds.
  std::string_view ElementName() const;
  // The text of a text or CDATA node; "" for other kinds.
  std::string_view Content() const;

  // For hashing: the same for two handles of one node.
  std::size_t Hash() const {
    return std::hash<const void*>()(data_) ^ (node_ * std::size_t{0x9E3779B97F4A7C15ull});
  }

private:
  friend class XmlNode;
  friend class XmlDocument;
  XmlNodeHandle(const detail::XmlDocData* data, std::uint32_t node)
      : data_(node != 0 ? data : nullptr), node_(node) {}

  const detail::XmlDocData* data_ = nullptr;
  std::uint32_t node_ = 0;
};

}  // namespace qrv
