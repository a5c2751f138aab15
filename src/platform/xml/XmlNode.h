#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/runtime/Object.h"
#include "platform/xml/XmlNodeHandle.h"

namespace qrv {

namespace detail {
class XmlDocData;
}

class XmlDocument;
class XmlNode;
class XmlNodeList;

using XmlNodePtr = std::shared_ptr<XmlNode>;
using XmlDocumentPtr = std::shared_ptr<XmlDocument>;
using XmlNodeListPtr = std::shared_ptr<XmlNodeList>;

// The kinds of node, numbered as the DOM numbers them.
enum class XmlNodeType : int {
  Other = 0,
  Element = 1,
  Attribute = 2,
  Text = 3,
  CData = 4,
  EntityReference = 5,
  Entity = 6,
  ProcessingInstruction = 7,
  Comment = 8,
  Document = 9,
  DocumentType = 10,
  DocumentFragment = 11,
  Notation = 12,
};

// One node of an XML document: a small wrapper around a node of the underlying tree.
//
// Identity. Every call that yields a node makes a new wrapper, so two wrappers of one node are
// different objects: compare nodes with SameNode (or ==), never by comparing the shared
// pointers. Wrappers are cheap; holding one costs nothing beyond the wrapper itself.
//
// Lifetime. A wrapper keeps the tree its node lives in alive, and with it its XmlDocument
// (OwnerDocument). A node that is taken out of the tree (RemoveChild, ReplaceChild) or that was
// never put in (CreateElement, ImportNode) stays valid, with its children, for as long as
// anything refers to it, and can be put into the tree again; it is freed once nothing refers to
// it any more.
//
// Children. Elements and the document have children; attributes, text, comments, entity
// references and the document type are leaves here. Indices are 0-based.
//
// Errors. A nil argument raises NilObjectException; an index outside 0..ChildCount-1 raises
// OutOfBoundsException; an operation the tree does not allow (a child from another document, a
// node put inside itself, a second document element, a child for a text node, an invalid name,
// an invalid XPath expression) raises XmlException.
class XmlNode : public Object {
protected:
  // Only the XML classes make wrappers.
  class Key {
    Key() = default;
    friend class XmlNode;
    friend class XmlDocument;
    friend class XmlNodeList;
  };

public:
  XmlNode(Key, std::shared_ptr<XmlDocument> owner, std::shared_ptr<detail::XmlDocData> data,
          std::uint32_t node);
  ~XmlNode() override;
  XmlNode(const XmlNode&) = delete;
  XmlNode& operator=(const XmlNode&) = delete;

  // The element's or attribute's qualified name; "#text", "#cdata-section", "#comment" and
  // "#document" for those kinds; the target of a processing instruction; the name of an entity
  // reference or document type.
  std::string Name() const;
  // Renames an element (its attributes and children stay). Raises XmlException for any other
  // kind of node and for a text that is not an XML name.
  void Name(const std::string& name);

  XmlNodeType Type() const;
  // A text node holding nothing but spaces, tabs, carriage returns and line feeds (or nothing).
  bool IsWhitespaceText() const;

  XmlNodePtr FirstChild() const;
  XmlNodePtr LastChild() const;
  XmlNodePtr NextSibling() const;
  XmlNodePtr PreviousSibling() const;
  // The element or document that holds this node: for the document element, the document; for
  // an attribute, its element; nil for the document and for a node that is not in a tree.
  XmlNodePtr Parent() const;
  int ChildCount() const;
  XmlNodePtr Child(int index) const;

  // Appends `child` as the last child and returns it. A child that is already somewhere in the
  // same document is moved. Adjacent text nodes stay separate nodes.
  XmlNodePtr AppendChild(const XmlNodePtr& child);
  // Inserts `child` before `reference`, one of this node's children (nil: appends). Returns
  // `child`.
  XmlNodePtr InsertBefore(const XmlNodePtr& child, const XmlNodePtr& reference);
  // Takes `child`, one of this node's children, out of the tree and returns it.
  XmlNodePtr RemoveChild(const XmlNodePtr& child);
  // Puts `newChild` where `oldChild`, one of this node's children, was; returns `oldChild`, now
  // out of the tree.
  XmlNodePtr ReplaceChild(const XmlNodePtr& newChild, const XmlNodePtr& oldChild);

  // The text of a text, CDATA, comment or processing-instruction node, or an attribute's value.
  // For an element: the text of its first text (or CDATA) child, "" when it has none. For the
  // document and other kinds: "".
  std::string Value() const;
  // Sets that same text, exactly as given: no markup or entity in it is interpreted, so a literal
  // "&apos;" stays those six characters (and is written out as "&amp;apos;"). An element without
  // a text child gets one, as its first child. Raises XmlException for the document, a document
  // type or an entity reference.
  void Value(const std::string& text);

  // An attribute of an element by its qualified name; "" when it is missing (and for nodes that
  // are not elements).
  std::string GetAttribute(const std::string& name) const;
  // Sets (or adds) an attribute of an element; the value is stored exactly as given. Raises
  // XmlException for nodes that are not elements and for a name that is not an XML name.
  void SetAttribute(const std::string& name, const std::string& value);
  // Removes an attribute of an element; nothing happens when it is missing.
  void RemoveAttribute(const std::string& name);

  // The node's markup, exactly as it stands (no indentation added). For the document: the whole
  // document with its XML declaration, in UTF-8.
  std::string ToString() const;

  // The document this node belongs to; nil for the document itself.
  XmlDocumentPtr OwnerDocument() const;

  // Evaluates an XPath 1.0 expression with this node as the context node and gives the nodes it
  // selects, in document order. Raises XmlException when the expression is not valid or does not
  // select nodes (a number, a string or a Boolean).
  XmlNodeListPtr XQL(const std::string& xpath) const;

  // True when `other` wraps the same node.
  bool SameNode(const XmlNodePtr& other) const;

  // The plain reference to this node (see XmlNodeHandle); XmlDocument::NodeFor wraps it again.
  XmlNodeHandle Handle() const { return XmlNodeHandle(data_.get(), node_); }
  friend bool operator==(const XmlNode& a, const XmlNode& b) {
    return a.node_ == b.node_ && a.data_ == b.data_;
  }

protected:
  // A wrapper of `node`, a node of the tree `data` holds (nil for 0). A wrapper of the document
  // node is the XmlDocument itself while it still holds that tree.
  static XmlNodePtr Make(const std::shared_ptr<XmlDocument>& owner,
                         const std::shared_ptr<detail::XmlDocData>& data, std::uint32_t node);
  XmlNodePtr Wrap(std::uint32_t node) const;
  // The document object that this node's wrappers name as their owner.
  std::shared_ptr<XmlDocument> DocumentObject() const;
  std::uint32_t Node() const { return node_; }
  const std::shared_ptr<detail::XmlDocData>& Data() const { return data_; }
  // Used by XmlDocument when it loads new content.
  void Rebind(std::shared_ptr<detail::XmlDocData> data, std::uint32_t node);

private:
  // Checks that `child` may become a child of this node, in place of `replacing` when given.
  void CheckNewChild(const XmlNode& child, const XmlNode* replacing) const;
  void CheckIsChild(const XmlNodePtr& child, const char* what) const;

  std::shared_ptr<XmlDocument> owner_;  // nil for the XmlDocument itself
  std::shared_ptr<detail::XmlDocData> data_;
  std::uint32_t node_;

  friend class XmlDocument;
  friend class XmlNodeList;
};

}  // namespace qrv
